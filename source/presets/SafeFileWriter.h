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

// What a replacement keeps of the file in the target's place.
enum class Keeping
{
    // What the user set on it: its permission bits, and a symbolic link, which stays and has
    // the file it leads to replaced instead (created when missing, as open(2) creates the
    // file a link leads to, provided its folder exists).
    whatTheUserSet,
    // Nothing: a plain file of the usual mode (0666 under the umask) takes its place, a link
    // included. For the files the plug-in owns.
    nothing
};

enum class Replacement
{
    failed, // the target is as it was
    done,
    // The new content is in place, but the folder could not be synced (a file system that
    // refuses to sync a folder, a folder the user may write but not read): after a power cut
    // the previous file may still stand under the name.
    doneButFolderNotSynced
};

// Replaces a file's whole content through a hidden temporary file beside it (beside the
// file a kept link leads to), renamed over it, so that a crash leaves either the previous
// file or the new one. To survive a power cut too, the temporary file is synced to the disk
// before the rename and the folder after it, so that the new name lasts as well: a file
// system that orders nothing (or ext4, for a target that did not exist yet) could otherwise
// keep the rename but not the bytes, and leave an empty file. Until the rename, any failed
// step leaves the target as it was.
Replacement replaceFileWithText (const juce::File& target, const juce::String& text, Durability durability, Keeping keeping);

// Whether the file itself (not a link to one) is a regular file holding exactly the text's
// UTF-8 bytes, so that writing it again would change nothing.
bool fileHoldsExactly (const juce::File& file, const juce::String& text);
