#pragma once

#include <juce_core/juce_core.h>

// Collects the lines written through juce::Logger while it exists.
class LogCapture : private juce::Logger
{
public:
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray lines() const
    {
        const juce::ScopedLock lock (mutex);
        return captured;
    }

    bool contains (const juce::String& line) const { return lines().contains (line); }

private:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock lock (mutex);
        captured.add (message);
    }

    juce::CriticalSection mutex;
    juce::StringArray captured;
};
