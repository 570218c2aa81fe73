/*
 * Checks preset names and maps between a name and its file in a preset folder by appending or
 * stripping presetExtension.
 */
#include "PresetNames.h"

bool isSafePresetName (const juce::String& name)
{
    if (name == "." || name == "..")
        return false;

    if (name.containsAnyOf ("/\\"))
        return false;

    // For example "C:x" is refused, while "1:" passes because its first character is not a letter.
    const auto hasDrivePrefix = name.length() >= 2 && juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':';
    if (hasDrivePrefix)
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7f)
            return false;
    }

    return true;
}

juce::File presetFileIn (const juce::File& folder, const juce::String& name)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name + presetExtension);
}

juce::String presetNameOfFileName (const juce::String& fileName)
{
    // A file named only the extension keeps its full name instead of becoming an empty name.
    if (fileName == presetExtension)
        return fileName;

    return fileName.dropLastCharacters (presetExtension.length());
}
