#include "PresetNames.h"

bool isSafePresetName (const juce::String& name)
{
    if (name == "." || name.startsWith (".."))
        return false;

    if (name.containsAnyOf ("/\\"))
        return false;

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
