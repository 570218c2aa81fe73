/*
 * Tests the processor's saved state, which getStateInformation writes as an 8-byte header (a magic
 * word, then the text length), the XML text, and a trailing zero byte, and which
 * setStateInformation reads back. The SavedState fixture wraps both calls around whichever
 * processor is current, and xmlText strips the header and the zero byte. Cases build blobs with
 * stateBlobOf, restore them, then compare the preset name, the real parameter values and the next
 * saved text. Reads that could hang, crash or exhaust memory run in a child process, with a
 * deadline, through runCheckInChildProcess. Many tests first restore a known state, because their
 * checks compare against it.
 */
#include "ChildProcess.h"
#include "NestedJson.h"
#include "PresetLibraryFixture.h"
#include "SameJsonValue.h"
#include "state/StateBlob.h"
#include "StateBlobText.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace
{
class SavedState : public PresetLibraryFixture
{
protected:
    // Goes through processor each time, so tests that replace the instance save the new one.
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        // Hands the bytes to setStateInformation the way a host would, with the size as an int.
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    static juce::String xmlText (const juce::MemoryBlock& block)
    {
        // Skips the 8-byte header and drops the final zero byte. For example, a 100-byte block
        // gives 91 bytes of XML text. The block must hold at least 9 bytes.
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9);
    }
};

TEST_F (SavedState, NewInstanceSavesTheExactDocument)
{
    // A new instance has default values and the preset name Default, so its whole saved text can
    // be written out in full below.
    const auto block = save();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    // The first four bytes hold the magic word, read as little-endian.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts only the XML text, not the 8 header bytes or the trailing zero, so
    // it equals the size minus 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    // The text ends with a zero byte that the length field leaves out.
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // 10 ms snapped onto the 0.1 ms grid that starts at 0.1 is not exactly 10 in single precision.
    const auto attackText = juce::var (static_cast<double> (real (ParameterIds::attackTime))).toString();
    // The children appear in alphabetical id order, each value written as the parameter's real
    // value. The declaration and the root are separated by a single space, because the document is
    // written in single-line form.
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
    // The name has quotes, an ampersand, angle brackets and non-ASCII UTF-8, all of which must be
    // escaped in the attribute and come back unchanged; savePreset also makes it the current name.
    ASSERT_TRUE (presets.savePreset (juce::String (juce::CharPointer_UTF8 ("R\xc3\xa9glage \"A&B\" <1>"))));
    const auto block = save();

    // The new instance starts from defaults, so every value checked below can only have come from
    // the block. The name is read from this instance's presetManager directly.
    processor = std::make_unique<TarselAudioProcessor>();
    restore (block);

    // Threshold and ratio are allowed a small tolerance, while release time and auto gain must
    // come back exactly.
    EXPECT_NEAR (real (ParameterIds::threshold), -42.5f, 1.0e-5);
    EXPECT_NEAR (real (ParameterIds::ratio), 7.3f, 1.0e-5);
    EXPECT_EQ (real (ParameterIds::releaseTime), 733.0f);
    EXPECT_EQ (real (ParameterIds::autoGain), 1.0f);
    EXPECT_EQ (processor->presetManager.getCurrentPresetName(),
               juce::String (juce::CharPointer_UTF8 ("R\xc3\xa9glage \"A&B\" <1>")));
    // Saving the restored instance must give the same bytes, so restoring loses nothing and saving
    // adds nothing.
    EXPECT_EQ (save(), block);
}

TEST_F (SavedState, BrokenBlobsChangeNothing)
{
    // A whole blob would set threshold -5 and the name Changed, so either change seen below means
    // a broken variant was partly applied.
    const auto good = stateBlobOf ("<Parameters currentPreset=\"Changed\"><PARAM id=\"threshold\" value=\"-5.0\"/></Parameters>");

    auto wrongMagic = good;
    // Changing one byte of the magic word is enough to refuse the blob.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // The cases are: the header alone; a wrong magic word; declared lengths of zero and of minus
    // four; a document that stops inside a tag; and a declared length of 20 that cuts the text
    // short.
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock (good.getData(), 8),
        wrongMagic,
        stateBlobOf ("<Parameters currentPreset=\"Changed\"/>", 0),
        stateBlobOf ("<Parameters currentPreset=\"Changed\"/>", -4),
        stateBlobOf ("<Parameters currentPreset=\"Changed\"><PARAM", {}),
        stateBlobOf ("<Parameters currentPreset=\"Changed\"/>", 20), // cut short: no longer a whole document
    };

    for (const auto& block : cases)
    {
        // The processor is not reset between cases, so each case also relies on every earlier case
        // having changed nothing.
        restore (block);
        EXPECT_EQ (presets.getCurrentPresetName(), "Default");
        // The value -20 is the default threshold a new instance saves.
        EXPECT_NEAR (real (ParameterIds::threshold), -20.0f, 1.0e-5);
    }

    // A declared length past the end of the data is not refused: the text is read up to the end of
    // the block.
    restore (stateBlobOf ("<Parameters currentPreset=\"Long\"/>", 10000)); // longer than the data: read to its end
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

    // The cases show these rules. Any root tag still yields its currentPreset name, but only a
    // Parameters root, of either case, sets values. A missing attribute, or one named with
    // different case, gives Default, while an empty one gives an empty name. A PARAM without a
    // value takes the default. Out-of-range values are clamped, for example threshold 12 to 0 and
    // ratio 0.2 to 1. The later of two duplicates wins.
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
        // Each case gets a new instance, so no restored name or value leaks into the next case.
        processor = std::make_unique<TarselAudioProcessor>();
        setReal (ParameterIds::ratio, 2.0f);
        restore (stateBlobOf (c.xml));
        EXPECT_EQ (processor->presetManager.getCurrentPresetName(), c.currentName);
        EXPECT_NEAR (real (ParameterIds::threshold), c.threshold, 1.0e-5);
        EXPECT_NEAR (real (ParameterIds::ratio), c.ratio, 1.0e-5);
    }
}

