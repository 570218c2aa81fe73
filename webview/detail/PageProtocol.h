#pragma once

// The JavaScript side of the bridge: what the page is given at document start, how native
// events reach it, and how its messages are read. Everything the page sends is untrusted.

#include <common/OutsideJson.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webview::detail
{

constexpr const char* platformName = "linux";
constexpr const char* invokeEventId = "__juce__invoke";
constexpr const char* completionEventId = "__juce__complete";

// { key: [values...] } in the shape that JUCE's front-end library reads from
// window.__JUCE__.initialisationData; the keys it iterates are always present.
juce::var makeInitialisationData (const std::vector<std::pair<juce::String, juce::var>>& userData,
                                  const juce::StringArray& nativeFunctionNames,
                                  const juce::StringArray& registeredEventIds);

// Defines window.__JUCE__ with postMessage, the initialisation data and a backend for
// events, before any of the page's own scripts run.
juce::String makeUserScript (const juce::var& initialisationData);

// Delivers one native event to the page's backend listeners.
juce::String makeEmitScript (const juce::String& eventId, const juce::String& payloadJson);

// What the page sends is a few levels deep; its payloads are the page's to shape.
constexpr tarsel::OutsideJsonLimits pageJsonLimits { 64 };

struct PageEvent
{
    juce::String eventId;
    juce::var payload;
};

struct InvokeRequest
{
    juce::String functionName;
    juce::Array<juce::var> arguments;
    juce::int64 resultId = 0;
};

// Null for anything that is not an event in the page library's {eventId, payload} form, and
// for text too large or too deeply nested to parse safely.
std::optional<PageEvent> parsePageMessage (const juce::String& text);

std::optional<InvokeRequest> parseInvokeRequest (const juce::var& payload);

// Text as the helper passed it on; empty when it is not valid UTF-8, which a JUCE string
// must never hold.
juce::String textFromHelper (const std::string& utf8);

// The script result the helper sent back (any JSON value), or null when the text is not
// JSON or is too large or too deeply nested to parse safely. Empty text stands for undefined.
std::optional<juce::var> parseScriptResult (const juce::String& json);

} // namespace webview::detail
