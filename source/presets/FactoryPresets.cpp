/*
 * Builds the factory presets. A row lambda fixes the order of a preset's seven values, and make
 * puts them into the preset's map under their identifiers. The list then comes back in the order
 * the rows are written.
 */
#include "FactoryPresets.h"

#include "ParameterIds.h"

FactoryPreset FactoryPreset::make (const juce::String& name,
                                   std::initializer_list<std::pair<const char*, float>> values)
{
    // customState stays a default, empty var, because no factory preset carries custom state.
    FactoryPreset preset;
    preset.name = name;

    // The structured binding takes each pair's identifier and value straight from the initializer
    // list.
    for (const auto& [id, value] : values)
        preset.parameters.emplace (id, value);

    return preset;
}

// Each value is the real setting's position in its parameter's range, rounded to five
// decimals; the parameter's step snaps it back onto the exact setting when loaded.
std::vector<FactoryPreset> makeFactoryPresets()
{
    // Taking the seven values as positional arguments means every row sets every parameter, and in
    // the same order. The last value, autoGain, is a toggle and is given as 1.0 or 0.0.
    const auto row = [] (const char* name, float threshold, float ratio, float attackTime, float releaseTime,
                         float knee, float outputGain, float autoGain)
    {
        return FactoryPreset::make (name, { { ParameterIds::threshold, threshold },
                                            { ParameterIds::ratio, ratio },
                                            { ParameterIds::attackTime, attackTime },
                                            { ParameterIds::releaseTime, releaseTime },
                                            { ParameterIds::knee, knee },
                                            { ParameterIds::outputGain, outputGain },
                                            { ParameterIds::autoGain, autoGain } });
    };

    // Seven rows share outputGain 0.33333 with autoGain on. "Parallel Crush" differs, with
    // outputGain 0.66667 and autoGain 0.0.
    return {
        row ("Gentle Glue", 0.8f, 0.05263f, 0.2993f, 0.29293f, 0.6f, 0.33333f, 1.0f),
        row ("Vocal Smooth", 0.7f, 0.10526f, 0.14915f, 0.19192f, 0.4f, 0.33333f, 1.0f),
        row ("Drum Punch", 0.75f, 0.15789f, 0.00901f, 0.0404f, 0.2f, 0.33333f, 1.0f),
        row ("Bass Control", 0.66667f, 0.15789f, 0.04905f, 0.14141f, 0.3f, 0.33333f, 1.0f),
        row ("Mastering Touch", 0.83333f, 0.02632f, 0.1992f, 0.39394f, 0.5f, 0.33333f, 1.0f),
        row ("Aggressive Smash", 0.5f, 0.47368f, 0.004f, 0.07071f, 0.1f, 0.33333f, 1.0f),
        row ("Natural Dynamics", 0.73333f, 0.07895f, 0.24925f, 0.24242f, 0.7f, 0.33333f, 1.0f),
        row ("Parallel Crush", 0.33333f, 1.0f, 0.0f, 0.05051f, 0.0f, 0.66667f, 0.0f),
    };
}
