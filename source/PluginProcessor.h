#pragma once

#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <vector>

class TarselAudioProcessor : public juce::AudioProcessor
{
public:
    TarselAudioProcessor();
    ~TarselAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Reached directly by the editor: the parameter tree, the preset library and the
    // four meter readings that the audio thread publishes once per block.
    juce::AudioProcessorValueTreeState apvts;
    VelmarinPresetManager presetManager;

private:
    void updateCoefficients (float attackTimeMs, float releaseTimeMs, double newSampleRate);

    double sampleRate = 0.0;

    std::atomic<float>* thresholdParam = nullptr;
    std::atomic<float>* ratioParam = nullptr;
    std::atomic<float>* attackTimeParam = nullptr;
    std::atomic<float>* releaseTimeParam = nullptr;
    std::atomic<float>* kneeParam = nullptr;
    std::atomic<float>* outputGainParam = nullptr;
    std::atomic<float>* autoGainParam = nullptr;

    float envelopeDb = -60.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;

    // What the per-block values were last computed from: they are recomputed only when
    // these change. NaN until the first computation.
    struct CoefficientInputs
    {
        float attackTimeMs, releaseTimeMs;
        double sampleRate;
    };
    static constexpr auto notYet = std::numeric_limits<float>::quiet_NaN();
    CoefficientInputs coefficientInputs { notYet, notYet, notYet };
    float outputGainInputDb = notYet;
    float outputGain = 0.0f;

    // The signal path's per-block passes work through this, allocated off the audio thread;
    // longer blocks are processed in stretches of its size.
    std::vector<float> scratch;

public:
    std::atomic<float> inputLevelDb { -60.0f };
    std::atomic<float> outputLevelDb { -60.0f };
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> envelopeMeterDb { -60.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarselAudioProcessor)
};
