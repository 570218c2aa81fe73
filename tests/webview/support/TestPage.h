#pragma once

#include <webview/WebBrowserComponent.h>

// Serves the test page and JUCE's front-end library the way the plug-in serves its own page.
webview::WebBrowserComponent::ResourceProvider makeTestPageProvider();

// The front-end library comes from npm; without it the page cannot talk to the native side.
bool frontEndLibraryIsInstalled();
