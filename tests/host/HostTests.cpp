// The built VST3 bundle, loaded through JUCE's VST3 hosting as a DAW would load it.
#include "ChildProcess.h"
#include "PluginHost.h"
#include "StateBlobText.h"
#include "WindowCapture.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <dlfcn.h>
#include <sys/utsname.h>

namespace
{
class HostedPlugin : public ::testing::Test
{
protected:
    static PluginHost::Loaded loadBundle()
    {
        juce::String error;
        auto loaded = PluginHost::load (juce::File (TARSEL_VST3_BUNDLE), 48000.0, 512, error);
        EXPECT_NE (loaded.instance, nullptr) << error;
        return loaded;
    }

    // Sets every parameter away from its default, so that a reset would show (auto gain on),
    // and returns the state the host then saves.
    juce::MemoryBlock savedAwayFromDefaults()
    {
        const float settings[] = { 0.25f, 0.5f, 0.75f, 0.1f, 0.9f, 0.6f, 1.0f };
        for (int i = 0; i < 7; ++i)
            plugin.instance->getParameters()[i]->setValueNotifyingHost (settings[i]);

        juce::MemoryBlock saved;
        plugin.instance->getStateInformation (saved);
        return saved;
    }

    PluginHost::Loaded plugin = loadBundle();
};

TEST_F (HostedPlugin, ShowsItsIdentity)
{
    const auto& d = plugin.description;
    EXPECT_EQ (d.name, "Tarsel");
    EXPECT_EQ (d.manufacturerName, "Velmarin Audio");
    EXPECT_EQ (d.version, "1.4.3");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (plugin.instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin.instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (plugin.instance->acceptsMidi());
    EXPECT_TRUE (plugin.instance->hasEditor());
}

TEST_F (HostedPlugin, ParametersAndTheirTextsAtDefaults)
{
    const std::pair<const char*, const char*> expected[] = {
        { "Threshold", "-20.0" },
        { "Ratio", "2.0" },
        { "Attack", "10.0" },
        { "Release", "100" },
        { "Knee", "6.0" },
        { "Output Gain", "0.0" },
        { "Auto Gain", "Off" },
        { "Bypass", "Off" },
    };

    const auto& parameters = plugin.instance->getParameters();
    ASSERT_EQ (parameters.size(), 8);

    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_EQ (parameters[i]->getName (64), expected[i].first);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), expected[i].second) << expected[i].first;
    }
}

TEST_F (HostedPlugin, AcceptsOtherChannelLayouts)
{
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::create5point1() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (plugin.instance->checkBusesLayoutSupported (layout)) << set.getDescription();
    }
}

TEST_F (HostedPlugin, CompressesWithTheExpectedGain)
{
    // Defaults: threshold -20 dB, ratio 2:1, knee 6 dB. A constant full-scale signal
    // settles 10 dB down; with auto gain on, half the full-scale reduction comes back.
    auto levels = PluginHost::process (*plugin.instance, 1.0, PluginHost::Signal::fullScale);
    EXPECT_NEAR (levels.inputPeakDb, 0.0f, 1.0e-4);
    EXPECT_NEAR (levels.outputPeakDb, -10.0f, 0.01);

    plugin.instance->getParameters()[6]->setValueNotifyingHost (1.0f);
    levels = PluginHost::process (*plugin.instance, 1.0, PluginHost::Signal::fullScale);
    EXPECT_NEAR (levels.outputPeakDb, -5.0f, 0.01);
}

// The host's state holds the component state in base64 under "IComponent": our blob
// followed by the wrapper's own data.
struct ComponentState
{
    explicit ComponentState (const juce::MemoryBlock& hostState)
        : outer (juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
    {
        bytes.fromBase64Encoding (outer->getChildByName ("IComponent")->getAllSubText());
        ourSize = 9 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + 4);
    }

    std::unique_ptr<juce::XmlElement> ourDocument() const
    {
        return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), static_cast<int> (ourSize));
    }

    // The host state with another blob in place of ours, the wrapper's data kept.
    juce::MemoryBlock withOurBlob (const juce::MemoryBlock& blob) const
    {
        auto rebuilt = blob;
        rebuilt.append (static_cast<const char*> (bytes.getData()) + ourSize, bytes.getSize() - ourSize);

        juce::XmlElement copy (*outer);
        auto* component = copy.getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (rebuilt.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (copy, result);
        return result;
    }

    std::unique_ptr<juce::XmlElement> outer;
    juce::MemoryBlock bytes;
    size_t ourSize = 0;
};

juce::MemoryBlock withPresetName (const juce::MemoryBlock& hostState, const juce::String& name)
{
    const ComponentState state (hostState);
    auto document = state.ourDocument();
    document->setAttribute ("currentPreset", name);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*document, blob);
    return state.withOurBlob (blob);
}

