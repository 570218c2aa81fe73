/*
 * Checks that the helper's environment keeps only some of the host's variables, in the host's
 * order.
 */
#include <webview/detail/HelperEnvironment.h>

#include <gtest/gtest.h>

TEST (HelperEnvironment, PassesOnlyWhatTheHelperNeeds)
{
    // Null-terminated like environ; DISPLAYX must not pass as DISPLAY, and MALFORMED has no equals
    // sign.
    const char* host[] = { "DISPLAY=:3", "HOME=/home/u", "LD_PRELOAD=/evil.so", "LD_LIBRARY_PATH=/host/lib",
                           "GTK_MODULES=canberra", "LC_NUMERIC=de_DE.UTF-8", "LANG=de_DE.UTF-8",
                           "XAUTHORITY=/x", "DISPLAYX=no", "MALFORMED", nullptr };

    const std::vector<std::string> expected { "DISPLAY=:3", "HOME=/home/u", "LC_NUMERIC=de_DE.UTF-8",
                                              "LANG=de_DE.UTF-8", "XAUTHORITY=/x" };

    EXPECT_EQ (webview::detail::makeHelperEnvironment (host), expected);
}
