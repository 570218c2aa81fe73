#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <optional>

// Reads XML that came from outside (a host's saved state) with expat, within bounds that
// keep the time, memory and stack it takes small, and builds nothing: it shows each element
// to a handler, which keeps what it knows. JUCE's own reader recurses once per nesting
// level and can loop forever or read past the end of malformed text, and its XmlElement
// searches the attribute list for each attribute it adds.
namespace BoundedXmlReader
{
// The bounds, each far above any state this plug-in writes (usually under 1 KB: nine
// elements, at most two attributes on each, no text; SavedStateFields bounds what a restore
// may add to the next one).
inline constexpr int maxDepth = 32; // the root counts as level 1
inline constexpr std::size_t maxTextBytes = std::size_t { 1024 } * 1024;
inline constexpr int maxAttributesPerElement = 256;
inline constexpr int maxElements = 10000;
inline constexpr int maxTextRuns = 10000; // runs of character data between two pieces of markup

// An element's start tag as the reader meets it, valid during the handler's call only.
class Element
{
public:
    Element (int depthOfElement, const char* tagName, const char* const* namesAndValues)
        : depth (depthOfElement), tag (tagName), attributes (namesAndValues)
    {
    }

    const int depth; // the root is at depth 1
    const char* const tag; // UTF-8

    // The value of the attribute called name (compared exactly), or nothing.
    std::optional<juce::String> attribute (const char* name) const;

private:
    const char* const* attributes; // name, value, name, value, ..., null
};

/** Reads utf8Text (numBytes bytes, no terminating zero needed) as an XML document, calling
    onElement for each element in document order, and says whether it was read: false when
    the text is not well-formed XML, not valid UTF-8, beyond one of the bounds above, or has
    a document type declaration (whose entities could make a small text grow into a huge
    one). The handler may have been called for elements before the point of refusal.
*/
bool read (const char* utf8Text, std::size_t numBytes, const std::function<void (const Element&)>& onElement);
}
