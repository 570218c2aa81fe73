#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

namespace juce
{
// One step of JUCE's own dispatch loop on Linux: dispatches what is pending and returns
// false when nothing was. The plug-in's code, which the editor's tests link, is built
// without modal loops, so MessageManager::runDispatchLoopUntil is not there to call.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Dispatches messages for a few milliseconds, as MessageManager::runDispatchLoopUntil does.
inline void dispatchMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (juce::Time::getMillisecondCounter() < end);
}

// Runs the message loop until the condition holds or the time is up.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        dispatchMessagesFor (5);
    }

    return true;
}

inline void pumpFor (int milliseconds)
{
    pumpUntil ([]
               { return false; },
               milliseconds);
}
