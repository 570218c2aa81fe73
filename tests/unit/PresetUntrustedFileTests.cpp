// Preset files travel between people: whatever a file holds or is, loading it must come
// back promptly, refuse what it cannot use and change nothing then. Cases that hung or
// crashed the host run in a child process with a deadline.
#include "ChildProcess.h"
#include "NestedJson.h"
#include "PresetLibraryFixture.h"

#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
class PresetUntrustedFiles : public PresetLibraryFixture
{
protected:
    enum Outcome
    {
        listed = 1,
        loadedByName = 2,
        loadedFromFile = 4,
        loggedRefusal = 8
    };

    // Lists the library and loads the preset of `name` both ways, in a child process; the
    // child's exit status holds the Outcome bits.
    ChildOutcome listAndLoadInChild (const juce::String& name, const juce::String& refusalLogStart = {})
    {
        const auto file = userFile (name);

        return runInChildProcess ([&]
                                  {
                                      int outcome = 0;
                                      if (presets.getAllPresets().contains (name))
                                          outcome |= listed;
                                      if (presets.loadPreset (name))
                                          outcome |= loadedByName;
                                      if (presets.loadPresetFromFile (file))
                                          outcome |= loadedFromFile;
                                      if (refusalLogStart.isNotEmpty() && log.contains (refusalLogStart + file.getFullPathName()))
                                          outcome |= loggedRefusal;
                                      return outcome; });
    }
};

TEST_F (PresetUntrustedFiles, DeepNestingIsRefusedWhileReading)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool loads;
    };
    const Case cases[] = {
        { "Brackets", juce::String::repeatedString ("[", 200000), false },
        { "Objects", juce::String::repeatedString ("{\"a\": ", 150000), false }, // within the size cap
        { "Deep but closed", nestedJsonArrays (200000), false },
        // A number reader that takes whatever follows '-' turns the quote into a digit.
        { "Deep behind a minus", "[-\"," + juce::String::repeatedString ("[", 70000), false },
        // The document's own object is the first level: 32 in all is the most that loads.
        { "Deepest allowed", "{\"parameters\": {\"ratio\": 1.0}, \"x\": " + nestedJsonArrays (31) + "}", true },
        { "One level more", "{\"parameters\": {\"ratio\": 1.0}, \"x\": " + nestedJsonArrays (32) + "}", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeUserFile (c.name, c.text);

        const auto outcome = listAndLoadInChild (c.name);
        EXPECT_TRUE (outcome.exitedWith (listed | (c.loads ? loadedByName | loadedFromFile : 0))) << outcome;
    }

    const auto ratio = real ("ratio");
    EXPECT_FALSE (presets.loadPreset ("One level more"));
    EXPECT_FALSE (presets.loadPresetFromFile (userFile ("Brackets")));
    EXPECT_TRUE (log.contains ("[PresetManager] Failed to parse preset file: " + userFile ("Brackets").getFullPathName()));
    EXPECT_EQ (real ("ratio"), ratio);
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
}

