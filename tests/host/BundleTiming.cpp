/*
 * Measures processor time per stereo frame for the hosted plug-in and for juce::dsp::Compressor at
 * each block size. Both process the same noise through one timing loop. The results print as a
 * table of nanoseconds, with a row for their ratio.
 */
#include "BundleTiming.h"

#include "CompressionWorkload.h"

#include <ctime>
#include <functional>

namespace BundleTiming
{
namespace
{
    using namespace CompressionWorkload;

    // Only this thread's processor time is counted, so time spent descheduled does not inflate a
    // run.
    double threadSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
    }

    // The fastest of five timed runs of at least 0.2 s of processor time each, after a second
    // of audio as warm-up: on a busy machine the least disturbed figure. Each block starts
    // from a fresh copy of the same noise.
    double secondsPerFrame (int blockSize, const std::function<void (juce::AudioBuffer<float>&)>& process)
    {
        const auto source = loudNoise (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto runBlock = [&]
        {
            // Each block starts from the same input, so earlier processing cannot change the
            // workload.
            buffer.makeCopyOf (source, true);
            process (buffer);
        };

        // Integer division truncates, and the extra block makes sure the warm-up reaches a full
        // second. For example, 48000 Hz at 512 frames gives 93 + 1 = 94 blocks.
        for (int warmUp = 0; warmUp < static_cast<int> (sampleRate) / blockSize + 1; ++warmUp)
            runBlock();

        auto fastest = std::numeric_limits<double>::max();
        for (int run = 0; run < 5; ++run)
        {
            const auto start = threadSeconds();
            long long frames = 0;
            // The clock is read once every 16 blocks to keep its cost out of the figure. Any
            // overrun past 0.2 s is included, because the division uses the frames actually run.
            while (threadSeconds() - start < 0.2)
            {
                for (int block = 0; block < 16; ++block)
                    runBlock();
                frames += 16LL * blockSize;
            }
            fastest = juce::jmin (fastest, (threadSeconds() - start) / static_cast<double> (frames));
        }
        return fastest;
    }
} // namespace

void printTable (juce::AudioPluginInstance& instance, std::ostream& out)
{
    applyTo (instance);
    juce::MidiBuffer midi;

    const auto cell = [] (double value)
    { return juce::String (value, 3).paddedLeft (' ', 10); };
    juce::String header ("ns per stereo frame, block size:"), bundle ("Bundle through the host"),
        juceCompressor ("juce::dsp::Compressor"), ratioRow ("Bundle / juce::dsp::Compressor");
    // Padding every label to 40 characters lines up the 10-character columns that follow.
    header = header.paddedRight (' ', 40);
    bundle = bundle.paddedRight (' ', 40);
    juceCompressor = juceCompressor.paddedRight (' ', 40);
    ratioRow = ratioRow.paddedRight (' ', 40);

    for (const auto blockSize : blockSizes)
    {
        // Each block size gets its own preparation, released before the reference compressor is
        // timed.
        instance.prepareToPlay (sampleRate, blockSize);
        const auto hosted = secondsPerFrame (blockSize, [&] (auto& buffer)
                                             { instance.processBlock (buffer, midi); });
        instance.releaseResources();

        JuceCompressor compressor (blockSize);
        const auto reference = secondsPerFrame (blockSize, [&] (auto& buffer)
                                                { compressor.process (buffer); });

        header << juce::String (blockSize).paddedLeft (' ', 10);
        bundle << cell (hosted * 1.0e9);
        juceCompressor << cell (reference * 1.0e9);
        // A ratio above 1 means the hosted plug-in takes longer per frame than the reference.
        ratioRow << cell (hosted / reference);
    }

    out << header << "\n"
        << bundle << "\n"
        << juceCompressor << "\n\n"
        << ratioRow << std::endl;
}
} // namespace BundleTiming
