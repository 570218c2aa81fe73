#pragma once

#include <juce_core/juce_core.h>

namespace webview::detail
{

// The helper executable ships beside the binary that holds this code: the plug-in's .so inside
// its bundle, or a test executable that links the plug-in's code.
juce::File findHelperExecutable();

} // namespace webview::detail
