// processBlock cost per stereo frame, side by side with JUCE's own dsp::Compressor and the
// straightforward per-sample path, at the same settings, on noise loud enough to be
// compressed all the time. The table after the run gives the ratios to dsp::Compressor.
#include "CompressionWorkload.h"
#include "FrameCostTable.h"
#include "PluginProcessor.h"
#include "ReferenceSignalPath.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace CompressionWorkload;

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
    applyTo (processor);
    processor.prepareToPlay (sampleRate, static_cast<int> (state.range (0)));

    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
                { processor.processBlock (buffer, midi); });

    if (processor.gainReductionDb.load() <= 0.0f)
        state.SkipWithError ("no gain reduction happened");
}

void JuceDspCompressor (benchmark::State& state)
{
    JuceCompressor compressor (static_cast<int> (state.range (0)));
    timeBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
                { compressor.process (buffer); });
}

void ReferenceSignalPathBlock (benchmark::State& state)
{
    const ReferenceSignalPath::Settings settings { thresholdDb, ratio, attackTimeMs, releaseTimeMs, kneeDb, 0.0f, false };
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
    for (const auto blockSize : blockSizes)
        b->Arg (blockSize);
    b->MinTime (0.2)->Repetitions (5)->ComputeStatistics ("fastest", FrameCostTable::fastest)->DisplayAggregatesOnly();
}
} // namespace

BENCHMARK (TarselProcessBlock)->Apply (blockSizesRepeated);
BENCHMARK (JuceDspCompressor)->Apply (blockSizesRepeated);
BENCHMARK (ReferenceSignalPathBlock)->Apply (blockSizesRepeated);
BENCHMARK (ProcessorConstruction)->Unit (benchmark::kMicrosecond);
