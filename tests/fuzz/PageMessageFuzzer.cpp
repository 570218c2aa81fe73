// Any bytes as a message from the page, through the helper's text check and the parsers
// of page events and native-function calls, and as a script result. Whatever is read stays
// within the page's limits of the reader; an event has a name and a call a usable promise
// id; and an event is read the same as a script result, which takes any JSON value.
#include "FuzzCheck.h"
#include "JsonShape.h"

#include <webview/detail/PageProtocol.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, size_t size)
{
    using namespace webview::detail;

    const auto text = textFromHelper (std::string (reinterpret_cast<const char*> (data), size));
    const auto scriptResult = parseScriptResult (text);

    if (scriptResult.has_value())
        FUZZ_CHECK (JsonShape::of (*scriptResult).isWithin (pageJsonLimits));

    if (const auto event = parsePageMessage (text))
    {
        FUZZ_CHECK (event->eventId.isNotEmpty());
        FUZZ_CHECK (scriptResult.has_value() && scriptResult->isObject());
        // The payload is a member of the message's own object.
        FUZZ_CHECK (JsonShape::of (event->payload).isWithin (pageJsonLimits, 1));

        if (const auto request = parseInvokeRequest (event->payload))
            FUZZ_CHECK (request->resultId >= 0);
    }

    return 0;
}
