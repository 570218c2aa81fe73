// The plug-in's own page in its own editor, as a user sees it: the knob texts, the preset
// bar's dropdown and the LED meters, read from the page's document while the processor
// changes underneath it.

#include "EditorWindow.h"
#include "PresetLibraryFixture.h"

#include "support/MessagePump.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace
{
// One parameter's value in its own units, with the text the page must show for it and the text it
// shows at the default.
struct ShownSetting
{
    const char* parameterId;
    float value; // in the parameter's own units
    const char* elementId; // where the page shows it
    const char* shownText;
    const char* shownAtDefault;
};

// Every knob and the switch, with values that exercise the sign, the unit and the decimals.
const ShownSetting settings[] = {
    { ParameterIds::threshold, -30.0f, "threshold-value", "-30.0 dB", "-20.0 dB" },
    { ParameterIds::ratio, 8.0f, "ratio-value", "8.0:1", "2.0:1" },
    { ParameterIds::attackTime, 25.5f, "attack-value", "25.5 ms", "10.0 ms" },
    { ParameterIds::releaseTime, 250.0f, "release-value", "250 ms", "100 ms" },
    { ParameterIds::knee, 3.0f, "knee-value", "3.0 dB", "6.0 dB" },
    { ParameterIds::outputGain, 4.5f, "output-value", "+4.5 dB", "+0.0 dB" },
    { ParameterIds::autoGain, 1.0f, "auto-gain-toggle", "ON", "OFF" },
};

juce::String textOf (const char* elementId)
{
    return "document.getElementById ('" + juce::String (elementId) + "').textContent";
}

juce::String quoted (const juce::String& text)
{
    // JSON quoting gives both a JavaScript string literal for a script and the JSON form of an
    // expected textContent.
    return juce::JSON::toString (text);
}

// Lit segments of one LED meter by colour band, counted from the page's classes.
juce::String litSegmentsOf (const char* meterId)
{
    // A segment counts in a band when it has that band's active- class; a segment with none of the
    // three classes counts as dark.
    return "(() => {"
           "  const lit = { low: 0, mid: 0, high: 0 };"
           "  for (const segment of document.querySelectorAll ('#"
           + juce::String (meterId) + " .led-segment'))"
                                      "    for (const band of Object.keys (lit))"
                                      "      if (segment.classList.contains ('active-' + band)) lit[band]++;"
                                      "  return lit;"
                                      "}) ()";
}

class PageInEditor : public PresetLibraryFixture
{
protected:
    // Closing the editor waits for its web view's processes.
    void TearDown() override
    {
        window.reset();
    }

    // An ASSERT in a helper leaves only the helper, and the test goes on unless it checks for a
    // fatal failure.
    void openEditor()
    {
        window = std::make_unique<EditorWindow> (*processor);
        ASSERT_TRUE (window->waitForPage()) << "the page never defined updateMeters";
    }

    // textContent comes back as a JSON string, so the expected text is quoted to match.
    bool pageShows (const char* elementId, const juce::String& text)
    {
        return window->pageEventuallyGives (textOf (elementId), quoted (text));
    }

    // What the user does: open the dropdown by clicking the name, then click the entry.
    void chooseFromDropdown (const juce::String& presetName)
    {
        // Waits for all eight factory entries, so the click cannot come before the list arrives.
        ASSERT_TRUE (window->pageEventuallyGives ("document.querySelectorAll ('#preset-dropdown .preset-dropdown-item').length", "8"))
            << "the dropdown never got the factory list";

        // Clicking the name should open the dropdown; the trailing true gives the evaluation a
        // value.
        window->evaluate ("document.getElementById ('preset-name').click(); true");
        ASSERT_EQ (EditorWindow::asJson (window->evaluate ("document.getElementById ('preset-dropdown').classList.contains ('open')")), "true");

        // Clicks the first entry whose text matches exactly and gives false when none does.
        const auto clicked = window->evaluate ("(() => {"
                                               "  for (const item of document.querySelectorAll ('#preset-dropdown .preset-dropdown-item'))"
                                               "    if (item.textContent === "
                                               + quoted (presetName) + ") { item.click(); return true; }"
                                                                       "  return false;"
                                                                       "}) ()");
        ASSERT_EQ (EditorWindow::asJson (clicked), "true") << "no dropdown entry " << presetName;
    }

    std::unique_ptr<EditorWindow> window;
};

// Every setting is made before the editor exists, so the page must read the values when it starts.
TEST_F (PageInEditor, KnobsShowTheValuesTheProcessorHadBeforeTheEditorOpened)
{
    for (const auto& s : settings)
        setReal (s.parameterId, s.value);

    openEditor();

    for (const auto& s : settings)
        EXPECT_TRUE (pageShows (s.elementId, s.shownText)) << s.parameterId << " shows " << EditorWindow::asJson (window->evaluate (textOf (s.elementId)));
}

TEST_F (PageInEditor, KnobTextsFollowParameterChangesOnTheProcessor)
{
    openEditor();

    for (const auto& s : settings)
        EXPECT_TRUE (pageShows (s.elementId, s.shownAtDefault)) << s.parameterId << " at its default";

    // Each change is made on a separate thread and joined before polling, so each knob is checked
    // for a change that crossed threads.
    for (const auto& s : settings)
    {
        // Automation arrives on a thread of the host's.
        std::thread automation ([this, &s]
                                { setReal (s.parameterId, s.value); });
        automation.join();

        EXPECT_TRUE (pageShows (s.elementId, s.shownText)) << s.parameterId << " shows " << EditorWindow::asJson (window->evaluate (textOf (s.elementId)));
    }
}

TEST_F (PageInEditor, ChoosingAFactoryPresetFromTheDropdownSetsTheProcessor)
{
    struct Choice
    {
        const char* name;
        float threshold, ratio;
        const char* thresholdText;
        bool autoGain;
    };

    // One after the other, so each choice has something to change.
    const Choice choices[] = {
        { "Gentle Glue", -12.0f, 2.0f, "-12.0 dB", true },
        { "Parallel Crush", -40.0f, 20.0f, "-40.0 dB", false },
        { "Aggressive Smash", -30.0f, 10.0f, "-30.0 dB", true },
    };

    openEditor();
    EXPECT_TRUE (pageShows ("preset-name", "Default"));

    // The choices run in order, and each one differs from the one before it in threshold and
    // ratio.
    for (const auto& c : choices)
    {
        chooseFromDropdown (c.name);

        // The choice reaches the processor only after the page's click is carried over, so both
        // values are polled until they match.
        EXPECT_TRUE (pumpUntil ([&]
                                { return juce::approximatelyEqual (real (ParameterIds::threshold), c.threshold)
                                         && juce::approximatelyEqual (real (ParameterIds::ratio), c.ratio); }))
            << c.name << ": threshold " << real (ParameterIds::threshold) << ", ratio " << real (ParameterIds::ratio);
        // auto_gain is a switch, and a value above 0.5 counts as on.
        EXPECT_EQ (real (ParameterIds::autoGain) > 0.5f, c.autoGain) << c.name;
        EXPECT_EQ (presets.getCurrentPresetName(), c.name);

        EXPECT_TRUE (pageShows ("preset-name", c.name));
        EXPECT_TRUE (pageShows ("threshold-value", c.thresholdText)) << c.name;
        // Choosing an entry must close the dropdown and mark that entry as active.
        EXPECT_TRUE (window->pageEventuallyGives ("document.getElementById ('preset-dropdown').classList.contains ('open')", "false"))
            << "the dropdown stays open after choosing " << c.name;
        EXPECT_TRUE (window->pageEventuallyGives ("document.querySelector ('#preset-dropdown .preset-dropdown-item.active').textContent", quoted (c.name)));
    }
}

// Plays a constant full-scale signal through the processor, block by block at about the
// pace a host would, until it is stopped.
class LoudAudio
{
public:
    // The processor is prepared at 48 kHz with 512-sample blocks before the thread starts, so no
    // block runs unprepared.
    explicit LoudAudio (juce::AudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this]
                              { run(); });
    }

    ~LoudAudio()
    {
        // Clearing the flag ends the loop after its current block; the join comes before
        // releaseResources so that no block runs on a released processor.
        running = false;
        thread.join();
        processor.releaseResources();
    }

private:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (running)
        {
            // The buffer is refilled every block because processBlock works on it in place.
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, blockSize);

            processor.processBlock (buffer, midi);
            // 512 samples at 48 kHz last about 10.7 ms, and the 5 ms pause between blocks keeps
            // the loop from spinning.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

TEST_F (PageInEditor, MetersLightUpWhileTheProcessorRunsAudio)
{
    openEditor();

    // Before any audio, no segment of either meter is lit.
    const juce::String dark = R"({"low": 0, "mid": 0, "high": 0})";
    EXPECT_TRUE (window->pageEventuallyGives (litSegmentsOf ("input-meter"), dark));
    EXPECT_TRUE (window->pageEventuallyGives (litSegmentsOf ("output-meter"), dark));

    {
        // Audio runs only inside this scope; leaving it stops and joins the thread before the
        // editor is closed in TearDown.
        const LoudAudio audio (*processor);

        // 0 dBFS in lights the whole input meter. At the defaults (-20 dB, 2:1) the output
        // settles at -10 dBFS: twelve of fourteen segments, none in the top band.
        EXPECT_TRUE (window->pageEventuallyGives (litSegmentsOf ("input-meter"), R"({"low": 7, "mid": 5, "high": 2})"))
            << EditorWindow::asJson (window->evaluate (litSegmentsOf ("input-meter")));
        EXPECT_TRUE (window->pageEventuallyGives (litSegmentsOf ("output-meter"), R"({"low": 7, "mid": 5, "high": 0})"))
            << EditorWindow::asJson (window->evaluate (litSegmentsOf ("output-meter")));
    }
}

TEST_F (PageInEditor, InfinitePeaksLightTheWholeMeter)
{
    openEditor();

    // Written straight to the processor's level fields, as broken input would leave them; both
    // infinity and NaN must light every segment of their meter.
    processor->inputLevelDb = std::numeric_limits<float>::infinity();
    processor->outputLevelDb = std::numeric_limits<float>::quiet_NaN();

    const juce::String allLit = R"({"low": 7, "mid": 5, "high": 2})";
    EXPECT_TRUE (window->pageEventuallyGives (litSegmentsOf ("input-meter"), allLit))
        << EditorWindow::asJson (window->evaluate (litSegmentsOf ("input-meter")));
    EXPECT_TRUE (window->pageEventuallyGives (litSegmentsOf ("output-meter"), allLit))
        << EditorWindow::asJson (window->evaluate (litSegmentsOf ("output-meter")));
}
}
