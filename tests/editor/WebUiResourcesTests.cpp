/*
 * Checks the table of compiled-in web UI files. Each exact key must serve a fresh copy of its
 * source file's bytes with its MIME type, and log nothing. Any other path, however close, must
 * give nothing and log one "Resource not found" line.
 */
#include "LogCapture.h"
#include "WebUiResources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
std::vector<std::byte> bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    // A failed load leaves the block empty, which the emptiness check below also catches.
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    std::vector<std::byte> bytes (block.getSize());
    std::memcpy (bytes.data(), block.getData(), block.getSize());
    return bytes;
}

TEST (WebUiResources, EveryKeyServesItsFileWithItsMimeType)
{
    // The build passes the paths of the files it compiled in.
    struct Case
    {
        const char* path;
        const char* sourceFile;
        const char* mimeType;
    };

    // "/" and "/index.html" serve the same file. The module script expects "text/javascript",
    // while the two juce scripts expect "application/javascript".
    const Case cases[] {
        { "/", WEBUI_FILE_index_html, "text/html" },
        { "/index.html", WEBUI_FILE_index_html, "text/html" },
        { "/js/juce/index.js", WEBUI_FILE_index_js, "application/javascript" },
        { "/js/juce/check_native_interop.js", WEBUI_FILE_check_native_interop_js, "application/javascript" },
        { "/paper-bg.jpg", WEBUI_FILE_paper_bg_jpg, "image/jpeg" },
        { "/shell.png", WEBUI_FILE_shell_png, "image/png" },
        { "/modules/preset-manager.js", WEBUI_FILE_preset_manager_js, "text/javascript" },
    };

    LogCapture logged;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto resource = getWebUiResource (c.path);
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, c.mimeType);

        const auto expected = bytesOf (juce::File (c.sourceFile));
        EXPECT_FALSE (expected.empty());
        EXPECT_TRUE (resource->data == expected) << "served " << resource->data.size() << " bytes, file has " << expected.size();
    }

    // One capture spans every case, so any lookup of a known key that logs fails here.
    EXPECT_TRUE (logged.lines().isEmpty());
}

TEST (WebUiResources, EveryRequestGetsACopyOfItsOwn)
{
    auto first = getWebUiResource ("/shell.png");
    const auto second = getWebUiResource ("/shell.png");
    ASSERT_TRUE (first.has_value() && second.has_value());
    ASSERT_FALSE (first->data.empty());
    ASSERT_TRUE (first->data == second->data);

    // Flipping every bit makes the byte differ whatever its value.
    first->data.front() = ~first->data.front();

    EXPECT_NE (first->data.front(), second->data.front());
    // A later request still matches the untouched copy, so the served data was not shared with the
    // modified one.
    EXPECT_TRUE (getWebUiResource ("/shell.png")->data == second->data);
}

TEST (WebUiResources, AnythingButAnExactKeyIsNotFoundAndLogged)
{
    // Case changes, queries, fragments, dot segments, trailing slashes, escapes and stray spaces
    // are each refused rather than normalised.
    const char* const unservedPaths[] {
        "",
        "index.html",
        "/Index.html",
        "/INDEX.HTML",
        "/index.html?v=2",
        "/index.html#top",
        "/js/juce/../juce/index.js",
        "/./index.html",
        "//",
        "/index.html/",
        "/js/juce/index.js/",
        "/modules/preset-manager.js/",
        "/js/juce/",
        "/check_native_interop.js",
        "/paper%2Dbg.jpg",
        " /",
        "/favicon.ico",
    };

    for (const auto* path : unservedPaths)
    {
        SCOPED_TRACE (path);
        // A capture per path checks that each miss logs exactly one line of its own.
        LogCapture logged;
        EXPECT_FALSE (getWebUiResource (path).has_value());
        EXPECT_EQ (logged.lines(), juce::StringArray (juce::String ("Resource not found: ") + path));
    }
}
}
