#pragma once

#include <juce_core/juce_core.h>

inline const juce::String presetExtension { ".json" };

// A preset name becomes the base name of a file inside the preset folders and an attribute
// of the saved state. Names that could reach outside the folders (separators, "." and "..",
// drive prefixes), that a file name cannot hold (over 250 bytes of UTF-8, so that the file
// name with ".json" stays within 255) or that XML 1.0 cannot carry (control characters,
// non-characters, lone surrogates, bytes that are not UTF-8) are refused; blanks, dots
// elsewhere ("..Mix", "a.b"), a leading "~" and non-ASCII letters are fine.
bool isSafePresetName (const juce::String& name);

// The file of a preset name in a folder: the name plus ".json", joined to the folder as
// one plain path element. File::getChildFile would read a leading "~" as a home folder
// and leading dots as steps upwards; here nothing in the name is read as a path.
juce::File presetFileIn (const juce::File& folder, const juce::String& name);

// The preset name of a file name ending in ".json", as File::getFileNameWithoutExtension
// gives it: "My Mix.json" is "My Mix", a file named ".json" keeps its whole name.
juce::String presetNameOfFileName (const juce::String& fileName);

// The preset list: the factory names and the user names as one list, each name once, sorted
// as StringArray::sort (true) sorts (code point by code point, each upper-cased first). Each
// name's upper-cased form is made once rather than at every comparison, which made the sort
// most of the cost of listing a large library.
juce::StringArray mergeAndSortPresetNames (const juce::StringArray& factoryNames, const juce::StringArray& userNames);
