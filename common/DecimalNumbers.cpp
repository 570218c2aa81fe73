/*
 * Reads a decimal number at the start of a text with std::from_chars, and settles a number beyond
 * a double's range without converting it. readLeadingNumber skips blanks and a lone plus sign.
 * Only when from_chars reports the value out of range does it pass the matched characters to
 * nearestDoubleBeyondRange, which picks infinity or zero from the first nonzero digit's place and
 * the exponent.
 */
#include "DecimalNumbers.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tarsel
{

namespace
{
    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}

double nearestDoubleBeyondRange (std::string_view number) noexcept
{
    auto p = number.begin();
    const auto end = number.end();
    const auto negative = p != end && *p == '-';
    p += negative ? 1 : 0;

    long long order = 0; // of the magnitude: 10^(order - 1) <= |number| < 10^order
    bool seenNonZero = false;

    for (; p != end && isDigit (*p); ++p)
        if (seenNonZero || *p != '0')
        {
            seenNonZero = true;
            // Leading zeros do not count, so "00123" gives an order of 3.
            ++order;
        }

    if (p != end && *p == '.')
        for (++p; p != end && isDigit (*p); ++p)
            if (! seenNonZero)
            {
                seenNonZero = *p != '0';
                // Each zero after the point and before the first nonzero digit lowers the order:
                // "0.005" gives -2, and 10^-3 <= 0.005 < 10^-2.
                order -= seenNonZero ? 0 : 1;
            }

    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        // The increment moves past the e before the sign test; a sign of either kind is then
        // skipped.
        const auto negativeExponent = ++p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;

        for (; p != end && isDigit (*p); ++p)
            exponent = std::min (exponent * 10 + (*p - '0'), 1000000000LL); // far past any double

        exponent = negativeExponent ? -exponent : exponent;
    }

    // The value is known to be out of range, so the sign of order + exponent picks the side:
    // "1e309" gives 1 + 309 > 0, infinity; "1e-400" gives 1 - 400, zero.
    const auto nearest = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -nearest : nearest;
}

std::optional<double> readLeadingNumber (std::string_view text) noexcept
{
    const auto start = std::find_if_not (text.begin(), text.end(), isBlank);
    text.remove_prefix (static_cast<std::size_t> (start - text.begin()));

    // from_chars takes a minus sign but not a plus.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix (1);

    double value = 0.0;
    const auto [last, error] = std::from_chars (text.data(), text.data() + text.size(), value);

    if (error == std::errc())
        return value;

    if (error == std::errc::result_out_of_range)
        return nearestDoubleBeyondRange (text.substr (0, static_cast<std::size_t> (last - text.data())));

    return std::nullopt;
}

} // namespace tarsel
