/*
 * Checks the page-protocol helpers by feeding them text or values and comparing what they accept
 * or build. parsePageMessage and parseScriptResult are tried against malformed JSON, deep nesting,
 * a 1 MiB byte cap and quote tricks that could hide brackets from a depth count.
 * parseInvokeRequest is tried against missing and mistyped fields, and makeInitialisationData,
 * makeEmitScript and textFromHelper are compared with their expected output. The deepest inputs
 * run in a child process with a time limit, so a crash or hang fails one check instead of ending
 * the whole test run.
 */
#include <webview/detail/PageProtocol.h>

#include "ChildProcess.h"
#include "NestedJson.h"

#include <gtest/gtest.h>

using namespace webview::detail;

// Each case pairs a message with whether parsePageMessage should return a value; the first case is
// then parsed again to check the fields it yields.
TEST (PageProtocol, ReadsOnlyWellFormedPageEvents)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
    };

    // Depth: 60 nested arrays are accepted and 100000 refused, so the limit lies between them.
    // Brackets inside a double-quoted string don't count toward depth, while single quotes are not
    // string delimiters in JSON, so a single-quoted run is refused. "too long" is 2 << 20 = 2 MiB
    // of x, twice the cap tested below.
    const std::vector<Case> cases {
        { "event with payload", R"({"eventId":"__juce__slidergain","payload":{"eventType":"valueChanged","value":3}})", true },
        { "event without payload", R"({"eventId":"custom"})", true },
        { "not JSON", "eventId=custom", false },
        { "array", R"(["custom", {}])", false },
        { "number as event id", R"({"eventId":5,"payload":{}})", false },
        { "empty event id", R"({"eventId":"","payload":{}})", false },
        { "nested within the limit", R"({"eventId":"e","payload":)" + nestedJsonArrays (60) + "}", true },
        { "nested too deeply", R"({"eventId":"e","payload":)" + nestedJsonArrays (100000) + "}", false },
        { "brackets inside strings", R"({"eventId":"[[[[","payload":")" + juce::String::repeatedString ("[", 1000) + "\"}", true },
        { "single-quoted strings (not JSON)", R"({"eventId":"e","payload":[')" + juce::String::repeatedString ("[", 1000) + "']}", false },
        { "nested too deeply behind a single-quoted quote", R"({"eventId":"e","payload":['"', )" + juce::String::repeatedString ("[", 200000), false },
        { "nested too deeply behind an escaped quote", R"({"eventId":"e","payload":["\"", )" + juce::String::repeatedString ("[", 200000), false },
        { "too long", R"({"eventId":"e","payload":")" + juce::String::repeatedString ("x", 2 << 20) + "\"}", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parsePageMessage (c.text).has_value(), c.accepted) << c.name;

    // The payload's value arrives as the number 3, read back here as an int.
    const auto event = parsePageMessage (cases[0].text);
    ASSERT_TRUE (event.has_value());
    EXPECT_EQ (event->eventId, "__juce__slidergain");
    EXPECT_EQ (static_cast<int> (event->payload["value"]), 3);
}

// The cap of 1 MiB counts the bytes that the reader works through, whatever the width of
// the characters that make them up.
TEST (PageProtocol, TheSizeCapCountsBytes)
{
    // 1 << 20 = 1048576 bytes.
    constexpr int cap = 1 << 20;
    const juce::String start = R"({"eventId":"e","payload":")", end = "\"}";

    // A message of exactly `bytes` bytes: `character` as often as it fits, then ASCII.
    const auto messageOf = [&] (int bytes, const char* character)
    {
        const auto filler = juce::String (juce::CharPointer_UTF8 (character));
        // The start is 26 bytes and the end 2, so at the cap room is 1048548; four-byte filler
        // then fits 262137 times with nothing left, and at cap + 1 one ASCII x takes the spare
        // byte.
        const auto room = bytes - static_cast<int> (start.getNumBytesAsUTF8() + end.getNumBytesAsUTF8());
        const auto width = static_cast<int> (filler.getNumBytesAsUTF8());
        // Filling the remainder with single-byte ASCII makes the total land on exactly `bytes`;
        // with three-byte filler at cap + 1, room 1048549 gives 349516 characters and one x.
        return start + juce::String::repeatedString (filler, room / width) + juce::String::repeatedString ("x", room % width) + end;
    };

    struct Case
    {
        const char* what;
        const char* character;
        int bytes;
        bool read;
    };
    // The last four-byte case is 4194240 bytes but only about 1048553 characters, under 1 MiB if
    // characters were counted, so its refusal shows that bytes are what is counted.
    const Case cases[] = {
        { "ASCII at the cap", "x", cap, true },
        { "ASCII past the cap", "x", cap + 1, false },
        { "four-byte characters at the cap", "\xf0\x9f\x8e\x9b", cap, true },
        { "four-byte characters past the cap", "\xf0\x9f\x8e\x9b", cap + 1, false },
        { "nearly 4 MiB of four-byte characters", "\xf0\x9f\x8e\x9b", 4 * cap - 64, false },
        { "three-byte characters past the cap", "\xe2\x82\xac", cap + 1, false },
    };

    for (const auto& c : cases)
    {
        const auto message = messageOf (c.bytes, c.character);
        // ASSERT stops a case whose message missed its size, since a boundary case off by a byte
        // would prove nothing.
        ASSERT_EQ (message.getNumBytesAsUTF8(), static_cast<size_t> (c.bytes)) << c.what;
        EXPECT_EQ (parsePageMessage (message).has_value(), c.read) << c.what;
        // Both readers are held to the same cap.
        EXPECT_EQ (parseScriptResult (message).has_value(), c.read) << c.what;
    }
}

// A request needs a text name and a non-negative whole-number resultId; params may be absent but
// must be a list when present. 4294967296 is 2^32, so ids are not confined to 32 bits.
TEST (PageProtocol, InvokeRequestsNeedANameAndAUsablePromiseId)
{
    struct Case
    {
        const char* name;
        const char* payload;
        bool accepted;
    };

    const std::vector<Case> cases {
        { "complete", R"({"name":"loadPreset","params":["Init",2],"resultId":7})", true },
        { "no params", R"({"name":"getPresetList","resultId":0})", true },
        { "params not a list", R"({"name":"loadPreset","params":"Init","resultId":1})", false },
        { "no name", R"({"params":[],"resultId":1})", false },
        { "name not text", R"({"name":3,"params":[],"resultId":1})", false },
        { "no result id", R"({"name":"f","params":[]})", false },
        { "negative result id", R"({"name":"f","params":[],"resultId":-1})", false },
        { "fractional result id", R"({"name":"f","params":[],"resultId":1.5})", false },
        { "result id as text", R"({"name":"f","params":[],"resultId":"1"})", false },
        { "large integral result id", R"({"name":"f","params":[],"resultId":4294967296})", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseInvokeRequest (juce::JSON::parse (c.payload)).has_value(), c.accepted) << c.name;

    // A var that is not an object is refused as well.
    EXPECT_FALSE (parseInvokeRequest (juce::var ("not an object")).has_value());

    const auto request = parseInvokeRequest (juce::JSON::parse (cases[0].payload));
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->functionName, "loadPreset");
    EXPECT_EQ (request->resultId, 7);
    // params become the arguments, kept in order.
    ASSERT_EQ (request->arguments.size(), 2);
    EXPECT_EQ (request->arguments[0].toString(), "Init");
}

TEST (PageProtocol, InitialisationDataHasEveryListTheLibraryIterates)
{
    // Pairs sharing a key collect into one list in the order given, and lists for functions and
    // global event ids are added next to them.
    const auto data = makeInitialisationData ({ { "__juce__sliders", "threshold" },
                                                { "__juce__sliders", "ratio" },
                                                { "__juce__toggles", "auto_gain" },
                                                { "custom", 42 } },
                                              { "loadPreset", "savePreset" },
                                              { "myEvent" });

    // Joins a key's array with commas; a missing key or one that is not an array gives an empty
    // string.
    const auto list = [&data] (const char* key)
    {
        juce::StringArray values;

        if (const auto* array = data[key].getArray())
            for (const auto& v : *array)
                values.add (v.toString());

        return values.joinIntoString (",");
    };

    EXPECT_EQ (list ("__juce__platform"), "linux");
    EXPECT_EQ (list ("__juce__functions"), "loadPreset,savePreset");
    EXPECT_EQ (list ("__juce__registeredGlobalEventIds"), "myEvent");
    EXPECT_EQ (list ("__juce__sliders"), "threshold,ratio");
    EXPECT_EQ (list ("__juce__toggles"), "auto_gain");
    EXPECT_EQ (list ("custom"), "42");
    // The combo-box list exists as an array though no pair names it.
    EXPECT_TRUE (data["__juce__comboBoxes"].isArray());
}

TEST (PageProtocol, EmitScriptCarriesAnyTextAsStringLiterals)
{
    // Both arguments become double-quoted script literals, so each quote and backslash in the
    // payload is escaped again: the payload's \" comes out as \\\".
    EXPECT_EQ (makeEmitScript ("__juce__complete", R"({"promiseId":1,"result":"a\"b"})"),
               R"(window.__JUCE__.backend.emitByBackend("__juce__complete", "{\"promiseId\":1,\"result\":\"a\\\"b\"}");)");

    // A line break or closing script tag in the payload must not end the literal.
    const auto script = makeEmitScript ("e", "{\"x\":\"line\nbreak</script>\"}");
    EXPECT_FALSE (script.containsChar ('\n'));
}

TEST (PageProtocol, TextFromTheHelperMustBeUtf8)
{
    // Valid UTF-8 comes through as the same characters.
    EXPECT_EQ (textFromHelper ("caf\xc3\xa9"), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));

    // Bytes that would make JUCE read past the end of the text.
    for (const auto* invalid : { "\xff\xfe", "ab\xc3", "\xe2\x82" })
        EXPECT_TRUE (textFromHelper (invalid).isEmpty()) << invalid;
}

TEST (PageProtocol, ScriptResultsOfEveryJsonKind)
{
    struct Case
    {
        const char* text;
        std::optional<juce::var> expected;
    };

    // Empty text and "null" both give a value holding void, while text that is not JSON gives no
    // value at all.
    const std::vector<Case> cases {
        { "", juce::var() },
        { "null", juce::var() },
        { "42", juce::var (42) },
        { "-1.5", juce::var (-1.5) },
        { "true", juce::var (true) },
        { "\"text\"", juce::var ("text") },
        { "not json", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto result = parseScriptResult (c.text);
        ASSERT_EQ (result.has_value(), c.expected.has_value()) << c.text;

        if (result.has_value())
        {
            // The loose == lets a number that was read into a different numeric type than the
            // literal still match.
            EXPECT_TRUE (result->equalsWithSameType (*c.expected) || *result == *c.expected) << c.text;
        }
    }

    // The single quote is not a JSON string delimiter, so a reader that treated it as one would
    // take the double quote as opening a string; either way the 200000 brackets after it must be
    // refused.
    EXPECT_FALSE (parseScriptResult ("['\"', " + juce::String::repeatedString ("[", 200000)).has_value());
    // quoted() adds two quote marks, making 1048579 bytes, past the 1 MiB cap.
    EXPECT_FALSE (parseScriptResult (juce::String::repeatedString ("x", (1 << 20) + 1).quoted()).has_value());

    const auto object = parseScriptResult (R"({"a":[1,2]})");
    ASSERT_TRUE (object.has_value());
    EXPECT_EQ (static_cast<int> ((*object)["a"][1]), 2);
}

// Deep text that JUCE's recursive reader was led into a million levels deep by a number
// reader that takes whatever follows '-': refused in time, in a child that may crash.
TEST (PageProtocol, DeepTextBehindAMinusIsRefusedPromptly)
{
    const auto text = R"({"eventId":"x","payload":[-",)" + juce::String::repeatedString ("[", 1000000);

    // The lambda returns true when the text is refused, which the child reports as exit status 0;
    // a crash or a run past 20 seconds shows up as another outcome, printed through operator<<.
    const auto asMessage = runCheckInChildProcess ([&]
                                                   { return ! parsePageMessage (text).has_value(); },
                                                   std::chrono::seconds (20));
    EXPECT_TRUE (asMessage.exitedWith (0)) << asMessage;

    const auto asScriptResult = runCheckInChildProcess ([&]
                                                        { return ! parseScriptResult (text).has_value(); },
                                                        std::chrono::seconds (20));
    EXPECT_TRUE (asScriptResult.exitedWith (0)) << asScriptResult;
}
