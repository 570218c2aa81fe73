#include "MeterScript.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{
constexpr float levelFloorDb = -60.0f;
constexpr float gainReductionFloorDb = 0.0f;

// A peak that is not finite comes from broken input (an infinite or NaN sample), which the
// meters must show as an overload, never as silence: the largest finite reading lies beyond
// the top of every meter the page draws.
constexpr float overloadedPeakDb = std::numeric_limits<float>::max();

// std::to_chars ignores the C locale, so a host that switched LC_NUMERIC to a comma
// still produces JavaScript number literals. Six decimals, fixed notation, as printf's %f.
void appendFixed (juce::String& script, float reading, float readingIfNotFinite)
{
    const auto value = static_cast<double> (std::isfinite (reading) ? reading : readingIfNotFinite);

    // The largest float, written out in fixed notation with six decimals, takes 47 characters.
    std::array<char, 64> text {};
    const auto result = std::to_chars (text.data(), text.data() + text.size(), value,
                                       std::chars_format::fixed, 6);
    script += juce::String (text.data(), static_cast<size_t> (result.ptr - text.data()));
}
}

juce::String makeMeterScript (float inputLevelDb, float outputLevelDb,
                              float gainReductionDb, float envelopeDb)
{
    juce::String script;
    script.preallocateBytes (128);
    script << "if (typeof updateMeters === 'function') { updateMeters(";
    appendFixed (script, inputLevelDb, overloadedPeakDb);
    script << ", ";
    appendFixed (script, outputLevelDb, overloadedPeakDb);
    script << ", ";
    appendFixed (script, gainReductionDb, gainReductionFloorDb);
    script << ", ";
    appendFixed (script, envelopeDb, levelFloorDb);
    script << "); }";
    return script;
}