// Zero or a negative count gives an empty string.
std::string repeated (const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// A document whose innermost element sits `levels` deep, the root counting as one.
std::string nestedDocument (int levels)
{
    // The root counts as one level, so levels 3 gives the root around <a><a></a></a>. Levels of 1
    // or less give the root alone.
    return "<Parameters currentPreset=\"Deep\">" + repeated ("<a>", levels - 1) + repeated ("</a>", levels - 1) + "</Parameters>";
}

// Each of these once hung, crashed or read past the end of the text in the XML reader, or
// is a text beyond the reader's bounds. Each runs in a child process with a deadline. The
// threshold (-30) is in none of the documents, so it stays in every case.
TEST_F (SavedState, BlobsFromOutsideAnswerPromptlyAndChangeNothingUnlessReadable)
{
    // A currentName of "Before" means the blob changed nothing.
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        const char* currentName; // "Before": nothing changed
    };

    // The first case has a root named a and no currentPreset, so it is read and gives Default.
    // Nesting is read to 32 levels, root included, and refused at 33. Text that ends inside a
    // reference, invalid UTF-8 bytes, more than 1 MiB of text, nested entity definitions, and an
    // encoding declaration other than the bytes' own are all refused whole.
    const Case cases[] = {
        { "processing instruction, then text", stateBlobOf ("<a><?x?>b</a>"), "Default" },
        { "processing instruction in the parameters", stateBlobOf ("<Parameters currentPreset=\"PI\"> <?x?> b</Parameters>"), "PI" },
        { "200,000 nested elements", stateBlobOf (repeated ("<a>", 200000)), "Before" },
        { "nesting at the bound", stateBlobOf (nestedDocument (32)), "Deep" },
        { "nesting one past the bound", stateBlobOf (nestedDocument (33)), "Before" },
        { "ends inside a character reference", stateBlobOf ("<a>&#x"), "Before" },
        { "byte 0xFF", stateBlobOf ("<a>\xff"), "Before" },
        { "UTF-8 sequence cut short", stateBlobOf ("<Other currentPreset=\"\xc3\"/>"), "Before" },
        { "overlong UTF-8", stateBlobOf ("<Other currentPreset=\"\xc0\xbc\"/>"), "Before" },
        { "UTF-8 surrogate", stateBlobOf ("<Other currentPreset=\"\xed\xa0\x80\"/>"), "Before" },
        { "over 1 MiB of text", stateBlobOf ("<Other currentPreset=\"Big\" pad=\"" + std::string (std::size_t { 1024 } * 1024, 'x') + "\"/>"), "Before" },
        { "entities that multiply", stateBlobOf ("<!DOCTYPE Other [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                                 "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><Other currentPreset=\"&c;\"/>"),
          "Before" },
        { "declared encoding is not how the bytes are read", stateBlobOf ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Other currentPreset=\"caf\xe9\"/>"), "Before" },
    };

    // Set here, before any child runs, because each check in the children compares against this
    // name and a threshold of -30.
    restore (stateBlobOf ("<Parameters currentPreset=\"Before\"><PARAM id=\"threshold\" value=\"-30.0\"/></Parameters>"));

    for (const auto& c : cases)
    {
        // The check returns true only when both the name and the threshold are as expected; a
        // passing child exits with 0, while a hang or crash gives a different outcome, which is
        // printed.
        const auto outcome = runCheckInChildProcess ([&]
                                                     {
            restore (c.blob);
            // The comparison is exact, since -30 is set from the same float each time and is not
            // in any document.
            return presets.getCurrentPresetName() == c.currentName && real ("threshold") == -30.0f; });
        EXPECT_TRUE (outcome.exitedWith (0)) << c.what << ": " << outcome;
    }
}

// The tree is built from the fields the state format has. A "base64:" attribute once made
// JUCE's tree reader ask for 2^64 bytes (the host aborts) or for a gigabyte that the next
// save wrote out again. The threshold is -30 before each.
TEST_F (SavedState, OnlyTheFieldsTheFormatHasAreRestored)
{
    struct Case
    {
        const char* what;
        const char* xml;
        const char* currentName;
        float threshold;
    };

    // Attributes marked base64 are ignored in every place they appear, while the name and the
    // plain value beside them still apply. An Unknown child that carries a threshold is not read,
    // so only the PARAM's -5 applies.
    const Case cases[] = {
        { "binary attribute asking for 2^64 bytes", "<Parameters currentPreset=\"b\" base64:x=\"-1.\"/>", "b", -30.0f },
        { "binary attribute asking for a gigabyte", "<Parameters currentPreset=\"g\" base64:x=\"200000000.\"/>", "g", -30.0f },
        { "binary value beside a value", "<Parameters><PARAM id=\"threshold\" value=\"-5.0\" base64:value=\"-1.\"/></Parameters>", "Default", -5.0f },
        { "unknown attributes and children", "<Parameters currentPreset=\"u\" extra=\"1\"><Unknown base64:y=\"-1.\" id=\"threshold\" value=\"-6.0\"/>"
                                             "<PARAM id=\"threshold\" value=\"-5.0\" note=\"x\"/><PARAM id=\"nonsense\" value=\"1\"/></Parameters>",
          "u", -5.0f },
    };

    for (const auto& c : cases)
    {
        const auto outcome = runCheckInChildProcess ([&]
                                                     {
            // Set inside the child, so every case starts from -30 whatever the parent holds.
            setReal ("threshold", -30.0f);
            restore (stateBlobOf (c.xml));
            // The saved text shows what the restore kept. The 1000-byte limit catches any large
            // binary value carried through, and the string checks catch any unknown attribute or
            // child written back.
            const auto saved = xmlText (save());
            const auto holdsOnlyTheFormat = ! saved.contains ("base64") && ! saved.contains ("extra") && ! saved.contains ("Unknown")
                                            && ! saved.contains ("note");
            return presets.getCurrentPresetName() == c.currentName && real ("threshold") == c.threshold
                   && saved.length() < 1000 && holdsOnlyTheFormat; });
        EXPECT_TRUE (outcome.exitedWith (0)) << c.what << ": " << outcome;
    }
}

