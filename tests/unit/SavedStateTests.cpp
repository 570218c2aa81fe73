#include "PresetLibraryFixture.h"

#include <atomic>
#include <thread>

namespace
{
class SavedState : public PresetLibraryFixture
{
protected:
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Wraps XML text the way the host's blob carries it, with a length field of our choosing.
    static juce::MemoryBlock blob (const juce::String& xml, std::optional<juce::int32> length = {})
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (length.value_or (static_cast<juce::int32> (xml.getNumBytesAsUTF8())));
        out << xml;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    static juce::String xmlText (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9);
    }
};

TEST_F (SavedState, NewInstanceSavesTheExactDocument)
{
    const auto block = save();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // 10 ms snapped onto the 0.1 ms grid that starts at 0.1 is not exactly 10 in single precision.
    const auto attackText = juce::var (static_cast<double> (real (ParameterIds::attackTime))).toString();
    EXPECT_EQ (xmlText (block),
               juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters currentPreset=\"Default\">")
                   + "<PARAM id=\"attack_time\" value=\"" + attackText + "\"/><PARAM id=\"auto_gain\" value=\"0.0\"/>"
                   + "<PARAM id=\"knee\" value=\"6.0\"/><PARAM id=\"output_gain\" value=\"0.0\"/>"
                     "<PARAM id=\"ratio\" value=\"2.0\"/><PARAM id=\"release_time\" value=\"100.0\"/>"
                     "<PARAM id=\"threshold\" value=\"-20.0\"/></Parameters>");
}

TEST_F (SavedState, RoundTripIntoAFreshInstance)
{
    setReal (ParameterIds::threshold, -42.5f);
    setReal (ParameterIds::ratio, 7.3f);
    setReal (ParameterIds::releaseTime, 733.0f);
    setReal (ParameterIds::autoGain, 1.0f);
    ASSERT_TRUE (presets.savePreset (juce::String (juce::CharPointer_UTF8 ("R\xc3\xa9glage \"A&B\" <1>"))));
    const auto block = save();

    processor = std::make_unique<TarselAudioProcessor>();
    restore (block);

    EXPECT_NEAR (real (ParameterIds::threshold), -42.5f, 1.0e-5);
    EXPECT_NEAR (real (ParameterIds::ratio), 7.3f, 1.0e-5);
    EXPECT_EQ (real (ParameterIds::releaseTime), 733.0f);
    EXPECT_EQ (real (ParameterIds::autoGain), 1.0f);
    EXPECT_EQ (processor->presetManager.getCurrentPresetName(),
               juce::String (juce::CharPointer_UTF8 ("R\xc3\xa9glage \"A&B\" <1>")));
    EXPECT_EQ (save(), block);
}

TEST_F (SavedState, BrokenBlobsChangeNothing)
{
    const auto good = blob ("<Parameters currentPreset=\"Changed\"><PARAM id=\"threshold\" value=\"-5.0\"/></Parameters>");

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock (good.getData(), 8),
        wrongMagic,
        blob ("<Parameters currentPreset=\"Changed\"/>", 0),
        blob ("<Parameters currentPreset=\"Changed\"/>", -4),
        blob ("<Parameters currentPreset=\"Changed\"><PARAM", {}),
        blob ("<Parameters currentPreset=\"Changed\"/>", 20), // cut short: no longer a whole document
    };

    for (const auto& block : cases)
    {
        restore (block);
        EXPECT_EQ (presets.getCurrentPresetName(), "Default");
        EXPECT_NEAR (real (ParameterIds::threshold), -20.0f, 1.0e-5);
    }

    restore (blob ("<Parameters currentPreset=\"Long\"/>", 10000)); // longer than the data: read to its end
    EXPECT_EQ (presets.getCurrentPresetName(), "Long");
}

TEST_F (SavedState, RestoreRules)
{
    struct Case
    {
        const char* what;
        const char* xml;
        const char* currentName;
        float threshold, ratio;
    };

    const Case cases[] = {
        { "other root tag: name only", "<Other currentPreset=\"Named\"><PARAM id=\"threshold\" value=\"-5.0\"/></Other>", "Named", -20.0f, 2.0f },
        { "no currentPreset", "<Other/>", "Default", -20.0f, 2.0f },
        { "empty currentPreset", "<Other currentPreset=\"\"/>", "", -20.0f, 2.0f },
        { "attribute case differs", "<Other CurrentPreset=\"X\"/>", "Default", -20.0f, 2.0f },
        { "lower-case root replaces", "<parameters currentPreset=\"p\"><PARAM id=\"threshold\" value=\"-5.0\"/></parameters>", "p", -5.0f, 2.0f },
        { "value missing: default", "<Parameters><PARAM id=\"threshold\"/><PARAM id=\"ratio\" value=\"5.0\"/></Parameters>", "Default", -20.0f, 5.0f },
        { "out of range: clamped", "<Parameters><PARAM id=\"threshold\" value=\"12.0\"/><PARAM id=\"ratio\" value=\"0.2\"/></Parameters>", "Default", 0.0f, 1.0f },
        { "later duplicate wins", "<Parameters><PARAM id=\"ratio\" value=\"3.0\"/><PARAM id=\"ratio\" value=\"4.0\"/></Parameters>", "Default", -20.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor = std::make_unique<TarselAudioProcessor>();
        setReal (ParameterIds::ratio, 2.0f);
        restore (blob (c.xml));
        EXPECT_EQ (processor->presetManager.getCurrentPresetName(), c.currentName);
        EXPECT_NEAR (real (ParameterIds::threshold), c.threshold, 1.0e-5);
        EXPECT_NEAR (real (ParameterIds::ratio), c.ratio, 1.0e-5);
    }
}

TEST_F (SavedState, LowerCaseRootIsKeptByLaterSaves)
{
    restore (blob ("<parameters currentPreset=\"p\" extra=\"1\"><PARAM id=\"threshold\" value=\"-5.0\"/><Unknown/></parameters>"));
    const auto text = xmlText (save());
    EXPECT_TRUE (text.contains ("<parameters currentPreset=\"p\" extra=\"1\">")) << text;
    EXPECT_TRUE (text.contains ("<Unknown/>")) << text;
}

// The host may save or restore on its own thread while the page runs preset operations.
TEST_F (SavedState, StateCallsRaceSafelyWithPresetOperations)
{
    const auto savedWithName = [this] (const char* name)
    {
        juce::XmlElement xml ("Other");
        xml.setAttribute ("currentPreset", name);
        return blob (xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    };
    const auto blobA = savedWithName ("State name A, long enough to live on the heap");
    const auto blobB = savedWithName ("State name B, long enough to live on the heap");

    std::atomic<bool> stop { false };
    std::thread hostThread ([&]
                            {
        for (int i = 0; ! stop; ++i)
        {
            restore (i % 2 == 0 ? blobA : blobB);
            save();
        } });

    const juce::StringArray allowed { "State name A, long enough to live on the heap", "State name B, long enough to live on the heap",
                                      "Gentle Glue", "Mine", "Default" };
    for (int i = 0; i < 200; ++i)
    {
        presets.loadPreset ("Gentle Glue");
        presets.savePreset ("Mine");
        presets.deletePreset ("Mine");
        presets.getNextPresetName();
        EXPECT_TRUE (allowed.contains (presets.getCurrentPresetName()));
    }

    stop = true;
    hostThread.join();
}
}
