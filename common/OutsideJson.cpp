#include "OutsideJson.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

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

    // Builds the juce::var from RapidJSON's events, one open array or object per frame.
    // Returning false stops the parser at once, which then reports the document refused.
    class VarBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, VarBuilder>
    {
    public:
        explicit VarBuilder (const OutsideJsonLimits& limitsToKeep) : limits (limitsToKeep) {}

        juce::var takeResult() { return std::move (result); }

        bool Null() { return add ({}); }
        bool Bool (bool b) { return add (b); }
        bool Int (int i) { return add (i); }
        bool Uint (unsigned u) { return add (u <= static_cast<unsigned> (std::numeric_limits<int>::max()) ? juce::var (static_cast<int> (u)) : juce::var (static_cast<juce::int64> (u))); }
        bool Int64 (int64_t i) { return add (static_cast<juce::int64> (i)); }
        bool Uint64 (uint64_t u) { return add (u <= static_cast<uint64_t> (std::numeric_limits<juce::int64>::max()) ? juce::var (static_cast<juce::int64> (u)) : juce::var (static_cast<double> (u))); }
        bool Double (double d) { return add (d); }

        bool String (const char* utf8, rapidjson::SizeType length, bool)
        {
            return isFaithfulText (utf8, length) && add (juce::String::fromUTF8 (utf8, static_cast<int> (length)));
        }

        bool Key (const char* utf8, rapidjson::SizeType length, bool)
        {
            auto& frame = open.back();

            if (length == 0 || ! isFaithfulText (utf8, length) || ++frame.members > limits.maxMembersPerObject
                || ++members > limits.maxMembers)
                return false;

            frame.key = juce::Identifier (juce::String::fromUTF8 (utf8, static_cast<int> (length)));
            return true;
        }

        bool StartObject() { return startContainer (new juce::DynamicObject()); }
        bool StartArray() { return startContainer (juce::Array<juce::var>()); }
        bool EndObject (rapidjson::SizeType) { return endContainer(); }
        bool EndArray (rapidjson::SizeType) { return endContainer(); }

    private:
        struct Frame
        {
            juce::var container;
            juce::Identifier key; // the member that the next value is given to, in an object
            int members = 0;
        };

        bool countValue() { return ++values <= limits.maxValues; }

        bool add (juce::var value) { return countValue() && place (std::move (value)); }

        bool place (juce::var value)
        {
            if (open.empty())
                result = std::move (value);
            else if (auto* array = open.back().container.getArray())
                array->add (std::move (value));
            else
                open.back().container.getDynamicObject()->setProperty (open.back().key, std::move (value));

            return true;
        }

        bool startContainer (juce::var container)
        {
            if (! countValue() || static_cast<int> (open.size()) >= limits.maxDepth)
                return false;

            open.push_back ({ std::move (container), {}, 0 });
            return true;
        }

        bool endContainer()
        {
            auto finished = std::move (open.back().container);
            open.pop_back();
            return place (std::move (finished));
        }

        const OutsideJsonLimits& limits;
        std::vector<Frame> open;
        juce::var result;
        int values = 0;
        int members = 0;
    };
}

std::optional<juce::var> readOutsideJson (const juce::String& text, const OutsideJsonLimits& limits)
{
    // Iterative: RapidJSON keeps the nesting on a stack of its own instead of recursing.
    // Full precision: every number reads back exactly as the plug-in wrote it.
    constexpr auto flags = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag
                           | rapidjson::kParseValidateEncodingFlag;

    rapidjson::MemoryStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8());
    VarBuilder builder (limits);

    if (rapidjson::Reader().Parse<flags> (stream, builder).IsError())
        return std::nullopt;

    return builder.takeResult();
}
}
