/*
 * Checks where the web view keeps its data under different values of the two XDG variables. It
 * first tries an absolute runtime folder, then an absolute cache folder, then the home folder's
 * ".cache". A helper sets each variable for one case and puts the old value back afterwards.
 */
#include "WebViewDataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
// Sets or clears an environment variable for the life of the object.
class ScopedVariable
{
public:
    ScopedVariable (const char* nameIn, const std::optional<juce::String>& value) : name (nameIn)
    {
        // The old value is copied before set() runs, because the pointer from getenv may not
        // survive a later setenv.
        if (const char* old = std::getenv (name))
            previous = juce::String (old);

        set (value);
    }

    // If the variable was unset at the start, this unsets it again rather than leaving it empty.
    ~ScopedVariable() { set (previous); }

private:
    void set (const std::optional<juce::String>& value)
    {
        if (value.has_value())
            ::setenv (name, value->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<juce::String> previous;

    // A copy would restore the same variable a second time, possibly over a newer value.
    JUCE_DECLARE_NON_COPYABLE (ScopedVariable)
};

TEST (WebViewDataFolder, LivesWithTheSessionWhenItCanOtherwiseInTheUsersCache)
{
    struct Case
    {
        const char* what;
        std::optional<juce::String> runtimeFolder, cacheFolder;
        juce::String expected;
    };

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Only absolute values count: the relative pair and the empty session folder both fall back to
    // the home folder's cache.
    const std::vector<Case> cases {
        { "session folder", "/run/user/1234", "/elsewhere/cache", "/run/user/1234/Tarsel" },
        { "no session folder", std::nullopt, "/elsewhere/cache", "/elsewhere/cache/Tarsel" },
        { "neither", std::nullopt, std::nullopt, home.getChildFile (".cache/Tarsel").getFullPathName() },
        { "relative folders are ignored", "run/user", "cache", home.getChildFile (".cache/Tarsel").getFullPathName() },
        { "empty session folder", "", std::nullopt, home.getChildFile (".cache/Tarsel").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        // Both variables are set for every case and restored at the end of each iteration, so no
        // case sees an earlier one's values.
        const ScopedVariable runtime ("XDG_RUNTIME_DIR", c.runtimeFolder);
        const ScopedVariable cache ("XDG_CACHE_HOME", c.cacheFolder);
        EXPECT_EQ (getWebViewDataFolder().getFullPathName(), c.expected) << c.what;
    }
}
}
