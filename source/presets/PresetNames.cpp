#include "PresetNames.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The longest file name the preset folders' file systems hold, in bytes.
constexpr std::size_t maxFileNameBytes = 255;

// How many bytes follow a lead byte of UTF-8 (that is not ASCII), or 0 for a byte that
// cannot lead.
int continuationBytesAfter (juce::uint8 lead)
{
    if (lead >= 0xf0)
        return 3;
    if (lead >= 0xe0)
        return 2;
    if (lead >= 0xc0)
        return 1;
    return 0;
}

// Decodes the code point that starts at bytes[index] and moves index past it, or gives
// nothing for bytes that are not UTF-8: a cut-short or overlong sequence, a surrogate, a
// value past U+10FFFF. A juce::String holds whatever bytes it was made from (a lone
// surrogate from a page's "\uD800" arrives as ED A0 80), so they are checked here.
std::optional<juce::juce_wchar> nextCodePoint (const juce::uint8* bytes, std::size_t size, std::size_t& index)
{
    const auto lead = bytes[index++];

    if (lead < 0x80)
        return lead;

    const auto extraBytes = continuationBytesAfter (lead);
    if (extraBytes == 0 || lead > 0xf4 || index + static_cast<std::size_t> (extraBytes) > size)
        return std::nullopt;

    auto codePoint = static_cast<juce::juce_wchar> (lead & (0x3f >> extraBytes));
    for (int i = 0; i < extraBytes; ++i)
    {
        const auto next = bytes[index++];
        if ((next & 0xc0) != 0x80)
            return std::nullopt;
        codePoint = (codePoint << 6) | (next & 0x3f);
    }

    constexpr juce::juce_wchar smallestOfLength[] = { 0, 0x80, 0x800, 0x10000 };
    const auto isSurrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;

    if (codePoint < smallestOfLength[extraBytes] || isSurrogate || codePoint > 0x10ffff)
        return std::nullopt;

    return codePoint;
}

// What a name may hold so that a saved state (XML 1.0) can carry it and the page can show
// it: no control characters, no non-characters (U+FDD0 to U+FDEF and the last two code
// points of every plane).
bool isNameCharacter (juce::juce_wchar c)
{
    const auto isControl = c < 0x20 || c == 0x7f;
    const auto isNonCharacter = (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe;
    return ! isControl && ! isNonCharacter;
}

bool holdsOnlyNameCharacters (const juce::String& name)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (name.toRawUTF8());
    const auto size = name.getNumBytesAsUTF8();

    for (std::size_t index = 0; index < size;)
        if (const auto c = nextCodePoint (bytes, size, index); ! c.has_value() || ! isNameCharacter (*c))
            return false;

    return true;
}
}

bool isSafePresetName (const juce::String& name)
{
    if (name == "." || name == "..")
        return false;

    if (name.containsAnyOf ("/\\"))
        return false;

    const auto hasDrivePrefix = name.length() >= 2 && juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':';
    if (hasDrivePrefix)
        return false;

    if (name.getNumBytesAsUTF8() + presetExtension.getNumBytesAsUTF8() > maxFileNameBytes)
        return false;

    return holdsOnlyNameCharacters (name);
}

juce::File presetFileIn (const juce::File& folder, const juce::String& name)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name + presetExtension);
}

juce::String presetNameOfFileName (const juce::String& fileName)
{
    if (fileName == presetExtension)
        return fileName;

    return fileName.dropLastCharacters (presetExtension.length());
}

juce::StringArray mergeAndSortPresetNames (const juce::StringArray& factoryNames, const juce::StringArray& userNames)
{
    struct Entry
    {
        std::u32string key;
        const juce::String* name;
    };

    std::vector<Entry> entries;
    entries.reserve (static_cast<size_t> (factoryNames.size()) + static_cast<size_t> (userNames.size()));

    for (const auto* names : { &factoryNames, &userNames })
        for (const auto& name : *names)
        {
            std::u32string key;
            key.reserve (static_cast<size_t> (name.length()));
            for (auto p = name.getCharPointer(); ! p.isEmpty();)
                key += static_cast<char32_t> (juce::CharacterFunctions::toUpperCase (p.getAndAdvance()));

            entries.push_back ({ std::move (key), &name });
        }

    // Names equal but for letter case have no defined order; ordering them exactly as well
    // brings a name given by both folders together, to be listed once.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
               { return a.key != b.key ? a.key < b.key : *a.name < *b.name; });

    juce::StringArray sorted;
    sorted.ensureStorageAllocated (static_cast<int> (entries.size()));

    for (const auto& entry : entries)
        if (sorted.isEmpty() || sorted[sorted.size() - 1] != *entry.name)
            sorted.add (*entry.name);

    return sorted;
}
