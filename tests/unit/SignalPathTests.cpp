/*
 * Checks the processor's gain, detector and meters against hand-derived values for simple inputs:
 * the meter floors, the settled point on the curve, ratio one, empty blocks, attack and release
 * steps, reset by releaseResources, channel layouts and non-finite samples. The fixture sets
 * parameters by real value and prepares with a 512-sample maximum. settle then feeds 20 blocks of
 * 4800 constant samples, two seconds at 48 kHz, refilling the buffer each time because processing
 * works in place. After that, meters() reads the four atomic readings the processor publishes.
 */
#include "presets/ParameterIds.h"
#include "PluginProcessor.h"
#include "RealParameterValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Same field order as meters() and the brace lists given to expectMeters.
struct Meters
{
    float input, output, reduction, envelope;
};

class SignalPath : public ::testing::Test
{
protected:
    void set (const char* id, float realValue) { setRealValue (processor.apvts, id, realValue); }

    void prepare (double sampleRate = 48000.0) { processor.prepareToPlay (sampleRate, 512); }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // Runs a constant level through the processor long enough for the detector to settle.
    juce::AudioBuffer<float> settle (float level, int numChannels = 2)
    {
        // Each 4800-sample block is longer than the 512 announced in prepare. The buffer returned
        // is the last block as processed.
        juce::AudioBuffer<float> buffer (numChannels, 4800);
        for (int block = 0; block < 20; ++block)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), level, buffer.getNumSamples());
            process (buffer);
        }
        return buffer;
    }

    Meters meters() const
    {
        return { processor.inputLevelDb.load(), processor.outputLevelDb.load(),
                 processor.gainReductionDb.load(), processor.envelopeMeterDb.load() };
    }

    TarselAudioProcessor processor;
};

void expectMeters (const Meters& actual, const Meters& expected, float tolerance)
{
    EXPECT_NEAR (actual.input, expected.input, tolerance);
    EXPECT_NEAR (actual.output, expected.output, tolerance);
    EXPECT_NEAR (actual.reduction, expected.reduction, tolerance);
    EXPECT_NEAR (actual.envelope, expected.envelope, tolerance);
}

TEST_F (SignalPath, MetersStartAtTheirFloors)
{
    // Before any processing, the level and envelope readings sit at -60 and the reduction at 0,
    // matched exactly.
    expectMeters (meters(), { -60.0f, -60.0f, 0.0f, -60.0f }, 0.0f);
}

TEST_F (SignalPath, FullScaleSettlesOnTheCurve)
{
    struct Case
    {
        bool autoGain;
        float outputDb;
    };
    // At 0 dBFS the input is 20 dB over a -20 dB threshold; ratio 4 leaves 5 dB of that, so the
    // output is -15 dB and the reduction is 15 dB. With auto gain on, the output is expected at
    // -7.5 dB.
    for (const auto& c : { Case { false, -15.0f }, Case { true, -7.5f } })
    {
        SCOPED_TRACE (c.autoGain ? "auto gain on" : "auto gain off");
        set (ParameterIds::threshold, -20.0f);
        set (ParameterIds::ratio, 4.0f);
        set (ParameterIds::knee, 6.0f);
        set (ParameterIds::outputGain, 0.0f);
        set (ParameterIds::autoGain, c.autoGain ? 1.0f : 0.0f);
        prepare();

        const auto buffer = settle (1.0f);

        expectMeters (meters(), { 0.0f, c.outputDb, 15.0f, 0.0f }, 1.0e-3f);
        // The last sample of the final block in linear terms, e.g. 10^(-15/20) ≈ 0.1778.
        EXPECT_NEAR (buffer.getSample (0, 4799), std::pow (10.0f, c.outputDb / 20.0f), 1.0e-4);
        // Identical channels show that both get the same gain.
        EXPECT_EQ (buffer.getSample (0, 4799), buffer.getSample (1, 4799));
    }
}

TEST_F (SignalPath, QuietInputAtHardKneeThresholdPassesUnchanged)
{
    set (ParameterIds::threshold, -60.0f);
    set (ParameterIds::knee, 0.0f);
    prepare();

    // Silence, about -66 dB and exactly -60 dB. Exact equality shows no gain was applied and the
    // envelope held at its floor.
    for (const auto level : { 0.0f, 0.0005f, 0.001f })
    {
        const auto buffer = settle (level);
        EXPECT_EQ (buffer.getSample (0, 100), level);
        EXPECT_EQ (processor.envelopeMeterDb.load(), -60.0f);
        EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);
    }
}

TEST_F (SignalPath, RatioOneChangesNothingEvenWithAutoGain)
{
    set (ParameterIds::ratio, 1.0f);
    set (ParameterIds::threshold, -60.0f);
    set (ParameterIds::autoGain, 1.0f);
    prepare();

    const auto buffer = settle (0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 4799), 0.5f);
    EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);
}

TEST_F (SignalPath, EmptyBlockPublishesFloorsAndKeepsTheEnvelope)
{
    prepare();
    settle (1.0f);
    const auto envelope = processor.envelopeMeterDb.load();

    // A buffer with zero samples.
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);

    // The level and reduction readings drop to their floors, while the envelope reading keeps its
    // settled value.
    expectMeters (meters(), { -60.0f, -60.0f, 0.0f, envelope }, 0.0f);
}

