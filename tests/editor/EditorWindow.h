#pragma once

#include "PluginEditor.h"

#include <memory>
#include <optional>

// The editor as a host shows it: made on a real processor and put on the desktop in a
// window of its own. The page is driven through the editor's own web view.
class EditorWindow
{
public:
    explicit EditorWindow (TarselAudioProcessor& processor);

    // Closes the editor and waits for the web view's processes to end, so that nothing
    // writes into the test's home folder once it is deleted.
    ~EditorWindow();

    TarselAudioProcessorEditor& getEditor() { return *editor; }

    // Until the page's script has run far enough to define updateMeters.
    bool waitForPage (int timeoutMs = 20000);

    // The script's value, or nothing when it failed or took too long.
    std::optional<juce::var> evaluate (const juce::String& script, int timeoutMs = 5000);

    // Polls the page until the script gives the expected JSON text.
    bool pageEventuallyGives (const juce::String& script, const juce::String& expectedJson, int timeoutMs = 5000);

    // Calls one of the editor's functions through JUCE's front-end library, as the page's
    // preset module does; the answer lands in the page under the key.
    void callNativeFunction (const juce::String& key, const juce::String& name, const juce::String& argumentsJs = {});
    juce::String answerTo (const juce::String& key);

    static juce::String asJson (const std::optional<juce::var>& value);

private:
    webview::WebBrowserComponent& webView();

    std::unique_ptr<TarselAudioProcessorEditor> editor;
};
