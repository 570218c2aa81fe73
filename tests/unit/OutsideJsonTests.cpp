/*
 * Exercises tarsel::readOutsideJson, which gives a var for text it accepts and nothing for text it
 * refuses. The tests compare its results with what the plug-in writes and with juce::JSON::parse,
 * and list texts it must refuse. They also check the readsNumbersBeyondRange allowance and each
 * OutsideJsonLimits count at its boundary. Finally they read a million levels of brackets in a
 * child process under a time limit, so a crash or hang fails only that case.
 */
#include "ChildProcess.h"
#include "presets/JsonText.h"
#include "NestedJson.h"
#include "SameJsonValue.h"
#include "common/OutsideJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace
{
using tarsel::OutsideJsonLimits;
using tarsel::readOutsideJson;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Every form the plug-in writes a preset document or a custom state in reads back as the
// value written, of the same kinds, characters beyond the BMP included.
TEST (OutsideJson, ReadsBackWhatThePluginWrites)
{
    auto parameters = std::make_unique<juce::DynamicObject>();
    parameters->setProperty ("threshold", static_cast<double> (0.8f));
    parameters->setProperty ("ratio", 0.052629999816418);
    parameters->setProperty ("attack_time", 6.0e-6);
    parameters->setProperty ("auto_gain", 1.0);
    auto preset = std::make_unique<juce::DynamicObject>();
    preset->setProperty ("parameters", parameters.release());
    // The custom state mixes kinds. It holds an int, a value of 2^40 that needs int64, null, a
    // bool, and a string with non-ASCII text, a quote, a backslash and a newline, so both escaping
    // and value kinds are checked.
    preset->setProperty ("customState", juce::Array<juce::var> { 1, juce::int64 { 1 } << 40, juce::var(), true, utf8 ("Caf\xc3\xa9 \xf0\x9f\x8e\x9b \"\\\n") });
    preset->setProperty ("version", "1.0.0");
    const juce::var written (preset.release());

    // The three texts are JsonText's single line, JUCE's compact output with 15 digits of
    // precision, and JUCE's multi-line output. Each must read back equal to the written value
    // under sameJsonValue.
    const juce::String texts[] = {
        JsonText::toSingleLine (written),
        juce::JSON::toString (written, false, 15), // the custom state's form in a saved state
        juce::JSON::toString (written, true),
    };

    for (const auto& text : texts)
    {
        const auto read = readOutsideJson (text);
        ASSERT_TRUE (read.has_value()) << text;
        EXPECT_TRUE (sameJsonValue (*read, written)) << text << "\nread back as " << juce::JSON::toString (*read, true);
    }
}

// What the page sends (JSON.stringify's text) reads as JUCE's own reader gave it.
TEST (OutsideJson, ReadsPageMessagesAsJuceDid)
{
    const juce::String texts[] = {
        R"({"eventId":"__juce__invoke","payload":{"name":"savePreset","params":["Lead \"1\"\\\/\b\f\n\r\t\u00e9\u0001",2147483647,2147483648,-2147483647,-9007199254740991,0.25,-0,1e+21,1.5e-7,-1e-300],"resultId":7}})",
        R"({"eventId":"__juce__slidergain","payload":{"eventType":"valueChanged","value":3}})",
        utf8 ("{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"loadPreset\",\"params\":[\"Caf\xc3\xa9\"],\"resultId\":0}}"),
        R"([{"b":1,"a":2,"b":3}])", // a repeated name keeps its first place and its last value
        R"(  [ ]  )",
    };

    for (const auto& text : texts)
    {
        const auto read = readOutsideJson (text);
        ASSERT_TRUE (read.has_value()) << text;
        // The expected value is JUCE's own parse of the same text, so any difference in kinds or
        // in how repeated names resolve fails here.
        EXPECT_TRUE (sameJsonValue (*read, juce::JSON::parse (text))) << text << "\nread back as " << juce::JSON::toString (*read, true);
    }

    // Where JUCE's reader wrote each half of a surrogate pair as a character of its own.
    const auto pair = readOutsideJson (R"(["\ud83c\udf9b"])");
    ASSERT_TRUE (pair.has_value());
    // The two escapes must combine into one code point whose UTF-8 form is four bytes, not two
    // separate characters.
    EXPECT_EQ ((*pair)[0].toString(), utf8 ("\xf0\x9f\x8e\x9b"));
}

