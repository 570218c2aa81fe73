#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Earlier versions wrote a preset name into the saved state as JUCE's XmlElement writer does:
// every character outside printable ASCII as a decimal character reference ("&#65534;"),
// also characters that XML 1.0 cannot carry (control characters, lone surrogates, U+FFFE,
// U+FFFF), for which an XML reader refuses the whole document.
namespace UncarriableCharacters
{
// Stands in for a character that XML 1.0 cannot carry: U+FDD0, a non-character, which XML
// carries but no preset name may hold, so that the name is refused and the rest is read.
inline constexpr const char* standIn = "\xef\xb7\x90";

/** utf8Text with every character reference, decimal or hexadecimal, to a character that
    XML 1.0 cannot carry replaced by standIn; nothing when it holds none. The text never
    grows: the shortest such reference ("&#1;") is longer than standIn.
*/
std::optional<std::string> withReferencesReplaced (const char* utf8Text, std::size_t numBytes);
}
