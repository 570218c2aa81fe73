/*
 * Serves the page's compiled-in documents to the web view by exact path. A fixed table maps each
 * path to its bytes, size and MIME type, the lookup walks that table in order, and every hit goes
 * back as a fresh copy. A path not in the table is logged and answered with no resource.
 */
#include "WebUiResources.h"

#include "WebUiData.h"

#include <array>
#include <cstring>

namespace
{
struct ServedDocument
{
    const char* path;
    const char* data;
    int size;
    const char* mimeType;
};

// The table is built once, on first use; C++ makes that initialisation of a function-local static
// thread-safe, so concurrent first requests are fine.
const std::array<ServedDocument, 7>& servedDocuments()
{
    // "/" and "/index.html" point at the same bytes, so the page answers to either root path.
    static const std::array<ServedDocument, 7> documents { {
        { "/", WebUiData::index_html, WebUiData::index_htmlSize, "text/html" },
        { "/index.html", WebUiData::index_html, WebUiData::index_htmlSize, "text/html" },
        { "/js/juce/index.js", WebUiData::index_js, WebUiData::index_jsSize, "application/javascript" },
        { "/js/juce/check_native_interop.js", WebUiData::check_native_interop_js, WebUiData::check_native_interop_jsSize, "application/javascript" },
        { "/paper-bg.jpg", WebUiData::paperbg_jpg, WebUiData::paperbg_jpgSize, "image/jpeg" },
        { "/shell.png", WebUiData::shell_png, WebUiData::shell_pngSize, "image/png" },
        // The page's own module goes out as text/javascript, unlike JUCE's two library files.
        { "/modules/preset-manager.js", WebUiData::presetmanager_js, WebUiData::presetmanager_jsSize, "text/javascript" },
    } };
    return documents;
}

webview::WebBrowserComponent::Resource copyOf (const ServedDocument& document)
{
    // Each request gets bytes of its own: the web view may keep or alter what it is handed.
    std::vector<std::byte> bytes (static_cast<size_t> (document.size));
    std::memcpy (bytes.data(), document.data, bytes.size());
    return { std::move (bytes), document.mimeType };
}
}

std::optional<webview::WebBrowserComponent::Resource> getWebUiResource (const juce::String& path)
{
    // A path matches only when it is exactly equal, case included, and the first entry that
    // matches is the one served.
    for (const auto& document : servedDocuments())
        if (path == document.path)
            return copyOf (document);

    juce::Logger::writeToLog ("Resource not found: " + path);
    return std::nullopt;
}
