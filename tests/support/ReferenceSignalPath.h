/*
 * Each call to process finds one peak per sample across the first two channels and turns it into
 * dB. It smooths that level into an envelope with the attack or release coefficient, reads the
 * reduction for the envelope off the knee curve, and applies one gain to both channels. The
 * envelope lives in the object, so successive calls carry on from where the last one stopped,
 * while the settings are passed fresh to every call. A new object starts its envelope at the -60
 * dB floor.
 */
#pragma once

#include "dsp/CompressorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The compressor's signal path written the straightforward way: one sample at a time, the
// library's single-precision logarithm and power per sample, every step in the order the
// behaviour is defined in. The tests hold the processor to it and the benchmarks time it.
class ReferenceSignalPath
{
public:
    struct Settings
    {
        float thresholdDb = -20.0f, ratio = 2.0f, attackTimeMs = 10.0f, releaseTimeMs = 100.0f, kneeDb = 6.0f,
              outputGainDb = 0.0f;
        // When true, the makeup gain for the threshold and ratio is added to outputGainDb.
        bool autoGain = false;
    };

    struct Meters
    {
        // gainReductionDb is the largest reduction reached in the block; envelopeDb is the
        // detector's state at the block's end.
        float inputLevelDb = -60.0f, outputLevelDb = -60.0f, gainReductionDb = 0.0f, envelopeDb = -60.0f;
    };

    explicit ReferenceSignalPath (double sampleRateToUse) : sampleRate (sampleRateToUse) {}

    // Compresses the first two channels of `buffer` in place, as processBlock does.
    Meters process (juce::AudioBuffer<float>& buffer, const Settings& settings)
    {
        juce::ScopedNoDenormals noDenormals;

        // The coefficients are worked out again on every call, so a change of settings takes
        // effect at the next block boundary.
        const auto attackCoeff = CompressorMath::smoothingCoefficient (settings.attackTimeMs, sampleRate);
        const auto releaseCoeff = CompressorMath::smoothingCoefficient (settings.releaseTimeMs, sampleRate);
        // For example, a threshold of -20 dB and a ratio of 4 give 7.5 dB of makeup.
        const auto makeupDb = settings.autoGain ? CompressorMath::makeupGain (settings.thresholdDb, settings.ratio) : 0.0f;
        const auto outputGain = CompressorMath::dbToGain (settings.outputGainDb + makeupDb);

        // Channels past the second are left untouched; a mono buffer compresses its one channel.
        const auto numProcessed = juce::jmin (2, buffer.getNumChannels());
        float* channels[2] = {};
        for (int channel = 0; channel < numProcessed; ++channel)
            channels[channel] = buffer.getWritePointer (channel);

        auto inPeak = 0.0f, outPeak = 0.0f, maxReduction = 0.0f;

        for (int s = 0; s < buffer.getNumSamples(); ++s)
        {
            // The peak is taken across both channels, so they share one detector and one gain, and
            // the stereo image stays as it is.
            auto peak = 0.0f;
            for (int channel = 0; channel < numProcessed; ++channel)
            {
                const auto a = std::abs (channels[channel][s]);
                if (a > peak)
                    peak = a;
            }
            if (peak > inPeak)
                inPeak = peak;

            const auto levelDb = CompressorMath::levelToDb (peak);
            // The attack coefficient applies only while the level is above the envelope; an equal
            // or lower level releases.
            const auto coeff = levelDb > envelopeDb ? attackCoeff : releaseCoeff;
            // This is one-pole smoothing in dB. At 10 ms and 48 kHz the coefficient is about
            // 0.0020812, so an envelope at -60 dB meeting a 0 dB peak moves to about -59.875 dB.
            const auto followed = envelopeDb + (levelDb - envelopeDb) * coeff;
            // A non-finite result is dropped, and the envelope keeps its last value instead of
            // carrying a NaN or infinity into every later sample.
            if (std::isfinite (followed))
                envelopeDb = followed;

            const auto reduction = CompressorMath::gainReduction (envelopeDb, settings.thresholdDb, settings.ratio, settings.kneeDb);
            if (reduction > maxReduction)
                maxReduction = reduction;

            const auto gain = outputGain * CompressorMath::dbToGain (-reduction);

            // The output meter measures the samples after the gain has been applied.
            auto samplePeak = 0.0f;
            for (int channel = 0; channel < numProcessed; ++channel)
            {
                const auto y = gain * channels[channel][s];
                channels[channel][s] = y;
                if (std::abs (y) > samplePeak)
                    samplePeak = std::abs (y);
            }
            if (samplePeak > outPeak)
                outPeak = samplePeak;
        }

        return { CompressorMath::levelToDb (inPeak), CompressorMath::levelToDb (outPeak), maxReduction, envelopeDb };
    }

private:
    double sampleRate;
    // This persists between calls, and only the object's creation resets it.
    float envelopeDb = -60.0f;
};
