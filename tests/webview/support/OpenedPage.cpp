/*
 * Builds one test editor around a web browser component. The constructor builds the options, puts
 * the RecordingBrowser in a window, attaches the threshold and auto gain parameters through their
 * relays, and only then navigates to the resource root. The native functions that makeOptions
 * registers write into this object's members, such as ready, echoCalls and heldCompletions.
 * evaluate and evaluateForResult go through evaluateAndWait, which runs the message loop until the
 * page answers.
 */
#include "support/OpenedPage.h"

#include "support/EvaluateAndWait.h"
#include "support/MessagePump.h"
#include "support/TestPage.h"

class OpenedPage::RecordingBrowser final : public webview::WebBrowserComponent
{
public:
    using WebBrowserComponent::WebBrowserComponent;

    // Records each finished page load, plus the time of the first one only.
    void pageFinishedLoading (const juce::String& url) override
    {
        if (loaded.isEmpty())
            firstLoadAtMs = juce::Time::getMillisecondCounterHiRes();

        loaded.add (url);
    }

    juce::StringArray loaded;
    double firstLoadAtMs = 0;
};

OpenedPage::OpenedPage (ParameterHost& host, bool showWindow, const juce::File& userDataFolder)
    : createdAtMs (juce::Time::getMillisecondCounterHiRes())
{
    // Built in the editor's order: relays, web view, attachments, then navigation.
    browser = std::make_unique<RecordingBrowser> (makeOptions (userDataFolder));
    window.setSize (620, 360);
    window.addAndMakeVisible (*browser);
    // The browser fills the whole window.
    browser->setBounds (window.getLocalBounds());

    thresholdAttachment = std::make_unique<webview::WebSliderParameterAttachment> (*host.threshold, thresholdRelay);
    autoGainAttachment = std::make_unique<webview::WebToggleButtonParameterAttachment> (*host.autoGain, autoGainRelay);
    browser->goToURL (webview::WebBrowserComponent::getResourceProviderRoot());

    if (showWindow)
    {
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
    }
}

OpenedPage::~OpenedPage()
{
    // Tears down in reverse order of construction, the attachments before the browser. This is the
    // order member destruction would give anyway, written out.
    autoGainAttachment.reset();
    thresholdAttachment.reset();
    browser.reset();
}

webview::WebBrowserComponent::Options OpenedPage::makeOptions (const juce::File& userDataFolder)
{
    using Options = webview::WebBrowserComponent::Options;

    // Enables native integration, serves the test page from the resource provider, and merges in
    // each relay's options so the page can reach them.
    return Options {}
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (Options::WinWebView2 {}.withUserDataFolder (userDataFolder))
        .withNativeIntegrationEnabled()
        .withResourceProvider (makeTestPageProvider())
        .withOptionsFrom (thresholdRelay)
        .withOptionsFrom (autoGainRelay)
        .withNativeFunction ("echo", [this] (const juce::Array<juce::var>& args, auto completion)
                             {
            // Records the arguments as one-line JSON, then answers with the same array.
            echoCalls.add (juce::JSON::toString (juce::var (args), true));
            completion (juce::var (args)); })
        .withNativeFunction ("later", [] (const juce::Array<juce::var>&, auto completion)
                             { juce::Timer::callAfterDelay (30, [completion]
                                                            { completion ("later done"); }); })
        .withNativeFunction ("held", [this] (const juce::Array<juce::var>&, auto completion)
                             { heldCompletions.push_back (std::move (completion)); })
        // A list as long and with names as long as asked, like a large preset library.
        .withNativeFunction ("names", [] (const juce::Array<juce::var>& args, auto completion)
                             {
            juce::Array<juce::var> names;
            // args[1] is each name's length and args[0] is the count; for example, arguments 3 and
            // 4 give three names of "nnnn".
            const auto name = juce::String::repeatedString ("n", static_cast<int> (args[1]));

            for (int i = 0; i < static_cast<int> (args[0]); ++i)
                names.add (name);

            completion (names); })
        .withNativeFunction ("pageReady", [this] (const juce::Array<juce::var>&, auto completion)
                             {
            // waitUntilReady polls this flag, and getMillisecondsToReady uses the timestamp.
            ready = true;
            readyAtMs = juce::Time::getMillisecondCounterHiRes();
            completion (true); });
}

// Runs the message loop until the page has called pageReady; false on timeout.
bool OpenedPage::waitUntilReady (int timeoutMs)
{
    return pumpUntil ([this]
                      { return ready; },
                      timeoutMs);
}

webview::WebBrowserComponent::EvaluationResult OpenedPage::evaluateForResult (const juce::String& script, int timeoutMs)
{
    return evaluateAndWait (*browser, script, timeoutMs);
}

// A script error and a timeout both come back as an empty optional.
std::optional<juce::var> OpenedPage::evaluate (const juce::String& script, int timeoutMs)
{
    const auto outcome = evaluateForResult (script, timeoutMs);

    if (const auto* value = outcome.getResult())
        return *value;

    return std::nullopt;
}

webview::WebBrowserComponent& OpenedPage::getBrowser() { return *browser; }
const juce::StringArray& OpenedPage::getLoadedPages() const { return browser->loaded; }
// Measured from the start of the constructor; before any load, firstLoadAtMs is still 0 and the
// result is negative.
double OpenedPage::getMillisecondsToFirstLoad() const { return browser->firstLoadAtMs - createdAtMs; }
