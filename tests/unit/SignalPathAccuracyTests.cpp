// The processor against the straightforward per-sample path: every output sample's gain and
// every block's meters within 1e-5 dB, with each instruction set the passes are built for,
// over signals that reach every part of the curve and the follower, at block sizes that
// leave vector tails and cross the scratch length.
#include "presets/ParameterIds.h"
#include "PluginProcessor.h"
#include "RealParameterValues.h"
#include "ReferenceSignalPath.h"
#include "dsp/SignalPathPasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The rate used for every run and by both the processor and the reference path; half a second of
// signal at this rate is the 24000 samples below.
constexpr double sampleRate = 48000.0;
constexpr int signalLength = 24000;
// One bound for both kinds of check: the per-sample gain difference and each block's meter
// differences.
constexpr double toleranceDb = 1.0e-5;

// Converts decibels to a linear factor, e.g. -20 dB gives 0.1 and 0 dB gives 1.
float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

// Uniform noise in [-level, level) with a fixed seed, so each case gets the same samples on every
// run; the two channels draw successive values, so they differ.
juce::AudioBuffer<float> noise (float levelDb, int seed)
{
    juce::AudioBuffer<float> buffer (2, signalLength);
    juce::Random random (seed);
    for (int channel = 0; channel < 2; ++channel)
        for (int s = 0; s < signalLength; ++s)
            buffer.setSample (channel, s, (random.nextFloat() * 2.0f - 1.0f) * fromDb (levelDb));
    return buffer;
}

// Fills both channels from one function of time (the second channel at half the level).
template <typename SampleAt>
juce::AudioBuffer<float> tone (SampleAt sampleAt)
{
    juce::AudioBuffer<float> buffer (2, signalLength);
    for (int s = 0; s < signalLength; ++s)
    {
        // The callback gets the time in seconds and the position from 0 at the start to just under
        // 1 at the end.
        const auto x = sampleAt (static_cast<double> (s) / sampleRate, static_cast<double> (s) / signalLength);
        buffer.setSample (0, s, static_cast<float> (x));
        buffer.setSample (1, s, static_cast<float> (x * 0.5));
    }
    return buffer;
}

juce::AudioBuffer<float> sweep()
{
    // 0 dBFS, 20 Hz to 20 kHz, exponential.
    const auto seconds = signalLength / sampleRate;
    // With the phase 2π·20·(e^(rate·t) − 1)/rate, the frequency is 20·e^(rate·t) Hz, and rate = ln
    // 1000 / 0.5 s brings it to 20 kHz at the end.
    const auto rate = std::log (1000.0) / seconds;
    return tone ([=] (double t, double)
                 { return std::sin (2.0 * juce::MathConstants<double>::pi * 20.0 * (std::exp (rate * t) - 1.0) / rate); });
}

juce::AudioBuffer<float> levelRamp()
{
    // The amplitude rises linearly in dB from -70 at the start towards 0 at the end, on a 1 kHz
    // sine.
    return tone ([] (double t, double position)
                 { return std::pow (10.0, (-70.0 + 70.0 * position) / 20.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t); });
}

juce::AudioBuffer<float> burstsWithSilence()
{
    auto buffer = noise (-6.0f, 3);
    // At 48 kHz, 1920 samples are 40 ms, 4800 are 100 ms and 2880 are 60 ms; the jmin keeps the
    // last cleared stretch inside the buffer (here 21120 + 2880 ends at 24000 exactly).
    for (int start = 1920; start < signalLength; start += 4800) // 40 ms on, 60 ms of digital silence
        buffer.clear (start, juce::jmin (2880, signalLength - start));
    return buffer;
}

juce::AudioBuffer<float> nonFiniteSamples()
{
    auto buffer = noise (-10.0f, 4);
    // Both signs of infinity and NaN, on both channels, land in noise that is otherwise finite.
    buffer.setSample (0, 1000, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 7000, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 9001, -std::numeric_limits<float>::infinity());
    return buffer;
}

// A named factory, so each test builds its own fresh buffer; the captureless lambdas in the table
// convert to this function pointer.
struct SignalCase
{
    const char* name;
    juce::AudioBuffer<float> (*make)();
};

const SignalCase signals[] = {
    { "noise at -50 dBFS", []
      { return noise (-50.0f, 1); } },
    { "noise at -20 dBFS", []
      { return noise (-20.0f, 2); } },
    { "noise at 0 dBFS", []
      { return noise (0.0f, 5); } },
    { "0 dBFS sine sweep", sweep },
    { "level ramp -70 to 0 dB", levelRamp },
    { "bursts with digital silence", burstsWithSilence },
    { "infinite and NaN samples", nonFiniteSamples },
};

using Settings = ReferenceSignalPath::Settings;

