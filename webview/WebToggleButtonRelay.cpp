/*
 * Sends on/off states to the page and turns page value events into listener calls; the relay keeps
 * no state of its own.
 */
#include "WebToggleButtonRelay.h"

namespace webview
{

WebToggleButtonRelay::WebToggleButtonRelay (juce::StringRef relayName) : WebRelayBase ("toggle", relayName) {}

void WebToggleButtonRelay::setToggleState (bool newState)
{
    auto event = makeEvent (detail::eventTypes::valueChanged);
    event.getDynamicObject()->setProperty ("value", newState);
    emitEvent (event);
}

void WebToggleButtonRelay::handlePageEvent (const juce::String& eventType, const juce::var& event)
{
    // Any other event type is ignored.
    if (eventType == detail::eventTypes::valueChanged)
    {
        const auto newState = event.getProperty ("value", {});

        // The library sends what the page passed to setValue; only a yes/no answer is taken.
        if (! (newState.isBool() || newState.isInt() || newState.isInt64() || newState.isDouble()))
            return;

        // Any nonzero number counts as on, so 2 is on and 0 is off; a missing or string value was
        // turned away above.
        const bool state = static_cast<bool> (newState);
        listeners.call ([state] (Listener& l)
                        { l.toggleStateChanged (state); });
    }
    else if (eventType == detail::eventTypes::requestInitialUpdate)
    {
        listeners.call ([] (Listener& l)
                        { l.initialUpdateRequested(); });
    }
}

} // namespace webview
