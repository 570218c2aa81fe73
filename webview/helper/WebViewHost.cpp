#include "WebViewHost.h"

#include <gtk/gtkx.h>

#include <cstdio>
#include <memory>

using webview::wire::Message;
using webview::wire::MessageType;

namespace
{
constexpr const char* messageHandlerName = "__juce__";

std::string takeString (char* text)
{
    std::string result = text != nullptr ? text : "";
    g_free (text);
    return result;
}

// GTK treats a plug that its embedder unmaps as closed unless this says otherwise.
gboolean keepPlugAlive (GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// Shown before it is embedded, the plug would appear as a window of its own for a moment.
void showOnceEmbedded (GtkPlug* plug, gpointer) { gtk_widget_show (GTK_WIDGET (plug)); }
}

// What an evaluation's completion needs; the channel outlives every evaluation, since both
// last until the main loop ends.
struct PendingEvaluation
{
    PluginChannel& channel;
    std::string requestId;
};

WebViewHost::WebViewHost (PluginChannel& c) : channel (c) {}

WebViewHost::~WebViewHost()
{
    for (auto& [id, request] : pendingResources)
        g_object_unref (request);

    if (plug != nullptr)
        gtk_widget_destroy (plug);
}

void WebViewHost::handle (const Message& message)
{
    // Whatever arrives before the main loop ends would only bring a dead view back to life.
    if (webProcessEnded)
        return;

    const auto& f = message.fields;
    std::uint64_t id = 0, page = 0;

    switch (message.type)
    {
        case MessageType::start:
            if (f.size() == 6 && view == nullptr)
                start ({ f[0], f[1], f[2], f[3], f[4], f[5] == "1" });
            break;

        case MessageType::navigate:
            if (f.size() == 1 && view != nullptr)
                webkit_web_view_load_uri (view, f[0].c_str());
            break;

        case MessageType::evaluate:
            if (f.size() == 3 && view != nullptr && webview::wire::parseUnsigned (f[0], id)
                && webview::wire::parseUnsigned (f[2], page))
                evaluate (id, f[1], page);
            break;

        case MessageType::resourceResponse:
            if (f.size() == 4 && webview::wire::parseUnsigned (f[0], id))
                answerResource (id, f[1] == "1", f[2], f[3]);
            break;

        case MessageType::viewReady:
        case MessageType::pageMessage:
        case MessageType::resourceRequest:
        case MessageType::evaluationResult:
        case MessageType::pageLoaded:
        default:
            break;
    }
}

WebKitWebContext* WebViewHost::makeContext (const StartSettings& settings)
{
    if (settings.ephemeral)
        return webkit_web_context_new_ephemeral();

    if (settings.dataFolder.empty())
        return webkit_web_context_new();

    auto* manager = webkit_website_data_manager_new ("base-data-directory", settings.dataFolder.c_str(),
                                                     "base-cache-directory", settings.cacheFolder.c_str(),
                                                     nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager (manager);
    g_object_unref (manager);
    return context;
}

void WebViewHost::start (const StartSettings& settings)
{
    allowedOrigin = settings.allowedOrigin;
    scheme = settings.scheme;

    auto* context = makeContext (settings);
    webkit_web_context_register_uri_scheme (context, settings.scheme.c_str(), &WebViewHost::handleSchemeRequest, this, nullptr);

    // Module scripts and fetches from the page's own scheme need it treated like https.
    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, settings.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, settings.scheme.c_str());

    auto* content = webkit_user_content_manager_new();

    if (! settings.userScript.empty())
    {
        // The bridge is for the plug-in's own pages only, whatever else the view may ever show.
        const auto ownPages = settings.scheme + "://*/*";
        const char* const allowList[] = { ownPages.c_str(), nullptr };
        auto* script = webkit_user_script_new (settings.userScript.c_str(),
                                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               allowList, nullptr);
        webkit_user_content_manager_add_script (content, script);
        webkit_user_script_unref (script);

        g_signal_connect (content, (std::string ("script-message-received::") + messageHandlerName).c_str(),
                          G_CALLBACK (&WebViewHost::handleScriptMessage), this);
        webkit_user_content_manager_register_script_message_handler (content, messageHandlerName);
    }

    auto* settingsObject = webkit_settings_new();
    // Software rendering costs far less memory in the web process and works on every display.
    webkit_settings_set_hardware_acceleration_policy (settingsObject, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW,
                                          "web-context", context,
                                          "user-content-manager", content,
                                          "settings", settingsObject,
                                          nullptr));
    g_object_unref (settingsObject);
    g_object_unref (content);
    g_object_unref (context);

    g_signal_connect (view, "decide-policy", G_CALLBACK (&WebViewHost::handleDecidePolicy), this);
    g_signal_connect (view, "load-changed", G_CALLBACK (&WebViewHost::handleLoadChanged), this);
    g_signal_connect (view, "web-process-terminated", G_CALLBACK (&WebViewHost::handleWebProcessTerminated), this);

    plug = gtk_plug_new (0);
    g_signal_connect (plug, "delete-event", G_CALLBACK (keepPlugAlive), nullptr);
    g_signal_connect (plug, "embedded", G_CALLBACK (showOnceEmbedded), nullptr);
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (view));

    // WebKit opens whatever address is dropped on it, which would replace the plug-in's page.
    gtk_drag_dest_unset (GTK_WIDGET (view));
    gtk_widget_show (GTK_WIDGET (view));
    gtk_widget_realize (plug);

    const auto windowId = gtk_plug_get_id (GTK_PLUG (plug));
    channel.send ({ MessageType::viewReady, { std::to_string (static_cast<unsigned long> (windowId)) } });
}