// Threshold, ratio, attack, release, knee, output gain, auto gain.
const Settings settingsTable[] = {
    { -20.0f, 4.0f, 10.0f, 100.0f, 6.0f, 0.0f, false },
    { -20.0f, 20.0f, 0.1f, 10.0f, 0.0f, -12.0f, false },
    { -30.0f, 4.0f, 0.1f, 1000.0f, 20.0f, 24.0f, false },
    { -20.0f, 20.0f, 10.0f, 1000.0f, 6.0f, 24.0f, true },
    { -40.0f, 1.0f, 10.0f, 10.0f, 20.0f, -12.0f, true },
    { -40.0f, 4.0f, 0.1f, 10.0f, 6.0f, 0.0f, true },
    { -60.0f, 4.0f, 10.0f, 1000.0f, 0.0f, 0.0f, false },
    { -20.0f, 4.0f, 100.0f, 10.0f, 6.0f, 0.0f, false }, // attack slower than release
    { -60.0f, 20.0f, 0.1f, 10.0f, 20.0f, 24.0f, true }, // the deepest reduction and the most gain
};

// size is the length passed to each processBlock call; announcedMaximum is what prepareToPlay is
// told.
struct Blocks
{
    int size, announcedMaximum;
};

// The last row is a host sending longer blocks than it announced: they are processed in
// stretches of the announced length, which leave vector tails inside each block.
const Blocks blockSizes[] = { { 1, 1 }, { 97, 97 }, { 512, 512 }, { 4096, 4096 }, { 4096, 100 } };

double readingStep (float reading)
{
    // The gap from the reading's magnitude to the next float up, e.g. for -15.0f this is 2^-20,
    // about 9.5e-7.
    return std::nextafter (std::abs (reading), std::numeric_limits<float>::infinity()) - std::abs (reading);
}

// Gain difference in dB between two outputs of the same input sample.
double gainErrorDb (float input, float output, float expected)
{
    // Where no gain ratio exists (non-finite input, zero input or zero expected output), the
    // outputs must be identical, with two NaNs counting as equal; anything else returns infinity
    // and fails.
    if (! std::isfinite (input) || expected == 0.0f || input == 0.0f)
        return (output == expected || (std::isnan (output) && std::isnan (expected)))
                   ? 0.0
                   : std::numeric_limits<double>::infinity();
    // For example, outputs differing by a factor of about 1.0000012 give 1e-5 dB. An output of
    // zero against a nonzero expectation gives an infinite error.
    return std::abs (20.0 * std::log10 (static_cast<double> (output) / expected));
}

// Keeps the largest error seen and the place it came from, for the failure message.
struct Worst
{
    double errorDb = 0.0;
    juce::String where;

    void take (double candidateDb, const juce::String& what)
    {
        // Written as a negated comparison so that a NaN candidate, which compares false, replaces
        // the stored value; an equal error keeps the earlier place.
        if (! (candidateDb <= errorDb)) // NaN counts as the worst
        {
            errorDb = candidateDb;
            where = what;
        }
    }
};

// Every instruction set this machine runs is held to the same results.
class SignalPathAccuracy : public ::testing::TestWithParam<std::tuple<int, int, std::string>>
{
protected:
    // The third test parameter names the instruction set; the test stops here if it cannot be
    // selected.
    void SetUp() override { ASSERT_TRUE (SignalPathPasses::useInstructionSet (std::get<2> (GetParam()))); }
    // Goes back to the first supported set so later tests in the same process do not run with this
    // one.
    void TearDown() override { SignalPathPasses::useInstructionSet (SignalPathPasses::supportedInstructionSets().front()); }

    // The values the parameters snapped to: what both paths must use.
    Settings apply (const Settings& s)
    {
        // Each parameter is set from its real value and then read back, so the reference path gets
        // the same snapped numbers the processor uses; auto gain is read as on above 0.5.
        const std::pair<const char*, float> values[] = {
            { ParameterIds::threshold, s.thresholdDb },
            { ParameterIds::ratio, s.ratio },
            { ParameterIds::attackTime, s.attackTimeMs },
            { ParameterIds::releaseTime, s.releaseTimeMs },
            { ParameterIds::knee, s.kneeDb },
            { ParameterIds::outputGain, s.outputGainDb },
            { ParameterIds::autoGain, s.autoGain ? 1.0f : 0.0f },
        };
        for (const auto& [id, value] : values)
            setRealValue (processor.apvts, id, value);

        const auto real = [this] (const char* id)
        { return getRealValue (processor.apvts, id); };
        return { real (ParameterIds::threshold), real (ParameterIds::ratio), real (ParameterIds::attackTime),
                 real (ParameterIds::releaseTime), real (ParameterIds::knee), real (ParameterIds::outputGain),
                 real (ParameterIds::autoGain) > 0.5f };
    }

