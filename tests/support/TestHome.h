#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Gives a test (or a whole test program) a home folder of its own, so that nothing it
// starts — the preset library, WebKit's data — writes into the real one. The previous
// HOME comes back afterwards.
class ScopedTestHome
{
public:
    ScopedTestHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
          folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tarsel-home-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

        // Without a runtime folder, WebKit's data goes to the cache folder under this home.
        for (const auto* variable : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" })
            ::unsetenv (variable);
    }

    ~ScopedTestHome()
    {
        ::setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& get() const { return folder; }

private:
    juce::String previous;
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedTestHome)
};
