#pragma once

#include <webview/detail/ListenerSet.h>
#include <webview/detail/WebRelayBase.h>

namespace webview
{

// The native end of a slider in the page (getSliderState (name) in JUCE's front-end library).
// Values on both sides are real parameter values, not normalised ones.
class WebSliderRelay : public detail::WebRelayBase
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void sliderValueChanged (WebSliderRelay*) {}
        virtual void sliderDragStarted (WebSliderRelay*) {}
        virtual void sliderDragEnded (WebSliderRelay*) {}
        virtual void initialUpdateRequested (WebSliderRelay*) {}
    };

    explicit WebSliderRelay (juce::StringRef name);

    // Stores the value and reports it to the page.
    void setValue (float newValue);

    // The value last set from either side.
    float getValue() const noexcept { return value; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    void handlePageEvent (const juce::String& eventType, const juce::var& event) override;

    float value = 0.0f;
    detail::ListenerSet<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (WebSliderRelay)
};

} // namespace webview
