#pragma once

#include <optional>
#include <string_view>

namespace tarsel
{

// The double that a decimal number beyond a double's range reads as: infinity of its sign
// when it lies above the range, zero of its sign when it lies below. The text is one number
// written [-]digits[.digits][(e|E)[+|-]digits], with digits on at least one side of the
// point; an exponent of any length is judged without overflow.
double nearestDoubleBeyondRange (std::string_view number) noexcept;

// The number at the start of a text, read as JUCE's String::getDoubleValue reads one (blanks,
// a sign, then a decimal number, "inf" or "nan", whatever follows ignored), but exactly and
// whatever the length of its exponent: beyond a double's range it reads as the nearest
// double. Nothing when the text does not start with a number.
std::optional<double> readLeadingNumber (std::string_view text) noexcept;

} // namespace tarsel