TEST (OutsideJson, ReadsABareValueAtTheTop)
{
    // 4294967296 is 2^32, too large for int, so it must read as int64. 18446744073709551616 is
    // 2^64, too large for int64, so it reads as a double. equalsWithSameType makes the kind part
    // of each check, and 4.9406564584124654e-324, the smallest subnormal double, must read as
    // itself.
    const std::pair<const char*, juce::var> cases[] = {
        { "42", 42 },
        { "-1.5", -1.5 },
        { "4294967296", juce::int64 { 4294967296 } },
        { "18446744073709551616", 18446744073709551616.0 },
        { "-2147483648", std::numeric_limits<int>::min() },
        { "0e-69", 0.0 },
        { "4.9406564584124654e-324", 4.9406564584124654e-324 },
        { "true", true },
        { "null", juce::var() },
        { R"("text")", "text" },
    };

    for (const auto& [text, expected] : cases)
    {
        const auto read = readOutsideJson (text);
        ASSERT_TRUE (read.has_value()) << text;
        EXPECT_TRUE (read->equalsWithSameType (expected)) << text;
    }
}

TEST (OutsideJson, RefusesWhatIsNotJsonOrThatAJuceStringCannotCarry)
{
    // Each text must be refused. The numbers 1e999, 1e-400 and a 401-digit integer fall outside a
    // double's range; underflow to zero counts as out of range, so "[1e-400]" is refused while
    // "0e-69" is accepted. Empty names, NUL escapes, lone or reversed surrogate escapes, raw tabs
    // and unclosed strings are refused as well.
    const std::string cases[] = {
        "",
        "   ",
        "{'a': 1}",
        "[1,]",
        "[1] [2]",
        "[01]",
        "[-]",
        R"([-",)",
        "[NaN]",
        "[1e999]",
        "[-1e999]",
        "[1e-400]",
        "[1" + std::string (400, '0') + "]",
        R"({"a" 1})",
        R"({"": 1})",
        R"(["\u0000"])",
        R"({"a\u0000b": 1})",
        R"(["\ud800"])",
        R"(["\udc00"])",
        R"(["\ud800\u0041"])",
        "[\"\xc3\x28\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"tab\tinside\"]",
        "[\"open",
    };

    for (const auto& text : cases)
        EXPECT_FALSE (readOutsideJson (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))).has_value()) << text;
}

// Where the caller allows it, a number beyond a double's range reads as the nearest double,
// wherever it stands and however it is written; all else reads as without that allowance,
// text that is not JSON included.
TEST (OutsideJson, NumbersBeyondRangeReadAsTheNearestDoubleWhereAllowed)
{
    const auto zeros = std::string (400, '0');
    constexpr auto infinity = std::numeric_limits<double>::infinity();

    OutsideJsonLimits allowing;
    // Every other limit keeps its default; only the out-of-range allowance changes.
    allowing.readsNumbersBeyondRange = true;

    struct Case
    {
        std::string text;
        std::optional<juce::var> read; // none: refused
    };
    // The exponent applies to the whole digit string before the range is judged. "1" followed by
    // 400 zeros is 1e400, which becomes infinity, yet the same digits with "e-400" give exactly
    // 1.0, and "10e308" overflows like "1e309". The allowance relaxes nothing else, so the cases
    // with no read value stay refused.
    const Case cases[] = {
        { "1e309", infinity },
        { "-1E+309", -infinity },
        { "1" + zeros, infinity },
        { "1" + zeros + ".25e-1", infinity },
        { "10e308", infinity },
        { "1e-400", 0.0 },
        { "-1e-400", -0.0 },
        { "0e400", 0.0 },
        { "-0.0e999", -0.0 },
        { "1" + zeros + "e-400", 1.0 },
        { "[1, 1e2, 2.5, 1e999, 4294967296]", juce::Array<juce::var> { 1, 100.0, 2.5, infinity, juce::int64 { 4294967296 } } },
        { R"(["1e999 \"1e999", 1e999])", juce::Array<juce::var> { juce::var ("1e999 \"1e999"), infinity } },
        { "[1e999,]", std::nullopt },
        { "[01e999]", std::nullopt },
        { "[1e999e1]", std::nullopt },
        { "[1e999", std::nullopt },
        { "[1e999] x", std::nullopt },
        { R"(["\u0000", 1e999])", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto read = readOutsideJson (juce::String (c.text), allowing);
        ASSERT_EQ (read.has_value(), c.read.has_value()) << c.text;

        if (read.has_value())
        {
            EXPECT_TRUE (sameJsonValue (*read, *c.read)) << c.text << "\nread as " << juce::JSON::toString (*read, true);
            // signbit tells -0.0 from 0.0, which is how "-1e-400" and "-0.0e999" are shown to keep
            // their sign.
            EXPECT_EQ (std::signbit (static_cast<double> (*read)), std::signbit (static_cast<double> (*c.read))) << c.text; // -0.0 == 0.0
        }
    }
}

