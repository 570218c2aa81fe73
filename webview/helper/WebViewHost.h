#pragma once

#include "PluginChannel.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string>

// One web view in a GtkPlug, driven by the plug-in's messages: it serves the custom scheme by
// asking the plug-in, relays what the page posts, and evaluates scripts.
class WebViewHost
{
public:
    explicit WebViewHost (PluginChannel& channel);
    ~WebViewHost();

    void handle (const webview::wire::Message& message);

    // True once the web process has ended: the view is dead, and the helper's main loop has
    // been asked to end so that the helper exits with a failure.
    bool hasFailed() const noexcept { return webProcessEnded; }

private:
    struct StartSettings
    {
        std::string scheme, userScript, dataFolder, cacheFolder, allowedOrigin;
        bool ephemeral = false; // nothing of the page's data written to disk
    };

    void start (const StartSettings& settings);
    void evaluate (std::uint64_t requestId, const std::string& script, std::uint64_t page);
    bool isOwnPage (const char* uri) const;
    void answerResource (std::uint64_t requestId, bool found, const std::string& mimeType, const std::string& data);

    static WebKitWebContext* makeContext (const StartSettings& settings);
    static void handleSchemeRequest (WebKitURISchemeRequest* request, void* self);
    static void handleScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, void* self);
    static gboolean handleDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, void* self);
    static std::string currentAddress (WebKitWebView* view);
    static void handleLoadChanged (WebKitWebView* view, WebKitLoadEvent event, void* self);
    static void handleWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, void* self);
    static void handleEvaluationFinished (GObject* source, GAsyncResult* result, void* pendingEvaluation);

    PluginChannel& channel;
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    std::string scheme, allowedOrigin;
    std::uint64_t pageNumber = webview::wire::anyPage;
    std::uint64_t lastResourceRequestId = 0;
    bool webProcessEnded = false;
    std::map<std::uint64_t, WebKitURISchemeRequest*> pendingResources;
};
