#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// Collects the lines written through juce::Logger while it exists.
class LogCapture : private juce::Logger
{
public:
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray lines() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return captured;
    }

    // True when one line is exactly `line`.
    bool contains (const juce::String& line) const { return lines().contains (line); }

    // True when some line holds `text` anywhere in it.
    bool containsText (const juce::String& text) const
    {
        for (const auto& line : lines())
            if (line.contains (text))
                return true;
        return false;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        captured.add (message);
    }

    mutable std::mutex mutex;
    juce::StringArray captured;
};
