#pragma once

// A web view component with the names and call shapes of JUCE 8's WebBrowserComponent, for
// JUCE 7 on Linux. The page runs in WebKitGTK inside a helper process of our own, embedded
// over XEmbed, so the host process never loads GTK or WebKit.

#include <webview/OptionsBuilder.h>
#include <webview/WebViewLifetimeListener.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace webview
{

namespace detail
{
    class BrowserEngine;
}

class WebBrowserComponent : public juce::Component
{
public:
    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    using NativeFunctionArguments = juce::Array<juce::var>;
    using NativeFunctionCompletion = std::function<void (juce::var)>;
    using NativeFunction = std::function<void (const NativeFunctionArguments&, NativeFunctionCompletion)>;
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& path)>;
    using EventListener = std::function<void (juce::var)>;

    class EvaluationResult
    {
    public:
        struct Error
        {
            enum class Type
            {
                unknown,
                javascriptException,
                unsupportedReturnType
            };

            Type type = Type::unknown;
            juce::String message;
        };

        explicit EvaluationResult (const juce::var& resultIn) : result (resultIn) {}
        explicit EvaluationResult (Error errorIn) : error (std::move (errorIn)) {}

        // Exactly one of these is non-null.
        const juce::var* getResult() const { return result.has_value() ? &*result : nullptr; }
        const Error* getError() const { return error.has_value() ? &*error : nullptr; }

    private:
        std::optional<juce::var> result;
        std::optional<Error> error;
    };

    // Both choose the WebKitGTK engine here; the second is accepted so that code written for
    // the WebView2 back end builds unchanged.
    enum class Backend
    {
        defaultBackend,
        webview2
    };

    class Options
    {
    public:
        using Backend = WebBrowserComponent::Backend;

        class WinWebView2
        {
        public:
            // On this platform the folder holds the web view's website data and cache.
            WinWebView2 withUserDataFolder (const juce::File& folder) const { return with (&WinWebView2::userDataFolder, folder); }
            juce::File getUserDataFolder() const { return userDataFolder; }

        private:
            template <typename Member, typename Value>
            WinWebView2 with (Member member, Value&& value) const
            {
                auto copy = *this;
                copy.*member = std::forward<Value> (value);
                return copy;
            }

            juce::File userDataFolder;
        };

        Options withBackend (Backend b) const { return with (&Options::backend, b); }
        Options withWinWebView2Options (const WinWebView2& o) const { return with (&Options::winWebView2, o); }
        Options withNativeIntegrationEnabled (bool enabled = true) const { return with (&Options::nativeIntegration, enabled); }
        Options withResourceProvider (ResourceProvider provider, std::optional<juce::String> allowedOrigin = std::nullopt) const;
        Options withNativeFunction (const juce::Identifier& name, NativeFunction function) const;
        Options withEventListener (const juce::Identifier& eventId, EventListener listener) const;
        Options withInitialisationData (const juce::String& name, const juce::var& value) const;
        Options withWebViewLifetimeListener (WebViewLifetimeListener* listener) const;
        Options withOptionsFrom (OptionsBuilder<Options>& builder) const { return builder.buildOptions (*this); }

        Backend getBackend() const { return backend; }
        const WinWebView2& getWinWebView2BackendOptions() const { return winWebView2; }
        bool getNativeIntegrationsEnabled() const { return nativeIntegration; }
        const ResourceProvider& getResourceProvider() const { return resourceProvider; }
        const std::optional<juce::String>& getAllowedOrigin() const { return allowedOrigin; }
        const auto& getNativeFunctions() const { return nativeFunctions; }
        const auto& getEventListeners() const { return eventListeners; }
        const auto& getInitialisationData() const { return initialisationData; }
        const auto& getLifetimeListeners() const { return lifetimeListeners; }

    private:
        template <typename Member, typename Value>
        Options with (Member member, Value&& value) const
        {
            auto copy = *this;
            copy.*member = std::forward<Value> (value);
            return copy;
        }

        Backend backend = Backend::defaultBackend;
        WinWebView2 winWebView2;
        bool nativeIntegration = false;
        ResourceProvider resourceProvider;
        std::optional<juce::String> allowedOrigin;
        std::vector<std::pair<juce::Identifier, NativeFunction>> nativeFunctions;
        std::vector<std::pair<juce::Identifier, EventListener>> eventListeners;
        std::vector<std::pair<juce::String, juce::var>> initialisationData;
        std::vector<WebViewLifetimeListener*> lifetimeListeners;
    };

    WebBrowserComponent();
    explicit WebBrowserComponent (const Options& options);

    // Shows the page with the given engine instead of the WebKitGTK helper.
    WebBrowserComponent (const Options& options, std::unique_ptr<detail::BrowserEngine> engine);

    ~WebBrowserComponent() override;

    // Extra headers and post data are not supported by this engine and must be null.
    void goToURL (const juce::String& url, const juce::StringArray* headers = nullptr,
                  const juce::MemoryBlock* postData = nullptr);

    // With a callback, it receives the script's completion value as JSON-compatible data or an
    // error, on the message thread; it is dropped if this component goes first.
    void evaluateJavascript (const juce::String& script, std::function<void (EvaluationResult)> callback = nullptr);

    // Sends an event to the page's window.__JUCE__.backend listeners while this component is
    // visible; an event sent while it is hidden is dropped.
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object);

    // The address under which the resource provider serves the page, ending in "/".
    static juce::String getResourceProviderRoot();

    // Called on the message thread whenever a page, or the blank page shown while the component
    // is hidden, has finished loading.
    virtual void pageFinishedLoading (const juce::String& url);

private:
    class Bridge;
    std::unique_ptr<Bridge> bridge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
};

} // namespace webview
