/*
 * Serves the test page and the front-end scripts from disk through a web view resource provider,
 * plus one generated resource. Each known path maps to exactly one file; any other path is
 * reported as not found.
 */
#include "support/TestPage.h"

#include <webview/detail/HelperProcess.h>

namespace
{
juce::File frontEndFile (const char* name) { return juce::File (JUCE_FRONTEND_DIR).getChildFile (name); }

// Copies the whole file into the resource's bytes. A file that cannot be read gives nullopt, which
// the web view answers as a failed request.
std::optional<webview::WebBrowserComponent::Resource> load (const juce::File& file, const char* mimeType)
{
    juce::MemoryBlock block;

    if (! file.loadFileAsData (block))
        return std::nullopt;

    const auto* begin = static_cast<const std::byte*> (block.getData());
    return webview::WebBrowserComponent::Resource { { begin, begin + block.getSize() }, mimeType };
}
}

webview::WebBrowserComponent::ResourceProvider makeTestPageProvider()
{
    return [] (const juce::String& path) -> std::optional<webview::WebBrowserComponent::Resource>
    {
        if (path == "/" || path == "/index.html")
            return load (juce::File (TEST_PAGE_DIR).getChildFile ("index.html"), "text/html");

        if (path == "/js/juce/index.js")
            return load (frontEndFile ("index.js"), "text/javascript");

        if (path == "/js/juce/check_native_interop.js")
            return load (frontEndFile ("check_native_interop.js"), "text/javascript");

        // As much as may wait unsent before the helper is taken for hung.
        if (path == "/oversized.bin")
            return webview::WebBrowserComponent::Resource { std::vector<std::byte> (webview::detail::HelperProcess::maxUnsentBytes),
                                                            "application/octet-stream" };

        // Paths are matched as exact text, so any other spelling of a known path also ends up
        // here.
        return std::nullopt;
    };
}

bool frontEndLibraryIsInstalled()
{
    // Both scripts must exist, since the provider serves each one under its own path.
    return frontEndFile ("index.js").existsAsFile() && frontEndFile ("check_native_interop.js").existsAsFile();
}
