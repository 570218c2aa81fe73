#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>

// The cost per stereo frame of a loaded bundle, through the host's calls, next to JUCE's
// dsp::Compressor in this process, on the same workload as the project's benchmarks.
namespace BundleTiming
{
// Prints nanoseconds per stereo frame at each block size and the ratio of the two.
void printTable (juce::AudioPluginInstance& instance, std::ostream& out);
}
