/*
 * These tests check the factory presets that each new processor writes into its preset library.
 * The files must come out byte-exact, a second processor restores edited or deleted files, and a
 * file is rewritten only when its bytes differ, as a fresh file that replaces a link. Further
 * tests cover initialiseFactoryPresets on an empty or duplicate table and FactoryPreset::make's
 * first-value and sorted-id rules. The last one checks that loading each preset lands every
 * parameter on its exact setting. Each test gets PresetLibraryFixture's fresh home and captured
 * log.
 */
#include "presets/FactoryPresets.h"
#include "PresetLibraryFixture.h"

#include <functional>
#include <map>

#include <sys/stat.h>

namespace
{
using FactoryFiles = PresetLibraryFixture;

// lstat reports on a link itself, not on its target. The result is 0 when the file is missing, and
// a changed inode shows the file was replaced.
ino_t inodeOf (const juce::File& file)
{
    struct stat info = {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

// Only the permission and special bits are kept; the file-type bits are masked off.
mode_t modeOf (const juce::File& file)
{
    struct stat info = {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F (FactoryFiles, AreWrittenByteExact)
{
    // The expected text fixes the key order, the 15-decimal form of each normalised value, and the
    // version, plugin and factory fields after the parameters.
    EXPECT_EQ (factoryFolder().getChildFile ("Gentle Glue.json").loadFileAsString(),
               "{\"parameters\": {\"attack_time\": 0.299299985170364, \"auto_gain\": 1.0, \"knee\": 0.600000023841858, "
               "\"output_gain\": 0.333330005407333, \"ratio\": 0.052629999816418, \"release_time\": 0.292930006980896, "
               "\"threshold\": 0.800000011920929}, \"version\": \"1.0.0\", \"plugin\": \"Tarsel\", \"factory\": true}");

    EXPECT_EQ (factoryFolder().getChildFile ("Parallel Crush.json").loadFileAsString(),
               "{\"parameters\": {\"attack_time\": 0.0, \"auto_gain\": 0.0, \"knee\": 0.0, \"output_gain\": 0.666670024394989, "
               "\"ratio\": 1.0, \"release_time\": 0.050510000437498, \"threshold\": 0.333330005407333}, "
               "\"version\": \"1.0.0\", \"plugin\": \"Tarsel\", \"factory\": true}");

    // Sizes check all eight files, including the six whose text is not spelled out above.
    const std::pair<const char*, juce::int64> sizes[] = {
        { "Gentle Glue", 281 },
        { "Vocal Smooth", 280 },
        { "Drum Punch", 268 },
        { "Bass Control", 281 },
        { "Mastering Touch", 267 },
        { "Aggressive Smash", 265 },
        { "Natural Dynamics", 281 },
        { "Parallel Crush", 239 },
    };
    for (const auto& [name, size] : sizes)
        EXPECT_EQ (factoryFolder().getChildFile (juce::String (name) + ".json").getSize(), size) << name;

    EXPECT_TRUE (log.contains ("[PresetManager] Factory presets initialized: 8"));
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
    // Construction loads no factory preset, so the threshold stays at its default of -20 dB.
    EXPECT_NEAR (real (ParameterIds::threshold), -20.0f, 1.0e-6);
}

TEST_F (FactoryFiles, EveryNewProcessorRestoresThem)
{
    const auto edited = factoryFolder().getChildFile ("Drum Punch.json");
    const auto deleted = factoryFolder().getChildFile ("Bass Control.json");
    const auto extra = factoryFolder().getChildFile ("Extra.json");
    const auto original = edited.loadFileAsString();

    edited.replaceWithText ("{}");
    deleted.deleteFile();
    extra.replaceWithText ("{}");

    // A second processor over the same home does the restoring, while the fixture's first
    // processor still exists.
    TarselAudioProcessor second;

    EXPECT_EQ (edited.loadFileAsString(), original);
    EXPECT_TRUE (deleted.existsAsFile());
    EXPECT_TRUE (extra.existsAsFile());
    // An unknown file in the factory folder is kept and counts as a factory preset by name.
    EXPECT_TRUE (presets.isFactoryPreset ("Extra"));

    processor.reset(); // destroying a processor writes nothing
    EXPECT_EQ (edited.loadFileAsString(), original);
}

// Instances are created often (a session of many tracks, a host that scans): a factory file
// that already holds its exact bytes is left as it stands, so that creating an instance
// waits on no disk sync. Any other content is written again.
TEST_F (FactoryFiles, AreRewrittenOnlyWhenTheirBytesDiffer)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&, const juce::String& text)> change;
        bool rewritten;
    };
    // Gentle Glue is untouched and must keep its inode. Every other case leaves different bytes, a
    // link, or a different mode, and must be replaced.
    const Case cases[] = {
        { "Gentle Glue", [] (const juce::File&, const juce::String&) {}, false },
        { "Vocal Smooth", [] (const juce::File& f, const juce::String&)
          { f.replaceWithText ({}); },
          true }, // as a power cut could leave it
        { "Drum Punch", [] (const juce::File& f, const juce::String& text)
          { f.replaceWithText (juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf")) + text); },
          true }, // after a byte-order mark
        { "Bass Control", [] (const juce::File& f, const juce::String& text)
          { f.replaceWithText (text + "\n"); },
          true },
        { "Mastering Touch", [] (const juce::File& f, const juce::String& text)
          { f.replaceWithText (text.replace ("0.5", "0.6")); },
          true },
        { "Natural Dynamics", [this] (const juce::File& f, const juce::String& text)
          {
              const auto copy = home.get().getChildFile ("copy.json");
              copy.replaceWithText (text);
              f.deleteFile();
              // The factory path becomes a link to a copy that holds exactly the right bytes.
              copy.createSymbolicLink (f, true);
          },
          true }, // a link to the right bytes is replaced by the file itself, the file it led to left alone
        { "Aggressive Smash", [] (const juce::File& f, const juce::String&)
          {
              // The bytes are changed too, so the rewrite itself is certain, and what is checked
              // is the mode it leaves.
              f.replaceWithText ("{}");
              ::chmod (f.getFullPathName().toRawUTF8(), 0600);
          },
          true }, // a rewrite keeps no mode of the file it replaces
    };

    std::map<juce::String, juce::String> texts;
    std::map<juce::String, ino_t> inodes;

    for (const auto& c : cases)
    {
        const auto file = factoryFolder().getChildFile (juce::String (c.name) + ".json");
        texts[c.name] = file.loadFileAsString();
        c.change (file, texts[c.name]);
        // The inode is read after the change, so the comparison below shows only whether
        // construction replaced the file.
        inodes[c.name] = inodeOf (file);
    }

    TarselAudioProcessor second;
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    const auto umask = ::umask (0);
    ::umask (umask);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = factoryFolder().getChildFile (juce::String (c.name) + ".json");
        EXPECT_EQ (file.loadFileAsString(), texts[c.name]);
        EXPECT_FALSE (file.isSymbolicLink());
        // The inode changes if and only if the case expects a rewrite.
        EXPECT_EQ (inodeOf (file) != inodes[c.name], c.rewritten);
        if (c.rewritten)
        {
            // A rewritten file gets the default 0666 less the umask, not the 0600 set on the file
            // it replaced.
            EXPECT_EQ (modeOf (file), 0666 & ~umask);
        }
    }

    // Only the link was replaced; the file it pointed to still holds its copy.
    EXPECT_EQ (home.get().getChildFile ("copy.json").loadFileAsString(), texts["Natural Dynamics"]);
}

TEST_F (FactoryFiles, TableEdgeCases)
{
    presets.initialiseFactoryPresets ({});
    // An empty table writes nothing and logs a count of zero.
    EXPECT_TRUE (log.contains ("[PresetManager] Factory presets initialized: 0"));

    presets.initialiseFactoryPresets ({ FactoryPreset::make ("Twice", { { ParameterIds::ratio, 0.1f } }),
                                        FactoryPreset::make ("Twice", { { ParameterIds::ratio, 0.2f } }) });
    // With two presets of one name, the later one's file is the one left on disk; 0.2f shows with
    // its float rounding at 15 decimals.
    EXPECT_TRUE (factoryFolder().getChildFile ("Twice.json").loadFileAsString().contains ("\"ratio\": 0.200000002980232"));
}

TEST (FactoryPresetRecord, MapOrderAndFirstValueWins)
{
    const auto record = FactoryPreset::make ("x", { { ParameterIds::ratio, 0.1f }, { ParameterIds::ratio, 0.2f }, { "unknown", 0.3f } });
    // Within one preset, a repeated id keeps its first value, and ids that no parameter has are
    // still stored.
    EXPECT_EQ (record.parameters.at (ParameterIds::ratio), 0.1f);
    EXPECT_EQ (record.parameters.count ("unknown"), 1u);

    for (const auto& preset : makeFactoryPresets())
    {
        juce::StringArray ids;
        for (const auto& entry : preset.parameters)
            ids.add (entry.first);
        // The parameters map iterates ids in sorted order, which is the key order the files are
        // written in.
        EXPECT_EQ (ids.joinIntoString (","), "attack_time,auto_gain,knee,output_gain,ratio,release_time,threshold");
        EXPECT_TRUE (preset.customState.isVoid());
    }
}

TEST_F (FactoryFiles, LoadSnapsToTheExactSettings)
{
    struct Expected
    {
        const char* name;
        float threshold, ratio, attack, release, knee, output, autoGain;
    };
    const Expected rows[] = {
        { "Gentle Glue", -12.0f, 2.0f, 30.0f, 300.0f, 12.0f, 0.0f, 1.0f },
        { "Vocal Smooth", -18.0f, 3.0f, 15.0f, 200.0f, 8.0f, 0.0f, 1.0f },
        { "Drum Punch", -15.0f, 4.0f, 1.0f, 50.0f, 4.0f, 0.0f, 1.0f },
        { "Bass Control", -20.0f, 4.0f, 5.0f, 150.0f, 6.0f, 0.0f, 1.0f },
        { "Mastering Touch", -10.0f, 1.5f, 20.0f, 400.0f, 10.0f, 0.0f, 1.0f },
        { "Aggressive Smash", -30.0f, 10.0f, 0.5f, 80.0f, 2.0f, 0.0f, 1.0f },
        { "Natural Dynamics", -16.0f, 2.5f, 25.0f, 250.0f, 14.0f, 0.0f, 1.0f },
        { "Parallel Crush", -40.0f, 20.0f, 0.1f, 60.0f, 0.0f, 12.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // ASSERT ends the whole test on the first preset that fails to load, so later rows are not
        // checked with stale values.
        ASSERT_TRUE (presets.loadPreset (row.name));
        // The step is 0.1, so snapped values sit within float rounding of the setting.
        EXPECT_NEAR (real (ParameterIds::threshold), row.threshold, 1.0e-5);
        EXPECT_NEAR (real (ParameterIds::ratio), row.ratio, 1.0e-5);
        EXPECT_NEAR (real (ParameterIds::attackTime), row.attack, 1.0e-5);
        EXPECT_EQ (real (ParameterIds::releaseTime), row.release);
        EXPECT_NEAR (real (ParameterIds::knee), row.knee, 1.0e-5);
        EXPECT_NEAR (real (ParameterIds::outputGain), row.output, 1.0e-5);
        EXPECT_EQ (real (ParameterIds::autoGain), row.autoGain);
    }
}
}
