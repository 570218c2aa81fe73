/*
 * Lets component tests run without a browser. FakeBrowserEngine implements BrowserEngine by
 * writing each call into a FakePage that the test shares with it. start stores the component's
 * Events, and the test then plays the page by calling post or postText, which feed
 * pageMessageReceived. So post works only after the component has called start, because
 * engineEvents stays null until then.
 */
#pragma once

#include <webview/WebBrowserComponent.h>
#include <webview/detail/BrowserEngine.h>

#include <memory>

// Stands in for the browser: records what the component sends towards the page, and lets a
// test play the page's part through the recorded event receiver.
struct FakePage
{
    // One emitEvent call, its payload parsed back from JSON so tests compare values rather than
    // text.
    struct Event
    {
        juce::String eventId;
        juce::var payload;
        // Read from the MessageManager at the moment of the call, so tests can check which thread
        // emitted the event.
        bool onMessageThread = false;
    };

    struct ResourceAnswer
    {
        std::uint64_t requestId = 0;
        bool found = false;
        juce::String mimeType;
        std::vector<std::byte> data;
    };

    webview::detail::BrowserEngine::Setup setup;
    // Null until start runs; postText dereferences it without a check.
    webview::detail::BrowserEngine::Events* engineEvents = nullptr;
    juce::Component* owner = nullptr;
    std::vector<Event> events;
    juce::StringArray navigations;
    // Each evaluate call as its request id and script, in call order.
    std::vector<std::pair<std::uint64_t, juce::String>> evaluations;
    std::vector<ResourceAnswer> resourceAnswers;

    // The page that posts: the plug-in's own, unless a test puts another in its place.
    webview::detail::BrowserEngine::PageSource source { webview::WebBrowserComponent::getResourceProviderRoot(), 1 };

    // What the page's library would post for an event from a state object or a native call.
    void post (const juce::String& eventId, const juce::var& payload)
    {
        auto* message = new juce::DynamicObject();
        message->setProperty ("eventId", eventId);
        message->setProperty ("payload", payload);
        // The var holds the DynamicObject reference-counted, so no delete is needed; the JSON is
        // written on one line.
        postText (juce::JSON::toString (juce::var (message), true));
    }

    // Sent with source as the origin, so replacing source lets a test pose as a different page.
    void postText (const juce::String& text) { engineEvents->pageMessageReceived (text, source); }

    // Copies the matching events in the order they were recorded.
    std::vector<Event> eventsFor (const juce::String& eventId) const
    {
        std::vector<Event> matching;

        for (const auto& e : events)
            if (e.eventId == eventId)
                matching.push_back (e);

        return matching;
    }
};

class FakeBrowserEngine final : public webview::detail::BrowserEngine
{
public:
    // The page is shared, so the test keeps its view of it after the component takes ownership of
    // the engine.
    explicit FakeBrowserEngine (std::shared_ptr<FakePage> p) : page (std::move (p)) {}

    void start (juce::Component& owner, const Setup& setup, Events& events) override
    {
        page->owner = &owner;
        page->setup = setup;
        page->engineEvents = &events;
    }

    void navigate (const juce::String& url) override { page->navigations.add (url); }

    // Always reports the script as accepted; no result comes back through this engine.
    bool evaluate (std::uint64_t requestId, const juce::String& script) override
    {
        page->evaluations.emplace_back (requestId, script);
        return true;
    }

    // The last argument is ignored.
    bool emitEvent (const juce::String& eventId, const juce::String& payloadJson, std::uint64_t) override
    {
        page->events.push_back ({ eventId, juce::JSON::parse (payloadJson),
                                  juce::MessageManager::getInstance()->isThisTheMessageThread() });
        return true;
    }

    void answerResource (std::uint64_t requestId, bool found, const juce::String& mimeType,
                         const std::vector<std::byte>& data) override
    {
        page->resourceAnswers.push_back ({ requestId, found, mimeType, data });
    }

private:
    std::shared_ptr<FakePage> page;
};

// The caller should pass its own copy of the page's shared_ptr so it can still inspect what was
// recorded.
inline std::unique_ptr<webview::WebBrowserComponent> makeBrowserWithFakePage (const webview::WebBrowserComponent::Options& options,
                                                                              std::shared_ptr<FakePage> page)
{
    auto browser = std::make_unique<webview::WebBrowserComponent> (options, std::make_unique<FakeBrowserEngine> (std::move (page)));
    browser->setVisible (true);
    return browser;
}
