#include "MeterScript.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace
{
juce::String scriptCalling (const juce::String& arguments)
{
    return "if (typeof updateMeters === 'function') { updateMeters(" + arguments + "); }";
}

TEST (MeterScript, InitialReadingsMakeTheWholeScript)
{
    EXPECT_EQ (makeMeterScript (-60.0f, -60.0f, 0.0f, -60.0f),
               scriptCalling ("-60.000000, -60.000000, 0.000000, -60.000000"));
}

TEST (MeterScript, EachReadingIsWrittenWithSixDecimalsInItsOwnPlace)
{
    struct Case
    {
        float reading;
        const char* text;
    };

    const Case cases[] {
        { -60.0f, "-60.000000" },
        { 0.0f, "0.000000" },
        { -3.25f, "-3.250000" },
        { -3.1f, "-3.100000" },
        { 12.3456789f, "12.345679" },
        { -0.0000004f, "-0.000000" },
        { 1.0e7f, "10000000.000000" },
    };

    // Distinct fillers in the other places show that the arguments keep their order.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const juce::String text (c.text);
        EXPECT_EQ (makeMeterScript (c.reading, -1.0f, 2.0f, -4.0f), scriptCalling (text + ", -1.000000, 2.000000, -4.000000"));
        EXPECT_EQ (makeMeterScript (-1.0f, c.reading, 2.0f, -4.0f), scriptCalling ("-1.000000, " + text + ", 2.000000, -4.000000"));
        EXPECT_EQ (makeMeterScript (-1.0f, 2.0f, c.reading, -4.0f), scriptCalling ("-1.000000, 2.000000, " + text + ", -4.000000"));
        EXPECT_EQ (makeMeterScript (-1.0f, 2.0f, -4.0f, c.reading), scriptCalling ("-1.000000, 2.000000, -4.000000, " + text));
    }
}

// Broken input makes the peaks infinite or NaN: the meters must show an overload, not
// silence. The envelope and gain reduction fall back to their resting readings.
TEST (MeterScript, PeaksThatAreNotFiniteReadAsAnOverload)
{
    const juce::String largestReading = "340282346638528859811704183484516925440.000000";

    for (const auto notFinite : { std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (notFinite);
        EXPECT_EQ (makeMeterScript (notFinite, notFinite, notFinite, notFinite),
                   scriptCalling (largestReading + ", " + largestReading + ", 0.000000, -60.000000"));
        EXPECT_EQ (makeMeterScript (notFinite, -12.0f, 3.0f, -20.0f),
                   scriptCalling (largestReading + ", -12.000000, 3.000000, -20.000000"));
    }
}

// A host may switch the C numeric locale to one with a decimal comma. A locale with a comma
// is built into a temporary folder so the test needs none installed on the machine.
class MeterScriptUnderCommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        localeFolder = std::filesystem::temp_directory_path() / ("tarsel-locale-" + std::to_string (::getpid()));
        std::filesystem::create_directories (localeFolder);
        const auto command = "localedef -i de_DE -f UTF-8 '" + (localeFolder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        ASSERT_EQ (std::system (command.c_str()), 0) << "localedef (package locales) is needed";

        ::setenv ("LOCPATH", localeFolder.c_str(), 1);
        ASSERT_NE (std::setlocale (LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    }

    void TearDown() override
    {
        std::setlocale (LC_NUMERIC, "C");
        ::unsetenv ("LOCPATH");
        std::filesystem::remove_all (localeFolder);
    }

    std::filesystem::path localeFolder;
};

TEST_F (MeterScriptUnderCommaLocale, StillWritesFullStops)
{
    char formatted[32];
    std::snprintf (formatted, sizeof (formatted), "%f", -3.25);
    ASSERT_STREQ (formatted, "-3,250000") << "the comma locale is not in force";

    EXPECT_EQ (makeMeterScript (-3.25f, -12.5f, 4.75f, -20.125f),
               scriptCalling ("-3.250000, -12.500000, 4.750000, -20.125000"));
}
}
