/*
 * Pulls the few fields a saved state needs out of its XML. The reader passes each element, with
 * its depth, to takeKnownFields. The root supplies the tag and preset name, and depth-2 PARAM and
 * CustomState elements supply values and custom data; anything else is ignored.
 */
#include "SavedStateFields.h"

#include "BoundedXmlReader.h"

#include <utility>

namespace
{
// Checks the size both raw and as written into an attribute; escaping can only lengthen text, so
// the raw test rejects oversized data without building the element.
bool fitsInASavedState (const juce::String& customStateData)
{
    if (customStateData.getNumBytesAsUTF8() > SavedStateFields::maxWrittenCustomStateBytes)
        return false;

    juce::XmlElement element ("CustomState");
    element.setAttribute ("data", customStateData);
    juce::MemoryOutputStream written;
    element.writeTo (written, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return written.getDataSize() <= SavedStateFields::maxWrittenCustomStateBytes;
}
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

        // Tags match case-insensitively; a PARAM without an id is dropped, while a missing value
        // is kept as empty and later reads as the default.
        if (tag.equalsIgnoreCase ("PARAM"))
        {
            if (auto id = element.attribute ("id"))
                fields.parameterValues.push_back ({ std::move (*id), element.attribute ("value") });
        }
        else if (tag.equalsIgnoreCase ("CustomState") && ! std::exchange (seenCustomState, true))
        {
            if (auto data = element.attribute ("data"); data.has_value() && fitsInASavedState (*data))
                fields.customStateData = std::move (data);
        }
    };

    // Any failure to read discards every field gathered so far.
    if (! BoundedXmlReader::read (utf8Text, numBytes, takeKnownFields))
        return std::nullopt;

    return fields;
}