TEST_F (SignalPath, AttackAndReleaseFollowTheirCoefficients)
{
    set (ParameterIds::attackTime, 0.1f);
    set (ParameterIds::releaseTime, 10.0f);
    prepare (44100.0);

    // Single-sample blocks, so each process call is one detector step.
    juce::AudioBuffer<float> step (2, 1);
    step.clear();
    step.setSample (0, 0, 1.0f); // 0 dB on one channel drives the linked detector
    process (step);
    // 0.1 ms at 44.1 kHz is 4.41 samples, and 1 − e^(−1/4.41) ≈ 0.20289 is the fraction of the way
    // from -60 to 0 covered by one step.
    EXPECT_NEAR (processor.envelopeMeterDb.load(), -60.0f + 60.0f * 0.20289f, 1.0e-3);

    const auto afterAttack = processor.envelopeMeterDb.load();
    step.clear();
    process (step); // silence reads as -60 dB and falls with the release coefficient
    // 10 ms at 44.1 kHz is 441 samples.
    const auto releaseCoeff = 1.0f - std::exp (-1.0f / 441.0f);
    EXPECT_NEAR (processor.envelopeMeterDb.load(), afterAttack + (-60.0f - afterAttack) * releaseCoeff, 1.0e-3);
}

TEST_F (SignalPath, ReleaseResourcesResetsTheDetectorButNotTheMeters)
{
    set (ParameterIds::threshold, -20.0f);
    prepare();
    settle (1.0f);
    const auto before = meters();

    processor.releaseResources();
    prepare();
    // The readings published before the release survive it and the new prepare unchanged.
    expectMeters (meters(), before, 0.0f);

    juce::AudioBuffer<float> silence (2, 1);
    silence.clear();
    process (silence);
    // After settling near 0 dB, one release step would stay close to 0. Reaching exactly -60 shows
    // the detector was restarted at its floor.
    EXPECT_EQ (processor.envelopeMeterDb.load(), -60.0f);
}

TEST_F (SignalPath, ChannelCounts)
{
    set (ParameterIds::threshold, -20.0f);
    set (ParameterIds::ratio, 4.0f);
    set (ParameterIds::knee, 0.0f);
    prepare();

    SCOPED_TRACE ("mono: detected, reduced and metered on the one channel");
    // The layout changes after prepare, with no new prepare.
    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    settle (1.0f, 1);
    // The same -15 dB as the full-scale case, since the hard knee does not change that point.
    EXPECT_NEAR (processor.outputLevelDb.load(), -15.0f, 1.0e-3);

    SCOPED_TRACE ("four channels: only the first two change");
    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::discreteChannels (4) },
                                             { juce::AudioChannelSet::discreteChannels (4) } }));
    const auto four = settle (1.0f, 4);
    // 0.17783 is -15 dB, so channel 1 is reduced, while channels 2 and 3 keep the full-scale
    // input.
    EXPECT_NEAR (four.getSample (1, 4799), 0.17783f, 1.0e-4);
    EXPECT_EQ (four.getSample (2, 4799), 1.0f);
    EXPECT_EQ (four.getSample (3, 4799), 1.0f);
}

TEST_F (SignalPath, MissingInputChannelIsClearedBeforeDetection)
{
    // Mono in and stereo out, so output channel 1 has no input behind it.
    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
    set (ParameterIds::threshold, -60.0f);
    set (ParameterIds::knee, 0.0f);
    prepare();

    juce::AudioBuffer<float> buffer (2, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.0005f, 64); // below -60 dB
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 1.0f, 64); // garbage left by the host
    process (buffer);

    // Channel 1's 1.0 is cleared, and the input meter stays at its floor instead of reading the 0
    // dB that value would give. Channel 0, below the -60 dB threshold, passes unchanged.
    EXPECT_EQ (buffer.getSample (1, 63), 0.0f);
    EXPECT_EQ (processor.inputLevelDb.load(), -60.0f);
    EXPECT_EQ (buffer.getSample (0, 63), 0.0005f);
}

TEST_F (SignalPath, NonFiniteSampleDoesNotPoisonTheDetector)
{
    set (ParameterIds::threshold, -20.0f);
    set (ParameterIds::ratio, 4.0f);
    prepare();
    // 0.1 is -20 dB, right at the threshold.
    settle (0.1f);
    const auto settledOutput = processor.outputLevelDb.load();

    for (const auto bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN() })
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.1f, 256);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.1f, 256);
        // One bad value at the first sample of channel 0, with the rest of the block at the
        // settled level.
        buffer.setSample (0, 0, bad);
        process (buffer);

        EXPECT_TRUE (std::isfinite (processor.envelopeMeterDb.load()));
        EXPECT_TRUE (std::isfinite (buffer.getSample (0, 1)));
        // By the end of the block, channel 1 is back at the output level it had settled on before
        // the bad sample.
        EXPECT_NEAR (buffer.getSample (1, 255), std::pow (10.0f, settledOutput / 20.0f), 1.0e-4);
    }
}
}