    TarselAudioProcessor processor;
};

TEST_P (SignalPathAccuracy, GainsAndMetersMatchTheStraightforwardPath)
{
    // The first two parameters index the signal table and the settings table.
    const auto& signal = signals[std::get<0> (GetParam())];
    const auto settings = apply (settingsTable[std::get<1> (GetParam())]);
    const auto source = signal.make();
    auto largestGainErrorDb = 0.0, largestMeterErrorDb = 0.0;

    // The same processor runs mono and then stereo; the layout is changed before the prepareToPlay
    // calls below.
    for (const auto numChannels : { 1, 2 })
    {
        const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setBusesLayout ({ { layout }, { layout } }));

        for (const auto [blockSize, announcedMaximum] : blockSizes)
        {
            // Each block-size run prepares the processor again and starts a new reference path, so
            // each run compares both from the same starting point.
            processor.prepareToPlay (sampleRate, announcedMaximum);
            ReferenceSignalPath reference (sampleRate);
            Worst gain, meters;

            for (int start = 0; start < signalLength; start += blockSize)
            {
                // The last block is shorter when the size does not divide 24000: 97-sample blocks
                // end with 41, 512-sample blocks with 448 and 4096-sample blocks with 3520.
                const auto length = juce::jmin (blockSize, signalLength - start);
                // Both buffers get identical copies because each path works in place: the
                // processor on block, the reference on expected.
                juce::AudioBuffer<float> block (numChannels, length), expected (numChannels, length);
                for (int channel = 0; channel < numChannels; ++channel)
                {
                    block.copyFrom (channel, 0, source, channel, start, length);
                    expected.copyFrom (channel, 0, source, channel, start, length);
                }

                juce::MidiBuffer midi;
                processor.processBlock (block, midi);
                // The reference returns its meter readings for this block and leaves its output in
                // expected.
                const auto expectedMeters = reference.process (expected, settings);

                // The input passed to the error is the untouched source sample, since block and
                // expected have both been overwritten.
                for (int channel = 0; channel < numChannels; ++channel)
                    for (int s = 0; s < length; ++s)
                        gain.take (gainErrorDb (source.getSample (channel, start + s), block.getSample (channel, s),
                                                expected.getSample (channel, s)),
                                   "sample " + juce::String (start + s) + " of channel " + juce::String (channel));

                const auto at = " after the block at " + juce::String (start);
                // The input meter must match exactly: any difference scores 1 dB, far over the
                // tolerance.
                meters.take (processor.inputLevelDb.load() == expectedMeters.inputLevelDb ? 0.0 : 1.0, "input meter" + at);
                // The reading is itself rounded to a float: allow its last step on top.
                const auto outputMeterError = std::abs (processor.outputLevelDb.load() - expectedMeters.outputLevelDb)
                                              - readingStep (expectedMeters.outputLevelDb);
                meters.take (outputMeterError, "output meter" + at);
                meters.take (std::abs (processor.gainReductionDb.load() - expectedMeters.gainReductionDb), "reduction meter" + at);
                meters.take (std::abs (processor.envelopeMeterDb.load() - expectedMeters.envelopeDb), "envelope meter" + at);
            }

            const auto trace = juce::String (signal.name) + ", " + juce::String (numChannels) + " channel(s), blocks of "
                               + juce::String (blockSize) + " (announced " + juce::String (announcedMaximum) + "): ";
            EXPECT_LE (gain.errorDb, toleranceDb) << trace << gain.where;
            EXPECT_LE (meters.errorDb, toleranceDb) << trace << meters.where;
            // Largest values over every channel count and block size, kept only for the report
            // below.
            largestGainErrorDb = juce::jmax (largestGainErrorDb, gain.errorDb);
            largestMeterErrorDb = juce::jmax (largestMeterErrorDb, meters.errorDb);
        }
    }

    // The largest differences found, for the test report (e.g. --gtest_output=xml).
    RecordProperty ("largestGainErrorDb", juce::String (largestGainErrorDb, 3, true).toStdString());
    // Written in scientific notation with three decimals.
    RecordProperty ("largestMeterErrorDb", juce::String (largestMeterErrorDb, 3, true).toStdString());
}

// Every signal is paired with every settings row and every instruction set this machine supports,
// giving 63 tests per set.
INSTANTIATE_TEST_SUITE_P (SignalsAndSettings, SignalPathAccuracy,
                          ::testing::Combine (::testing::Range (0, static_cast<int> (std::size (signals))),
                                              ::testing::Range (0, static_cast<int> (std::size (settingsTable))),
                                              ::testing::ValuesIn (SignalPathPasses::supportedInstructionSets())));
} // namespace
