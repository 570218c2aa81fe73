#pragma once

#include <juce_core/juce_core.h>

// Gives one test a home folder of its own (and so a preset library of its own), and
// puts the previous one back afterwards.
class ScopedTestHome
{
public:
    ScopedTestHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
          folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarsel-home-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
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
};
