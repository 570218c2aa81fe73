#pragma once

#include <juce_core/juce_core.h>

// Replaces a file's whole content through a hidden temporary file beside it. Unlike
// File::replaceWithText this checks that every byte reached the temporary file before
// swapping it in, so a full disk leaves the previous file whole and reports false.
bool replaceFileWithText (const juce::File& target, const juce::String& text);
