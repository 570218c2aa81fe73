#pragma once

#include <juce_core/juce_core.h>

// The seven parameter identifiers. The same strings name the parameters, the keys of a
// preset's "parameters" object and the web relays the page talks to.
namespace ParameterIds
{
inline constexpr const char* threshold = "threshold";
inline constexpr const char* ratio = "ratio";
inline constexpr const char* attackTime = "attack_time";
inline constexpr const char* releaseTime = "release_time";
inline constexpr const char* knee = "knee";
inline constexpr const char* outputGain = "output_gain";
inline constexpr const char* autoGain = "auto_gain";
}
