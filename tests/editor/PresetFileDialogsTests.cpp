#include "AnswerRecorder.h"
#include "PresetFileDialogs.h"
#include "PresetLibraryFixture.h"

namespace
{
using presetDialogs::loadChosenPreset;
using presetDialogs::saveChosenPreset;

// The answer must be an object with exactly "success" then "name", whatever the outcome.
void expectDialogResult (const juce::var& result, bool success, const juce::String& name)
{
    auto* object = result.getDynamicObject();
    ASSERT_NE (object, nullptr);

    const auto& properties = object->getProperties();
    ASSERT_EQ (properties.size(), 2);
    EXPECT_EQ (properties.getName (0).toString(), "success");
    EXPECT_EQ (properties.getName (1).toString(), "name");
    EXPECT_TRUE (properties.getValueAt (0).isBool());
    EXPECT_EQ (static_cast<bool> (properties.getValueAt (0)), success);
    EXPECT_TRUE (properties.getValueAt (1).isString());
    EXPECT_EQ (properties.getValueAt (1).toString(), name);
}

using PresetFileDialogs = PresetLibraryFixture;

TEST_F (PresetFileDialogs, SaveTakesTheChosenBaseNameIntoTheUserFolder)
{
    struct Case
    {
        const char* chosenFileName;
        bool expectedSuccess;
        const char* expectedName;
        const char* expectedUserFile;
    };

    const Case cases[] {
        { "Soft.Vocal.json", true, "Soft.Vocal", "Soft.Vocal.json" },
        { "Bright.txt", true, "Bright", "Bright.json" },
        { "NoDot", true, "NoDot", "NoDot.json" },
        { ".json", true, ".json", ".json.json" },
        { "Drum Punch.json", false, "", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosenFileName);
        const auto currentBefore = presets.getCurrentPresetName();

        expectDialogResult (saveChosenPreset (presets, { elsewhere().getChildFile (c.chosenFileName) }),
                            c.expectedSuccess, c.expectedName);

        if (c.expectedUserFile != nullptr)
        {
            EXPECT_TRUE (userFolder().getChildFile (c.expectedUserFile).existsAsFile());
            EXPECT_EQ (presets.getCurrentPresetName(), c.expectedName);
        }
        else
        {
            EXPECT_EQ (presets.getCurrentPresetName(), currentBefore);
        }
    }

    EXPECT_EQ (userFileNames(), juce::StringArray ({ ".json.json", "Bright.json", "NoDot.json", "Soft.Vocal.json" }));
    EXPECT_EQ (elsewhere().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "the chosen path itself must never be written";
}

TEST_F (PresetFileDialogs, SavingOverAnExistingUserPresetReplacesIt)
{
    const auto target = userFolder().getChildFile ("Mine.json");
    target.replaceWithText ("stale");

    expectDialogResult (saveChosenPreset (presets, { target }), true, "Mine");
    EXPECT_NE (target.loadFileAsString(), "stale");
}

TEST_F (PresetFileDialogs, LoadAppliesTheFileWhereItLies)
{
    const auto outside = elsewhere().getChildFile ("Take 2.backup.json");
    outside.replaceWithText (R"({"parameters":{"ratio":1.0}})");

    expectDialogResult (loadChosenPreset (presets, { outside }), true, "Take 2.backup");
    EXPECT_EQ (presets.getCurrentPresetName(), "Take 2.backup");
    EXPECT_FLOAT_EQ (processor->apvts.getParameter (ParameterIds::ratio)->getValue(), 1.0f);
    EXPECT_FALSE (presets.getAllPresets().contains ("Take 2.backup"));
    EXPECT_TRUE (userFileNames().isEmpty());
}

TEST_F (PresetFileDialogs, FailedLoadsAnswerFalseAndKeepTheCurrentName)
{
    const auto notJson = elsewhere().getChildFile ("broken.json");
    notJson.replaceWithText ("[1, 2]");
    const auto valuesBefore = parameterValues();

    expectDialogResult (loadChosenPreset (presets, { notJson }), false, "");
    expectDialogResult (loadChosenPreset (presets, { elsewhere().getChildFile ("missing.json") }), false, "");

    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
    EXPECT_EQ (parameterValues(), valuesBefore);
}

TEST_F (PresetFileDialogs, CancelledDialogsAnswerFalseAndChangeNothing)
{
    const auto valuesBefore = parameterValues();

    expectDialogResult (saveChosenPreset (presets, {}), false, "");
    expectDialogResult (loadChosenPreset (presets, {}), false, "");

    EXPECT_TRUE (userFileNames().isEmpty());
    EXPECT_EQ (parameterValues(), valuesBefore);
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
}

// A request answers exactly once: by its dialog, or with a failure when its chooser goes
// before the dialog closed.
TEST (PresetDialogPendingAnswer, AnswersEveryRequestExactlyOnce)
{
    AnswerRecorder answered, replaced;

    {
        presetDialogs::PendingAnswer pending (answered.completion());
        pending.answer (presetDialogs::makeDialogResult (true, "Chosen"));
        pending.answer (presetDialogs::makeDialogResult (false, {}));
    }
    ASSERT_EQ (answered.answers.size(), 1u);
    expectDialogResult (answered.answers.front(), true, "Chosen");

    {
        presetDialogs::PendingAnswer pending (replaced.completion());
    }
    ASSERT_EQ (replaced.answers.size(), 1u);
    expectDialogResult (replaced.answers.front(), false, "");
}
}
