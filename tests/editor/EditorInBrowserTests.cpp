// The real editor on a real processor, with the page served from the plug-in's own
// resources and shown by the WebKitGTK helper under the test program's Xvfb server.

#include "EditorWindow.h"
#include "FakeDialogProgram.h"
#include "PresetLibraryFixture.h"

#include "support/MessagePump.h"

#include <thread>

namespace
{
// The import resolves after the evaluation returns, so the trailing expression gives the value
// stored by an earlier call; that is why the script is polled rather than evaluated once.
const juce::String pageThreshold = "import('./js/juce/index.js').then (juce => { window.editorTestThreshold = juce.getSliderState ('threshold').getScaledValue(); });"
                                   "window.editorTestThreshold";

class EditorInBrowser : public PresetLibraryFixture
{
protected:
    // Each test starts on a page whose script has defined updateMeters.
    void SetUp() override
    {
        window = std::make_unique<EditorWindow> (*processor);
        ASSERT_TRUE (window->waitForPage()) << "the page never defined updateMeters";
    }

    void TearDown() override
    {
        // Closing the window here waits for the web view's processes before the next test starts.
        window.reset();
    }

    // A native call answers asynchronously, so the key is polled until its answer lands in the
    // page.
    bool answerArrives (const juce::String& key, const juce::String& expectedJson)
    {
        return pumpUntil ([&]
                          { return window->answerTo (key) == expectedJson; });
    }

    std::unique_ptr<EditorWindow> window;
};

TEST_F (EditorInBrowser, PageHasTheNativeBackendWithTheTenFunctionsAndSevenRelays)
{
    EXPECT_EQ (window->getEditor().getWidth(), 620);
    EXPECT_EQ (window->getEditor().getHeight(), 360);

    // The page's copy of the backend's initialisation data lists the registered functions, sliders
    // and toggles; comparing JSON text also checks their order.
    const auto data = window->evaluate ("window.__JUCE__.initialisationData");
    ASSERT_TRUE (data.has_value());

    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__functions"], true),
               R"(["savePreset", "savePresetWithDialog", "loadPreset", "getPresetList", "getCurrentPreset", )"
               R"("selectNextPreset", "selectPreviousPreset", "deletePreset", "isFactoryPreset", "loadPresetFromFile"])");
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__sliders"], true),
               R"(["threshold", "ratio", "attack_time", "release_time", "knee", "output_gain"])");
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__toggles"], true), R"(["auto_gain"])");
}

TEST_F (EditorInBrowser, NativeFunctionCallsFromThePageGetTheirAnswers)
{
    window->callNativeFunction ("list", "getPresetList");
    EXPECT_TRUE (answerArrives ("list", R"(["Aggressive Smash", "Bass Control", "Drum Punch", "Gentle Glue", )"
                                        R"("Mastering Touch", "Natural Dynamics", "Parallel Crush", "Vocal Smooth"])"));

    // The arguments are inserted into the script as they stand, so a string argument carries its
    // own quotes.
    window->callNativeFunction ("save", "savePreset", "'From Page'");
    EXPECT_TRUE (answerArrives ("save", "true"));
    EXPECT_TRUE (userFolder().getChildFile ("From Page.json").existsAsFile());

    window->callNativeFunction ("current", "getCurrentPreset");
    EXPECT_TRUE (answerArrives ("current", "\"From Page\""));

    // Called without a name, loadPreset still answers, and answers false.
    window->callNativeFunction ("noArgument", "loadPreset");
    EXPECT_TRUE (answerArrives ("noArgument", "false"));
}

TEST_F (EditorInBrowser, ParameterChangesOnTheProcessorReachThePageStates)
{
    const juce::String autoGain = "import('./js/juce/index.js').then (juce => { window.editorTestAutoGain = juce.getToggleState ('auto_gain').getValue(); }); window.editorTestAutoGain";

    // At the default the page reads -20.
    EXPECT_TRUE (window->pageEventuallyGives (pageThreshold, "-20"));

    // Automation arrives on a thread of the host's; the attachments carry it over.
    std::thread automation ([this]
                            {
        // Normalised 0.25 must reach the page as -45, which the check below expects.
        processor->apvts.getParameter (ParameterIds::threshold)->setValueNotifyingHost (0.25f);
        processor->apvts.getParameter (ParameterIds::autoGain)->setValueNotifyingHost (1.0f); });
    automation.join();

    EXPECT_TRUE (window->pageEventuallyGives (pageThreshold, "-45"));
    EXPECT_TRUE (window->pageEventuallyGives (autoGain, "true"));
}

TEST_F (EditorInBrowser, AReopenedEditorShowsWhatChangedWhileItWasClosed)
{
    // The change happens while no editor exists, so the new page can learn of it only from the
    // processor's current state.
    window.reset();
    processor->apvts.getParameter (ParameterIds::threshold)->setValueNotifyingHost (0.5f);

    window = std::make_unique<EditorWindow> (*processor);
    ASSERT_TRUE (window->waitForPage());
    EXPECT_TRUE (window->pageEventuallyGives (pageThreshold, "-30"));
}

TEST_F (EditorInBrowser, MeterReadingsArriveThroughUpdateMeters)
{
    ASSERT_TRUE (window->evaluate ("(() => {"
                                   "  window.editorTestMeterCalls = [];"
                                   "  const pageUpdateMeters = window.updateMeters;"
                                   "  window.updateMeters = (...readings) => { window.editorTestMeterCalls.push (readings); pageUpdateMeters (...readings); };"
                                   "  return true;"
                                   "}) ()")
                     .has_value());

    // Three or more calls show the readings keep coming; the first carries the resting readings.
    EXPECT_TRUE (window->pageEventuallyGives ("window.editorTestMeterCalls.length >= 3", "true"));
    EXPECT_EQ (EditorWindow::asJson (window->evaluate ("window.editorTestMeterCalls[0]")), "[-60, -60, 0, -60]");

    // The level fields are written directly, with no audio running, so the page must show whatever
    // the editor reads next.
    processor->inputLevelDb = -12.5f;
    processor->outputLevelDb = -6.25f;
    processor->gainReductionDb = 3.5f;
    processor->envelopeMeterDb = -20.0f;

    EXPECT_TRUE (window->pageEventuallyGives ("window.editorTestMeterCalls.at (-1)", "[-12.5, -6.25, 3.5, -20]"));
}

TEST_F (EditorInBrowser, ADialogRequestReplacedByANewerOneIsAnsweredAsAFailure)
{
    // With the fake program first on PATH, a dialog starts and waits without a user.
    const FakeDialogProgram dialogProgram;

    window->callNativeFunction ("load", "loadPresetFromFile");
    // "null" means no answer has been stored under the key yet.
    EXPECT_EQ (window->answerTo ("load"), "null") << "a dialog request answers only when its dialog closes";

    window->callNativeFunction ("save", "savePresetWithDialog");
    // Starting the save dialog answers the pending load as a failure.
    EXPECT_TRUE (answerArrives ("load", R"({"success": false, "name": ""})"));
    EXPECT_EQ (window->answerTo ("save"), "null");

    // Closing the editor with the save dialog open saves nothing.
    window.reset();
    // Gives a late save time to happen before checking that none did.
    pumpFor (100);
    EXPECT_TRUE (userFileNames().isEmpty());
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
}
}
