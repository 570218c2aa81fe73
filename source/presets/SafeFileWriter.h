#pragma once

#include <juce_core/juce_core.h>

// How long a replaced file's new content must last.
enum class Durability
{
    // Through a power cut right after the save: what a user keeps.
    survivesPowerCut,
    // Until the next start, which checks the file and writes it again if it was lost: the
    // factory presets, which need no wait for the disk.
    untilNextStart
};

// Replaces a file's whole content through a hidden temporary file beside it, renamed over
// the target, so that a crash leaves either the previous file or the new one. To survive a
// power cut too, the temporary file is synced to the disk before the rename and the folder
// after it, so that the new name lasts as well: a file system that orders nothing (or ext4,
// for a target that did not exist yet) could otherwise keep the rename but not the bytes,
// and leave an empty file. False when any step fails; until the rename, the target is left
// as it was.
bool replaceFileWithText (const juce::File& target, const juce::String& text, Durability durability);

// Whether the file itself (not a link to one) is a regular file holding exactly the text's
// UTF-8 bytes, so that writing it again would change nothing.
bool fileHoldsExactly (const juce::File& file, const juce::String& text);
