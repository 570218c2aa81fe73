#include "PresetLibraryFixture.h"

namespace
{
using PresetList = PresetLibraryFixture;

const juce::StringArray factoryNames { "Aggressive Smash", "Bass Control", "Drum Punch", "Gentle Glue",
                                       "Mastering Touch", "Natural Dynamics", "Parallel Crush", "Vocal Smooth" };

TEST_F (PresetList, FactoryNamesInOrder)
{
    EXPECT_EQ (presets.getAllPresets(), factoryNames);
}

TEST_F (PresetList, UserNamesMixInWithoutRegardToCase)
{
    for (const auto* name : { "Mix", "ab", "a_b", "Preset 9", "Preset 10", "drum punch", "Drum Punch", "" })
        writeUserFile (name, "{}");
    userFolder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    userFolder().getChildFile ("Folder.json").createDirectory();

    const auto list = presets.getAllPresets();

    EXPECT_EQ (list.indexOf ("Mix"), list.indexOf ("Mastering Touch") + 1);
    EXPECT_EQ (list.indexOf ("Natural Dynamics"), list.indexOf ("Mix") + 1);
    EXPECT_LT (list.indexOf ("ab"), list.indexOf ("a_b"));
    EXPECT_LT (list.indexOf ("Preset 10"), list.indexOf ("Preset 9"));
    EXPECT_TRUE (list.contains (".json"));
    EXPECT_TRUE (list.contains ("drum punch"));
    EXPECT_FALSE (list.contains ("notes"));
    EXPECT_FALSE (list.contains ("Folder"));

    juce::StringArray drumPunches;
    for (const auto& name : list)
        if (name == "Drum Punch")
            drumPunches.add (name);
    EXPECT_EQ (drumPunches.size(), 1); // the exact duplicate of a factory name is listed once
}

TEST_F (PresetList, NextAndPreviousWrapAround)
{
    struct Case
    {
        const char* current;
        const char* next;
        const char* previous;
    };
    const Case cases[] = {
        { "Default", "Aggressive Smash", "Aggressive Smash" }, // not listed: both give the first
        { "Vocal Smooth", "Aggressive Smash", "Parallel Crush" },
        { "Aggressive Smash", "Bass Control", "Vocal Smooth" },
        { "gentle glue", "Aggressive Smash", "Aggressive Smash" }, // the search is exact
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current);
        juce::XmlElement state ("Other");
        state.setAttribute ("currentPreset", c.current);
        presets.restoreStateFromXml (state);

        EXPECT_EQ (presets.getNextPresetName(), c.next);
        EXPECT_EQ (presets.getPreviousPresetName(), c.previous);
        EXPECT_EQ (presets.getCurrentPresetName(), c.current);
    }
}

TEST_F (PresetList, EmptyAndSingleLists)
{
    factoryFolder().deleteRecursively();
    EXPECT_TRUE (presets.getAllPresets().isEmpty());
    EXPECT_EQ (presets.getNextPresetName(), "Default");
    EXPECT_EQ (presets.getPreviousPresetName(), "Default");

    ASSERT_TRUE (presets.savePreset ("Only"));
    EXPECT_EQ (presets.getNextPresetName(), "Only");
    EXPECT_EQ (presets.getPreviousPresetName(), "Only");
}
}