// A root element with `count` attributes, currentPreset="A" among them.
std::string attributesOnOneElement (int count)
{
    // For example, count 3 gives currentPreset, a1 and a2. The count includes currentPreset.
    std::string text = "<Other currentPreset=\"A\"";
    for (int i = 1; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"x\"";
    return text + "/>";
}

// A document of `count` elements, the root named "E".
std::string elementsInAll (int count)
{
    // The count includes the root, so count 3 gives the root with two empty <a/> children.
    return "<Other currentPreset=\"E\">" + repeated ("<a/>", count - 1) + "</Other>";
}

// A document of `count` runs of text, comments between them, named "T".
std::string textRuns (int count)
{
    // The empty comments between the x characters keep them as separate text runs: count runs need
    // count - 1 comments.
    return "<Other currentPreset=\"T\">" + repeated ("x<!---->", count - 1) + "x</Other>";
}

// The reader's bounds on what a document holds are far above what the plug-in writes; a
// document beyond one is refused like text that does not parse. Each once took seconds:
// adding an attribute searched those added before.
TEST_F (SavedState, DocumentsBeyondTheReadersBoundsAreRefused)
{
    struct Case
    {
        const char* what;
        std::string xml;
        const char* currentName; // "Before": refused
    };

    // Each bound is tested at its value and one past it: 256 attributes on one element, and 10,000
    // elements or text runs in a document. One past is refused like text that does not parse.
    const Case cases[] = {
        { "256 attributes on one element", attributesOnOneElement (256), "A" },
        { "257 attributes on one element", attributesOnOneElement (257), "Before" },
        { "90,000 attributes on one element", attributesOnOneElement (90000), "Before" },
        { "10,000 elements", elementsInAll (10000), "E" },
        { "10,001 elements", elementsInAll (10001), "Before" },
        { "10,000 text runs", textRuns (10000), "T" },
        { "10,001 text runs", textRuns (10001), "Before" },
    };

    // A refused case leaves this name, which is what "Before" checks.
    restore (stateBlobOf ("<Other currentPreset=\"Before\"/>"));

    for (const auto& c : cases)
    {
        const auto outcome = runCheckInChildProcess ([&]
                                                     {
            restore (stateBlobOf (c.xml));
            // Only the name is checked: the bounds decide whether the document is read at all.
            return presets.getCurrentPresetName() == c.currentName; });
        EXPECT_TRUE (outcome.exitedWith (0)) << c.what << ": " << outcome;
    }
}

// A restored name that the preset operations would refuse is no name: the state saved next
// must carry it back, and the file name it stands for must exist.
TEST_F (SavedState, RestoredNamesTheOperationsRefuseAreTakenAsNone)
{
    const auto utf8 = [] (const char* text)
    { return juce::String (juce::CharPointer_UTF8 (text)); };
    // A letter of two UTF-8 bytes, used to reach the byte bound with half as many characters.
    const auto e = utf8 ("\xc3\xa9");

    struct Case
    {
        const char* what;
        juce::String attribute; // as written in the document
        juce::String currentName;
    };

    // Non-characters given as references make the name refused, while the code points on either
    // side of the range are kept. The bound is 250 bytes of UTF-8: 125 two-byte letters are 250
    // bytes and kept, while 126 are 252 and refused. 524,000 of them are 1,048,000 bytes, so the
    // document stays under 1 MiB and is read, but the name is refused.
    const Case cases[] = {
        { "non-character U+FDD0", "&#xFDD0;", "Default" },
        { "non-character U+FDEF", "a&#xFDEF;", "Default" },
        { "non-character U+1FFFE", "&#x1FFFE;", "Default" },
        { "non-character U+10FFFF", "&#x10FFFF;", "Default" },
        { "next to the non-characters", "&#xFDCF;&#xFDF0;&#xFFFD;&#x1F600;", utf8 ("\xef\xb7\x8f\xef\xb7\xb0\xef\xbf\xbd\xf0\x9f\x98\x80") },
        { "250 bytes", juce::String::repeatedString ("n", 250), juce::String::repeatedString ("n", 250) },
        { "251 bytes", juce::String::repeatedString ("n", 251), "Default" },
        { "125 two-byte letters", juce::String::repeatedString (e, 125), juce::String::repeatedString (e, 125) },
        { "126 two-byte letters", juce::String::repeatedString (e, 126), "Default" },
        { "a state of just under 1 MiB", juce::String::repeatedString (e, 524000), "Default" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setReal ("threshold", -30.0f);
        // The name is written into the attribute as it stands, so the references in the table
        // reach the XML reader undecoded.
        restore (stateBlobOf (("<Parameters currentPreset=\"" + c.attribute + "\"><PARAM id=\"threshold\" value=\"-5.0\"/></Parameters>").toStdString()));
        EXPECT_EQ (presets.getCurrentPresetName(), c.currentName);
        // Even when the name is refused, the threshold of -5 applies, so refusing the name does
        // not refuse the rest of the document.
        EXPECT_NEAR (real ("threshold"), -5.0f, 1.0e-5); // the rest of the state is restored
    }
}

// Earlier versions wrote any preset name with JUCE's XmlElement writer, which turns every
// character outside printable ASCII into a decimal character reference, also those that XML
// 1.0 cannot carry. Such a state restores everything but the name; other faults still refuse it.
TEST_F (SavedState, StatesOfEarlierVersionsWithNamesXmlCannotCarryRestoreAllButTheName)
{
    // Builds the document with juce::XmlElement's own writer in single-line form, so each name is
    // encoded the way that writer encodes it.
    const auto writtenByEarlierVersions = [] (const juce::String& name)
    {
        juce::XmlElement document ("Parameters");
        document.setAttribute ("currentPreset", name);
        auto* param = document.createNewChildElement ("PARAM");
        param->setAttribute ("id", "threshold");
        param->setAttribute ("value", -5.0);
        return document.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    };
    // Puts "Lead " before the characters, so that dropping just one character can never give the
    // expected name.
    const auto name = [] (std::initializer_list<juce::juce_wchar> characters)
    {
        juce::String text ("Lead ");
        for (auto c : characters)
            text += juce::String::charToString (c);
        return text;
    };

    struct Case
    {
        const char* what;
        std::string xml;
        const char* currentName; // "Before": refused
        float threshold;
    };

    // The first nine cases are documents that parse, and they are restored with the name replaced
    // by Default, except the last of them, whose characters XML can carry and which keeps its
    // name. The last three cases fail as XML: a document that is not whole, a reference without
    // its semicolon, and raw bytes that cannot appear in the text. Those three are refused whole,
    // leaving "Before" and -30.
    const Case cases[] = {
        { "U+FFFE", writtenByEarlierVersions (name ({ 0xfffe })), "Default", -5.0f },
        { "U+FFFF", writtenByEarlierVersions (name ({ 0xffff })), "Default", -5.0f },
        { "lone high surrogate", writtenByEarlierVersions (name ({ 0xd800 })), "Default", -5.0f },
        { "lone low surrogate", writtenByEarlierVersions (name ({ 0xdfff })), "Default", -5.0f },
        { "surrogate pair as two characters", writtenByEarlierVersions (name ({ 0xd83d, 0xde00 })), "Default", -5.0f },
        { "control character", writtenByEarlierVersions (name ({ 0x1 })), "Default", -5.0f },
        { "hexadecimal reference", "<Parameters currentPreset=\"&#xFFFE;\"><PARAM id=\"threshold\" value=\"-5.0\"/></Parameters>", "Default", -5.0f },
        { "reference beyond Unicode", "<Parameters currentPreset=\"&#99999999999999999999;\"><PARAM id=\"threshold\" value=\"-5.0\"/></Parameters>", "Default", -5.0f },
        { "carried characters stay", writtenByEarlierVersions (name ({ 0xe9, 0x1f600 })), "Lead \xc3\xa9\xf0\x9f\x98\x80", -5.0f },
        { "and a document that is not whole", "<Parameters currentPreset=\"&#65534;\"><PARAM id=\"threshold\" value=\"-5.0\"/>", "Before", -30.0f },
        { "a reference without its semicolon", "<Parameters currentPreset=\"&#65534\"><PARAM id=\"threshold\" value=\"-5.0\"/></Parameters>", "Before", -30.0f },
        { "the raw bytes of U+FFFE", "<Parameters currentPreset=\"\xef\xbf\xbe\"><PARAM id=\"threshold\" value=\"-5.0\"/></Parameters>", "Before", -30.0f },
    };

    // What JUCE's writer made of such names.
    EXPECT_NE (writtenByEarlierVersions (name ({ 0xfffe, 0xd800 })).find ("\"Lead &#65534;&#55296;\""), std::string::npos);

    // Counts the log lines that report a refused name, so that each case can be checked by the
    // difference.
    const auto linesRefusingTheName = [this]
    {
        const auto lines = log.lines();
        return std::count_if (lines.begin(), lines.end(), [] (const juce::String& line)
                              { return line.startsWith ("[PresetManager] Invalid preset name: "); });
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Restoring "Before" with threshold -30 again before each case lets refused cases show as
        // unchanged.
        restore (stateBlobOf ("<Parameters currentPreset=\"Before\"><PARAM id=\"threshold\" value=\"-30.0\"/></Parameters>"));

        const auto linesBefore = linesRefusingTheName();
        restore (stateBlobOf (c.xml));
        EXPECT_EQ (presets.getCurrentPresetName(), juce::String (juce::CharPointer_UTF8 (c.currentName)));
        EXPECT_EQ (real ("threshold"), c.threshold);
        // A name replaced by Default writes exactly one log line. A kept name, or a whole document
        // refused, writes none.
        EXPECT_EQ (linesRefusingTheName() - linesBefore, juce::String (c.currentName) == "Default" ? 1 : 0);
    }
}

// Children naming no parameter, as a later version with more parameters writes, are kept as
// their id and value text and written back by the saves that follow, within bounds.
TEST_F (SavedState, ParametersOfLaterVersionsAreWrittenBack)
{
    // Builds a PARAM element with only id and value, which is the form the saved state writes
    // back.
    const auto param = [] (const std::string& id, const std::string& value)
    { return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>"; };
    // For example, count 2 gives later_0 with value 0 and later_1 with value 1.
    const auto params = [&] (int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += param ("later_" + std::to_string (i), std::to_string (i));
        return text;
    };
    // 128 bytes, the longest id or value that is kept.
    const auto longest = std::string (128, 'x');

    struct Case
    {
        const char* what;
        std::string children;
        std::vector<std::string> written; // in the next saved state
        std::vector<std::string> notWritten;
    };

    // Value text is kept as written, escapes included. Only id and value are written back, and a
    // lower-case param is written as PARAM, without a value if it had none. Unknown ids keep their
    // place around the known ones. An id or value over 128 bytes drops its element, and only the
    // first 256 elements are kept.
    const Case cases[] = {
        { "one, kept as its text", param ("sidechain_hpf", "120 Hz &amp; up"), { param ("sidechain_hpf", "120 Hz &amp; up") }, {} },
        { "id and value only", "<PARAM id=\"mix\" value=\"0.5\" note=\"x\"/><param id=\"lower\"/>", { param ("mix", "0.5"), "<PARAM id=\"lower\"/>" }, { "note" } },
        { "in document order among the parameters", param ("a_first", "1") + param ("threshold", "-5.0") + param ("z_last", "2"), { param ("a_first", "1") + param ("threshold", "-5.0") + param ("z_last", "2") }, {} },
        { "ids and values of 128 bytes", param (longest, longest), { param (longest, longest) }, {} },
        { "an id of 129 bytes", param (longest + "y", "1"), {}, { longest + "y" } },
        { "a value of 129 bytes", param ("long_value", longest + "y"), {}, { "long_value" } },
        { "256 of them", params (256), { param ("later_0", "0"), param ("later_255", "255") }, {} },
        { "the 257th left out", params (257), { param ("later_255", "255") }, { "later_256" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new instance per case, so ids kept in one case cannot show up in the next.
        processor = std::make_unique<TarselAudioProcessor>();
        restore (stateBlobOf ("<Parameters currentPreset=\"Later\">" + c.children + "</Parameters>"));
        const auto saved = save();
        const auto text = xmlText (saved);

        for (const auto& expected : c.written)
            EXPECT_TRUE (text.contains (juce::String (expected))) << expected;
        for (const auto& unexpected : c.notWritten)
            EXPECT_FALSE (text.contains (juce::String (unexpected))) << unexpected;

        // And once more through a fresh instance.
        TarselAudioProcessor fresh;
        // Restoring the saved block into another instance and saving again must give the same
        // text, so kept elements survive any number of round trips.
        fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        juce::MemoryBlock savedAgain;
        fresh.getStateInformation (savedAgain);
        EXPECT_EQ (xmlText (savedAgain), text);
    }
}

// Whatever a custom state getter returns, the state saved with it is one the next restore
// reads: beyond the reader's bound the custom state is left out, with a log line.
TEST_F (SavedState, CustomStateBeyondTheBoundIsLeftOutOfTheSavedState)
{
    // Each quote character becomes seven bytes in the saved text, per the case names, so the count
    // of quotes controls the size.
    const auto quotes = [] (std::size_t count)
    { return juce::var (juce::String (std::string (count, '"'))); };

    struct Case
    {
        const char* what;
        juce::var custom;
        std::string restoredCustomState; // data of a CustomState restored before saving
        bool written;
    };

    // 70,000 quotes come to about 490,000 bytes and are written, while 80,000 come to about
    // 560,000 and are left out, so the bound lies between them. A custom state from a restore does
    // not count toward it. Nesting is kept only as deep as a restore reads: 32 levels of arrays,
    // not 33.
    const Case cases[] = {
        { "2 MiB", juce::var (juce::String::repeatedString ("a", 2 * 1024 * 1024)), "", false },
        { "70,000 quotes, written sevenfold", quotes (70000), "", true },
        { "80,000 quotes, written sevenfold", quotes (80000), "", false },
        { "beside one a restore brought", quotes (70000), std::string (80000, 'r'), true },
        { "too large, beside one a restore brought", quotes (80000), std::string (80000, 'r'), false },
        { "nested as deep as a restore reads", juce::JSON::parse (nestedJsonArrays (32)), "", true },
        { "nested deeper than a restore reads", juce::JSON::parse (nestedJsonArrays (33)), "", false },
    };
    const auto linesSayingLeftOut = [this]
    {
        const auto lines = log.lines();
        return std::count_if (lines.begin(), lines.end(), [] (const juce::String& line)
                              { return line.startsWith ("[PresetManager] Custom state too large to save: ")
                                       || line == "[PresetManager] Custom state not saved: a restore would refuse its JSON"; });
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor = std::make_unique<TarselAudioProcessor>();
        restore (stateBlobOf ("<Parameters currentPreset=\"c\"><CustomState data=\"" + c.restoredCustomState + "\"/></Parameters>"));
        setReal ("threshold", -42.5f);
        // Captures c by reference; the getter is only called by save() within this iteration.
        processor->presetManager.customStateGetter = [&c]
        { return c.custom; };

        const auto linesBefore = linesSayingLeftOut();
        const auto saved = save();
        // Exactly one log line when the custom state is left out, and none when it is written.
        EXPECT_EQ (linesSayingLeftOut() - linesBefore, c.written ? 0 : 1);
        // StateBlob::read must accept whatever the save produced, even when the getter's value was
        // too large.
        ASSERT_TRUE (StateBlob::read (saved.getData(), static_cast<int> (saved.getSize()))) << saved.getSize() << " bytes";

        TarselAudioProcessor fresh;
        std::optional<juce::var> received;
        // Records what the restore passes, so that a setter never called shows up as an empty
        // optional.
        fresh.presetManager.customStateSetter = [&] (const juce::var& value)
        { received = value; };
        fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

        EXPECT_EQ (getRealValue (fresh.apvts, "threshold"), -42.5f);
        // When the custom state was left out, the setter is not called at all. The parameters are
        // still restored, as the threshold check above shows.
        EXPECT_EQ (received.has_value(), c.written);
        // Compares JSON values, not text, because a value taken back out of the XML may not be the
        // same object.
        EXPECT_TRUE (sameJsonValue (received.value_or (juce::var()), c.written ? c.custom : juce::var()));
        EXPECT_FALSE (xmlText (saved).contains ("rrrr"));
    }
}

// For every state the plug-in accepts and after every preset operation, the state it saves
// next restores the same parameter values and the same preset name in a fresh instance.
TEST_F (SavedState, WhatIsSavedNextRestoresTheSameInAFreshInstance)
{
    const auto utf8 = [] (const char* text)
    { return juce::String (juce::CharPointer_UTF8 (text)); };
    // Returns a step that copies xml in, so the text stays valid after the table is built.
    const auto restoreText = [this] (const std::string& xml)
    { return [this, xml]
      { restore (stateBlobOf (xml)); }; };
    // Each step's return value is ignored, since refused names and files are cases too.
    const auto saveAs = [this] (const juce::String& name)
    { return [this, name]
      { presets.savePreset (name); }; };
    // The file is written outside the preset library, and its name alone is what the case varies.
    const auto loadFromFile = [this] (const juce::String& fileName)
    {
        return [this, fileName]
        {
            // Written directly: the temporary file of replaceWithText could have too long a name.
            const juce::File file (elsewhere().getFullPathName() + "/" + fileName);
            // appendText adds to what a file already holds, so the old file is removed first to
            // leave exactly one document.
            file.deleteFile();
            file.appendText ("{\"parameters\": {\"ratio\": 0.5}}");
            presets.loadPresetFromFile (file);
        };
    };
    // 200,000 quotes, written back at six bytes each, would make the saved state over 1 MiB.
    // 80,000 quotes fit.
    const auto quotes = std::string (200000, '"');

    struct Case
    {
        const char* what;
        std::function<void()> step;
    };

    // The steps cover every preset operation, names that get refused, and restores of odd,
    // oversized or refused states. Each must leave a state that a new instance reads back to the
    // same values, name and text.
    const Case cases[] = {
        { "nothing done", [] {} },
        { "factory preset loaded", [this]
          { presets.loadPreset ("Gentle Glue"); } },
        { "saved under a name with markup and accents", saveAs (utf8 ("R\xc3\xa9glage \"A&B\" <1>")) },
        { "saved under 250 quotes", saveAs (juce::String::repeatedString ("\"", 250)) },
        { "saving a name with U+FFFE", saveAs ("Lead " + juce::String::charToString (0xfffe)) },
        { "saving a name with a lone surrogate", saveAs ("Lead " + juce::String::charToString (0xd800)) },
        { "saving a name of 251 bytes", saveAs (juce::String::repeatedString ("n", 251)) },
        { "loading a file whose name holds U+FFFE", loadFromFile (utf8 ("nonchar\xef\xbf\xbe.json")) },
        { "loading a file whose base name is 251 bytes", loadFromFile (juce::String::repeatedString ("n", 251) + ".txt") },
        { "deleting the current preset", [this]
          {
              presets.savePreset ("Mine");
              presets.deletePreset ("Mine");
          } },
        { "state with a lower-case root and unknown parts", restoreText ("<parameters currentPreset=\"p\" extra=\"1\"><PARAM id=\"ratio\" value=\"9.0\"/><Unknown/></parameters>") },
        { "state with values that are no numbers or out of range", restoreText ("<Parameters><PARAM id=\"threshold\" value=\"nan\"/><PARAM id=\"ratio\" value=\"-inf\"/>"
                                                                                "<PARAM id=\"release_time\" value=\"1e999\"/><PARAM id=\"knee\"/></Parameters>") },
        { "state naming a parameter twice", restoreText ("<Parameters><PARAM id=\"ratio\" value=\"3.0\"/><PARAM id=\"threshold\" value=\"-1.0\"/><PARAM id=\"ratio\" value=\"4.0\"/></Parameters>") },
        { "state with another root", restoreText ("<Other currentPreset=\"Named\"/>") },
        { "state with an empty name", restoreText ("<Parameters currentPreset=\"\"/>") },
        { "state with a non-character name", restoreText ("<Parameters currentPreset=\"&#xFDD0;\"/>") },
        { "state of just under 1 MiB of name", restoreText ("<Parameters currentPreset=\"" + repeated ("\xc3\xa9", 524000) + "\"/>") },
        { "state with custom state that grows sixfold", restoreText ("<Parameters currentPreset=\"c\"><CustomState data='" + quotes + "'/></Parameters>") },
        { "state with custom state", restoreText ("<Parameters currentPreset=\"c\"><CustomState data='" + quotes.substr (0, 80000) + "'/></Parameters>") },
        { "refused state", restoreText (attributesOnOneElement (90000)) },
        { "preset with a switch between its values", [this]
          {
              writeUserFile ("Between", "{\"parameters\": {\"auto_gain\": 0.3}}");
              presets.loadPreset ("Between");
          } },
        { "state with a switch between its values", restoreText ("<Parameters><PARAM id=\"auto_gain\" value=\"0.7\"/></Parameters>") },
        { "state with empty values", restoreText ("<Parameters><PARAM id=\"threshold\" value=\"\"/><PARAM id=\"ratio\" value=\"\"/></Parameters>") },
        { "state of a later version with more parameters", restoreText ("<Parameters currentPreset=\"Later\"><PARAM id=\"lookahead\" value=\"5.0\"/>"
                                                                        "<PARAM id=\"threshold\" value=\"-12.0\"/><PARAM id=\"sidechain\" value=\"on &amp; &#233;\"/></Parameters>") },
        { "state of a later version with more parameters than are kept", restoreText ("<Parameters>" + repeated ("<PARAM id=\"later\" value=\"1\"/>", 300) + "</Parameters>") },
        { "state an earlier version wrote with a name holding U+FFFE", restoreText ("<Parameters currentPreset=\"Lead &#65534;\"><PARAM id=\"ratio\" value=\"9.0\"/></Parameters>") },
        { "state an earlier version wrote with a name holding a lone surrogate", restoreText ("<Parameters currentPreset=\"&#55296;\"><PARAM id=\"ratio\" value=\"9.0\"/></Parameters>") },
        { "custom state getter returning 2 MiB", [this]
          { presets.customStateGetter = []
            { return juce::var (juce::String::repeatedString ("a", 2 * 1024 * 1024)); }; } },
        { "custom state getter beside a restored custom state, with later parameters", [this, quotes, laterParameters = repeated ("<PARAM id=\"later_parameter_with_a_long_id\" value=\"&quot;&quot;&quot;&quot;&quot;&quot;&quot;&quot;\"/>", 256)]
          {
              restore (stateBlobOf ("<Parameters currentPreset=\"c\">" + laterParameters + "<CustomState data='" + quotes.substr (0, 74000) + "'/></Parameters>"));
              presets.customStateGetter = [quotes]
              { return juce::var (juce::String (quotes.substr (0, 74000))); };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears any getter a previous case installed, so only the cases that set one save a
        // custom state.
        presets.customStateGetter = nullptr;
        // Each case starts from the same name and from non-default values, so that values lost on
        // restore are seen as differences.
        restore (stateBlobOf ("<Parameters currentPreset=\"Start\"/>"));
        setReal ("threshold", -42.5f);
        setReal ("ratio", 7.3f);
        setReal ("auto_gain", 1.0f);

        c.step();

        const auto saved = save();
        // The block saved after any step must pass StateBlob::read, as a later restore needs.
        EXPECT_TRUE (StateBlob::read (saved.getData(), static_cast<int> (saved.getSize()))) << "saved " << saved.getSize() << " bytes";

        TarselAudioProcessor fresh;
        fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        // The new instance must show the same name that presets reports for the original, even
        // when a step set an empty name or refused one.
        EXPECT_EQ (fresh.presetManager.getCurrentPresetName(), presets.getCurrentPresetName());

        // Compares the parameters by index, since both instances build the same parameter list in
        // the same order.
        for (int i = 0; i < processor->getParameters().size(); ++i)
            EXPECT_EQ (fresh.getParameters()[i]->getValue(), processor->getParameters()[i]->getValue()) << processor->getParameters()[i]->getName (64);

        // Everything it holds, a later version's parameters and a custom state included.
        juce::MemoryBlock savedByFresh;
        fresh.getStateInformation (savedByFresh);
        // The new instance's save must match the original's text exactly, so a save followed by a
        // restore and a save again changes nothing.
        EXPECT_TRUE (xmlText (savedByFresh) == xmlText (saved));
    }

    // Clears the getter the last case installed, so later saves on this processor do not call it.
    presets.customStateGetter = nullptr;
}

TEST_F (SavedState, ValuesBecomeOnesTheParametersCanTake)
{
    struct Case
    {
        const char* what;
        const char* id;
        const char* value;
        float expected;
    };

    // Before each: threshold -30, ratio 8, auto gain on.
    const Case cases[] = {
        { "NaN takes the default", "threshold", "nan", -20.0f },
        { "NaN takes the default", "ratio", "NaN", 2.0f },
        { "infinity clamps to the top", "threshold", "inf", 0.0f },
        { "minus infinity clamps to the bottom", "ratio", "-inf", 1.0f },
        { "too large for a float clamps", "threshold", "1e999", 0.0f },
        { "the switch ends on", "auto_gain", "5", 1.0f },
        { "the switch ends off", "auto_gain", "-3", 0.0f },
        { "below half is off", "auto_gain", "0.4", 0.0f },
        { "empty takes the default", "threshold", "", -20.0f },
        { "empty takes the default", "ratio", "", 2.0f },
        { "blanks take the default", "ratio", "  ", 2.0f },
        { "a word takes the default", "threshold", "loud", -20.0f },
        { "a sign alone takes the default", "threshold", "-", -20.0f },
        { "a number then a unit is the number", "threshold", " -18 dB", -18.0f },
        { "a leading point starts a number", "ratio", ".5e1", 5.0f },
        { "a plus sign starts a number", "ratio", "+4", 4.0f },
        { "an exponent beyond any int still clamps to the top", "ratio", "1e4294967297", 20.0f },
        { "a negative exponent beyond any int is zero", "threshold", "-1e-2147483649", 0.0f },
        { "an exponent far beyond any int", "ratio", "1e99999999999999999999", 20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ": " + c.id + "=" + c.value);
        // Non-default starting values show whether the restore set each value or left it alone.
        setReal ("threshold", -30.0f);
        setReal ("ratio", 8.0f);
        setReal ("auto_gain", 1.0f);

        restore (stateBlobOf (std::string ("<Parameters><PARAM id=\"") + c.id + "\" value=\"" + c.value + "\"/></Parameters>"));
        // Exact comparison: each expected value is a bound, a default, or a number the parameter
        // takes exactly.
        EXPECT_EQ (real (c.id), c.expected);

        // Later saves write what the parameters hold.
        const auto saved = juce::parseXML (xmlText (save()));
        ASSERT_NE (saved, nullptr);
        // Every saved value equals what the parameter holds after the restore, not the text of the
        // document.
        for (auto* child : saved->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            EXPECT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), real (id.toRawUTF8())) << id;
        }
    }
}

TEST_F (SavedState, ParametersMissingFromTheDocumentKeepTheirValues)
{
    setReal ("ratio", 8.0f);
    setReal ("auto_gain", 1.0f);
    setReal ("knee", 12.0f);

    // The document names only threshold, so the other three values set above must survive the
    // restore.
    restore (stateBlobOf ("<Parameters currentPreset=\"Only threshold\"><PARAM id=\"threshold\" value=\"-5.0\"/></Parameters>"));

    EXPECT_NEAR (real ("threshold"), -5.0f, 1.0e-5);
    EXPECT_EQ (real ("ratio"), 8.0f);
    EXPECT_EQ (real ("auto_gain"), 1.0f);
    EXPECT_EQ (real ("knee"), 12.0f);

    // The others are appended after the document's children, with the values they kept.
    const auto saved = juce::parseXML (xmlText (save()));
    ASSERT_NE (saved, nullptr);
    juce::StringArray ids;
    for (auto* child : saved->getChildIterator())
    {
        ids.add (child->getStringAttribute ("id"));
        EXPECT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), real (ids.strings.getLast().toRawUTF8()));
    }
    // The document's own child comes first, and the rest follow in alphabetical id order.
    EXPECT_EQ (ids, juce::StringArray ({ "threshold", "attack_time", "auto_gain", "knee", "output_gain", "ratio", "release_time" }));
}

TEST_F (SavedState, CustomStateIsReadWithinBounds)
{
    struct Case
    {
        const char* what;
        std::string data;
        // False means the setter gets a void value, as it does for text that does not parse.
        bool reachesTheSetterParsed; // otherwise as a void value, like text that does not parse
    };

    // Deep nesting, including nesting behind a minus sign, reaches the setter as void. A bare JSON
    // string at the top level is parsed.
    const Case cases[] = {
        { "shallow", "[[1, 2], {\"a\": []}]", true },
        { "200,000 brackets", std::string (200000, '['), false },
        { "70,000 brackets behind a minus", "[-\"," + std::string (70000, '['), false },
        { "a bare value", "\"text\"", true },
    };

    for (const auto& c : cases)
    {
        const auto outcome = runCheckInChildProcess ([&]
                                                     {
            std::optional<juce::var> received;
            // Set inside the child, so the parent's presets keep no setter that refers to the
            // child's local variable.
            presets.customStateSetter = [&] (const juce::var& value) { received = value; };

            juce::XmlElement document ("Parameters");
            // setAttribute lets XmlElement escape the quotes in c.data when writing the document.
            document.createNewChildElement ("CustomState")->setAttribute ("data", juce::String (c.data));
            restore (stateBlobOf (document.toString (juce::XmlElement::TextFormat().singleLine()).toStdString()));
            // The setter must be called in every case; only whether the value is void differs.
            return received.has_value() && received->isVoid() != c.reachesTheSetterParsed; });
        EXPECT_TRUE (outcome.exitedWith (0)) << c.what << ": " << outcome;
    }
}

// Later saves keep the tag; what the state format does not have is left out.
TEST_F (SavedState, LowerCaseRootIsKeptByLaterSaves)
{
    // The root is lower-case and has an unknown attribute and an unknown child.
    restore (stateBlobOf ("<parameters currentPreset=\"p\" extra=\"1\"><PARAM id=\"threshold\" value=\"-5.0\"/><Unknown/></parameters>"));
    const auto text = xmlText (save());
    // The saved text keeps the lower-case root and the restored name and value, with nothing added
    // between them.
    EXPECT_TRUE (text.contains ("<parameters currentPreset=\"p\"><PARAM id=\"threshold\" value=\"-5.0\"/>")) << text;
    EXPECT_FALSE (text.contains ("extra")) << text;
    EXPECT_FALSE (text.contains ("Unknown")) << text;
}

// The host may save or restore on its own thread while the page runs preset operations.
TEST_F (SavedState, StateCallsRaceSafelyWithPresetOperations)
{
    // Builds a root named Other without a declaration, so each restore changes only the preset
    // name.
    const auto savedWithName = [] (const char* name)
    {
        juce::XmlElement xml ("Other");
        xml.setAttribute ("currentPreset", name);
        return stateBlobOf (xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString());
    };
    // Names longer than the buffer a string holds inline, so that a name read while being replaced
    // shows up in this check.
    const auto blobA = savedWithName ("State name A, long enough to live on the heap");
    const auto blobB = savedWithName ("State name B, long enough to live on the heap");

    std::atomic<bool> stop { false };
    // Alternates restoring the two names and saving, as a host thread could, until stop is set.
    std::thread hostThread ([&]
                            {
        for (int i = 0; ! stop; ++i)
        {
            restore (i % 2 == 0 ? blobA : blobB);
            save();
        } });

    // Every name either thread can set. A name that is torn, mixed or freed would match none of
    // them.
    const juce::StringArray allowed { "State name A, long enough to live on the heap", "State name B, long enough to live on the heap",
                                      "Gentle Glue", "Mine", "Default" };
    // 200 rounds of preset operations on this thread, while the host thread runs.
    for (int i = 0; i < 200; ++i)
    {
        presets.loadPreset ("Gentle Glue");
        presets.savePreset ("Mine");
        presets.deletePreset ("Mine");
        // The result is not used; the call still reads the preset list while the host thread runs.
        presets.getNextPresetName();
        EXPECT_TRUE (allowed.contains (presets.getCurrentPresetName()));
    }

    // The thread is stopped and joined before the test ends, so it never outlives the fixture's
    // processor.
    stop = true;
    hostThread.join();
}
}
