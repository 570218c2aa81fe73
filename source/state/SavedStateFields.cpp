#include "SavedStateFields.h"

#include "BoundedXmlReader.h"
#include "UncarriableCharacters.h"

#include <utility>

namespace
{
// What a saved state holds besides the custom state and the kept children: the declaration,
// the root with a name of at most 250 bytes (up to six bytes written for each), seven values.
constexpr std::size_t maxWrittenBytesOfTheRest = std::size_t { 64 } * 1024;

// <PARAM id="" value=""/>, every byte of the id and of the value written as up to six.
constexpr std::size_t maxWrittenBytesPerKeptChild = 32 + std::size_t { 12 } * SavedStateFields::maxKeptParameterTextBytes;

// Whatever the plug-in saves, it must read back.
static_assert (SavedStateFields::maxWrittenCustomStateBytes
                   + SavedStateFields::maxKeptParameterChildren * maxWrittenBytesPerKeptChild
                   + maxWrittenBytesOfTheRest
               <= BoundedXmlReader::maxTextBytes);
static_assert (SavedStateFields::maxKeptParameterChildren + 16 <= BoundedXmlReader::maxElements);
}

bool SavedStateFields::customStateFitsInASavedState (const juce::String& data)
{
    if (data.getNumBytesAsUTF8() > maxWrittenCustomStateBytes)
        return false;

    juce::XmlElement element ("CustomState");
    element.setAttribute ("data", data);
    juce::MemoryOutputStream written;
    element.writeTo (written, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return written.getDataSize() <= maxWrittenCustomStateBytes;
}

std::optional<SavedStateFields> SavedStateFields::read (const char* utf8Text, std::size_t numBytes)
{
    SavedStateFields fields;
    bool seenCustomState = false;

    const auto takeKnownFields = [&] (const BoundedXmlReader::Element& element)
    {
        if (element.depth == 1)
        {
            fields.rootTag = juce::String::fromUTF8 (element.tag);
            fields.presetName = element.attribute ("currentPreset");
            return;
        }

        if (element.depth != 2)
            return;

        const auto tag = juce::String::fromUTF8 (element.tag);

        if (tag.equalsIgnoreCase ("PARAM"))
        {
            if (auto id = element.attribute ("id"))
                fields.parameterValues.push_back ({ std::move (*id), element.attribute ("value") });
        }
        else if (tag.equalsIgnoreCase ("CustomState") && ! std::exchange (seenCustomState, true))
        {
            if (auto data = element.attribute ("data"); data.has_value() && customStateFitsInASavedState (*data))
                fields.customStateData = std::move (data);
        }
    };

    // Measured before any replacement, which could only shorten the text.
    if (utf8Text == nullptr || numBytes > BoundedXmlReader::maxTextBytes)
        return std::nullopt;

    // Such a character is the only fault of states that earlier versions wrote with an odd
    // preset name; read, they restore everything but the name.
    const auto replaced = UncarriableCharacters::withReferencesReplaced (utf8Text, numBytes);
    const auto* text = replaced.has_value() ? replaced->data() : utf8Text;
    const auto textBytes = replaced.has_value() ? replaced->size() : numBytes;

    if (! BoundedXmlReader::read (text, textBytes, takeKnownFields))
        return std::nullopt;

    return fields;
}
