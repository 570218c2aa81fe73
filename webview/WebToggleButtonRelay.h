#pragma once

#include <webview/detail/ListenerSet.h>
#include <webview/detail/WebRelayBase.h>

namespace webview
{

// The native end of a toggle in the page (getToggleState (name) in JUCE's front-end library).
class WebToggleButtonRelay : public detail::WebRelayBase
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void toggleStateChanged (bool newState) = 0;
        virtual void initialUpdateRequested() = 0;
    };

    explicit WebToggleButtonRelay (juce::StringRef name);

    // Reports the state to the page.
    void setToggleState (bool newState);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    void handlePageEvent (const juce::String& eventType, const juce::var& event) override;

    detail::ListenerSet<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (WebToggleButtonRelay)
};

} // namespace webview
