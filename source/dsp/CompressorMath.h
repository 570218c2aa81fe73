#pragma once

// The compressor's static math, in single precision. Kept free of processor state so
// that the signal path, the tests and the benchmarks share one definition.
namespace CompressorMath
{
// Peak level in dB, floored at -60 dB.
float levelToDb (float level) noexcept;

// Linear gain for a level in dB; -100 dB and below is silence.
float dbToGain (float decibels) noexcept;

// One-pole smoothing coefficient for a time constant in milliseconds. A sample
// rate of 0 yields 1: the follower then jumps to each new level.
float smoothingCoefficient (float timeMs, double sampleRate) noexcept;

// Soft-knee gain computer: the reduction in dB (never negative) for a detector level.
float gainReduction (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept;

// Automatic make-up gain in dB: half the reduction a full-scale signal would get.
float makeupGain (float thresholdDb, float ratio) noexcept;
}
