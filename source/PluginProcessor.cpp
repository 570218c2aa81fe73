/*
 * A stereo compressor processor. The constructor caches pointers to each parameter's atomic value,
 * and prepareToPlay resets the envelope and sizes the scratch buffer. processBlock reads the
 * parameters once per block and recomputes the coefficients and output gain only when their inputs
 * change. It then hands the first two channels to SignalPathPasses in scratch-sized stretches and
 * publishes four meter readings. Saving and loading go through the preset manager, with incoming
 * bytes read by StateBlob first.
 */
#include "PluginProcessor.h"

#include "PluginEditor.h"

#include "dsp/CompressorMath.h"
#include "presets/FactoryPresets.h"
#include "presets/ParameterIds.h"
#include "state/StateBlob.h"
#include "dsp/SignalPathPasses.h"

namespace
{
const juce::String pluginName { "Tarsel" };

// Long enough for the passes to run at full speed, short enough to stay in the cache.
constexpr int maxScratchSamples = 4096;
constexpr int defaultScratchSamples = 512;

// Clamps the host's largest block to 4096 samples, and a size of zero or less (not known yet)
// gives 512; for example 8192 gives 4096, so such a block runs in two stretches.
size_t scratchSizeFor (int maximumBlockSize)
{
    return static_cast<size_t> (maximumBlockSize > 0 ? juce::jmin (maximumBlockSize, maxScratchSamples)
                                                     : defaultScratchSamples);
}
}

TarselAudioProcessor::TarselAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (apvts, pluginName)
{
    // Looked up once here so that processBlock only loads atomics and never searches the tree by
    // ID.
    thresholdParam = apvts.getRawParameterValue (ParameterIds::threshold);
    ratioParam = apvts.getRawParameterValue (ParameterIds::ratio);
    attackTimeParam = apvts.getRawParameterValue (ParameterIds::attackTime);
    releaseTimeParam = apvts.getRawParameterValue (ParameterIds::releaseTime);
    kneeParam = apvts.getRawParameterValue (ParameterIds::knee);
    outputGainParam = apvts.getRawParameterValue (ParameterIds::outputGain);
    autoGainParam = apvts.getRawParameterValue (ParameterIds::autoGain);

    // Sized for the host's largest block by prepareToPlay; a block before that still has room.
    scratch.assign (scratchSizeFor (0), 0.0f);

    // Runs after apvts and presetManager are built, which holds because apvts is declared before
    // presetManager.
    presetManager.initialiseFactoryPresets (makeFactoryPresets());
}

TarselAudioProcessor::~TarselAudioProcessor() = default;

const juce::String TarselAudioProcessor::getName() const { return pluginName; }

double TarselAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TarselAudioProcessor::acceptsMidi() const { return false; }
bool TarselAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TarselAudioProcessor::createEditor()
{
    return new TarselAudioProcessorEditor (*this);
}

bool TarselAudioProcessor::hasEditor() const { return true; }

int TarselAudioProcessor::getNumPrograms() { return 1; }
int TarselAudioProcessor::getCurrentProgram() { return 0; }
void TarselAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts see the single program as a program list, and every listed program must
// carry a name to pass validation, so program 0 is called "Default".
const juce::String TarselAudioProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}

void TarselAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void TarselAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    // -60 dB is the floor levelToDb reports, so the follower restarts as if from silence instead
    // of carrying a level from before the stop.
    envelopeDb = -60.0f;
    // The sample rate may have changed; this also records the inputs, so the first block finds
    // them equal and skips the recomputation.
    updateCoefficients (attackTimeParam->load(), releaseTimeParam->load(), sampleRate);
    // Resized here, off the audio thread, so processBlock never allocates.
    scratch.assign (scratchSizeFor (maximumExpectedSamplesPerBlock), 0.0f);
}

void TarselAudioProcessor::releaseResources()
{
    envelopeDb = -60.0f;
}

