/*
 * Checks the wire format from three sides: a round trip of several messages fed to a FrameDecoder
 * in chunks of different sizes, hand-built broken frames that must be refused with the decoder
 * staying refused afterwards, and strict decimal parsing in parseUnsigned. Hand-built frames take
 * their four-byte numbers from detail::appendU32, so they share encode's byte layout and only the
 * part under test is broken.
 */
#include <webview/protocol/WireFormat.h>

#include <gtest/gtest.h>

using namespace webview::wire;

namespace
{
// Prefixes the body with its own length, so the outer frame is well formed and only the body's
// inner layout is wrong.
std::string frameWithBody (const std::string& body)
{
    std::string frame;
    webview::wire::detail::appendU32 (frame, static_cast<std::uint32_t> (body.size()));
    return frame + body;
}

// The bytes appendU32 writes for one value, for splicing counts and lengths into hand-made bodies.
std::string u32 (std::uint32_t value)
{
    std::string out;
    webview::wire::detail::appendU32 (out, value);
    return out;
}
}

TEST (WireFormat, MessagesSurviveTheTripInAnyChunking)
{
    // The explicit length of 4 keeps the embedded NUL, which a plain C string would end at, so
    // fields are shown to carry any bytes.
    const std::string binary ("a\0b\xff", 4);
    // Covers an empty field, a field of 100000 bytes and a message with no fields at all.
    const std::vector<Message> sent { { MessageType::start, { "juce", "", std::string (100000, 'x'), binary } },
                                      { MessageType::navigate, {} },
                                      { MessageType::pageLoaded, { "juce://juce.backend/" } } };
    std::string stream;

    for (const auto& m : sent)
        stream += encode (m);

    // A chunk of 1 splits every length prefix byte by byte, 7 lands at uneven offsets, and the
    // whole stream delivers every frame in a single append.
    for (std::size_t chunk : { std::size_t { 1 }, std::size_t { 7 }, stream.size() })
    {
        FrameDecoder decoder;
        std::vector<Message> received;

        for (std::size_t pos = 0; pos < stream.size(); pos += chunk)
        {
            // The last chunk may be short: with a stream of 20 bytes and chunks of 7, the appends
            // are 7, 7 and 6 bytes.
            decoder.append (stream.data() + pos, std::min (chunk, stream.size() - pos));
            Message m;

            // One append may complete several frames or none, so every finished message is drained
            // before the next append.
            while (decoder.next (m) == FrameDecoder::Status::message)
                received.push_back (m);
        }

        ASSERT_EQ (received.size(), sent.size()) << "chunk size " << chunk;

        for (std::size_t i = 0; i < sent.size(); ++i)
        {
            EXPECT_EQ (received[i].type, sent[i].type);
            EXPECT_EQ (received[i].fields, sent[i].fields);
        }
    }
}

TEST (WireFormat, BrokenFramesAreRefusedAndStayRefused)
{
    const char type = static_cast<char> (MessageType::navigate);

    // The over-limit case is a bare length prefix with no body, so the decoder has to refuse on
    // the prefix alone rather than wait for the bytes. The others declare a field of 50 bytes
    // where only 3 follow, leave 3 bytes after a 3-byte field, and declare 2 fields where the
    // second's length header is cut short.
    const std::vector<std::pair<const char*, std::string>> cases {
        { "body shorter than type and count", frameWithBody (std::string (1, type)) },
        { "body larger than the limit", u32 (maxBodySize + 1) },
        { "too many fields", frameWithBody (type + u32 (maxFieldCount + 1)) },
        { "field longer than the body", frameWithBody (type + u32 (1) + u32 (50) + "abc") },
        { "bytes after the last field", frameWithBody (type + u32 (1) + u32 (3) + "abcXYZ") },
        { "field header cut short", frameWithBody (type + u32 (2) + u32 (1) + "a" + "\x01") },
    };

    for (const auto& [name, bytes] : cases)
    {
        FrameDecoder decoder;
        decoder.append (bytes.data(), bytes.size());
        Message m;
        EXPECT_EQ (decoder.next (m), FrameDecoder::Status::malformed) << name;

        // A valid frame after a refused one must still be refused: the decoder does not skip ahead
        // to find a new frame boundary.
        const auto good = encode ({ MessageType::navigate, { "x" } });
        decoder.append (good.data(), good.size());
        EXPECT_EQ (decoder.next (m), FrameDecoder::Status::malformed) << name << ": decoder must not resynchronise";
    }
}

TEST (WireFormat, NumbersAreStrictDecimal)
{
    const std::vector<std::pair<std::string, bool>> cases {
        { "0", true },
        { "42", true },
        { "18446744073709551615", true },
        { "18446744073709551616", false },
        { "", false },
        { "-1", false },
        { "12a", false },
        { " 1", false },
        { "0x10", false },
    };

    for (const auto& [text, valid] : cases)
    {
        std::uint64_t value = 7;
        EXPECT_EQ (parseUnsigned (text, value), valid) << '"' << text << '"';
    }

    // A separate check that the largest value is stored exactly, not just accepted.
    std::uint64_t value = 0;
    ASSERT_TRUE (parseUnsigned ("18446744073709551615", value));
    EXPECT_EQ (value, UINT64_MAX);
}
