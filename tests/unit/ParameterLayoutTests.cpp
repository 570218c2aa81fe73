/*
 * Checks the processor's parameter layout through its apvts. It covers the order, identifiers,
 * names, units, normalised defaults and default texts of the seven parameters, how typed text
 * becomes a value, and how normalised values snap to each range. It also checks that the raw
 * values from getRawParameterValue follow values set on the parameters. Each TEST_F builds a fresh
 * fixture, so every test starts from a new TarselAudioProcessor at its defaults.
 */
#include "presets/ParameterIds.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
class ParameterLayout : public ::testing::Test
{
protected:
    // The pointer is dereferenced without a check, so this is only for identifiers the layout
    // defines.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    TarselAudioProcessor processor;
};

TEST_F (ParameterLayout, ParametersInOrderWithDefaultsAndTexts)
{
    struct Expected
    {
        const char* id;
        const char* name;
        const char* label;
        // The normalised default is the default's place in the range. For threshold, -20 dB in a
        // range of -60 to 0 gives 40/60 = 0.66667, and for release, 100 ms in a range of 10 to
        // 1000 gives 90/990 = 0.09091.
        float normalisedDefault;
        const char* text;
    };
    // The identifiers are spelled out: hosts and saved projects hold them, so a renamed one
    // must fail here.
    const Expected expected[] = {
        { "threshold", "Threshold", "dB", 0.66667f, "-20.0" },
        { "ratio", "Ratio", ":1", 0.05263f, "2.0" },
        { "attack_time", "Attack", "ms", 0.09910f, "10.0" },
        { "release_time", "Release", "ms", 0.09091f, "100" },
        { "knee", "Knee", "dB", 0.3f, "6.0" },
        { "output_gain", "Output Gain", "dB", 0.33333f, "0.0" },
        { "auto_gain", "Auto Gain", "", 0.0f, "Off" },
    };

    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (p->getParameterID(), e.id);
        // The length of 100 is enough that no name is shortened.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        // The tolerance covers the table's defaults being rounded to five places.
        EXPECT_NEAR (p->getDefaultValue(), e.normalisedDefault, 1.0e-5);
        EXPECT_EQ (p->getCurrentValueAsText(), e.text);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
    }
}

TEST_F (ParameterLayout, TextToValue)
{
    struct Case
    {
        const char* id;
        const char* text;
        float normalised;
    };
    const Case cases[] = {
        { ParameterIds::threshold, "-18 dB", 0.7f }, // trailing unit ignored
        { ParameterIds::threshold, "loud", 1.0f }, // no number reads as 0 dB
        { ParameterIds::ratio, "loud", 0.0f }, // 0 is below the start: limited to 1:1
        { ParameterIds::outputGain, "30", 1.0f }, // above the end: limited to +24 dB
        { ParameterIds::autoGain, "YES", 1.0f },
        { ParameterIds::autoGain, "2", 1.0f },
        { ParameterIds::autoGain, "0", 0.0f },
        { ParameterIds::autoGain, "false", 0.0f },
        { ParameterIds::autoGain, "maybe", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.text);
        auto& p = parameter (c.id);
        // The value goes through convertFrom0to1 and back so that the result compared is the one
        // after limiting and snapping to the range. For example, "-18 dB" gives 42/60 = 0.7.
        EXPECT_NEAR (p.convertTo0to1 (p.convertFrom0to1 (p.getValueForText (c.text))), c.normalised, 1.0e-5);
    }
}

TEST_F (ParameterLayout, NormalisedValuesSnapToTheStep)
{
    auto& release = parameter (ParameterIds::releaseTime);
    // 0.5 of the 10 to 1000 range is 505. The extra 0.00001 moves the value by about 0.01 ms,
    // which the step removes.
    EXPECT_EQ (release.convertFrom0to1 (0.5f), 505.0f);
    EXPECT_EQ (release.convertFrom0to1 (0.50001f), 505.0f);
    EXPECT_EQ (release.getText (0.5f, 0), "505");

    auto& ratio = parameter (ParameterIds::ratio);
    // The ratio range runs from 1 to 20, so 1.0 is 20 and 0.05263 is 1 + 19 × 0.05263 ≈ 2.
    EXPECT_EQ (ratio.getText (1.0f, 0), "20.0");
    EXPECT_EQ (ratio.getText (0.05263f, 3), "2.0");
    EXPECT_EQ (parameter (ParameterIds::threshold).getText (0.0f, 3), "-60"); // maximum length cuts the text
}

TEST_F (ParameterLayout, RawValuesFollowTheParameters)
{
    parameter (ParameterIds::threshold).setValueNotifyingHost (0.5f);
    parameter (ParameterIds::autoGain).setValueNotifyingHost (1.0f);

    // Half of the -60 to 0 range is -30 dB. The switch's normalised 1.0 reads raw as 1.0.
    EXPECT_EQ (processor.apvts.getRawParameterValue (ParameterIds::threshold)->load(), -30.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue (ParameterIds::autoGain)->load(), 1.0f);
}
}
