#include "HelperLocation.h"

#include <dlfcn.h>

#ifndef TARSEL_WEBVIEW_HELPER_NAME
#error "TARSEL_WEBVIEW_HELPER_NAME must name the helper executable"
#endif

namespace webview::detail
{

juce::File findHelperExecutable()
{
    Dl_info info {};
    juce::File binary;

    if (dladdr (reinterpret_cast<void*> (&findHelperExecutable), &info) != 0 && info.dli_fname != nullptr
        && juce::File::isAbsolutePath (info.dli_fname))
        binary = juce::File (info.dli_fname);
    else
        // The main program may be reported by the name it was started with; the kernel knows better.
        binary = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    return binary.getSiblingFile (TARSEL_WEBVIEW_HELPER_NAME);
}

} // namespace webview::detail
