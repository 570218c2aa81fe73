#include "CompressorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace CompressorMath
{
float levelToDb (float level) noexcept
{
    return juce::Decibels::gainToDecibels (level, -60.0f);
}

float dbToGain (float decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels);
}

float smoothingCoefficient (float timeMs, double sampleRate) noexcept
{
    const auto samples = (static_cast<float> (sampleRate) * timeMs) / 1000.0f;
    return 1.0f - std::exp (-1.0f / samples);
}

float gainReduction (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept
{
    const auto over = levelDb - thresholdDb;
    const auto halfKnee = kneeDb * 0.5f;

    if (-halfKnee > over)
        return 0.0f;

    // Without a knee the soft region is empty: a level exactly at the threshold is not
    // reduced (the knee formula would divide zero by zero there).
    if (kneeDb <= 0.0f)
        return over > 0.0f ? over - over / ratio : 0.0f;

    if (over > halfKnee)
        return over - over / ratio;

    const auto intoKnee = over + halfKnee;
    return (1.0f - 1.0f / ratio) * (intoKnee * intoKnee) / (kneeDb * 2.0f);
}

float makeupGain (float thresholdDb, float ratio) noexcept
{
    return (1.0f - 1.0f / ratio) * (-thresholdDb) * 0.5f;
}
}
