/*
 * Provides the smallest processor that parameters can belong to, plus a listener that records what
 * a host would hear. ParameterHost owns three parameters through addParameter and keeps raw
 * pointers to them for tests; all its other overrides do nothing. ParameterLog registers on one
 * parameter for its own lifetime and stores each value change and gesture edge as text. take()
 * returns the lines and clears them.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <string>
#include <vector>

// The smallest processor that parameters can belong to (gestures need one).
class ParameterHost final : public juce::AudioProcessor
{
public:
    ParameterHost()
    {
        // Ranges from -60 to 0 in steps of 0.1, with a default of -20 and the label dB. The
        // processor owns the parameter, so the pointer stays valid as long as the host lives.
        addParameter (threshold = new juce::AudioParameterFloat (juce::ParameterID { "threshold", 1 }, "Threshold",
                                                                 juce::NormalisableRange<float> (-60.0f, 0.0f, 0.1f), -20.0f,
                                                                 juce::AudioParameterFloatAttributes().withLabel ("dB")));
        // Defaults to off.
        addParameter (autoGain = new juce::AudioParameterBool (juce::ParameterID { "auto_gain", 1 }, "Auto Gain", false));
        // Ranges continuously from 0 to 1, with a default of 0.
        addParameter (amount = new juce::AudioParameterFloat (juce::ParameterID { "amount", 1 }, "Amount",
                                                              juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
    }

    juce::AudioParameterFloat* threshold = nullptr;
    juce::AudioParameterBool* autoGain = nullptr;
    juce::AudioParameterFloat* amount = nullptr;

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// What the host would hear from a parameter: value changes and gesture edges, in order.
class ParameterLog final : public juce::AudioProcessorParameter::Listener
{
public:
    // The parameter must outlive the log, which removes itself as a listener in its destructor.
    explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }

    // Swaps the entries out for an empty list under the lock, so each entry is returned exactly
    // once, even while callbacks arrive on other threads.
    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (entries, {});
    }

    void parameterValueChanged (int, float newValue) override
    {
        // JUCE passes the normalised value, formatted to 4 decimals; for example, a threshold of
        // -20 dB is (−20+60)/60, written as "value 0.6667".
        add ("value " + juce::String (newValue, 4).toStdString());
    }

    void parameterGestureChanged (int, bool starting) override { add (starting ? "begin" : "end"); }

private:
    void add (std::string entry)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.push_back (std::move (entry));
    }

    juce::AudioProcessorParameter& parameter;
    std::mutex mutex;
    std::vector<std::string> entries;
};
