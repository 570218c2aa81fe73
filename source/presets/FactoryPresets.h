#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

// One factory preset as the processor hands it to the preset manager: normalised values
// keyed by parameter identifier, walked in code-point order of the identifiers.
struct FactoryPreset
{
    juce::String name;
    std::map<juce::String, float> parameters;
    juce::var customState;

    // Builds the map pair by pair; the first value given for an identifier wins.
    static FactoryPreset make (const juce::String& name,
                               std::initializer_list<std::pair<const char*, float>> values);
};

// The eight presets that ship with the plug-in, in the order their files are written.
std::vector<FactoryPreset> makeFactoryPresets();
