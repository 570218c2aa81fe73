#include "WebViewDataFolder.h"

namespace
{
// XDG folders must be absolute paths; a relative one is to be ignored.
juce::File absoluteFolderFromEnvironment (const char* name)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    return juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();
}
}

juce::File getWebViewDataFolder()
{
    auto base = absoluteFolderFromEnvironment ("XDG_RUNTIME_DIR");

    if (base == juce::File())
        base = absoluteFolderFromEnvironment ("XDG_CACHE_HOME");

    if (base == juce::File())
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");

    return base.getChildFile ("Tarsel");
}
