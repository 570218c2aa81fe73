#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// The load the compressor's speed is measured under, in-process and through the built
// bundle alike: seeded stereo noise loud enough to be compressed all the time, at one
// set of settings, and JUCE's own dsp::Compressor at the same settings for comparison.
namespace CompressionWorkload
{
constexpr double sampleRate = 48000.0;
constexpr float thresholdDb = -20.0f, ratio = 4.0f, attackTimeMs = 10.0f, releaseTimeMs = 100.0f, kneeDb = 6.0f;
constexpr int blockSizes[] = { 32, 64, 512, 4096 };

inline juce::AudioBuffer<float> loudNoise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int s = 0; s < numSamples; ++s)
            buffer.setSample (channel, s, random.nextFloat() * 1.6f - 0.8f);
    return buffer;
}

// Sets the settings by parameter name, through each parameter's own text conversion, so
// that the same call serves the processor itself and the bundle loaded by a host.
inline void applyTo (juce::AudioProcessor& processor)
{
    const std::pair<const char*, float> values[] = {
        { "Threshold", thresholdDb },
        { "Ratio", ratio },
        { "Attack", attackTimeMs },
        { "Release", releaseTimeMs },
        { "Knee", kneeDb },
    };
    for (auto* parameter : processor.getParameters())
        for (const auto& [name, value] : values)
            if (parameter->getName (64) == name)
                parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (value)));
}

// dsp::Compressor has no knee and a detector per channel; otherwise the same settings.
class JuceCompressor
{
public:
    explicit JuceCompressor (int blockSize)
    {
        compressor.setThreshold (thresholdDb);
        compressor.setRatio (ratio);
        compressor.setAttack (attackTimeMs);
        compressor.setRelease (releaseTimeMs);
        compressor.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        compressor.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

private:
    juce::dsp::Compressor<float> compressor;
};
} // namespace CompressionWorkload