void TarselAudioProcessor::updateCoefficients (float attackTimeMs, float releaseTimeMs, double newSampleRate)
{
    attackCoeff = CompressorMath::smoothingCoefficient (attackTimeMs, newSampleRate);
    releaseCoeff = CompressorMath::smoothingCoefficient (releaseTimeMs, newSampleRate);
    // processBlock compares against these to skip the exponentials; the NaN starting values
    // compare unequal to everything, which forces the first computation.
    coefficientInputs = { attackTimeMs, releaseTimeMs, newSampleRate };
}

void TarselAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    // Outputs without a matching input may hold leftover data, so they are cleared to leave
    // silent.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto thresholdDb = thresholdParam->load();
    const auto ratio = ratioParam->load();
    const auto attackTimeMs = attackTimeParam->load();
    const auto releaseTimeMs = releaseTimeParam->load();
    const auto kneeDb = kneeParam->load();
    const auto outputGainDb = outputGainParam->load();
    const auto autoGain = autoGainParam->load();

    // The exponentials and the power below give the same values every block until their inputs change.
    if (attackTimeMs != coefficientInputs.attackTimeMs || releaseTimeMs != coefficientInputs.releaseTimeMs
        || sampleRate != coefficientInputs.sampleRate)
        updateCoefficients (attackTimeMs, releaseTimeMs, sampleRate);

    // For example, a threshold of -20 dB and a ratio of 4 give (1 - 1/4) × 20 × 0.5 = 7.5 dB of
    // make-up.
    const auto makeupDb = autoGain > 0.5f ? CompressorMath::makeupGain (thresholdDb, ratio) : 0.0f;
    // The summed dB is compared, so dbToGain runs only when either term changes; the NaN start
    // forces the first run.
    if (outputGainDb + makeupDb != outputGainInputDb)
    {
        outputGainInputDb = outputGainDb + makeupDb;
        outputGain = CompressorMath::dbToGain (outputGainInputDb);
    }

    // The detector is linked over the first two channels; any further channel passes untouched.
    const auto numProcessed = juce::jmin (2, buffer.getNumChannels());
    const SignalPathPasses::BlockSettings settings { thresholdDb, ratio, kneeDb, attackCoeff, releaseCoeff, outputGain };
    SignalPathPasses::Peaks peaks;

    // Walks the block stretch by stretch because scratch may be shorter than the block; for
    // example 1000 samples with 512 of scratch run as 512, then 488.
    for (int start = 0; start < numSamples && numProcessed > 0;)
    {
        const auto stretch = juce::jmin (numSamples - start, static_cast<int> (scratch.size()));
        // For a mono buffer the second slot stays null, and process is told numProcessed so it
        // reads only the first.
        float* channels[2] = {};
        for (int channel = 0; channel < numProcessed; ++channel)
            channels[channel] = buffer.getWritePointer (channel, start);

        // envelopeDb is updated in place, carrying the follower's state into the next stretch and
        // the next block, while peaks accumulates over all stretches.
        SignalPathPasses::process (channels, numProcessed, static_cast<size_t> (stretch), settings, envelopeDb,
                                   scratch.data(), peaks);
        start += stretch;
    }

    // Written once per block so the editor can read the readings from its own thread.
    inputLevelDb = CompressorMath::levelToDb (peaks.input);
    outputLevelDb = CompressorMath::levelToDb (peaks.output);
    gainReductionDb = peaks.maxReduction;
    envelopeMeterDb = envelopeDb;
}

//==============================================================================
void TarselAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Nothing is written when the preset manager produces no XML.
    if (auto xml = presetManager.createStateXml())
        copyXmlToBinary (*xml, destData);
}

void TarselAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that cannot be read leaves the current state untouched.
    if (const auto fields = StateBlob::read (data, sizeInBytes))
        presetManager.restoreState (*fields);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarselAudioProcessor();
}