void WebViewHost::handleSchemeRequest (WebKitURISchemeRequest* request, void* self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    const auto id = ++host.lastResourceRequestId;
    host.pendingResources[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));

    const char* path = webkit_uri_scheme_request_get_path (request);
    host.channel.send ({ MessageType::resourceRequest, { std::to_string (id), path != nullptr ? path : "/" } });
}

void WebViewHost::answerResource (std::uint64_t requestId, bool found, const std::string& mimeType, const std::string& data)
{
    const auto it = pendingResources.find (requestId);

    if (it == pendingResources.end())
        return;

    auto* request = it->second;
    pendingResources.erase (it);

    if (! found)
    {
        auto* error = g_error_new_literal (G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Resource not found");
        webkit_uri_scheme_request_finish_error (request, error);
        g_error_free (error);
        g_object_unref (request);
        return;
    }

    auto* bytes = g_bytes_new (data.data(), data.size());
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, static_cast<gint64> (data.size()));
    webkit_uri_scheme_response_set_content_type (response, mimeType.c_str());

    if (! allowedOrigin.empty())
    {
        auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append (headers, "Access-Control-Allow-Origin", allowedOrigin.c_str());
        webkit_uri_scheme_response_set_http_headers (response, headers); // takes ownership
    }

    webkit_uri_scheme_request_finish_with_response (request, response);

    g_object_unref (response);
    g_object_unref (stream);
    g_bytes_unref (bytes);
    g_object_unref (request);
}

void WebViewHost::handleScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, void* self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    auto* value = webkit_javascript_result_get_js_value (result);

    // The page's library only ever posts strings; anything else is not for us. Whether the
    // sender may be heard is the plug-in's decision, so it learns which page was showing.
    if (jsc_value_is_string (value))
        host.channel.send ({ MessageType::pageMessage,
                             { takeString (jsc_value_to_string (value)), currentAddress (host.view), std::to_string (host.pageNumber) } });
}

gboolean WebViewHost::handleDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, void* self)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE; // WebKit's own choice of how to show what an allowed address answered

    // Links, scripts, forms, redirects, drops and new windows alike: the view shows the
    // plug-in's own pages and the blank page that stands in while it is hidden, nothing else.
    auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    const char* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && static_cast<WebViewHost*> (self)->isOwnPage (uri))
        webkit_policy_decision_use (decision);
    else
        webkit_policy_decision_ignore (decision);

    return TRUE;
}

bool WebViewHost::isOwnPage (const char* uri) const
{
    const std::string address = uri != nullptr ? uri : "";
    const auto prefix = scheme + ":";
    return address == "about:blank" || address.compare (0, prefix.size(), prefix) == 0;
}

std::string WebViewHost::currentAddress (WebKitWebView* view)
{
    const char* uri = webkit_web_view_get_uri (view);
    return uri != nullptr ? uri : "";
}

void WebViewHost::handleLoadChanged (WebKitWebView* loadedView, WebKitLoadEvent event, void* self)
{
    auto& host = *static_cast<WebViewHost*> (self);

    // From here on the page's messages come from its new document, which numbers its calls
    // afresh.
    if (event == WEBKIT_LOAD_COMMITTED)
        ++host.pageNumber;

    if (event == WEBKIT_LOAD_FINISHED)
        host.channel.send ({ MessageType::pageLoaded, { currentAddress (loadedView) } });
}

void WebViewHost::handleWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, void* self)
{
    // Without its web process the view is dead; the helper ends, which lets the plug-in notice
    // and fall back. It leaves through the main loop, not from inside this signal's emission.
    std::fprintf (stderr, "[WebView] web process ended (reason %d)\n", static_cast<int> (reason));
    static_cast<WebViewHost*> (self)->webProcessEnded = true;
    gtk_main_quit();
}

void WebViewHost::evaluate (std::uint64_t requestId, const std::string& script, std::uint64_t page)
{
    // Meant for a page that has gone: its successor must not take it for its own. Only
    // events are addressed to a page, and they want no result.
    if (page != webview::wire::anyPage && page != pageNumber)
        return;

    if (requestId == 0)
    {
        webkit_web_view_evaluate_javascript (view, script.c_str(), static_cast<gssize> (script.size()),
                                             nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }

    webkit_web_view_evaluate_javascript (view, script.c_str(), static_cast<gssize> (script.size()),
                                         nullptr, nullptr, nullptr,
                                         &WebViewHost::handleEvaluationFinished,
                                         new PendingEvaluation { channel, std::to_string (requestId) });
}

void WebViewHost::handleEvaluationFinished (GObject* source, GAsyncResult* result, void* pendingEvaluation)
{
    const std::unique_ptr<PendingEvaluation> pending (static_cast<PendingEvaluation*> (pendingEvaluation));
    const auto& requestId = pending->requestId;

    GError* error = nullptr;
    auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), result, &error);

    if (value == nullptr)
    {
        pending->channel.send ({ MessageType::evaluationResult, { requestId, "0", error != nullptr ? error->message : "" } });

        if (error != nullptr)
            g_error_free (error);

        return;
    }

    // "undefined" has no JSON form; an empty text tells the plug-in the script gave no value.
    std::string json;
    bool ok = true;

    if (! jsc_value_is_undefined (value))
    {
        auto* text = jsc_value_to_json (value, 0);
        ok = text != nullptr;
        json = ok ? takeString (text) : "Unsupported return type";
    }

    g_object_unref (value);
    pending->channel.send ({ MessageType::evaluationResult, { requestId, ok ? "1" : "0", json } });
}
