#pragma once

#include "support/MessagePump.h"

#include <webview/WebBrowserComponent.h>

#include <memory>
#include <optional>

// Evaluates a script in the page and runs the message loop until its result arrives. The
// slot for the result is shared with the callback, which may still be called after the
// wait has given up; a reference to a local here would be written after it is gone.
inline webview::WebBrowserComponent::EvaluationResult evaluateAndWait (webview::WebBrowserComponent& browser,
                                                                       const juce::String& script, int timeoutMs)
{
    using Result = webview::WebBrowserComponent::EvaluationResult;
    auto outcome = std::make_shared<std::optional<Result>>();

    browser.evaluateJavascript (script, [outcome] (Result result)
                                { outcome->emplace (std::move (result)); });

    if (! pumpUntil ([&outcome]
                     { return outcome->has_value(); },
                     timeoutMs))
        return Result (Result::Error { Result::Error::Type::unknown, "timed out" });

    return std::move (**outcome);
}
