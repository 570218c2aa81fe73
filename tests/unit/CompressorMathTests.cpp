/*
 * These checks test the compressor's math functions against worked values. They cover the
 * smoothing coefficient for several time constants, the gain computer on soft and hard knees, the
 * dB conversions with their floor, and the auto makeup gain. The parameterised suites take their
 * test names from each case's description, cleaned up by testName.
 */
#include "dsp/CompressorMath.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

namespace
{
// GoogleTest allows only letters, digits and underscores in a test's name: every run of
// other characters becomes one underscore.
std::string testName (const std::string& description)
{
    // For example, "soft knee: at threshold" becomes "soft_knee_at_threshold", and "10 ms at 48000
    // Hz" becomes "10_ms_at_48000_Hz".
    std::string name;

    for (const auto c : description)
    {
        // The cast matters because std::isalnum is undefined for negative char values, such as the
        // bytes of non-ASCII text.
        if (std::isalnum (static_cast<unsigned char> (c)))
            name += c;
        else if (! name.empty() && name.back() != '_')
            name += '_';
    }

    // A trailing run of punctuation has already left one underscore, which is removed here.
    while (! name.empty() && name.back() == '_')
        name.pop_back();

    return name;
}

// Names each parameterised case after its description, so that the test listing shows
// what it checks rather than the bytes of its parameter.
struct NamedByDescription
{
    // describe is an unqualified dependent call, so the case type's namespace resolves it at
    // instantiation. That is why it may be declared below this struct and overloaded for each case
    // type.
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& caseInfo) const
    {
        return testName (describe (caseInfo.param));
    }
};

// The expected values are given to five significant digits; the tolerance is half a unit of the last one.
struct CoefficientCase
{
    float timeMs;
    double sampleRate;
    float expected;
    double tolerance;
};

std::string describe (const CoefficientCase& c)
{
    // The sample rate is printed with no decimals, so the test name holds no extra underscores
    // from a fractional part.
    return (juce::String (c.timeMs) + " ms at " + juce::String (c.sampleRate, 0) + " Hz").toStdString();
}

// GoogleTest prints a failing case with this function instead of dumping the parameter's raw
// bytes.
void PrintTo (const CoefficientCase& c, std::ostream* stream) { *stream << describe (c); }

class SmoothingCoefficient : public ::testing::TestWithParam<CoefficientCase>
{
};

TEST_P (SmoothingCoefficient, FollowsTheTimeConstant)
{
    const auto& c = GetParam();
    EXPECT_NEAR (CompressorMath::smoothingCoefficient (c.timeMs, c.sampleRate), c.expected, c.tolerance);
}

// The last case uses a sample rate of 0 and expects exactly 1, an envelope that jumps straight to
// the level, with no tolerance.
INSTANTIATE_TEST_SUITE_P (Examples, SmoothingCoefficient,
                          ::testing::Values (CoefficientCase { 10.0f, 48000.0, 0.0020812f, 5.0e-8 },
                                             CoefficientCase { 100.0f, 48000.0, 0.00020832f, 5.0e-9 },
                                             CoefficientCase { 0.1f, 44100.0, 0.20289f, 5.0e-6 },
                                             CoefficientCase { 10.0f, 0.0, 1.0f, 0.0 }),
                          NamedByDescription());

struct CurveCase
{
    const char* what;
    // The expected value is the reduction in dB, given as a positive number.
    float levelDb, thresholdDb, ratio, kneeDb, expected;
};

std::string describe (const CurveCase& c) { return c.what; }

void PrintTo (const CurveCase& c, std::ostream* stream) { *stream << describe (c); }

class GainComputer : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (GainComputer, ReducesByTheCurve)
{
    const auto& c = GetParam();
    const auto reduction = CompressorMath::gainReduction (c.levelDb, c.thresholdDb, c.ratio, c.kneeDb);
    EXPECT_NEAR (reduction, c.expected, 1.0e-5) << c.what;
    EXPECT_TRUE (std::isfinite (reduction)) << c.what;
}

// At threshold with a 6 dB knee and a ratio of 2, 0.375 = 3² / (2 · 6) · (1 − 1/2). At the upper
// border the soft knee meets the hard line, 3 · (1 − 1/2) = 1.5, and full scale at a ratio of 4
// gives 20 · (1 − 1/4) = 15.
INSTANTIATE_TEST_SUITE_P (Curve, GainComputer,
                          ::testing::Values (CurveCase { "soft knee: at threshold", -20.0f, -20.0f, 2.0f, 6.0f, 0.375f },
                                             CurveCase { "soft knee: lower border", -23.0f, -20.0f, 2.0f, 6.0f, 0.0f },
                                             CurveCase { "soft knee: upper border = hard", -17.0f, -20.0f, 2.0f, 6.0f, 1.5f },
                                             CurveCase { "below the knee", -40.0f, -20.0f, 4.0f, 6.0f, 0.0f },
                                             CurveCase { "full scale, ratio 4", 0.0f, -20.0f, 4.0f, 6.0f, 15.0f },
                                             CurveCase { "hard knee exactly at threshold", -60.0f, -60.0f, 4.0f, 0.0f, 0.0f },
                                             CurveCase { "hard knee above threshold", -50.0f, -60.0f, 2.0f, 0.0f, 5.0f },
                                             CurveCase { "ratio 1 never reduces", 0.0f, -60.0f, 1.0f, 20.0f, 0.0f }),
                          NamedByDescription());

TEST (Conversions, FloorAndSilence)
{
    // The floor is -60 dB, and 0.001 sits exactly on it. Zero and negative input land on the floor
    // too, not at minus infinity or NaN.
    EXPECT_EQ (CompressorMath::levelToDb (0.0f), -60.0f);
    EXPECT_EQ (CompressorMath::levelToDb (0.001f), -60.0f);
    EXPECT_EQ (CompressorMath::levelToDb (-1.0f), -60.0f);
    EXPECT_FLOAT_EQ (CompressorMath::levelToDb (1.0f), 0.0f);
    // Decibels well below the floor give a gain of exactly zero; -15 dB gives 10^(-15/20), about
    // 0.17783.
    EXPECT_EQ (CompressorMath::dbToGain (-100.0f), 0.0f);
    EXPECT_NEAR (CompressorMath::dbToGain (-15.0f), 0.17783f, 1.0e-5);
}

TEST (Conversions, MakeupGainIsHalfTheFullScaleReduction)
{
    // A threshold of -20 dB and a ratio of 4 reduce full scale by 15 dB, and half of that is 7.5.
    // A ratio of 1 or a threshold of 0 dB reduces nothing, so no makeup is added.
    EXPECT_FLOAT_EQ (CompressorMath::makeupGain (-20.0f, 4.0f), 7.5f);
    EXPECT_FLOAT_EQ (CompressorMath::makeupGain (-20.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (CompressorMath::makeupGain (0.0f, 20.0f), 0.0f);
}
}
