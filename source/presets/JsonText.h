#pragma once

#include <juce_core/juce_core.h>

// Single-line JSON text in the exact form preset files are stored in: ", " between
// members, numbers with at most 15 decimals (scientific for very large and very small
// magnitudes), UTF-8 text left unescaped, and a full stop as decimal mark in any locale.
namespace JsonText
{
juce::String toSingleLine (const juce::var& value);

// One number as the writer spells it, e.g. 1.0, 0.800000011920929, 6.0e-6, null.
juce::String formatNumber (double value);
}
