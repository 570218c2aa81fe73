#pragma once

#include <juce_core/juce_core.h>

// A preset name becomes a file name inside the preset folders. Names that could reach
// outside them (separators, "..", drive prefixes) or that hold control characters are
// refused; blanks, inner dots and non-ASCII letters are fine.
bool isSafePresetName (const juce::String& name);
