#pragma once

#include "support/ParameterHost.h"

#include <webview/webview.h>

#include <optional>
#include <vector>

// One opened "editor" as a host would show it: a desktop window holding a web browser
// component with the test page, one slider and one toggle relay attached to parameters, and
// a few native functions.
class OpenedPage
{
public:
    // The web view keeps the page's data in the given folder: by default one in the test's
    // own home folder.
    explicit OpenedPage (ParameterHost& host, bool showWindow = true, const juce::File& userDataFolder = defaultDataFolder());
    ~OpenedPage();

    // Waits for the page's script to have run and called back.
    bool waitUntilReady (int timeoutMs = 20000);

    // The script's value, or nothing when it failed or took too long.
    std::optional<juce::var> evaluate (const juce::String& script, int timeoutMs = 5000);
    webview::WebBrowserComponent::EvaluationResult evaluateForResult (const juce::String& script, int timeoutMs = 5000);

    juce::Component& getWindow() { return window; }
    webview::WebBrowserComponent& getBrowser();
    const juce::StringArray& getLoadedPages() const;
    double getMillisecondsToReady() const { return readyAtMs - createdAtMs; }
    double getMillisecondsToFirstLoad() const;

    // Every call of "echo", its arguments as JSON.
    const juce::StringArray& getEchoCalls() const { return echoCalls; }

    // "held" answers only when the test calls what it kept, like a dialog left open.
    std::vector<webview::WebBrowserComponent::NativeFunctionCompletion>& getHeldCompletions() { return heldCompletions; }

    static juce::File defaultDataFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("web view data"); }

private:
    class RecordingBrowser;

    webview::WebBrowserComponent::Options makeOptions (const juce::File& userDataFolder);

    double createdAtMs = 0, readyAtMs = 0;
    bool ready = false;
    juce::StringArray echoCalls;
    std::vector<webview::WebBrowserComponent::NativeFunctionCompletion> heldCompletions;

    juce::Component window;
    webview::WebSliderRelay thresholdRelay { "threshold" };
    webview::WebToggleButtonRelay autoGainRelay { "auto_gain" };
    std::unique_ptr<RecordingBrowser> browser;
    std::unique_ptr<webview::WebSliderParameterAttachment> thresholdAttachment;
    std::unique_ptr<webview::WebToggleButtonParameterAttachment> autoGainAttachment;
};