TEST_F (HostedPlugin, StateSurvivesAFreshInstance)
{
    const auto saved = withPresetName (savedAwayFromDefaults(), "Late Night Take");

    auto fresh = loadBundle();
    fresh.instance->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (fresh.instance->getParameters()[i]->getCurrentValueAsText(),
                   plugin.instance->getParameters()[i]->getCurrentValueAsText());

    juce::MemoryBlock again;
    fresh.instance->getStateInformation (again);
    EXPECT_EQ (again, saved); // preset name, values and the wrapper's trailing data all came back
}

juce::StringArray parameterTexts (const juce::AudioPluginInstance& instance)
{
    juce::StringArray texts;
    for (auto* parameter : instance.getParameters())
        texts.add (parameter->getCurrentValueAsText());
    return texts;
}

// The faults that JUCE's XML reader and the tree state had with states from outside, handed
// to the bundle as a host hands them over, each in a child process with a deadline.
TEST_F (HostedPlugin, StatesFromOutsideAnswerPromptlyAndRestoreOnlyWhatTheySay)
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    std::string manyAttributes = "<Parameters";
    for (int i = 0; i < 90000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"x\"";
    manyAttributes += "/>";

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        std::vector<std::pair<int, const char*>> changedTexts;
    };

    const Case cases[] = {
        { "processing instruction, then text", stateBlobOf ("<a><?x?>b</a>"), {} },
        { "processing instruction in the parameters", stateBlobOf ("<Parameters> <?x?> b</Parameters>"), {} },
        { "200,000 nested elements", stateBlobOf (deep), {} },
        { "ends inside a character reference", stateBlobOf ("<a>&#x"), {} },
        { "byte 0xFF", stateBlobOf ("<a>\xff"), {} },
        { "binary attribute asking for 2^64 bytes", stateBlobOf ("<Parameters base64:x=\"-1.\"/>"), {} },
        { "binary attribute asking for a gigabyte", stateBlobOf ("<Parameters base64:x=\"200000000.\"/>"), {} },
        { "90,000 attributes on one element", stateBlobOf (manyAttributes), {} },
        { "NaN and out-of-range values", stateBlobOf ("<Parameters><PARAM id=\"threshold\" value=\"nan\"/><PARAM id=\"auto_gain\" value=\"5\"/>"
                                                      "<PARAM id=\"ratio\" value=\"-inf\"/></Parameters>"),
          { { 0, "-20.0" }, { 1, "1.0" } } },
        { "a name an earlier version wrote with U+FFFE", stateBlobOf ("<Parameters currentPreset=\"Lead &#65534;\"><PARAM id=\"threshold\" value=\"-5.0\"/></Parameters>"), { { 0, "-5.0" } } },
    };

    // Auto gain is on, so that 5 must end at on.
    const ComponentState state (savedAwayFromDefaults());
    const auto before = parameterTexts (*plugin.instance);

    for (const auto& c : cases)
    {
        auto expected = before;
        for (const auto& [index, text] : c.changedTexts)
            expected.set (index, text);

        const auto hostState = state.withOurBlob (c.blob);
        const auto outcome = runCheckInChildProcess ([&]
                                                     {
            plugin.instance->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
            return parameterTexts (*plugin.instance) == expected; });
        EXPECT_TRUE (outcome.exitedWith (0)) << c.what << ": " << outcome;
    }
}

// States from outside that the plug-in accepts but once saved back as states it refused:
// the next session lost every parameter and the preset name.
TEST_F (HostedPlugin, StatesFromOutsideAreSavedAsStatesAFreshInstanceRestores)
{
    std::string longName;
    for (int i = 0; i < 524000; ++i)
        longName += "\xc3\xa9";

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "a name of just under 1 MiB, three times that once written", stateBlobOf ("<Parameters currentPreset=\"" + longName + "\"/>") },
        { "custom state written six times as long", stateBlobOf ("<Parameters currentPreset=\"c\"><CustomState data='" + std::string (200000, '"') + "'/></Parameters>") },
        { "a name holding a non-character", stateBlobOf ("<Parameters currentPreset=\"Lead &#xFDD0;\"/>") },
        { "a later version's parameters", stateBlobOf ("<Parameters currentPreset=\"Later\"><PARAM id=\"lookahead\" value=\"5.0\"/></Parameters>") },
    };

    const ComponentState state (savedAwayFromDefaults());

    for (const auto& [what, ourBlob] : cases)
    {
        SCOPED_TRACE (what);
        const auto hostState = state.withOurBlob (ourBlob);
        plugin.instance->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));

        juce::MemoryBlock saved;
        plugin.instance->getStateInformation (saved);

        auto fresh = loadBundle();
        fresh.instance->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_EQ (parameterTexts (*fresh.instance), parameterTexts (*plugin.instance));

        juce::MemoryBlock again;
        fresh.instance->getStateInformation (again);
        EXPECT_EQ (again, saved); // the preset name came back too
    }
}

