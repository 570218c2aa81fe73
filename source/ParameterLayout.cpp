/*
 * Builds the processor's parameter layout: six continuous controls made through one helper and one
 * on/off switch, each keyed by an ID from ParameterIds with version hint 1.
 */
#include "PluginProcessor.h"

#include "presets/ParameterIds.h"

namespace
{
// Wraps a linear range from start to end snapped to step; the unit appears only as the label the
// host shows beside the value.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name,
                                                      float start, float end, float step,
                                                      float defaultValue, const char* unit)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                        name,
                                                        juce::NormalisableRange<float> (start, end, step),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (unit));
}
}

juce::AudioProcessorValueTreeState::ParameterLayout TarselAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Parameters are added in this order, for example Threshold spans -60 to 0 dB in 0.1 dB steps
    // (601 positions) and starts at -20 dB; Auto Gain starts off, and processBlock reads its
    // stored value above 0.5 as on.
    layout.add (makeFloat (ParameterIds::threshold, "Threshold", -60.0f, 0.0f, 0.1f, -20.0f, "dB"),
                makeFloat (ParameterIds::ratio, "Ratio", 1.0f, 20.0f, 0.1f, 2.0f, ":1"),
                makeFloat (ParameterIds::attackTime, "Attack", 0.1f, 100.0f, 0.1f, 10.0f, "ms"),
                makeFloat (ParameterIds::releaseTime, "Release", 10.0f, 1000.0f, 1.0f, 100.0f, "ms"),
                makeFloat (ParameterIds::knee, "Knee", 0.0f, 20.0f, 0.1f, 6.0f, "dB"),
                makeFloat (ParameterIds::outputGain, "Output Gain", -12.0f, 24.0f, 0.1f, 0.0f, "dB"),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::autoGain, 1 },
                                                            "Auto Gain", false));

    return layout;
}
