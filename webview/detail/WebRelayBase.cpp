/*
 * Turns a relay's kind and name into an event id and an initialisation key, then hooks the relay
 * into the browser options: page events whose eventType is a string go to handlePageEvent, the
 * name is listed under the key, and lifetime callbacks keep track of the browser so that emitEvent
 * sends only while one exists.
 */
#include "WebRelayBase.h"

namespace webview::detail
{

// For kind "slider" and name "gain", the key is "__juce__sliders" and the event is
// "__juce__slidergain".
WebRelayBase::WebRelayBase (const juce::String& kind, juce::StringRef nameIn)
    : name (nameIn),
      initialisationKey ("__juce__" + kind + "s"),
      eventId ("__juce__" + kind + name)
{
}

WebBrowserComponent::Options WebRelayBase::buildOptions (const WebBrowserComponent::Options& initialOptions)
{
    return initialOptions
        .withEventListener (eventId, [this] (const juce::var& event)
                            {
            const auto eventType = event.getProperty ("eventType", {});

            if (eventType.isString())
                handlePageEvent (eventType.toString(), event); })
        .withInitialisationData (initialisationKey, name)
        .withWebViewLifetimeListener (this);
}

void WebRelayBase::emitEvent (const juce::var& payload)
{
    if (browser != nullptr)
        browser->emitEventIfBrowserIsVisible (eventId, payload);
}

juce::var WebRelayBase::makeEvent (const char* eventType)
{
    auto* event = new juce::DynamicObject();
    event->setProperty ("eventType", eventType);
    return juce::var (event);
}

void WebRelayBase::webViewConstructed (WebBrowserComponent* newBrowser)
{
    browser = newBrowser;
}

void WebRelayBase::webViewDestructed (WebBrowserComponent* oldBrowser)
{
    // Only the browser being tracked clears the pointer; another one going away leaves it set.
    if (browser == oldBrowser)
        browser = nullptr;
}

} // namespace webview::detail
