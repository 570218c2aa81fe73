// processBlock cost per stereo frame, side by side with JUCE's own dsp::Compressor at the
// same settings, on noise loud enough to be compressed all the time.
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "RealParameterValues.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr float thresholdDb = -20.0f, ratio = 4.0f, attackMs = 10.0f, releaseMs = 100.0f;

juce::AudioBuffer<float> loudNoise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int s = 0; s < numSamples; ++s)
            buffer.setSample (channel, s, random.nextFloat() * 1.6f - 0.8f);
    return buffer;
}

// Seconds per stereo frame, printed with an SI prefix (e.g. 3.1n is 3.1 ns).
void reportPerFrame (benchmark::State& state, int blockSize)
{
    state.counters["per_frame"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                     | benchmark::Counter::kInvert);
}

void TarselProcessBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    TarselAudioProcessor processor;
    setRealValue (processor.apvts, ParameterIds::threshold, thresholdDb);
    setRealValue (processor.apvts, ParameterIds::ratio, ratio);
    setRealValue (processor.apvts, ParameterIds::attackTime, attackMs);
    setRealValue (processor.apvts, ParameterIds::releaseTime, releaseMs);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto source = loudNoise (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Let the detector settle first, so every timed block is being compressed.
    for (int warmUp = 0; warmUp < 48000 / blockSize + 1; ++warmUp)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    if (processor.gainReductionDb.load() <= 0.0f)
        state.SkipWithError ("no gain reduction happened");
    reportPerFrame (state, blockSize);
}

void JuceDspCompressor (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold (thresholdDb);
    compressor.setRatio (ratio);
    compressor.setAttack (attackMs);
    compressor.setRelease (releaseMs);
    compressor.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });

    const auto source = loudNoise (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        compressor.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerFrame (state, blockSize);
}

void ProcessorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        TarselAudioProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}
}

BENCHMARK (TarselProcessBlock)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (JuceDspCompressor)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (ProcessorConstruction)->Unit (benchmark::kMicrosecond);
