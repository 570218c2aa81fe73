#pragma once

#include <juce_core/juce_core.h>

// Where the editor's web view keeps the page's data and cache: a folder of the user's own
// session (XDG_RUNTIME_DIR) when there is one, so the data ends with the session, otherwise
// the user's cache folder. Never the shared system temporary folder, which every local user
// can write to.
juce::File getWebViewDataFolder();
