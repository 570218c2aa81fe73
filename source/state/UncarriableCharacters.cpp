/*
 * Copies UTF-8 text with each decimal or hexadecimal character reference to a code point that XML
 * 1.0 cannot carry replaced by standIn. withReferencesReplaced jumps from one '&' to the next with
 * memchr and asks uncarriableReferenceAt how long the reference there is, or gets 0. The copy is
 * begun only at the first replacement, so text without such references yields nothing and
 * allocates nothing.
 */
#include "UncarriableCharacters.h"

#include <algorithm>
#include <cstring>

namespace UncarriableCharacters
{
namespace
{
    // One past the last Unicode code point, and also the cap on parsed values.
    constexpr unsigned long beyondUnicode = 0x110000;

    bool isXmlCharacter (unsigned long c)
    {
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
               || (c >= 0x10000 && c < beyondUnicode);
    }

    int digitValue (char c, bool hexadecimal)
    {
        if (c >= '0' && c <= '9')
            return c - '0';

        if (hexadecimal && c >= 'a' && c <= 'f')
            return c - 'a' + 10;

        if (hexadecimal && c >= 'A' && c <= 'F')
            return c - 'A' + 10;

        return -1;
    }

    // The length of the character reference at text[0] ('&') to a character that XML cannot
    // carry, or 0 when there is none there.
    std::size_t uncarriableReferenceAt (const char* text, std::size_t available)
    {
        // A reference needs room for '&', '#', one digit and ';', so a shorter tail is never one.
        if (available < 4 || text[1] != '#')
            return 0;

        // Only a lowercase 'x' marks hexadecimal: in "&#X41;" the 'X' is no decimal digit, no
        // digits are read, and the text stays as it is.
        const auto hexadecimal = text[2] == 'x';
        std::size_t index = hexadecimal ? 3 : 2;
        const auto firstDigit = index;
        const auto base = hexadecimal ? 16ul : 10ul;
        unsigned long codePoint = 0;

        for (; index < available; ++index)
        {
            const auto digit = digitValue (text[index], hexadecimal);
            if (digit < 0)
                break;

            // Kept from overflowing: anything from here on is beyond Unicode anyway.
            codePoint = std::min (codePoint * base + static_cast<unsigned long> (digit), beyondUnicode);
        }

        // For example, "&#1;" reads code point 1, which XML cannot carry, so its length is 4; a
        // reference with no ';' before the text ends is left alone.
        const auto isReference = index > firstDigit && index < available && text[index] == ';';
        return isReference && ! isXmlCharacter (codePoint) ? index + 1 : 0;
    }
}

std::optional<std::string> withReferencesReplaced (const char* utf8Text, std::size_t numBytes)
{
    std::optional<std::string> replaced;
    std::size_t copiedUpTo = 0;

    for (const auto* position = utf8Text;;)
    {
        const auto offset = static_cast<std::size_t> (position - utf8Text);
        const auto* ampersand = static_cast<const char*> (std::memchr (position, '&', numBytes - offset));
        if (ampersand == nullptr)
            break;

        const auto at = static_cast<std::size_t> (ampersand - utf8Text);
        const auto length = uncarriableReferenceAt (ampersand, numBytes - at);

        if (length > 0)
        {
            if (! replaced.has_value())
                replaced.emplace().reserve (numBytes);

            replaced->append (utf8Text + copiedUpTo, at - copiedUpTo).append (standIn);
            copiedUpTo = at + length;
        }

        // After a replaced reference the scan resumes past its ';'; otherwise it resumes one byte
        // past the '&', so that '&' is kept in the copy.
        position = ampersand + (length > 0 ? length : 1);
    }

    if (replaced.has_value())
        replaced->append (utf8Text + copiedUpTo, numBytes - copiedUpTo);

    return replaced;
}
}
