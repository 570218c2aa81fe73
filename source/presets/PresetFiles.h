#pragma once

#include "common/OutsideJson.h"

#include <juce_core/juce_core.h>

// Preset files travel between people, so they are read as untrusted input: only regular
// files count (a symbolic link counts when it leads to one, as a user's own links into
// the library should work), nothing larger than maxBytes is read, and nothing that could
// block (a FIFO) or never end (a device) is ever read from.
namespace PresetFiles
{
constexpr juce::int64 maxBytes = juce::int64 { 1024 } * 1024; // a real preset is under 1 KB

// What a preset is: a regular file of at most maxBytes. The list, the factory test and
// the operations all ask this, so that a name the list shows is one that loading reads.
bool isPreset (const juce::File& file);

struct Text
{
    enum class Refusal
    {
        none,
        notARegularFile,
        tooLarge,
        unreadable
    };

    Refusal refusal = Refusal::none;
    juce::String text; // decoded as File::loadFileAsString decodes it
};

Text read (const juce::File& file);

// What a preset document may hold. A parameter value beyond a double's range reads as the
// nearest double, so that a value of infinity is skipped alone rather than the whole file.
constexpr tarsel::OutsideJsonLimits documentLimits = []
{
    tarsel::OutsideJsonLimits limits;
    limits.readsNumbersBeyondRange = true;
    return limits;
}();

// Whether a document the plug-in is about to write is one that loading reads back: within
// maxBytes and documentLimits. Only a custom state can take a document past them.
bool isReadableDocument (const juce::String& documentText);

// The names of the "*.json" presets directly in a folder, in the folder's order. Only names
// the preset operations accept are given: a file name that is not valid UTF-8, or whose
// preset name isSafePresetName refuses, is left out.
juce::StringArray namesIn (const juce::File& folder);
}
