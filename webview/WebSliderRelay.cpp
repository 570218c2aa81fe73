/*
 * Carries a real slider value both ways: setValue stores it and tells the page, while page events
 * are checked, stored and passed on to listeners.
 */
#include "WebSliderRelay.h"

namespace webview
{

WebSliderRelay::WebSliderRelay (juce::StringRef relayName) : WebRelayBase ("slider", relayName) {}

void WebSliderRelay::setValue (float newValue)
{
    value = newValue;

    // Listeners are not told here, so a value coming from the parameter does not echo back into
    // it.
    auto event = makeEvent (detail::eventTypes::valueChanged);
    event.getDynamicObject()->setProperty ("value", value);
    emitEvent (event);
}

void WebSliderRelay::handlePageEvent (const juce::String& eventType, const juce::var& event)
{
    namespace types = detail::eventTypes;

    if (eventType == types::valueChanged)
    {
        const auto newValue = event.getProperty ("value", {});

        if (! (newValue.isInt() || newValue.isInt64() || newValue.isDouble()))
            return;

        // Goes through double to float; a double such as 1e300 becomes infinity here and is
        // dropped below, as is NaN.
        const auto asFloat = static_cast<float> (static_cast<double> (newValue));

        if (! std::isfinite (asFloat))
            return;

        // Stored before listeners run, so getValue in their callbacks gives the new value.
        value = asFloat;
        listeners.call ([this] (Listener& l)
                        { l.sliderValueChanged (this); });
    }
    else if (eventType == types::sliderDragStarted)
    {
        listeners.call ([this] (Listener& l)
                        { l.sliderDragStarted (this); });
    }
    else if (eventType == types::sliderDragEnded)
    {
        listeners.call ([this] (Listener& l)
                        { l.sliderDragEnded (this); });
    }
    else if (eventType == types::requestInitialUpdate)
    {
        listeners.call ([this] (Listener& l)
                        { l.initialUpdateRequested (this); });
    }
}

} // namespace webview
