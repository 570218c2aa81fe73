#include "SafeFileWriter.h"

namespace
{
// A hidden name of fixed length beside the target. Deriving it from the target's name, as
// TemporaryFile does, would push a target name near the file system's 255-byte limit over
// it, and ending it in ".tmp" keeps a write in progress out of any "*.json" listing.
juce::File temporaryFileBeside (const juce::File& target)
{
    return target.getParentDirectory().getNonexistentChildFile (".save-" + juce::String::toHexString (juce::Random().nextInt()), ".tmp", false);
}
}

bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temporary (target, temporaryFileBeside (target));

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk())
            return false;

        if (! stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;

        stream.flush();

        if (stream.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
