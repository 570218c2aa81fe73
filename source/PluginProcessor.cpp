#include "PluginProcessor.h"

#include "PluginEditor.h"

#include "CompressorMath.h"
#include "FactoryPresets.h"
#include "ParameterIds.h"
#include "StateBlob.h"

namespace
{
const juce::String pluginName { "Tarsel" };
}

TarselAudioProcessor::TarselAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (apvts, pluginName)
{
    thresholdParam = apvts.getRawParameterValue (ParameterIds::threshold);
    ratioParam = apvts.getRawParameterValue (ParameterIds::ratio);
    attackTimeParam = apvts.getRawParameterValue (ParameterIds::attackTime);
    releaseTimeParam = apvts.getRawParameterValue (ParameterIds::releaseTime);
    kneeParam = apvts.getRawParameterValue (ParameterIds::knee);
    outputGainParam = apvts.getRawParameterValue (ParameterIds::outputGain);
    autoGainParam = apvts.getRawParameterValue (ParameterIds::autoGain);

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
void TarselAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    envelopeDb = -60.0f;
    updateCoefficients (attackTimeParam->load(), releaseTimeParam->load(), sampleRate);
}

void TarselAudioProcessor::releaseResources()
{
    envelopeDb = -60.0f;
}

void TarselAudioProcessor::updateCoefficients (float attackTimeMs, float releaseTimeMs, double newSampleRate)
{
    attackCoeff = CompressorMath::smoothingCoefficient (attackTimeMs, newSampleRate);
    releaseCoeff = CompressorMath::smoothingCoefficient (releaseTimeMs, newSampleRate);
}

float TarselAudioProcessor::computeGainReduction (float levelDb, float thresholdDb, float ratio, float kneeDb) const
{
    return CompressorMath::gainReduction (levelDb, thresholdDb, ratio, kneeDb);
}

void TarselAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto thresholdDb = thresholdParam->load();
    const auto ratio = ratioParam->load();
    const auto attackTimeMs = attackTimeParam->load();
    const auto releaseTime = releaseTimeParam->load();
    const auto kneeDb = kneeParam->load();
    const auto outputGainDb = outputGainParam->load();
    const auto autoGain = autoGainParam->load();

    updateCoefficients (attackTimeMs, releaseTime, sampleRate);

    const auto makeupDb = autoGain > 0.5f ? CompressorMath::makeupGain (thresholdDb, ratio) : 0.0f;
    const auto outputGain = CompressorMath::dbToGain (outputGainDb + makeupDb);

    // The detector is linked over the first two channels; any further channel passes untouched.
    const auto numProcessed = juce::jmin (2, buffer.getNumChannels());
    float* channels[2] = {};
    for (int channel = 0; channel < numProcessed; ++channel)
        channels[channel] = buffer.getWritePointer (channel);

    auto inPeak = 0.0f;
    auto outPeak = 0.0f;
    auto maxReduction = 0.0f;

    for (int s = 0; s < numSamples; ++s)
    {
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
        const auto coeff = levelDb > envelopeDb ? attackCoeff : releaseCoeff;
        const auto followed = envelopeDb + (levelDb - envelopeDb) * coeff;

        // An infinite sample from upstream would make the envelope infinite and then NaN
        // for good; holding the last finite level lets the very next sample be treated normally.
        if (std::isfinite (followed))
            envelopeDb = followed;

        const auto reduction = computeGainReduction (envelopeDb, thresholdDb, ratio, kneeDb);
        if (reduction > maxReduction)
            maxReduction = reduction;

        const auto gain = outputGain * CompressorMath::dbToGain (-reduction);

        auto samplePeak = 0.0f;
        for (int channel = 0; channel < numProcessed; ++channel)
        {
            const auto y = gain * channels[channel][s];
            channels[channel][s] = y;
            const auto magnitude = std::abs (y);
            if (magnitude > samplePeak)
                samplePeak = magnitude;
        }

        if (samplePeak > outPeak)
            outPeak = samplePeak;
    }

    inputLevelDb = CompressorMath::levelToDb (inPeak);
    outputLevelDb = CompressorMath::levelToDb (outPeak);
    gainReductionDb = maxReduction;
    envelopeMeterDb = envelopeDb;
}

//==============================================================================
void TarselAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = presetManager.createStateXml())
        copyXmlToBinary (*xml, destData);
}

void TarselAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = StateBlob::read (data, sizeInBytes))
        presetManager.restoreStateFromXml (*xml);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarselAudioProcessor();
}
