/*
 * Runs the preset native functions against a real preset library and checks each one's single
 * answer and its effect on files, parameters and the current preset name. A call passes the preset
 * manager, the argument list and a completion that records what it is given. The completion fires
 * once, before the function returns. The name functions answer a bool and treat their first
 * argument as text. The list and step functions ignore their arguments and answer names.
 */
#include "AnswerRecorder.h"
#include "PresetLibraryFixture.h"
#include "PresetNativeFunctions.h"

namespace
{
using presetFunctions::Arguments;

class PresetNativeFunctions : public PresetLibraryFixture
{
protected:
    // Calls one function and returns its answer, checking that it answered exactly once
    // and before returning.
    juce::var call (presetFunctions::Function function, const Arguments& args = {})
    {
        AnswerRecorder recorder;
        function (presets, args, recorder.completion());
        EXPECT_EQ (recorder.answers.size(), 1u);
        // With no recorded answer this gives a void var, so the checks that follow fail instead of
        // reading past the end.
        return recorder.answers.empty() ? juce::var() : recorder.answers.front();
    }

    static juce::StringArray asNames (const juce::var& answer)
    {
        juce::StringArray names;
        // An answer that is not an array gives no names, so a comparison with an expected list
        // fails.
        if (auto* array = answer.getArray())
            for (const auto& element : *array)
            {
                EXPECT_TRUE (element.isString());
                names.add (element.toString());
            }
        return names;
    }
};

// The list answer with no user presets, in alphabetical order.
const juce::StringArray factoryNames { "Aggressive Smash", "Bass Control", "Drum Punch", "Gentle Glue",
                                       "Mastering Touch", "Natural Dynamics", "Parallel Crush", "Vocal Smooth" };

TEST_F (PresetNativeFunctions, NameFunctionsWithoutArgumentAnswerFalseAndLeaveEverythingAlone)
{
    // A file named ".json" in both folders makes the empty name a factory preset and a
    // user preset, so passing "" on instead of answering at once would show.
    factoryFolder().getChildFile (".json").replaceWithText ("{}");
    userFolder().getChildFile (".json").replaceWithText ("{}");
    // Saving makes "Mine" current, so a load that did run would show as a changed name.
    presets.savePreset ("Mine");
    // The ratio moves away from the saved values, so a save or load that did run would show in the
    // parameters or the files.
    processor->apvts.getParameter (ParameterIds::ratio)->setValueNotifyingHost (0.9f);

    const auto filesBefore = userFileNames();
    const auto valuesBefore = parameterValues();

    for (auto function : { presetFunctions::savePreset, presetFunctions::loadPreset,
                           presetFunctions::deletePreset, presetFunctions::isFactoryPreset })
    {
        const auto answer = call (function);
        EXPECT_TRUE (answer.isBool());
        EXPECT_FALSE (static_cast<bool> (answer));
    }

    EXPECT_EQ (userFileNames(), filesBefore);
    EXPECT_EQ (parameterValues(), valuesBefore);
    EXPECT_EQ (presets.getCurrentPresetName(), "Mine");
    // A null first argument, unlike no argument, is passed on as "". The factory ".json" file
    // makes that answer true.
    EXPECT_TRUE (static_cast<bool> (call (presetFunctions::isFactoryPreset, { juce::var() })))
        << "a null argument must reach the preset manager as the empty name";
}

TEST_F (PresetNativeFunctions, NameFunctionsPassTheFirstArgumentAsTextAndAnswerTheResult)
{
    userFolder().getChildFile ("Old Mix.json").replaceWithText (R"({"parameters":{"ratio":0.5}})");

    struct Case
    {
        const char* label;
        presetFunctions::Function function;
        Arguments args;
        bool expectedAnswer;
        const char* expectedCurrentName;
    };

    // The cases run in order on one library, and each expected name is the current one after that
    // step. For example, the refused "Drum Punch" save keeps "12" from the case before it, and
    // deleting the current "Old Mix" puts the name back to "Default".
    const Case cases[] {
        { "save a new name", presetFunctions::savePreset, { "My Mix" }, true, "My Mix" },
        { "blanks are kept", presetFunctions::savePreset, { " Spaced " }, true, " Spaced " },
        { "a number becomes its text", presetFunctions::savePreset, { 12 }, true, "12" },
        { "factory names are refused", presetFunctions::savePreset, { "Drum Punch" }, false, "12" },
        { "null is the empty name", presetFunctions::savePreset, { juce::var() }, false, "12" },
        { "load ignores further arguments", presetFunctions::loadPreset, { "Drum Punch", "Vocal Smooth" }, true, "Drum Punch" },
        { "load of an unknown name", presetFunctions::loadPreset, { "Nothing" }, false, "Drum Punch" },
        { "load a user preset", presetFunctions::loadPreset, { "Old Mix" }, true, "Old Mix" },
        { "factory test of a factory name", presetFunctions::isFactoryPreset, { "Vocal Smooth" }, true, "Old Mix" },
        { "factory test of a user name", presetFunctions::isFactoryPreset, { "My Mix" }, false, "Old Mix" },
        { "delete the current user preset", presetFunctions::deletePreset, { "Old Mix" }, true, "Default" },
        { "delete a factory preset", presetFunctions::deletePreset, { "Gentle Glue" }, false, "Default" },
        { "delete what is not there", presetFunctions::deletePreset, { "Old Mix" }, false, "Default" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto answer = call (c.function, c.args);
        EXPECT_TRUE (answer.isBool());
        EXPECT_EQ (static_cast<bool> (answer), c.expectedAnswer);
        EXPECT_EQ (presets.getCurrentPresetName(), c.expectedCurrentName);
    }

    // Only the accepted saves are left: "Old Mix" was deleted, and the refused names wrote
    // nothing. " Spaced " sorts first because a space comes before digits.
    EXPECT_EQ (userFileNames(), juce::StringArray ({ " Spaced .json", "12.json", "My Mix.json" }));
}

TEST_F (PresetNativeFunctions, ListAndStepsAnswerNamesAndIgnoreArguments)
{
    for (const auto& args : { Arguments {}, Arguments { juce::var ("x"), juce::var (3) } })
    {
        const auto list = call (presetFunctions::getPresetList, args);
        EXPECT_TRUE (list.isArray());
        EXPECT_EQ (asNames (list), factoryNames);

        // "Default" is not listed, so both steps start at the first name.
        EXPECT_EQ (call (presetFunctions::getCurrentPreset, args), juce::var ("Default"));
        EXPECT_EQ (call (presetFunctions::selectNextPreset, args), juce::var ("Aggressive Smash"));
        EXPECT_EQ (call (presetFunctions::selectPreviousPreset, args), juce::var ("Aggressive Smash"));
    }

    presets.savePreset ("Mix");
    // The list merges user and factory names alphabetically, so "Mix" falls after "Mastering
    // Touch" at index 4 and takes index 5.
    EXPECT_EQ (asNames (call (presetFunctions::getPresetList)).indexOf ("Mix"), 5);

    ASSERT_TRUE (presets.loadPreset ("Vocal Smooth"));
    EXPECT_EQ (call (presetFunctions::getCurrentPreset), juce::var ("Vocal Smooth"));

    // Stepping only names the neighbour: asking twice gives the same answer.
    EXPECT_EQ (call (presetFunctions::selectNextPreset), juce::var ("Aggressive Smash"));
    EXPECT_EQ (call (presetFunctions::selectNextPreset), juce::var ("Aggressive Smash"));
    // "Vocal Smooth" is last of the nine names, so next wraps to the first name and previous is
    // "Parallel Crush".
    EXPECT_EQ (call (presetFunctions::selectPreviousPreset), juce::var ("Parallel Crush"));
    EXPECT_EQ (presets.getCurrentPresetName(), "Vocal Smooth");
}

TEST_F (PresetNativeFunctions, AnEmptyLibraryIsListedAsAnEmptyArray)
{
    presets.getPresetsRoot().deleteRecursively();

    const auto list = call (presetFunctions::getPresetList);
    ASSERT_TRUE (list.isArray());
    EXPECT_EQ (list.getArray()->size(), 0);
    // With nothing to step to, the answer is the current name.
    EXPECT_EQ (call (presetFunctions::selectNextPreset), juce::var ("Default"));
}
}
