/*
 * Installs itself as JUCE's current logger for its lifetime and keeps each line under a mutex. On
 * destruction it sets the logger to none, not back to any earlier logger.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// Keeps every line written to JUCE's logger while installed.
class LogCapture final : public juce::Logger
{
public:
    LogCapture()            { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override  { juce::Logger::setCurrentLogger (nullptr); }

    bool contains (const juce::String& text) const
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (const auto& line : lines)
            if (line.contains (text))
                return true;

        return false;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (message);
    }

    mutable std::mutex mutex;
    juce::StringArray lines;
};
