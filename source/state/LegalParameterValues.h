#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A value from outside (a preset file, a saved state) sets a parameter only as one the
// parameter can hold: limited to its range and snapped to its step, a switch to off below half
// and on from half up. The parameter's own conversions do the snapping, as they do for the
// page's values (ParameterAttachment normalises through convertTo0to1). Set unsnapped, a float
// parameter snaps by itself but the host is told the value as given, and a switch keeps any
// normalised value, which the host shows while the next saved state writes its real 0 or 1.

/** The normalised value the parameter holds for a normalised value (finite) from outside. */
inline float legalNormalisedValue (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised));
}

/** The real value the parameter holds for a real value (finite) from outside. */
inline float legalRealValue (const juce::RangedAudioParameter& parameter, float real)
{
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (real));
}
