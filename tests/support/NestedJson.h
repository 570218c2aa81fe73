#pragma once

#include <juce_core/juce_core.h>

// `depth` arrays, each inside the one before, all closed: deep but well-formed JSON.
inline juce::String nestedJsonArrays (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}
