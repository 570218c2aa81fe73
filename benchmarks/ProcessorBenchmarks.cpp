// processBlock cost per stereo frame, side by side with JUCE's own dsp::Compressor and the
// straightforward per-sample path, at the same settings, on noise loud enough to be
// compressed all the time. The table after the run gives the ratios to dsp::Compressor.
#include "FrameCostTable.h"
#include "PluginProcessor.h"
#include "ReferenceSignalPath.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double sampleRate = 48000.0;
const ReferenceSignalPath::Settings settings { -20.0f, 4.0f, 10.0f, 100.0f, 6.0f, 0.0f, false };

juce::AudioBuffer<float> loudNoise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int s = 0; s < numSamples; ++s)
            buffer.setSample (channel, s, random.nextFloat() * 1.6f - 0.8f);
    return buffer;
}

// Times `process` on a fresh copy of the same noise block per iteration, after a second of
// warm-up so that the detector has settled and every timed block is being compressed.
template <typename Process>
void timeBlocks (benchmark::State& state, Process&& process)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto source = loudNoise (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int warmUp = 0; warmUp < static_cast<int> (sampleRate) / blockSize + 1; ++warmUp)
    {
        buffer.makeCopyOf (source, true);
        process (buffer);
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Seconds per stereo frame, printed with an SI prefix (e.g. 3.1n is 3.1 ns).
    state.counters["per_frame"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                     | benchmark::Counter::kInvert);
}

void TarselProcessBlock (benchmark::State& state)
{
    TarselAudioProcessor processor;
    const auto set = [&] (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("threshold", settings.thresholdDb);
    set ("ratio", settings.ratio);
    set ("attack_time", settings.attackTimeMs);
    set ("release_time", settings.releaseTimeMs);
    set ("knee", settings.kneeDb);
    processor.prepareToPlay (sampleRate, static_cast<int> (state.range (0)));

    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
                { processor.processBlock (buffer, midi); });

    if (processor.gainReductionDb.load() <= 0.0f)
        state.SkipWithError ("no gain reduction happened");
}

void JuceDspCompressor (benchmark::State& state)
{
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold (settings.thresholdDb);
    compressor.setRatio (settings.ratio);
    compressor.setAttack (settings.attackTimeMs);
    compressor.setRelease (settings.releaseTimeMs);
    compressor.prepare ({ sampleRate, static_cast<juce::uint32> (state.range (0)), 2 });

    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& buffer)
                {
                    juce::dsp::AudioBlock<float> block (buffer);
                    compressor.process (juce::dsp::ProcessContextReplacing<float> (block));
                });
}

void ReferenceSignalPathBlock (benchmark::State& state)
{
    ReferenceSignalPath reference (sampleRate);
    auto gainReductionDb = 0.0f;
    timeBlocks (state,
                [&] (juce::AudioBuffer<float>& buffer)
                { gainReductionDb = reference.process (buffer, settings).gainReductionDb; });

    if (gainReductionDb <= 0.0f)
        state.SkipWithError ("no gain reduction happened");
}

void ProcessorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        TarselAudioProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}

void blockSizesRepeated (benchmark::internal::Benchmark* b)
{
    for (const auto blockSize : { 32, 64, 512, 4096 })
        b->Arg (blockSize);
    b->MinTime (0.2)->Repetitions (5)->ComputeStatistics ("fastest", FrameCostTable::fastest)->DisplayAggregatesOnly();
}
} // namespace

BENCHMARK (TarselProcessBlock)->Apply (blockSizesRepeated);
BENCHMARK (JuceDspCompressor)->Apply (blockSizesRepeated);
BENCHMARK (ReferenceSignalPathBlock)->Apply (blockSizesRepeated);
BENCHMARK (ProcessorConstruction)->Unit (benchmark::kMicrosecond);
