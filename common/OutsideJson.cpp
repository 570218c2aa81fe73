#include "OutsideJson.h"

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
#include <cstring>
#include <limits>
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

    // A number in JSON's grammar (RapidJSON has checked it) typed as JUCE's reader typed it.
    // The conversion is the standard library's, exact and independent of the locale; a
    // number beyond a double's range, which would read as infinity or as zero, is refused.
    std::optional<juce::var> readNumber (const char* begin, const char* end)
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
        if (const auto [last, error] = std::from_chars (begin, end, real); error == std::errc() && last == end)
            return juce::var (real);

        return std::nullopt;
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
            const auto number = readNumber (text, text + length);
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

std::optional<juce::var> readOutsideJson (const juce::String& text, const OutsideJsonLimits& limits)
{
    // Iterative: RapidJSON keeps the nesting on a stack of its own instead of recursing.
    // Numbers as text: they are converted here (RapidJSON 1.1.0's own conversion of a zero
    // with an exponent, such as 0e-69, is undefined behaviour).
    constexpr auto flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag
                           | rapidjson::kParseValidateEncodingFlag;

    std::optional<juce::var> value;
    int membersRead = 0;

    {
        rapidjson::MemoryStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8());
        VarBuilder builder (limits);

        if (! rapidjson::Reader().Parse<flags> (stream, builder).IsError())
            value = builder.takeResult();

        membersRead = builder.membersRead();
    }

    // After the builder is gone, so that the names of a refused document are collected too.
    collectIdentifiersAfter (membersRead);
    return value;
}
}
