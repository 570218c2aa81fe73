#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The compressor's per-sample work as passes over a stretch of samples: detection and
// level in dB (vectorised), the envelope follower (sample by sample), then gain curve,
// conversion to a linear gain, gain application and output peak (vectorised). The
// vector code is compiled for several instruction sets; the best one the machine runs
// is chosen once, when the library is loaded.
namespace SignalPathPasses
{
// Everything the passes need that stays fixed for a block.
struct BlockSettings
{
    float thresholdDb, ratio, kneeDb;
    float attackCoeff, releaseCoeff;
    float outputGain; // linear, make-up included
};

// Running block peaks, raised by every stretch processed: the largest input and output
// magnitudes of the processed channels (NaN samples never count) and the largest gain
// reduction in dB.
struct Peaks
{
    float input = 0.0f, output = 0.0f, maxReduction = 0.0f;
};

// Compresses numSamples samples of one or two linked channels in place, carrying the
// detector envelope in envelopeDb. `scratch` must hold at least numSamples floats.
void process (float* const* channels, int numChannels, size_t numSamples, const BlockSettings& settings,
              float& envelopeDb, float* scratch, Peaks& peaks) noexcept;

// The instruction set the passes run with, e.g. "AVX2".
const char* instructionSetName() noexcept;

// Every instruction set compiled in that this machine runs, best first, and a switch to
// one of them (false if it isn't among them), so that tests can hold each one to the same
// results. Not for use while anything is processing.
std::vector<std::string> supportedInstructionSets();
bool useInstructionSet (const std::string& name);
}
