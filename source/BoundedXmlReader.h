#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Reads XML that came from outside (a host's saved state) with expat, within bounds that
// keep the time, memory and stack it takes small: JUCE's own reader recurses once per
// nesting level and can loop forever or read past the end of malformed text.
namespace BoundedXmlReader
{
// The deepest element nesting accepted; the root counts as level 1.
inline constexpr int maxDepth = 32;

// The longest text accepted, far above any state this plug-in writes (under 1 KB).
inline constexpr std::size_t maxTextBytes = std::size_t { 1024 } * 1024;

/** Parses utf8Text (numBytes bytes, no terminating zero needed) as an XML document and
    returns its root element, or null when the text is not well-formed XML, not valid
    UTF-8, nested deeper than maxDepth, longer than maxTextBytes, or has a document type
    declaration (whose entities could make a small text grow into a huge tree).

    The element is built as JUCE's reader builds it: attributes in document order, and a
    text element for each run of character data between two tags (entities and character
    references expanded) that is not only whitespace.
*/
std::unique_ptr<juce::XmlElement> parse (const char* utf8Text, std::size_t numBytes);
}
