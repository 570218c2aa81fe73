/*
 * Checks tarsel::isJsonNestedWithin with a table of texts against a limit of three, then with
 * 200000 opening brackets placed after a string that ends in a tricky way. Together the cases show
 * that only brackets outside strings count and that sibling containers do not add depth. They also
 * show that either quote kind opens a string, that a backslash takes the next character, and that
 * text ending inside a string still counts as within the limit.
 */
#include <common/JsonNesting.h>

#include <gtest/gtest.h>

namespace
{
juce::String repeated (const char* text, int times) { return juce::String::repeatedString (text, times); }

TEST (JsonNesting, CountsOnlyTheBracketsTheReaderWouldDescendInto)
{
    struct Case
    {
        const char* what;
        juce::String text;
        // True when the deepest nesting outside strings is at most three. For example, "[[1]]"
        // inside an object reaches three, while "[[[1]]]" reaches four.
        bool withinThree;
    };

    const std::vector<Case> cases {
        { "flat values", R"({"a": 1, "b": "x"})", true },
        { "exactly at the limit", R"({"a": [[1]]})", true },
        { "one level beyond", R"({"a": [[[1]]]})", false },
        { "siblings do not add up", "[[[]], [[]], [[]]]", true },
        { "brackets in a double-quoted string", R"(["[[[[{{{{"])", true },
        { "brackets in a single-quoted string", R"(['[[[[{{{{'])", true },
        { "double quote inside a single-quoted string", R"(['"', [[[1]]]])", false },
        { "single quote inside a double-quoted string", R"(["'", [[[1]]]])", false },
        { "escaped double quote keeps the string open", R"(["\"[[[[", 1])", true },
        { "escaped single quote keeps the string open", R"(['\'[[[[', 1])", true },
        { "escaped backslash closes the string", R"(["\\", [[[1]]]])", false },
        { "escaped backslash closes a single-quoted string", R"(['\\', [[[1]]]])", false },
        { "unicode escape inside a string", R"(["\u005b[[[", 1])", true },
        { "string never closed", R"(["[[[[[)", true },
        { "backslash at the very end", R"(["\)", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tarsel::isJsonNestedWithin (c.text, 3), c.withinThree) << c.what << ": " << c.text;
}

TEST (JsonNesting, DeepNestingBehindAQuoteOfTheOtherKindIsCaught)
{
    // Each opening closes its string only if the other quote kind and escaped quotes are handled
    // correctly. A mistake there would read the 200000 brackets that follow as string text and
    // call the text shallow.
    for (const auto* opening : { R"(['"', )", R"(["'", )", R"(["\"", )", R"(['\'', )" })
    {
        const auto text = opening + repeated ("[", 200000);
        EXPECT_FALSE (tarsel::isJsonNestedWithin (text, 64)) << opening;
    }
}
}