// What the page's screenshot is made of: the cream paper over most of the window (the
// static document) and the green of the knob vines and the transfer curve, which only the
// page's script draws. A window the page never reached is one colour throughout.
struct PageColours
{
    explicit PageColours (const juce::Image& picture)
        : distinct (WindowCapture::countDistinctColours (picture)),
          paper (WindowCapture::shareOfPixels (picture, [] (juce::Colour c)
                                               { return c.getRed() >= 180 && c.getRed() >= c.getGreen() && c.getGreen() >= c.getBlue() && c.getRed() - c.getBlue() >= 15; })),
          vineGreen (WindowCapture::shareOfPixels (picture, [] (juce::Colour c)
                                                   {
              const auto near = [c] (int r, int g, int b)
              {
                  return std::abs (c.getRed() - r) + std::abs (c.getGreen() - g) + std::abs (c.getBlue() - b) < 40;
              };
              return near (0x6b, 0x8e, 0x4e) || near (0x5a, 0x7a, 0x6a); }))
    {
    }

    bool showTheScriptDrawnPage() const { return distinct > 1000 && paper > 0.5f && vineGreen > 0.002f; }

    int distinct;
    float paper, vineGreen;
};

TEST_F (HostedPlugin, EditorOpensAt620By360AndDrawsThePage)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    EXPECT_TRUE (pumpUntil ([&]
                            { return editor->getWidth() == 620 && editor->getHeight() == 360; }))
        << editor->getWidth() << " x " << editor->getHeight();

    const auto windowId = reinterpret_cast<juce::pointer_sized_uint> (editor->getPeer()->getNativeHandle());
    const auto screenshot = juce::File (TARSEL_HOST_ARTIFACT_DIR).getChildFile ("editor.png");

    juce::Image picture;
    const auto drawn = pumpUntil ([&]
                                  {
        picture = WindowCapture::capture (windowId, screenshot);
        return PageColours (picture).showTheScriptDrawnPage(); },
                                  20000);

    const PageColours colours (picture);
    EXPECT_TRUE (drawn) << "last screenshot " << screenshot.getFullPathName() << ": " << colours.distinct
                        << " colours, paper " << colours.paper << ", vine green " << colours.vineGreen;
    EXPECT_EQ (picture.getWidth(), 620);
    EXPECT_EQ (picture.getHeight(), 360);
}

// A host may unload the bundle once its instances are gone and load it again later. Once an
// editor has been closed the module stays loaded until the process ends, so the second load
// finds the same module with the statics the first left behind, and must work as the first.
TEST (HostedPluginLoadedTwice, WorksAndOpensItsEditorAfterTheBundleWasUnloadedAndLoadedAgain)
{
    enum
    {
        worked,
        firstEditorFailed,
        unloaded,
        secondLoadFailed,
        secondEditorFailed
    };

    const auto load = []
    {
        juce::String error;
        return PluginHost::load (juce::File (TARSEL_VST3_BUNDLE), 48000.0, 512, error);
    };

    const auto showPageThenClose = [] (juce::AudioPluginInstance* instance)
    {
        if (instance == nullptr)
            return false;

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

        if (editor == nullptr)
            return false;

        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);

        const auto screenshot = juce::File (TARSEL_HOST_ARTIFACT_DIR).getChildFile ("editor-loaded-twice.png");
        return pumpUntil ([&]
                          {
            const auto windowId = reinterpret_cast<juce::pointer_sized_uint> (editor->getPeer()->getNativeHandle());
            return PageColours (WindowCapture::capture (windowId, screenshot)).showTheScriptDrawnPage(); },
                          20000);
    };

    const auto outcome = runInChildProcess ([&]
                                            {
        // Where JUCE finds the module in the bundle.
        const auto bundle = juce::File (TARSEL_VST3_BUNDLE);
        utsname machine {};
        uname (&machine);
        const auto module = bundle.getChildFile ("Contents").getChildFile (juce::String (machine.machine) + "-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");

        if (! showPageThenClose (load().instance.get()))
            return firstEditorFailed;

        // JUCE keeps every module it opened in a cache of its own until shutdown, and only
        // then closes it: shutting down is the host's way to unload.
        juce::DeletedAtShutdown::deleteAll();

        if (void* stillLoaded = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD))
            dlclose (stillLoaded);
        else
            return unloaded;

        auto second = load();

        if (second.instance == nullptr)
            return secondLoadFailed;

        const auto levels = PluginHost::process (*second.instance, 0.5, PluginHost::Signal::fullScale);

        if (std::abs (levels.outputPeakDb + 10.0f) > 0.01f)
            return secondLoadFailed;

        return showPageThenClose (second.instance.get()) ? worked : secondEditorFailed; },
                                            std::chrono::seconds (90));

    EXPECT_TRUE (outcome.exitedWith (worked)) << outcome << " (1: the first editor failed, 2: the module was unloaded "
                                              << "after its editor was closed, 3: the second load did not work, 4: the "
                                              << "second editor failed)";
}
}
