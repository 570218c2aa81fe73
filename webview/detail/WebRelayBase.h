#pragma once

#include <webview/WebBrowserComponent.h>

namespace webview::detail
{

// What every relay shares: an event named after its kind and name, through which it talks to
// the page's matching state object, and a registration in the initialisation data so that the
// page's library knows it exists.
class WebRelayBase : public OptionsBuilder<WebBrowserComponent::Options>,
                     private WebViewLifetimeListener
{
public:
    WebBrowserComponent::Options buildOptions (const WebBrowserComponent::Options& initialOptions) override;

    const juce::String& getName() const noexcept { return name; }

    // Sends an event to the page's state object, if a web view is there to carry it.
    void emitEvent (const juce::var& payload);

    // An event object of the given type, for further properties to be added.
    static juce::var makeEvent (const char* eventType);

protected:
    // kind is e.g. "slider": the event is "__juce__slider" + name, the initialisation list
    // "__juce__sliders".
    WebRelayBase (const juce::String& kind, juce::StringRef name);
    ~WebRelayBase() override = default;

    // Called on the message thread with the type of an event from the page and the event.
    virtual void handlePageEvent (const juce::String& eventType, const juce::var& event) = 0;

private:
    void webViewConstructed (WebBrowserComponent* browser) override;
    void webViewDestructed (WebBrowserComponent* browser) override;

    const juce::String name, initialisationKey;
    const juce::Identifier eventId;
    WebBrowserComponent* browser = nullptr;
};

namespace eventTypes
{
    constexpr const char* valueChanged = "valueChanged";
    constexpr const char* propertiesChanged = "propertiesChanged";
    constexpr const char* requestInitialUpdate = "requestInitialUpdate";
    constexpr const char* sliderDragStarted = "sliderDragStarted";
    constexpr const char* sliderDragEnded = "sliderDragEnded";
}

} // namespace webview::detail
