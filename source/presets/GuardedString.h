#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// A string that one thread may replace while another reads it: every reader gets a
// whole value. Used for names shared by the message thread and the host's state calls,
// never on the audio thread.
class GuardedString
{
public:
    explicit GuardedString (juce::String initial) : value (std::move (initial)) {}

    juce::String get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return value;
    }

    void set (const juce::String& newValue)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        value = newValue;
    }

private:
    mutable std::mutex mutex;
    juce::String value;
};
