/*
 * Turns a juce::var into one line of JSON text, and spells single numbers the way preset files
 * store them. toSingleLine sends the value through appendValue, which calls itself for objects and
 * arrays and writes everything into one growing stream. Doubles go through formatNumber, which
 * picks a scientific, whole or trimmed fixed form from std::to_chars and then drops surplus zeros.
 */
#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace JsonText
{
namespace
{
    constexpr int maxDecimalPlaces = 15;

    std::string toChars (double value, std::chars_format format, int precision)
    {
        char buffer[64];
        // to_chars writes no terminator, so result.ptr marks the end. Scientific form needs about
        // 23 characters, and fixed form is only used below 1e6, so 64 is enough.
        const auto result = std::to_chars (std::begin (buffer), std::end (buffer), value, format, precision);
        return { buffer, result.ptr };
    }

    // Drops trailing zeros of a fraction but keeps one digit after the point.
    void trimFraction (std::string& number)
    {
        const auto point = number.find ('.');
        if (point == std::string::npos)
            return;

        // For example "2.500" keeps up to its last '5', giving "2.5". In "3.000" the last non-zero
        // is the point itself, so end moves one on to keep "3.0".
        auto end = number.find_last_not_of ('0');
        if (end == point)
            ++end;

        number.erase (end + 1);
    }

    std::string shortenScientific (const std::string& text)
    {
        // For example "6.000000000000000e-06" gives mantissa "6.0", then exponent "06", then "6",
        // so the result is "6.0e-6".
        const auto e = text.find ('e');
        auto mantissa = text.substr (0, e);
        trimFraction (mantissa);

        auto exponent = text.substr (e + 1);
        const bool negative = exponent.front() == '-';
        exponent.erase (0, exponent.find_first_not_of ("+-"));
        exponent.erase (0, exponent.find_first_not_of ('0'));

        // An exponent of all zeros is dropped. Zero itself comes here as "0.000000000000000e+00"
        // and leaves as "0.0".
        if (exponent.empty())
            return mantissa;

        return mantissa + "e" + (negative ? "-" : "") + exponent;
    }

    // Written to a stream, whose buffer grows in steps: appending to a juce::String copies
    // the whole text each time, which made a 1 MiB custom state take minutes to write.
    void appendString (juce::MemoryOutputStream& out, const juce::String& text)
    {
        out << '"';

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            switch (c)
            {
                case '"':
                    out << "\\\"";
                    break;
                case '\\':
                    out << "\\\\";
                    break;
                case '\b':
                    out << "\\b";
                    break;
                case '\t':
                    out << "\\t";
                    break;
                case '\n':
                    out << "\\n";
                    break;
                case '\f':
                    out << "\\f";
                    break;
                case '\r':
                    out << "\\r";
                    break;
                default:
                    if (c < 0x20)
                    {
                        out << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
                    }
                    else
                    {
                        // Any character from 0x20 up, non-ASCII included, is written as its raw
                        // UTF-8 bytes. Eight bytes hold the longest sequence.
                        char bytes[8];
                        juce::CharPointer_UTF8 end (bytes);
                        end.write (c);
                        out.write (bytes, static_cast<size_t> (end.getAddress() - bytes));
                    }
            }
        }

        out << '"';
    }

    void appendValue (juce::MemoryOutputStream& out, const juce::var& value)
    {
        if (auto* object = value.getDynamicObject())
        {
            out << '{';
            bool first = true;
            for (const auto& property : object->getProperties())
            {
                // std::exchange gives back the old flag and clears it, so a separator goes before
                // every member except the first.
                if (! std::exchange (first, false))
                    out << ", ";
                appendString (out, property.name.toString());
                out << ": ";
                appendValue (out, property.value);
            }
            out << '}';
        }
        else if (auto* array = value.getArray())
        {
            out << '[';
            bool first = true;
            for (const auto& item : *array)
            {
                if (! std::exchange (first, false))
                    out << ", ";
                appendValue (out, item);
            }
            out << ']';
        }
        else if (value.isString())
            appendString (out, value.toString());
        else if (value.isBool())
            out << (static_cast<bool> (value) ? "true" : "false");
        else if (value.isInt() || value.isInt64())
            out << juce::String (static_cast<juce::int64> (value));
        else if (value.isDouble())
            out << formatNumber (static_cast<double> (value));
        else
            out << "null";
    }
}

juce::String formatNumber (double value)
{
    // JSON has no spelling for NaN or infinity.
    if (! std::isfinite (value))
        return "null";

    const auto magnitude = std::abs (value);
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return shortenScientific (toChars (value, std::chars_format::scientific, maxDecimalPlaces));

    // Magnitude is below 1e6 here, so the int32 cast is in range. A value equal to its truncation,
    // such as 3.0, prints with one decimal as "3.0".
    if (value == static_cast<double> (static_cast<std::int32_t> (value)))
        return toChars (value, std::chars_format::fixed, 1);

    // A float widened to a double keeps its binary digits, for example 0.8f gives
    // "0.800000011920929".
    auto fixed = toChars (value, std::chars_format::fixed, maxDecimalPlaces);
    trimFraction (fixed);
    return fixed;
}

juce::String toSingleLine (const juce::var& value)
{
    juce::MemoryOutputStream out;
    appendValue (out, value);
    return out.toUTF8();
}
}