TEST (OutsideJson, EachLimitIsKeptExactly)
{
    // The keys are named k followed by a number, starting at firstKey, so objects built with
    // separate ranges share no name. For example, members (2, 10) gives {"k10":0,"k11":0}.
    const auto members = [] (int count, int firstKey)
    {
        juce::StringArray list;
        for (int i = 0; i < count; ++i)
            list.add ("\"k" + juce::String (firstKey + i) + "\":0");
        return "{" + list.joinIntoString (",") + "}";
    };
    // The array itself counts as one value. values (100) holds 99 zeros, which with the array
    // makes exactly 100.
    const auto values = [] (int count)
    { return "[" + juce::String::repeatedString ("0,", count - 2) + "0]"; };

    OutsideJsonLimits limits;
    limits.maxDepth = 8;
    limits.maxMembersPerObject = 10;
    limits.maxMembers = 25;
    limits.maxValues = 100;

    struct Case
    {
        const char* what;
        juce::String text;
        bool read;
    };
    // The limits are depth 8, 10 members per object, 25 members in all and 100 values. Eight
    // objects wrapping an empty one reach nine levels. Eleven members named "a" count as eleven,
    // and 10+10+5 fills the total while 10+10+6 passes it. 100 empty arrays plus their outer array
    // make 101 values.
    const Case cases[] = {
        { "depth at the limit", nestedJsonArrays (8), true },
        { "one level deeper", nestedJsonArrays (9), false },
        { "objects one level deeper", juce::String::repeatedString ("{\"a\":", 8) + "{}" + juce::String::repeatedString ("}", 8), false },
        { "members of one object at the limit", members (10, 0), true },
        { "one member more", members (10, 0).replace ("}", ",\"x\":0}"), false },
        { "a repeated name counts again", R"({"a":0,"a":0,"a":0,"a":0,"a":0,"a":0,"a":0,"a":0,"a":0,"a":0,"a":0})", false },
        { "members in all at the limit", "[" + members (10, 0) + "," + members (10, 10) + "," + members (5, 20) + "]", true },
        { "one member more in all", "[" + members (10, 0) + "," + members (10, 10) + "," + members (6, 20) + "]", false },
        { "values at the limit", values (100), true },
        { "one value more", values (101), false },
        { "containers are values", "[" + juce::String::repeatedString ("[],", 99) + "[]]", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readOutsideJson (c.text, limits).has_value(), c.read) << c.what;
}

// Text that a reader imitating another's tokenizer would measure as shallow, and that
// reached a million levels in JUCE's recursive reader: refused, promptly, with no crash.
TEST (OutsideJson, DeepTextBehindAnyOpeningIsRefusedPromptly)
{
    // Each opening leaves the parser in a different state before the million brackets, such as
    // inside a value list after a bad token, after a string with the other quote kind or an
    // escaped quote, or as an object's member value.
    for (const auto* opening : { "", R"([-",)", R"(['"', )", R"(["\"", )", R"({"a":)" })
    {
        const auto text = opening + juce::String::repeatedString ("[", 1000000);
        // The check returns true when the text is refused. Because it runs in a child process with
        // a 20-second limit, a stack overflow or a hang shows up as a wrong exit rather than
        // ending the test run.
        const auto outcome = runCheckInChildProcess ([&]
                                                     { return ! readOutsideJson (text).has_value(); },
                                                     std::chrono::seconds (20));
        EXPECT_TRUE (outcome.exitedWith (0)) << opening << ": " << outcome;
    }
}
}
