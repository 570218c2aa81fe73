#include "PresetLibraryFixture.h"

#include <fcntl.h>
#include <unistd.h>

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

// A listed name must be one that loading and deleting take, and must name the file it came
// from; file names are raw bytes, so they are made here without JUCE's UTF-8 strings.
TEST_F (PresetList, ListsOnlyNamesTheOperationsAccept)
{
    struct Case
    {
        const char* fileName;
        const char* listedAs; // nullptr: not listed
    };
    const Case cases[] = {
        { "~Vintage.json", "~Vintage" },
        { "..Mix.json", "..Mix" },
        { "Caf\xc3\xa9.json", "Caf\xc3\xa9" },
        { "back\\slash.json", nullptr },
        { "new\nline.json", nullptr },
        { "tab\there.json", nullptr },
        { "del\x7f.json", nullptr },
        { "C:drive.json", nullptr },
        { "caf\xe9.json", nullptr }, // Latin-1, not UTF-8
        { "\xc0\xae.json", nullptr }, // an overlong "."
        { "\xed\xa0\x80.json", nullptr }, // a UTF-16 surrogate
    };

    auto expected = factoryNames;
    for (const auto& c : cases)
    {
        const auto path = userFolder().getFullPathName().toStdString() + "/" + c.fileName;
        const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (descriptor, 0) << c.fileName;
        ASSERT_EQ (::write (descriptor, "{}", 2), 2);
        ::close (descriptor);

        if (c.listedAs != nullptr)
            expected.add (juce::String (juce::CharPointer_UTF8 (c.listedAs)));
    }
    expected.sort (true);

    const auto list = presets.getAllPresets();
    EXPECT_EQ (list, expected);

    for (const auto& name : list)
    {
        EXPECT_TRUE (presets.loadPreset (name)) << name;
        EXPECT_EQ (presets.isFactoryPreset (name), factoryNames.contains (name)) << name;
    }
}

// The list shows a name exactly when loading it succeeds, and a factory file that is no
// preset neither protects its name nor hides the user preset of that name.
TEST_F (PresetList, ShowsExactlyWhatLoadingReads)
{
    constexpr auto cap = 1024 * 1024;
    const auto document = [] (int size)
    { return "{" + juce::String::repeatedString (" ", size - 2) + "}"; };

    struct Case
    {
        const char* name;
        int factorySize; // 0: no factory file
        int userSize; // 0: no user file
        bool isPreset;
        bool isFactory;
    };
    const Case cases[] = {
        { "User at the cap", 0, cap, true, false },
        { "User over the cap", 0, cap + 1, false, false },
        { "Factory at the cap", cap, 0, true, true },
        { "Factory over the cap", cap + 1, 0, false, false },
        { "Factory over the cap, user within", cap + 1, 2, true, false },
        { "Both within", 2, 2, true, true },
    };

    for (const auto& c : cases)
    {
        if (c.factorySize > 0)
            factoryFolder().getChildFile (juce::String (c.name) + ".json").replaceWithText (document (c.factorySize));
        if (c.userSize > 0)
            writeUserFile (c.name, document (c.userSize));
    }

    const auto list = presets.getAllPresets();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (list.contains (c.name), c.isPreset);
        EXPECT_EQ (presets.loadPreset (c.name), c.isPreset);
        EXPECT_EQ (presets.isFactoryPreset (c.name), c.isFactory);
    }
}

// A folder large enough to have its files looked at in shares, with files that are no
// presets in each share, lists every preset and nothing else.
TEST_F (PresetList, ALargeFolderListsEachPresetOnce)
{
    constexpr int count = 5000;
    const auto oversized = "{" + juce::String::repeatedString (" ", 1024 * 1024) + "}";
    const auto outside = home.get().getChildFile ("oversized.json");
    outside.replaceWithText (oversized);

    auto expected = factoryNames;
    for (int i = 0; i < count; ++i)
    {
        const auto name = "Preset " + juce::String (i);

        if (i % 1000 == 500)
            writeUserFile (name, oversized);
        else if (i % 1000 == 700)
            outside.createSymbolicLink (userFile (name), true);
        else if (i % 1000 == 900)
            userFile (name).createDirectory();
        else
        {
            writeUserFile (name, "{}");
            expected.add (name);
        }
    }
    expected.sort (true);

    EXPECT_EQ (presets.getAllPresets(), expected);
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
