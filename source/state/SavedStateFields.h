#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <vector>

/** What a restore takes from a saved state document; the rest of the document is left out.

    The document is the root element, its "currentPreset" attribute, its "PARAM" children
    (an "id" and a "value" each) and a "CustomState" child whose "data" attribute is the
    custom state as JSON text. Child tags are compared ignoring case, attribute names exactly.
*/
struct SavedStateFields
{
    struct ParameterValue
    {
        juce::String id;
        std::optional<juce::String> value;
    };

    juce::String rootTag;
    std::optional<juce::String> presetName;
    std::vector<ParameterValue> parameterValues; // the PARAM children with an id, in document order
    std::optional<juce::String> customStateData; // of the first CustomState child

    /** Custom state data that JUCE's writer turns into more bytes than this is left out, as
        if the document had none: it escapes a byte as up to six ("&quot;"), and the state
        saved next must stay within what BoundedXmlReader reads. Far above any custom state
        in use.
    */
    static constexpr std::size_t maxWrittenCustomStateBytes = std::size_t { 512 } * 1024;

    /** Whether custom state data stays within maxWrittenCustomStateBytes once written. The
        reader leaves out data beyond it, and the writer does too.
    */
    static bool customStateFitsInASavedState (const juce::String& data);

    /** PARAM children naming no parameter (a later version's) are kept as text up to these
        bounds, far above any real use: this many children, each id and value of at most so
        many bytes. Children beyond them are left out.
    */
    static constexpr std::size_t maxKeptParameterChildren = 256;
    static constexpr std::size_t maxKeptParameterTextBytes = 128;

    /** The fields of utf8Text read by BoundedXmlReader, or nothing when it refuses the text.
        A character reference to a character that XML 1.0 cannot carry, which earlier versions
        wrote in odd preset names, is read as UncarriableCharacters::standIn.
    */
    static std::optional<SavedStateFields> read (const char* utf8Text, std::size_t numBytes);
};
