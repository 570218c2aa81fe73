#pragma once

#include <webview/WebBrowserComponent.h>

#include <optional>

// The resource provider of the editor's web view: every document of the page, compiled into
// the plug-in. Depends on the path alone, so it may be called from any thread.
std::optional<webview::WebBrowserComponent::Resource> getWebUiResource (const juce::String& path);
