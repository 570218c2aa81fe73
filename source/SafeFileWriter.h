#pragma once

#include <juce_core/juce_core.h>

// Replaces a file's whole content so that a crash or a power cut at any moment leaves
// either the previous file or the new one, whole: the text goes to a hidden temporary file
// beside the target, which is synced to the disk before it is renamed over the target, and
// the folder is synced after the rename so that the new name lasts too. A file system that
// orders nothing (or ext4, for a target that did not exist yet) could otherwise keep the
// rename but not the bytes, and leave an empty file. False when any step fails; until the
// rename, the target is left as it was.
bool replaceFileWithText (const juce::File& target, const juce::String& text);

// Whether the file itself (not a link to one) is a regular file holding exactly the text's
// UTF-8 bytes, so that writing it again would change nothing.
bool fileHoldsExactly (const juce::File& file, const juce::String& text);
