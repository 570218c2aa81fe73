#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameters set and read in their own units (dB, ms, the ratio), as the user sees them,
// rather than in the host's normalised range. Setting one goes through the host's path, so
// listeners and attachments hear of it.
inline void setRealValue (const juce::AudioProcessorValueTreeState& state, const char* parameterId, float realValue)
{
    auto* parameter = state.getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

inline float getRealValue (const juce::AudioProcessorValueTreeState& state, const char* parameterId)
{
    return state.getRawParameterValue (parameterId)->load();
}
