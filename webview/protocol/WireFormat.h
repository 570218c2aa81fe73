#pragma once

// The framing spoken on the two pipes between the plug-in and the web-view helper process.
// Deliberately free of JUCE and GTK: both sides include it.
//
// A frame is a little-endian u32 body length followed by the body: a u8 message type, a
// u32 field count, and each field as a u32 length and its bytes. Either side treats a frame
// that breaks these rules as the end of the conversation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace webview::wire
{

enum class MessageType : std::uint8_t
{
    // plug-in to helper
    start = 1, // scheme, user script, data folder, cache folder, allowed origin, "1" ephemeral / "0" not
    navigate = 2, // url
    evaluate = 3, // request id ("0" when no result is wanted), script, page number ("0": whatever page is shown)
    resourceResponse = 4, // request id, "1" found / "0" not found, mime type, bytes

    // helper to plug-in
    viewReady = 64, // X11 window id of the plug
    pageMessage = 65, // text the page posted, address of the page shown, page number
    resourceRequest = 66, // request id, path
    evaluationResult = 67, // request id, "1" ok / "0" failed, JSON result or error text
    pageLoaded = 68 // url
};

// Every page the view commits, the blank one included, gets the next number. A script
// addressed to a page runs only while that page is shown; this one stands for whatever is.
constexpr std::uint64_t anyPage = 0;

struct Message
{
    MessageType type {};
    std::vector<std::string> fields;
};

// Large enough for any image the page embeds, small enough that a corrupt length cannot make
// the reader allocate without bound.
constexpr std::uint32_t maxBodySize = 64u * 1024u * 1024u;
constexpr std::uint32_t maxFieldCount = 16u;

namespace detail
{
    inline void appendU32 (std::string& out, std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back (static_cast<char> ((value >> shift) & 0xffu));
    }

    inline std::uint32_t readU32 (const char* p)
    {
        std::uint32_t value = 0;

        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<std::uint8_t> (p[i]);

        return value;
    }
}

inline std::string encode (const Message& message)
{
    std::string body;
    body.push_back (static_cast<char> (message.type));
    detail::appendU32 (body, static_cast<std::uint32_t> (message.fields.size()));

    for (const auto& field : message.fields)
    {
        detail::appendU32 (body, static_cast<std::uint32_t> (field.size()));
        body += field;
    }

    std::string frame;
    frame.reserve (body.size() + 4);
    detail::appendU32 (frame, static_cast<std::uint32_t> (body.size()));
    frame += body;
    return frame;
}

// Collects bytes as they arrive and hands out whole messages.
class FrameDecoder
{
public:
    enum class Status
    {
        message,
        needMore,
        malformed
    };

    void append (const char* data, std::size_t size) { buffer.append (data, size); }

    Status next (Message& out)
    {
        if (broken)
            return Status::malformed;

        if (buffer.size() - readPos < 4)
            return compact (Status::needMore);

        const auto bodySize = detail::readU32 (buffer.data() + readPos);

        if (bodySize < 5 || bodySize > maxBodySize)
            return fail();

        if (buffer.size() - readPos - 4 < bodySize)
            return compact (Status::needMore);

        const char* p = buffer.data() + readPos + 4;
        const char* end = p + bodySize;

        Message message;
        message.type = static_cast<MessageType> (static_cast<std::uint8_t> (*p++));
        const auto fieldCount = detail::readU32 (p);
        p += 4;

        if (fieldCount > maxFieldCount)
            return fail();

        for (std::uint32_t i = 0; i < fieldCount; ++i)
        {
            if (end - p < 4)
                return fail();

            const auto length = detail::readU32 (p);
            p += 4;

            if (static_cast<std::size_t> (end - p) < length)
                return fail();

            message.fields.emplace_back (p, length);
            p += length;
        }

        if (p != end)
            return fail();

        readPos += 4 + static_cast<std::size_t> (bodySize);
        out = std::move (message);
        return Status::message;
    }

private:
    Status fail()
    {
        broken = true;
        buffer.clear();
        readPos = 0;
        return Status::malformed;
    }

    Status compact (Status status)
    {
        if (readPos > 0)
        {
            buffer.erase (0, readPos);
            readPos = 0;
        }

        return status;
    }

    std::string buffer;
    std::size_t readPos = 0;
    bool broken = false;
};

// Numbers travel as decimal text; anything else is refused rather than guessed at.
inline bool parseUnsigned (const std::string& text, std::uint64_t& out)
{
    if (text.empty() || text.size() > 20)
        return false;

    std::uint64_t value = 0;

    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;

        const auto digit = static_cast<std::uint64_t> (c - '0');

        if (value > (UINT64_MAX - digit) / 10)
            return false;

        value = value * 10 + digit;
    }

    out = value;
    return true;
}

} // namespace webview::wire
