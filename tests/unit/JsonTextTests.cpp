/*
 * Pins the exact text JsonText writes. formatNumber spells finite doubles with a decimal point or
 * an exponent, writes infinity and NaN as null, and keeps its point under a comma locale.
 * toSingleLine escapes only what JSON needs and puts containers on one line with ", " and ": "
 * between items. The last test reads formatNumber's output back with juce::JSON and requires each
 * float to survive unchanged.
 */
#include "presets/JsonText.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct NumberCase
{
    double value;
    const char* text;
};

TEST (JsonText, NumbersAreSpelledAsStored)
{
    // The cases mark where exponent form starts. 0.00001 becomes "1.0e-5" while 0.000011 stays
    // positional, and 999999.5 stays positional while 1.0e6 becomes "1.0e6". Floats widened to
    // double come out with many decimal places, for example 0.004f as "0.00400000018999".
    const NumberCase cases[] = {
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { 1.0, "1.0" },
        { -20.0, "-20.0" },
        { 0.5, "0.5" },
        { 6.0e-6, "6.0e-6" },
        { 0.00001, "1.0e-5" },
        { 0.000011, "0.000011" },
        { 2.0e6, "2.0e6" },
        { 1.0e6, "1.0e6" },
        { 999999.5, "999999.5" },
        { 1.5e300, "1.5e300" },
        { 3000000000.0, "3.0e9" },
        { static_cast<double> (0.8f), "0.800000011920929" },
        { static_cast<double> (0.004f), "0.00400000018999" },
        { static_cast<double> (0.33333f), "0.333330005407333" },
        { static_cast<double> (0.05263f), "0.052629999816418" },
        { std::numeric_limits<double>::infinity(), "null" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JsonText::formatNumber (c.value), c.text) << c.text;
}

TEST (JsonText, NumbersSurviveAnyLocale)
{
    const auto* previous = std::setlocale (LC_NUMERIC, nullptr);
    // The name is copied into a std::string because a later setlocale call may overwrite the text
    // the returned pointer refers to.
    const std::string saved = previous != nullptr ? previous : "C";

    // GTEST_SKIP returns from the test. Both calls have failed at that point, so the locale is
    // unchanged and needs no restoring.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale (LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";

    EXPECT_EQ (JsonText::formatNumber (0.5), "0.5");
    EXPECT_EQ (JsonText::formatNumber (6.0e-6), "6.0e-6");
    // EXPECT_EQ does not return on failure, so this restore runs even when the checks above fail.
    std::setlocale (LC_NUMERIC, saved.c_str());
}

TEST (JsonText, StringsEscapeOnlyWhatJsonNeeds)
{
    struct Case
    {
        juce::String value;
        const char* text;
    };
    const Case cases[] = {
        { "plain", "\"plain\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "back\\slash", "\"back\\\\slash\"" },
        { "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\"" },
        { juce::String::charToString (0x07) + juce::String::charToString (0x1f), "\"\\u0007\\u001f\"" },
        { juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x9c\x93")), "\"Caf\xc3\xa9 \xe2\x9c\x93\"" },
        { "/<b>", "\"/<b>\"" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JsonText::toSingleLine (c.value), juce::String (juce::CharPointer_UTF8 (c.text)));
}

TEST (JsonText, ContainersOnOneLine)
{
    auto inner = std::make_unique<juce::DynamicObject>();
    inner->setProperty ("b", 2.0);
    auto outer = std::make_unique<juce::DynamicObject>();
    // The var takes the released DynamicObject and keeps it alive through reference counting.
    // Calling release() hands ownership over, so the unique_ptr does not delete it as well.
    outer->setProperty ("a", inner.release());
    outer->setProperty ("list", juce::Array<juce::var> { true, false, juce::var(), 3 });
    outer->setProperty ("empty", new juce::DynamicObject());

    // Members appear in the order they were set. The double 2.0 keeps its ".0", the int 3 prints
    // without one, and the empty object prints as "{}".
    EXPECT_EQ (JsonText::toSingleLine (outer.release()),
               "{\"a\": {\"b\": 2.0}, \"list\": [true, false, null, 3], \"empty\": {}}");
}

TEST (JsonText, WrittenValuesReadBackExactly)
{
    for (const auto value : { 0.8f, 0.004f, 0.33333f, 0.2348480224609375f, 1.0e-7f, 0.99999994f })
    {
        const auto text = JsonText::formatNumber (static_cast<double> (value));
        // The number is wrapped in an array and read back as element 0. Narrowing the parsed
        // double to float must give exactly the float written, including 0.99999994f just below
        // one.
        EXPECT_EQ (static_cast<float> (static_cast<double> (juce::JSON::parse ("[" + text + "]")[0])), value) << text;
    }
}
}
