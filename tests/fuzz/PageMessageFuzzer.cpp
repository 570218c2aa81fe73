// Any bytes as a message from the page, through the helper's text check and the parsers
// of page events and native-function calls, and as a script result.
#include <webview/detail/PageProtocol.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, size_t size)
{
    using namespace webview::detail;

    const auto text = textFromHelper (std::string (reinterpret_cast<const char*> (data), size));

    if (const auto event = parsePageMessage (text))
        parseInvokeRequest (event->payload);

    parseScriptResult (text);
    return 0;
}