// Whatever a document's value is, the parameter and the host see a finite number from 0 to 1,
// or nothing at all when the value is not a finite number: null, text, a list, an object
// or a truth value.
TEST_F (PresetUntrustedFiles, ValuesAreFiniteAndWithinRange)
{
    struct HostSide : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override { values.push_back (value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<float> values;
    } host;
    processor->addListener (&host);

    struct Case
    {
        const char* id;
        const char* valueText;
        std::optional<float> normalised; // none: the value is skipped
    };
    const Case cases[] = {
        { "threshold", "\"nan\"", std::nullopt },
        { "threshold", "\"inf\"", std::nullopt },
        { "threshold", "\"-inf\"", std::nullopt },
        { "threshold", "null", std::nullopt },
        { "ratio", "\"abc\"", std::nullopt },
        { "knee", "[0.9]", std::nullopt },
        { "output_gain", "{\"a\": 1}", std::nullopt },
        { "attack_time", "true", std::nullopt },
        { "attack_time", "false", std::nullopt },
        { "auto_gain", "5", 1.0f },
        { "ratio", "1e300", 1.0f },
        { "ratio", "-2", 0.0f },
        { "ratio", "\"0.5\"", std::nullopt },
        { "ratio", "1", 1.0f },
        { "ratio", "0", 0.0f },
        { "threshold", "0.25", 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.valueText);
        auto* parameter = processor->apvts.getParameter (c.id);
        parameter->setValueNotifyingHost (0.75f);
        const auto before = parameter->getValue();
        host.values.clear();

        writeUserFile ("Values", juce::String ("{\"parameters\": {\"") + c.id + "\": " + c.valueText + "}}");
        EXPECT_TRUE (presets.loadPreset ("Values"));

        if (c.normalised.has_value())
        {
            EXPECT_EQ (parameter->getValue(), parameter->convertTo0to1 (parameter->convertFrom0to1 (*c.normalised)));
            ASSERT_EQ (host.values.size(), 1u);
            EXPECT_EQ (host.values[0], *c.normalised);
        }
        else
        {
            EXPECT_EQ (parameter->getValue(), before);
            EXPECT_TRUE (host.values.empty());
        }
    }

    processor->removeListener (&host);
}

// A number beyond a double's range is read as the nearest double: infinity, which no
// parameter takes, is skipped like any value that is not a finite number, and the rest of
// the document applies; a number too small for a double is zero, and one whose digits alone
// go beyond the range but whose exponent brings it back is read as what it is.
TEST_F (PresetUntrustedFiles, ANumberBeyondADoublesRangeIsSkippedAlone)
{
    const auto zeros = juce::String::repeatedString ("0", 400);

    struct Case
    {
        juce::String thresholdText;
        std::optional<float> threshold; // none: skipped
    };
    const Case cases[] = {
        { "1e309", std::nullopt },
        { "-1e309", std::nullopt },
        { "1.5E+400", std::nullopt },
        { "1" + zeros, std::nullopt },
        { "-1" + zeros + ".5", std::nullopt },
        { "10e308", std::nullopt },
        { "1e-400", 0.0f },
        { "0e400", 0.0f },
        { "1" + zeros + "e-400", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.thresholdText.substring (0, 40));
        auto* threshold = processor->apvts.getParameter (ParameterIds::threshold);
        auto* ratio = processor->apvts.getParameter (ParameterIds::ratio);
        threshold->setValueNotifyingHost (0.75f);
        ratio->setValueNotifyingHost (0.75f);
        const auto before = threshold->getValue();

        writeUserFile ("Beyond", "{\"parameters\": {\"threshold\": " + c.thresholdText + ", \"ratio\": 0.25, \"knee\": [" + c.thresholdText + "]}}");
        EXPECT_TRUE (presets.loadPreset ("Beyond"));

        EXPECT_EQ (threshold->getValue(), c.threshold.has_value() ? threshold->convertTo0to1 (threshold->convertFrom0to1 (*c.threshold)) : before);
        EXPECT_EQ (ratio->getValue(), ratio->convertTo0to1 (ratio->convertFrom0to1 (0.25f)));
    }

    // What is not JSON stays refused, however large its numbers.
    for (const auto* text : { "{\"parameters\": {\"ratio\": 1e999,}}", "{\"parameters\": {\"ratio\": 01e999}}", "{\"parameters\": {\"ratio\": 1e999" })
    {
        writeUserFile ("Broken", text);
        EXPECT_FALSE (presets.loadPreset ("Broken")) << text;
    }
}

TEST_F (PresetUntrustedFiles, OnlyRegularFilesUpToTheCapAreRead)
{
    const auto elsewhere = home.get().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    const auto presetElsewhere = elsewhere.getChildFile ("Shared.json");
    presetElsewhere.replaceWithText ("{\"parameters\": {\"ratio\": 1.0}}");

    constexpr auto cap = 1024 * 1024;
    const auto paddedDocument = [] (int size)
    { return "{" + juce::String::repeatedString (" ", size - 2) + "}"; };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        int outcome;
        const char* refusalLogStart;
    };
    const Case cases[] = {
        { "Pipe", [] (const juce::File& f)
          { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); },
          loggedRefusal, "[PresetManager] Not a regular file: " },
        { "Zero", [] (const juce::File& f)
          { juce::File ("/dev/zero").createSymbolicLink (f, true); },
          loggedRefusal, "[PresetManager] Not a regular file: " },
        { "Huge", [] (const juce::File& f)
          { f.create(); ::truncate (f.getFullPathName().toRawUTF8(), off_t { 100 } * 1024 * 1024); },
          loggedRefusal, "[PresetManager] File too large: " },
        { "Just over the cap", [&] (const juce::File& f)
          { f.replaceWithText (paddedDocument (cap + 1)); },
          loggedRefusal, "[PresetManager] File too large: " },
        { "At the cap", [&] (const juce::File& f)
          { f.replaceWithText (paddedDocument (cap)); },
          listed | loadedByName | loadedFromFile, nullptr },
        { "Link to a preset", [&] (const juce::File& f)
          { presetElsewhere.createSymbolicLink (f, true); },
          listed | loadedByName | loadedFromFile, nullptr },
        { "Dangling link", [&] (const juce::File& f)
          { elsewhere.getChildFile ("gone.json").createSymbolicLink (f, true); },
          0, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.make (userFile (c.name));

        const auto outcome = listAndLoadInChild (c.name, c.refusalLogStart != nullptr ? c.refusalLogStart : "");
        EXPECT_TRUE (outcome.exitedWith (c.outcome)) << outcome;
    }
}
}
