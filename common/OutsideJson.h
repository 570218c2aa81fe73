#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarsel
{
/** What one JSON document from outside may hold. A document beyond any of these is
    refused like text that does not parse. The defaults are far above what the plug-in
    and its page write (a few levels, a dozen members), and low enough that reading any
    document within them, up to the 1 MiB that preset files and page messages may have,
    stays well inside the time a host or the page waits for an answer.
*/
struct OutsideJsonLimits
{
    // Arrays and objects open at once; the document's own array or object is the first.
    int maxDepth = 32;

    // Members of one object: JUCE's objects find a member by a linear search, so the
    // work of building an object grows with the square of this.
    int maxMembersPerObject = 1024;

    // Member names in the whole document: each distinct one becomes an entry in JUCE's
    // global pool of identifiers, whose every insertion moves the entries after it.
    int maxMembers = 4096;

    // Values in the whole document, arrays and objects included.
    int maxValues = 32768;

    // A number beyond a double's range refuses the whole document unless this is set. Where
    // every value is checked on its own, and one that is not a finite number is skipped (a
    // preset's parameters), such a number may instead read as the nearest double: infinity
    // of its sign above the range, zero of its sign below it.
    bool readsNumbersBeyondRange = false;
};

/** The value of a JSON document from outside, or nothing when the text is not one
    (RFC 8259, any value at the top) or holds more than the limits allow.

    The text is read by a parser that keeps its own stack rather than recursing, and the
    value is built as it reads, so neither goes deeper than limits.maxDepth. Numbers come
    back as JUCE's reader gave them: integers that fit 32 bits as int, other integers that
    fit 64 bits as int64, everything else as double; a number beyond a double's range
    (one that would read as infinity, or as zero though it is not) is refused, or read as
    limits.readsNumbersBeyondRange says. Objects
    keep the order of their members; a repeated name keeps its first place and its last
    value. Text that holds a NUL, a lone surrogate or an empty member name is refused,
    since a JUCE string or identifier cannot carry it faithfully.
*/
std::optional<juce::var> readOutsideJson (const juce::String& text, const OutsideJsonLimits& limits = {});
}
