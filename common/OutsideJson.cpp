#include "OutsideJson.h"

#include "DecimalNumbers.h"

// RapidJSON 1.1.0's stack starts empty, with null pointers, and its first push checks for
// room by adding to the null top pointer before it allocates; the sum is only compared.
// The sanitized build would stop there, in code that is RapidJSON's, not ours.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tarsel
{
namespace
{
    // UTF-8 that a JUCE string holds faithfully: RapidJSON checks the document's own bytes,
    // but encodes a \uDC00 that follows no high surrogate as it stands, and a NUL would
    // end a JUCE string early.
    bool isFaithfulText (const char* utf8, size_t length)
    {
        if (std::memchr (utf8, 0, length) != nullptr)
            return false;

        // A surrogate's three-byte form is 0xED followed by 0xA0 to 0xBF.
        for (auto* p = static_cast<const char*> (std::memchr (utf8, '\xED', length)); p != nullptr;)
        {
            const auto rest = static_cast<size_t> (utf8 + length - p);
            if (rest > 1 && static_cast<unsigned char> (p[1]) >= 0xA0)
                return false;

            p = static_cast<const char*> (std::memchr (p + 1, '\xED', rest - 1));
        }

        return true;
    }

    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    // A number in JSON's grammar (RapidJSON has checked it) typed as JUCE's reader typed it.
    // The conversion is the standard library's, exact and independent of the locale; a
    // number beyond a double's range, which would read as infinity or as zero, is refused
    // unless it may be read as the nearest double.
    std::optional<juce::var> readNumber (const char* begin, const char* end, bool readsBeyondRange)
    {
        const auto isInteger = std::none_of (begin, end, [] (char c)
                                             { return c == '.' || c == 'e' || c == 'E'; });
        if (isInteger)
        {
            juce::int64 integer = 0;
            if (const auto [last, error] = std::from_chars (begin, end, integer); error == std::errc() && last == end)
            {
                const auto fitsAnInt = integer >= std::numeric_limits<int>::min() && integer <= std::numeric_limits<int>::max();
                return fitsAnInt ? juce::var (static_cast<int> (integer)) : juce::var (integer);
            }
        }

        double real = 0.0;
        const auto [last, error] = std::from_chars (begin, end, real);

        if (last != end)
            return std::nullopt;

        if (error == std::errc())
            return juce::var (real);

        if (error != std::errc::result_out_of_range || ! readsBeyondRange)
            return std::nullopt;

        return juce::var (nearestDoubleBeyondRange ({ begin, static_cast<std::size_t> (end - begin) }));
    }

    // Whether the whole text is one number of JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool isJsonNumber (const char* begin, const char* end)
    {
        auto p = begin + (begin != end && *begin == '-' ? 1 : 0);
        const auto digitsFrom = [&end] (const char* q)
        { return std::find_if_not (q, end, isDigit); };

        if (p == end || ! isDigit (*p))
            return false;

        p = *p == '0' ? p + 1 : digitsFrom (p);

        if (p != end && *p == '.')
        {
            const auto fraction = p + 1;
            if ((p = digitsFrom (fraction)) == fraction)
                return false;
        }

        if (p != end && (*p == 'e' || *p == 'E'))
        {
            if (++p != end && (*p == '+' || *p == '-'))
                ++p;

            const auto exponent = p;
            if ((p = digitsFrom (exponent)) == exponent)
                return false;
        }

        return p == end;
    }

    // A double as a JSON number that RapidJSON passes and that reads back as the same double,
    // with an exponent so that it reads as a real number: the shortest such form, or 10e308
    // for an infinity, which is read as one.
    void appendPassingForm (std::string& text, double value)
    {
        char digits[32] = "10e308";
        const auto digitsEnd = std::isinf (value) ? digits + std::strlen (digits)
                                                  : std::to_chars (std::begin (digits), std::end (digits), std::abs (value), std::chars_format::scientific).ptr;

        if (std::signbit (value))
            text += '-';

        text.append (digits, digitsEnd);
    }

    // RapidJSON 1.1.0 stops at a number whose integer part or positive exponent goes beyond
    // a double's range (0e400 included) before any handler sees it. This writes every number
    // that could be such a one (it has an exponent, or more digits than a double's integer
    // part needs) again in a form that RapidJSON passes and that reads as the same value: the
    // nearest double, shortest and with an exponent, so that it is still read as a real
    // number; beyond the range, 10e308, which reads as infinity. Strings and all other text
    // are copied as they stand, and only whole numbers of JSON's grammar are written again,
    // so the new text is JSON exactly where the old one was.
    std::string withNumbersRapidJsonPasses (const char* text, size_t length)
    {
        constexpr size_t longestPassingWithoutExponent = 300;
        const auto end = text + length;
        std::string passing;
        passing.reserve (length + length / 2);

        for (auto p = text; p != end;)
        {
            if (*p == '"')
            {
                auto closing = p + 1;
                while (closing != end && *closing != '"')
                    closing += (*closing == '\\' && closing + 1 != end) ? 2 : 1;

                const auto next = closing == end ? end : closing + 1;
                passing.append (p, next);
                p = next;
            }
            else if (*p == '-' || isDigit (*p))
            {
                const auto number = std::find_if_not (p, end, [] (char c)
                                                      { return isDigit (c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; });
                const auto hasExponent = std::any_of (p, number, [] (char c)
                                                      { return c == 'e' || c == 'E'; });

                const auto mayStopRapidJson = hasExponent || static_cast<size_t> (number - p) > longestPassingWithoutExponent;
                const auto value = mayStopRapidJson && isJsonNumber (p, number) ? readNumber (p, number, true) : std::nullopt;

                if (value.has_value())
                    appendPassingForm (passing, static_cast<double> (*value));
                else
                    passing.append (p, number);

                p = number;
            }
            else
            {
                passing += *p++;
            }
        }

        return passing;
    }

    // Every member name becomes an identifier in JUCE's global pool, which keeps it after its
    // document is gone until a collection that comes only every 30 s. Names from a stream of
    // documents would pile up meanwhile, and each new name costs a move of the entries after
    // it; so once this many names have been read since the last collection, the pool drops
    // those that nothing uses any more.
    constexpr int membersBetweenCollections = 8192;
    std::atomic<int> membersSinceCollection { 0 };

    void collectIdentifiersAfter (int membersRead)
    {
        if (membersSinceCollection.fetch_add (membersRead) + membersRead > membersBetweenCollections)
        {
            membersSinceCollection = 0;
            juce::StringPool::getGlobalPool().garbageCollect();
        }
    }

    // Builds the juce::var from RapidJSON's events. The values of the open arrays and objects
    // wait on one stack, innermost last, and each container is made when it closes, at its
    // final size: growing every array one element at a time cost far more, in allocations,
    // than reading the text. Returning false stops the parser at once, which then reports
    // the document refused.
    class VarBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, VarBuilder>
    {
    public:
        explicit VarBuilder (const OutsideJsonLimits& limitsToKeep) : limits (limitsToKeep) {}

        juce::var takeResult() { return std::move (result); }
        int membersRead() const { return members; }

        bool Null() { return add ({}); }
        bool Bool (bool b) { return add (b); }

        bool RawNumber (const char* text, rapidjson::SizeType length, bool)
        {
            const auto number = readNumber (text, text + length, limits.readsNumbersBeyondRange);
            return number.has_value() && add (*number);
        }

        bool String (const char* utf8, rapidjson::SizeType length, bool)
        {
            return isFaithfulText (utf8, length) && add (juce::String::fromUTF8 (utf8, static_cast<int> (length)));
        }

        bool Key (const char* utf8, rapidjson::SizeType length, bool)
        {
            auto& container = open.back();

            if (length == 0 || ! isFaithfulText (utf8, length) || ++container.members > limits.maxMembersPerObject
                || ++members > limits.maxMembers)
                return false;

            container.key = juce::Identifier (juce::String::fromUTF8 (utf8, static_cast<int> (length)));
            return true;
        }

        bool StartObject() { return startContainer(); }
        bool StartArray() { return startContainer(); }

        bool EndObject (rapidjson::SizeType)
        {
            auto* object = new juce::DynamicObject();
            juce::var made (object);

            // A repeated name keeps its first place and takes the later value, as JUCE's reader did.
            for (auto item = firstItemOfInnermost(); item != items.end(); ++item)
                object->setProperty (item->name, item->value);

            return endContainer (std::move (made));
        }

        bool EndArray (rapidjson::SizeType)
        {
            juce::Array<juce::var> array;
            const auto first = firstItemOfInnermost();
            array.ensureStorageAllocated (static_cast<int> (items.end() - first));

            for (auto item = first; item != items.end(); ++item)
                array.add (std::move (item->value));

            return endContainer (std::move (array));
        }

    private:
        struct OpenContainer
        {
            size_t firstItem;
            juce::Identifier key; // in an object, the name of the member whose value comes next
            int members;
        };

        struct Item
        {
            juce::Identifier name; // in an object, the member's name
            juce::var value;
        };

        bool countValue() { return ++values <= limits.maxValues; }

        bool add (juce::var value) { return countValue() && place (std::move (value)); }

        bool place (juce::var value)
        {
            if (open.empty())
                result = std::move (value);
            else
                items.push_back ({ open.back().key, std::move (value) });

            return true;
        }

        bool startContainer()
        {
            if (! countValue() || static_cast<int> (open.size()) >= limits.maxDepth)
                return false;

            open.push_back ({ items.size(), {}, 0 });
            return true;
        }

        std::vector<Item>::iterator firstItemOfInnermost() { return items.begin() + static_cast<std::ptrdiff_t> (open.back().firstItem); }

        bool endContainer (juce::var made)
        {
            items.erase (firstItemOfInnermost(), items.end());
            open.pop_back();
            return place (std::move (made));
        }

        const OutsideJsonLimits& limits;
        std::vector<OpenContainer> open;
        std::vector<Item> items;
        juce::var result;
        int values = 0;
        int members = 0;
    };
}

namespace
{
    struct Parsed
    {
        std::optional<juce::var> value;
        rapidjson::ParseErrorCode error;
        int membersRead;
    };

    Parsed parse (const char* utf8, size_t length, const OutsideJsonLimits& limits)
    {
        // Iterative: RapidJSON keeps the nesting on a stack of its own instead of recursing.
        // Numbers as text: they are converted here (RapidJSON 1.1.0's own conversion of a zero
        // with an exponent, such as 0e-69, is undefined behaviour).
        constexpr auto flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag
                               | rapidjson::kParseValidateEncodingFlag;

        rapidjson::MemoryStream stream (utf8, length);
        VarBuilder builder (limits);
        const auto error = rapidjson::Reader().Parse<flags> (stream, builder).Code();

        return { error == rapidjson::kParseErrorNone ? std::optional<juce::var> (builder.takeResult()) : std::nullopt,
                 error,
                 builder.membersRead() };
    }
}

std::optional<juce::var> readOutsideJson (const juce::String& text, const OutsideJsonLimits& limits)
{
    auto parsed = parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
    auto membersRead = parsed.membersRead;

    if (parsed.error == rapidjson::kParseErrorNumberTooBig && limits.readsNumbersBeyondRange)
    {
        const auto passing = withNumbersRapidJsonPasses (text.toRawUTF8(), text.getNumBytesAsUTF8());
        parsed = parse (passing.data(), passing.size(), limits);
        membersRead += parsed.membersRead;
    }

    // After the builders are gone, so that the names of a refused document are collected too.
    collectIdentifiersAfter (membersRead);
    return std::move (parsed.value);
}
}
