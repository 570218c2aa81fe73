/*
 * Implements the component on top of a BrowserEngine, through a private Bridge that the component
 * owns. Each Options setter returns an altered copy. The Bridge keeps its own copy and turns it
 * into the engine's setup at construction: user data folder, allowed origin and, with native
 * integration on, a user script carrying the function names, event ids and initialisation data.
 * After that the engine reports page messages, resource requests, evaluation results, page loads
 * and its own end through the Events overrides, and the Bridge answers back through the engine. As
 * a ComponentMovementWatcher it also notices the owner being hidden or shown.
 */
#include "WebBrowserComponent.h"

#include "detail/BrowserEngine.h"
#include "detail/HelperEngine.h"
#include "detail/PageProtocol.h"

#include <map>

namespace webview
{

//==============================================================================
WebBrowserComponent::Options WebBrowserComponent::Options::withResourceProvider (ResourceProvider provider,
                                                                                 std::optional<juce::String> origin) const
{
    // Every with-method copies the whole set of options, so an earlier Options value stays as it
    // was and calls chain freely.
    auto copy = *this;
    copy.resourceProvider = std::move (provider);
    // Passing no origin resets any origin that an earlier call set.
    copy.allowedOrigin = std::move (origin);
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withNativeFunction (const juce::Identifier& name,
                                                                               NativeFunction function) const
{
    auto copy = *this;
    // Names are not checked for duplicates; invokeNativeFunction calls only the first function
    // with a given name.
    copy.nativeFunctions.emplace_back (name, std::move (function));
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withEventListener (const juce::Identifier& eventId,
                                                                              EventListener listener) const
{
    auto copy = *this;
    // Several listeners may share an event id, and each one is called for a matching page event.
    copy.eventListeners.emplace_back (eventId, std::move (listener));
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withInitialisationData (const juce::String& name,
                                                                                   const juce::var& value) const
{
    auto copy = *this;
    copy.initialisationData.emplace_back (name, value);
    return copy;
}

WebBrowserComponent::Options WebBrowserComponent::Options::withWebViewLifetimeListener (WebViewLifetimeListener* listener) const
{
    auto copy = *this;
    copy.lifetimeListeners.push_back (listener);
    return copy;
}

//==============================================================================
// Connects the page to the options: it answers the page's messages and resource requests,
// tracks evaluation callbacks, and swaps the page for a blank one while the component is
// hidden.
class WebBrowserComponent::Bridge final : private detail::BrowserEngine::Events,
                                          private juce::ComponentMovementWatcher
{
public:
    Bridge (WebBrowserComponent& ownerIn, const Options& optionsIn, std::unique_ptr<detail::BrowserEngine> engineIn)
        : ComponentMovementWatcher (&ownerIn), owner (ownerIn), options (optionsIn), engine (std::move (engineIn))
    {
        // The engine starts inside the constructor, with the Bridge as its event receiver, before
        // any page exists.
        engine->start (owner, makeSetup(), *this);
    }

    void goToURL (const juce::String& url)
    {
        // Remembered so the page can come back after the blank page shown while hidden. While the
        // blank page is up, only the address is stored.
        lastURL = url;

        if (! showingBlankPage)
            engine->navigate (url);
    }

    void evaluate (const juce::String& script, std::function<void (EvaluationResult)> callback)
    {
        if (callback == nullptr)
        {
            // Without a callback the script goes with id 0, which no pending entry uses, so any
            // result is dropped.
            engine->evaluate (0, script);
            return;
        }

        if (engineHasEnded)
        {
            callback (engineEndedResult());
            return;
        }

        // Ids start at 1 and only grow, so 0 stays free for scripts that have no callback.
        const auto id = ++lastEvaluationId;

        // Its result can only come from the message loop, after the callback is in place.
        if (! engine->evaluate (id, script))
        {
            callback (EvaluationResult (EvaluationResult::Error { EvaluationResult::Error::Type::unknown, "The script is too large to send" }));
            return;
        }

        pendingEvaluations[id] = std::move (callback);
    }

    const Options& getOptions() const { return options; }

    void emitEvent (const juce::Identifier& eventId, const juce::var& object)
    {
        // anyPage sends the event to whichever page is current, unlike answers, which name the
        // page that asked.
        engine->emitEvent (eventId.toString(), juce::JSON::toString (object, true), detail::BrowserEngine::anyPage);
    }

private:
    static EvaluationResult engineEndedResult()
    {
        return EvaluationResult (EvaluationResult::Error { EvaluationResult::Error::Type::unknown, "The web view has ended" });
    }

    detail::BrowserEngine::Setup makeSetup() const
    {
        detail::BrowserEngine::Setup setup;
        setup.userDataFolder = options.getWinWebView2BackendOptions().getUserDataFolder();
        setup.allowedOrigin = options.getAllowedOrigin().value_or (juce::String());

        if (options.getNativeIntegrationsEnabled())
        {
            juce::StringArray functionNames, eventIds;

            for (const auto& [name, function] : options.getNativeFunctions())
                functionNames.add (name.toString());

            // addIfNotAlreadyThere means several listeners on one id give the page that id only
            // once.
            for (const auto& [eventId, listener] : options.getEventListeners())
                eventIds.addIfNotAlreadyThere (eventId.toString());

            // Only with native integration does the page get the user script; without it, page
            // messages are also ignored below.
            const auto data = detail::makeInitialisationData (options.getInitialisationData(), functionNames, eventIds);
            setup.userScript = detail::makeUserScript (data);
        }

        return setup;
    }

    //==============================================================================
    void pageMessageReceived (const juce::String& text, const detail::BrowserEngine::PageSource& source) override
    {
        if (! options.getNativeIntegrationsEnabled())
            return;

        // Only the plug-in's own pages may reach its functions and listeners.
        if (! source.address.startsWith (getResourceProviderRoot()))
        {
            // Caps the logged text, so a long address from a page cannot flood the log.
            constexpr int longestAddressLogged = 200;
            juce::Logger::writeToLog ("[WebView] Ignored a message from another origin: "
                                      + source.address.substring (0, longestAddressLogged));
            return;
        }

        const auto event = detail::parsePageMessage (text);

        if (! event.has_value())
            return;

        // Invoke requests are answered through a completion. A request that does not parse, or
        // that names an unknown function, gets no answer.
        if (event->eventId == detail::invokeEventId)
        {
            if (const auto request = detail::parseInvokeRequest (event->payload))
                invokeNativeFunction (*request, source.page);

            return;
        }

        // Compared as text: names from the page never become Identifiers, which are kept forever.
        for (const auto& [eventId, listener] : options.getEventListeners())
            if (eventId.toString() == event->eventId)
                listener (event->payload);
    }

    void invokeNativeFunction (const detail::InvokeRequest& request, std::uint64_t page)
    {
        // Names are compared as text, as event ids are below; the first match wins.
        for (const auto& [name, function] : options.getNativeFunctions())
        {
            if (name.toString() == request.functionName)
            {
                function (request.arguments, makeCompletion (request.resultId, page));
                return;
            }
        }
    }

    // A completion may be called later and on any thread; its answer reaches the page on the
    // message thread, once, and only while the component is still there and the page that
    // asked is still shown: a later page numbers its calls afresh and would take the answer
    // for one of its own.
    NativeFunctionCompletion makeCompletion (juce::int64 resultId, std::uint64_t page)
    {
        // Shared by every copy of the completion, so a second call is caught even through a copied
        // function object.
        auto answered = std::make_shared<std::atomic<bool>> (false);
        // SafePointer becomes null once the component is deleted, so a late answer is dropped.
        juce::Component::SafePointer<WebBrowserComponent> safeOwner (&owner);

        return [answered, safeOwner, resultId, page] (const juce::var& result)
        {
            if (answered->exchange (true))
            {
                jassertfalse; // a native function must answer exactly once
                return;
            }

            auto deliver = [safeOwner, resultId, page, result]
            {
                if (auto* browser = safeOwner.getComponent())
                    browser->bridge->answer (resultId, page, result);
            };

            // After JUCE has shut down there is no page left to answer, and asking for the
            // message manager with getInstance() would bring a new one into being.
            auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

            if (messageManager == nullptr)
                return;

            // On the message thread the answer is sent at once; from any other thread it is queued
            // onto the message thread.
            if (messageManager->isThisTheMessageThread())
                deliver();
            else
                juce::MessageManager::callAsync (std::move (deliver));
        };
    }

    void answer (juce::int64 resultId, std::uint64_t page, const juce::var& result)
    {
        // isVisible checks only this component's own flag, not whether a parent is showing.
        if (! owner.isVisible())
            return;

        // An answer too large for the view fails the one call, as the page sees failures.
        if (! sendAnswer (resultId, page, result))
            sendAnswer (resultId, page, false);
    }

    bool sendAnswer (juce::int64 resultId, std::uint64_t page, const juce::var& result)
    {
        // The DynamicObject is reference-counted by the var it is wrapped in below, and that var
        // frees it.
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("promiseId", resultId);
        payload->setProperty ("result", result);
        // The engine's false result tells answer to retry with a plain false in place of the
        // result.
        return engine->emitEvent (detail::completionEventId, juce::JSON::toString (juce::var (payload), true), page);
    }

    void resourceRequested (std::uint64_t requestId, const juce::String& path) override
    {
        const auto& provider = options.getResourceProvider();
        // With no provider, every request fails just as it does when a provider returns nullopt.
        const auto resource = provider != nullptr ? provider (path) : std::nullopt;

        if (resource.has_value())
            engine->answerResource (requestId, true, resource->mimeType, resource->data);
        else
            engine->answerResource (requestId, false, {}, {});
    }

    void evaluationFinished (std::uint64_t requestId, bool succeeded, const juce::String& jsonOrError) override
    {
        const auto it = pendingEvaluations.find (requestId);

        if (it == pendingEvaluations.end())
            return;

        // The entry is taken out before the call, so a callback that evaluates another script
        // changes the map safely.
        const auto callback = std::move (it->second);
        pendingEvaluations.erase (it);

        using Error = EvaluationResult::Error;

        if (! succeeded)
        {
            callback (EvaluationResult (Error { Error::Type::javascriptException, jsonOrError }));
            return;
        }

        // A result that parses becomes the value; one that cannot be read becomes an
        // unsupportedReturnType error.
        if (const auto value = detail::parseScriptResult (jsonOrError))
            callback (EvaluationResult (*value));
        else
            callback (EvaluationResult (Error { Error::Type::unsupportedReturnType, "The result could not be read" }));
    }

    void pageLoaded (const juce::String& url) override
    {
        owner.pageFinishedLoading (url);
    }

    void engineEnded() override
    {
        // Set first, so any evaluate called from the callbacks below is answered at once instead
        // of waiting on an engine that is gone.
        engineHasEnded = true;
        auto callbacks = std::move (pendingEvaluations);
        // A moved-from map is valid but in an unspecified state, so clear makes it certainly
        // empty.
        pendingEvaluations.clear();

        // Every callback still pending gets the same ended error.
        for (auto& [id, callback] : callbacks)
            callback (engineEndedResult());
    }

    //==============================================================================
    void componentVisibilityChanged() override
    {
        if (owner.isShowing())
        {
            // hasBeenShown keeps a component that has never been on screen from swapping to the
            // blank page; created hidden, it still loads the page given to goToURL.
            hasBeenShown = true;

            if (showingBlankPage)
            {
                showingBlankPage = false;
                // Returns to the last address given to goToURL, including one set while the blank
                // page was up.
                engine->navigate (lastURL);
            }
        }
        else if (hasBeenShown && ! showingBlankPage)
        {
            showingBlankPage = true;
            engine->navigate ("about:blank");
        }
    }

    // A change of peer, such as joining or leaving a window, can change isShowing without a
    // visibility change.
    void componentPeerChanged() override { componentVisibilityChanged(); }
    void componentMovedOrResized (bool, bool) override {}

    using ComponentMovementWatcher::componentMovedOrResized;
    using ComponentMovementWatcher::componentVisibilityChanged;

    WebBrowserComponent& owner;
    const Options options;
    std::unique_ptr<detail::BrowserEngine> engine;
    juce::String lastURL;
    bool hasBeenShown = false, showingBlankPage = false, engineHasEnded = false;
    std::uint64_t lastEvaluationId = 0;
    std::map<std::uint64_t, std::function<void (EvaluationResult)>> pendingEvaluations;
};

//==============================================================================
WebBrowserComponent::WebBrowserComponent() : WebBrowserComponent (Options {}) {}

WebBrowserComponent::WebBrowserComponent (const Options& options)
    : WebBrowserComponent (options, std::make_unique<detail::HelperEngine>())
{
}

WebBrowserComponent::WebBrowserComponent (const Options& options, std::unique_ptr<detail::BrowserEngine> engine)
{
    // The engine starts here with this component as its host; lifetime listeners hear of
    // construction only afterwards.
    bridge = std::make_unique<Bridge> (*this, options, std::move (engine));

    for (auto* listener : bridge->getOptions().getLifetimeListeners())
        listener->webViewConstructed (this);
}

WebBrowserComponent::~WebBrowserComponent()
{
    // Listeners hear of destruction while the bridge and its engine still exist.
    for (auto* listener : bridge->getOptions().getLifetimeListeners())
        listener->webViewDestructed (this);

    bridge.reset();
}

void WebBrowserComponent::goToURL (const juce::String& url, const juce::StringArray* headers, const juce::MemoryBlock* postData)
{
    // Only debug builds check this; release builds ignore the headers and post data.
    jassert (headers == nullptr && postData == nullptr);
    juce::ignoreUnused (headers, postData);
    bridge->goToURL (url);
}

void WebBrowserComponent::evaluateJavascript (const juce::String& script, std::function<void (EvaluationResult)> callback)
{
    bridge->evaluate (script, std::move (callback));
}

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object)
{
    // isVisible checks only this component's own flag, so an event can still be sent while a
    // parent is hidden.
    if (isVisible())
        bridge->emitEvent (eventId, object);
}

juce::String WebBrowserComponent::getResourceProviderRoot()
{
    // The same address that JUCE's front-end library builds for Linux in getBackendResourceAddress.
    return "juce://juce.backend/";
}

// Does nothing by default; subclasses override it to react to loads.
void WebBrowserComponent::pageFinishedLoading (const juce::String&) {}

} // namespace webview
