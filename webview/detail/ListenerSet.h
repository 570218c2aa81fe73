#pragma once

#include <algorithm>
#include <vector>

namespace webview::detail
{

// The relays' listeners. A listener removed while the others are being called is not called
// afterwards. (JUCE 7's ListenerList would do, but trips GCC 12's dangling-pointer warning
// wherever it is used.)
template <typename Listener>
class ListenerSet
{
public:
    void add (Listener* listener)
    {
        if (! contains (listener))
            listeners.push_back (listener);
    }

    void remove (Listener* listener)
    {
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    template <typename Callback>
    void call (Callback&& callback) const
    {
        const auto snapshot = listeners;

        for (auto* listener : snapshot)
            if (contains (listener))
                callback (*listener);
    }

private:
    bool contains (Listener* listener) const
    {
        return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    std::vector<Listener*> listeners;
};

} // namespace webview::detail
