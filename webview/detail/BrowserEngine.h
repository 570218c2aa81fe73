#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webview::detail
{

// What shows the page for a WebBrowserComponent. The real one runs WebKitGTK in a helper
// process; tests put a fake in its place to exercise the bridge without a browser.
// Every call and every event happens on the message thread.
class BrowserEngine
{
public:
    // Every page the view shows, the blank one included, gets the next number; a page that
    // reloads gets a new one. Native events can be addressed to one page, so that an answer
    // never reaches a page other than the one that asked.
    static constexpr std::uint64_t anyPage = 0;

    // Where a page message came from: the page's address and number.
    struct PageSource
    {
        juce::String address;
        std::uint64_t page = anyPage;
    };

    struct Events
    {
        virtual ~Events() = default;
        virtual void pageMessageReceived (const juce::String& text, const PageSource& source) = 0;
        virtual void resourceRequested (std::uint64_t requestId, const juce::String& path) = 0;
        virtual void evaluationFinished (std::uint64_t requestId, bool succeeded, const juce::String& jsonOrError) = 0;
        virtual void pageLoaded (const juce::String& url) = 0;
        virtual void engineEnded() = 0;
    };

    struct Setup
    {
        juce::String userScript; // empty when native integration is off
        juce::File userDataFolder; // default location when this is not set
        juce::String allowedOrigin; // for the resource provider's answers
    };

    virtual ~BrowserEngine() = default;

    // owner is the component that the view must cover; events go to the given receiver.
    virtual void start (juce::Component& owner, const Setup& setup, Events& events) = 0;
    virtual void navigate (const juce::String& url) = 0;

    // Both give false, and send nothing, for a script too large for the engine to take.
    virtual bool evaluate (std::uint64_t requestId, const juce::String& script) = 0; // 0: no result wanted
    virtual bool emitEvent (const juce::String& eventId, const juce::String& payloadJson, std::uint64_t page) = 0;
    virtual void answerResource (std::uint64_t requestId, bool found, const juce::String& mimeType,
                                 const std::vector<std::byte>& data) = 0;
};

} // namespace webview::detail
