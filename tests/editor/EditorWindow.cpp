/*
 * Drives a real editor's web view for tests: the editor is opened in its own desktop window,
 * scripts run through evaluateAndWait, and the polling helpers pump messages until a script's JSON
 * text matches. Answers to native function calls are stored in the page's window.editorTestAnswers
 * under a key chosen by the caller and read back with answerTo.
 */
#include "EditorWindow.h"

#include "support/EvaluateAndWait.h"
#include "support/MessagePump.h"
#include "support/WebViewProcessesGone.h"

EditorWindow::EditorWindow (TarselAudioProcessor& processor)
    : editor (std::make_unique<TarselAudioProcessorEditor> (processor))
{
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
}

EditorWindow::~EditorWindow()
{
    // The editor goes first so that its web view can shut down; allWebViewProcessesGone then waits
    // for the processes to end.
    editor.reset();
    allWebViewProcessesGone();
}

webview::WebBrowserComponent& EditorWindow::webView()
{
    // The web view is the editor's only child.
    auto* view = dynamic_cast<webview::WebBrowserComponent*> (editor->getChildComponent (0));
    jassert (view != nullptr);
    return *view;
}

bool EditorWindow::waitForPage (int timeoutMs)
{
    // Each probe waits at most 1000 ms, so a page that is not ready yet costs one probe and not
    // the whole timeout.
    return pumpUntil ([this]
                      { return asJson (evaluate ("typeof window.updateMeters", 1000)) == "\"function\""; },
                      timeoutMs);
}

std::optional<juce::var> EditorWindow::evaluate (const juce::String& script, int timeoutMs)
{
    const auto outcome = evaluateAndWait (webView(), script, timeoutMs);

    if (const auto* value = outcome.getResult())
        return *value;

    return std::nullopt;
}

bool EditorWindow::pageEventuallyGives (const juce::String& script, const juce::String& expectedJson, int timeoutMs)
{
    return pumpUntil ([&]
                      { return asJson (evaluate (script)) == expectedJson; },
                      timeoutMs);
}

void EditorWindow::callNativeFunction (const juce::String& key, const juce::String& name, const juce::String& argumentsJs)
{
    // The same module address as the page's own import, so the same library instance.
    evaluate ("window.editorTestAnswers = window.editorTestAnswers || {};"
              "import('./js/juce/index.js')"
              ".then (juce => juce.getNativeFunction ('"
              + name + "') (" + argumentsJs + "))"
                                              ".then (answer => { window.editorTestAnswers['"
              + key + "'] = answer; });"
                      "true");
}

juce::String EditorWindow::answerTo (const juce::String& key)
{
    // The guard keeps a read made before any call from failing on the missing object.
    return asJson (evaluate ("window.editorTestAnswers === undefined ? undefined : window.editorTestAnswers['" + key + "']"));
}

juce::String EditorWindow::asJson (const std::optional<juce::var>& value)
{
    // "<no result>" is not JSON text, so a failed evaluation does not match any expected JSON
    // answer.
    return value.has_value() ? juce::JSON::toString (*value, true) : juce::String ("<no result>");
}
