/*
 * Tests the slider and toggle relays with their parameter attachments, wired as an editor would
 * wire them, to a browser component whose page is a FakePage. The page records every event sent to
 * it and lets a test post events as if the page had sent them; ParameterLog records what the
 * parameters receive. The cases cover answering an initial-update request, page values reaching a
 * parameter and echoing back, malformed events, gesture begin and end, how a toggle shows a
 * continuous value, delivery from other threads, and behaviour after parts are destroyed or the
 * browser is hidden.
 */
#include "support/FakeBrowserEngine.h"
#include "support/MessagePump.h"
#include "support/ParameterHost.h"

#include <webview/webview.h>

#include <gtest/gtest.h>

#include <thread>

using webview::WebBrowserComponent;

namespace
{
// Event ids are the relay name after a slider or toggle prefix; amount uses the toggle prefix
// because its relay is a toggle relay.
const juce::String sliderEvent = "__juce__sliderthreshold";
const juce::String toggleEvent = "__juce__toggleauto_gain";
const juce::String amountEvent = "__juce__toggleamount";

// Views a parameter through the AudioProcessorParameter base, where getValue and getNumSteps are
// called on it.
juce::AudioProcessorParameter& asParameter (juce::AudioProcessorParameter& p) { return p; }

// Builds an event object whose value property is present only when one is given, so "no value" and
// a void value are separate cases.
juce::var pageEvent (const char* eventType, std::optional<juce::var> value = std::nullopt)
{
    auto* event = new juce::DynamicObject();
    event->setProperty ("eventType", eventType);

    if (value.has_value())
        event->setProperty ("value", *value);

    return juce::var (event);
}
}

// One parameter host, the editor's arrangement of relays, web view and attachments, and a fake
// page in place of the browser.
class RelayAttachmentTest : public testing::Test
{
protected:
    ParameterHost host;
    // Each log records "begin", "value x.xxxx" and "end" entries; take() returns the entries since
    // the last call and clears them.
    ParameterLog thresholdLog { *host.threshold }, autoGainLog { *host.autoGain };

    webview::WebSliderRelay thresholdRelay { "threshold" };
    webview::WebToggleButtonRelay autoGainRelay { "auto_gain" };
    webview::WebToggleButtonRelay amountRelay { "amount" };

    // Shared so the test can both post to the page and read what the browser sent it.
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    // The browser is built with the options of all three relays, so it can carry their events.
    std::unique_ptr<WebBrowserComponent> browser = makeBrowserWithFakePage (WebBrowserComponent::Options {}
                                                                                .withNativeIntegrationEnabled()
                                                                                .withOptionsFrom (thresholdRelay)
                                                                                .withOptionsFrom (autoGainRelay)
                                                                                .withOptionsFrom (amountRelay),
                                                                            page);

    // Declared after the browser, so the attachments are built after it and destroyed before it.
    std::unique_ptr<webview::WebSliderParameterAttachment> thresholdAttachment = std::make_unique<webview::WebSliderParameterAttachment> (*host.threshold, thresholdRelay);
    std::unique_ptr<webview::WebToggleButtonParameterAttachment> autoGainAttachment = std::make_unique<webview::WebToggleButtonParameterAttachment> (*host.autoGain, autoGainRelay);
    std::unique_ptr<webview::WebToggleButtonParameterAttachment> amountAttachment = std::make_unique<webview::WebToggleButtonParameterAttachment> (*host.amount, amountRelay);

    // Clears what constructing the attachments sent or logged, so every test begins empty.
    void SetUp() override { forgetHistory(); }

    void forgetHistory()
    {
        page->events.clear();
        thresholdLog.take();
        autoGainLog.take();
    }

    // Keeps only the value of each valueChanged event, ignoring property descriptions.
    std::vector<juce::var> valuesSentTo (const juce::String& eventId) const
    {
        std::vector<juce::var> values;

        for (const auto& e : page->eventsFor (eventId))
            if (e.payload["eventType"] == "valueChanged")
                values.push_back (e.payload["value"]);

        return values;
    }
};

// Each request is answered with a propertiesChanged event and then a valueChanged event; threshold
// spans -60 to 0 dB in steps of 0.1 and starts at -20.
TEST_F (RelayAttachmentTest, AttachmentDescribesTheParameterThenSendsItsRealValue)
{
    page->post (sliderEvent, pageEvent ("requestInitialUpdate"));
    page->post (toggleEvent, pageEvent ("requestInitialUpdate"));

    const auto slider = page->eventsFor (sliderEvent);
    ASSERT_EQ (slider.size(), 2u);

    const auto& properties = slider[0].payload;
    EXPECT_EQ (properties["eventType"].toString(), "propertiesChanged");
    EXPECT_FLOAT_EQ (static_cast<float> (properties["start"]), -60.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (properties["end"]), 0.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (properties["skew"]), 1.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (properties["interval"]), 0.1f);
    EXPECT_EQ (properties["name"].toString(), "Threshold");
    EXPECT_EQ (properties["label"].toString(), "dB");
    EXPECT_EQ (static_cast<int> (properties["numSteps"]), asParameter (*host.threshold).getNumSteps());
    EXPECT_EQ (static_cast<int> (properties["parameterIndex"]), 0);

    EXPECT_EQ (slider[1].payload["eventType"].toString(), "valueChanged");
    EXPECT_FLOAT_EQ (static_cast<float> (slider[1].payload["value"]), -20.0f);

    const auto toggle = page->eventsFor (toggleEvent);
    ASSERT_EQ (toggle.size(), 2u);
    EXPECT_EQ (toggle[0].payload["name"].toString(), "Auto Gain");
    EXPECT_EQ (static_cast<int> (toggle[0].payload["parameterIndex"]), 1);
    // The toggle's value is sent as a real boolean, not a number.
    EXPECT_TRUE (toggle[1].payload["value"].isBool());
    EXPECT_FALSE (static_cast<bool> (toggle[1].payload["value"]));

    EXPECT_TRUE (thresholdLog.take().empty()) << "describing a parameter must not set it";
}

TEST_F (RelayAttachmentTest, PageSetsRealValuesAndHearsTheParameterBack)
{
    struct Case
    {
        double pageValue;
        float expectedNormalised;
        std::optional<float> echoed;
    };

    // Over -60 to 0, -30 is normalised to 0.5 and -45 to 0.25; 5 is clamped to 0, normalised 1;
    // -20 is the starting value, 2/3, so nothing changes.
    const std::vector<Case> cases {
        { -30.0, 0.5f, -30.0f },
        { -30.04, 0.5f, -30.0f }, // snapped to the parameter's step
        { -45, 0.25f, -45.0f }, // an integer from JSON
        { 5.0, 1.0f, 0.0f }, // kept within the range
        { -100.0, 0.0f, -60.0f },
        { -20.0, 2.0f / 3.0f, std::nullopt }, // no change: neither set nor reported
    };

    for (const auto& c : cases)
    {
        // Each case starts from -20, and forgetHistory drops the events this reset causes.
        host.threshold->setValueNotifyingHost (host.threshold->convertTo0to1 (-20.0f));
        forgetHistory();

        // Whole numbers go as ints, as JSON integers would arrive, and others as doubles.
        const auto value = std::floor (c.pageValue) == c.pageValue ? juce::var (static_cast<int> (c.pageValue)) : juce::var (c.pageValue);
        page->post (sliderEvent, pageEvent ("valueChanged", value));

        EXPECT_NEAR (asParameter (*host.threshold).getValue(), c.expectedNormalised, 1.0e-4) << c.pageValue;

        const auto echoes = valuesSentTo (sliderEvent);

        if (c.echoed.has_value())
        {
            ASSERT_EQ (echoes.size(), 1u) << c.pageValue;
            EXPECT_NEAR (static_cast<float> (echoes[0]), *c.echoed, 1.0e-4) << c.pageValue;
            // A single entry: a value without begin or end around it.
            EXPECT_EQ (thresholdLog.take().size(), 1u) << "a plain value change, no gesture: " << c.pageValue;
        }
        else
        {
            EXPECT_TRUE (echoes.empty()) << c.pageValue;
            EXPECT_TRUE (thresholdLog.take().empty()) << c.pageValue;
        }
    }
}

TEST_F (RelayAttachmentTest, MalformedPageEventsChangeNothing)
{
    // Each event is wrong in one way; none may change the parameter or draw a reply.
    const std::vector<std::pair<const char*, juce::var>> cases {
        { "value as text", pageEvent ("valueChanged", "-30") },
        { "value null", pageEvent ("valueChanged", juce::var()) },
        { "value boolean", pageEvent ("valueChanged", true) },
        { "no value", pageEvent ("valueChanged") },
        { "unknown type", pageEvent ("valueChangedLater", -30) },
        { "not an object", juce::var ("valueChanged") },
        { "type not text", juce::JSON::parse (R"({"eventType":1,"value":-30})") },
    };

    for (const auto& [name, event] : cases)
    {
        page->post (sliderEvent, event);
        EXPECT_TRUE (page->events.empty()) << name;
        EXPECT_TRUE (thresholdLog.take().empty()) << name;
    }

    // A toggle takes neither the text "true" nor a void value.
    for (const auto& toggleValue : { juce::var ("true"), juce::var() })
    {
        page->post (toggleEvent, pageEvent ("valueChanged", toggleValue));
        EXPECT_TRUE (autoGainLog.take().empty()) << toggleValue.toString();
    }
}

TEST_F (RelayAttachmentTest, SliderGestureOnlyBetweenDragEvents)
{
    page->post (sliderEvent, pageEvent ("sliderDragStarted"));
    page->post (sliderEvent, pageEvent ("valueChanged", -30));
    page->post (sliderEvent, pageEvent ("valueChanged", -40));
    page->post (sliderEvent, pageEvent ("sliderDragEnded"));

    // -40 normalises to (−40 + 60) / 60 = 0.3333; begin and end come only from the drag events.
    EXPECT_EQ (thresholdLog.take(), (std::vector<std::string> { "begin", "value 0.5000", "value 0.3333", "end" }));
}

TEST_F (RelayAttachmentTest, ToggleClickIsOneCompleteGestureOnlyWhenTheStateChanges)
{
    page->post (toggleEvent, pageEvent ("valueChanged", true));
    EXPECT_EQ (autoGainLog.take(), (std::vector<std::string> { "begin", "value 1.0000", "end" }));

    // The same state again makes no gesture at all.
    page->post (toggleEvent, pageEvent ("valueChanged", true));
    EXPECT_TRUE (autoGainLog.take().empty());

    page->post (toggleEvent, pageEvent ("valueChanged", false));
    EXPECT_EQ (autoGainLog.take(), (std::vector<std::string> { "begin", "value 0.0000", "end" }));

    const auto echoes = valuesSentTo (toggleEvent);
    ASSERT_EQ (echoes.size(), 2u);
    EXPECT_TRUE (echoes[0].isBool() && static_cast<bool> (echoes[0]));
    EXPECT_TRUE (echoes[1].isBool() && ! static_cast<bool> (echoes[1]));
}

TEST_F (RelayAttachmentTest, ToggleShowsOnFromHalfwayUp)
{
    // The page sees on from a real value of 0.5 up; 0.49 shows off.
    for (const auto& [realValue, shownOn] : { std::pair { 0.49f, false }, std::pair { 0.5f, true }, std::pair { 1.0f, true } })
    {
        host.amount->setValueNotifyingHost (host.amount->convertTo0to1 (realValue));
        const auto shown = valuesSentTo (amountEvent);
        ASSERT_FALSE (shown.empty());
        EXPECT_EQ (static_cast<bool> (shown.back()), shownOn) << realValue;
    }
}

TEST_F (RelayAttachmentTest, ChangesFromOtherThreadsReachThePageOnTheMessageThread)
{
    // The change is made on another thread and joined before anything is pumped.
    std::thread automation ([this]
                            { host.threshold->setValueNotifyingHost (0.25f); });
    automation.join();

    // Checked straight after the join, before the message loop has run.
    EXPECT_TRUE (page->events.empty()) << "delivered synchronously on the automation thread";
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! page->events.empty(); }));

    const auto events = page->eventsFor (sliderEvent);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].onMessageThread);
    // 0.25 of the -60 to 0 range is -45.
    EXPECT_FLOAT_EQ (static_cast<float> (events[0].payload["value"]), -45.0f);
}

TEST_F (RelayAttachmentTest, NothingListensAfterDestruction)
{
    // The amount attachment stays until the browser is about to go.
    thresholdAttachment.reset();
    autoGainAttachment.reset();

    host.threshold->setValueNotifyingHost (0.1f);
    std::thread automation ([this]
                            { host.autoGain->setValueNotifyingHost (1.0f); });
    automation.join();
    pumpFor (50);

    EXPECT_TRUE (page->events.empty());

    thresholdLog.take();
    // With the attachments gone, page events reach no parameter and an initial-update request gets
    // no answer.
    page->post (sliderEvent, pageEvent ("valueChanged", -50));
    page->post (sliderEvent, pageEvent ("requestInitialUpdate"));
    EXPECT_TRUE (thresholdLog.take().empty());
    EXPECT_TRUE (page->events.empty());

    // With the web view gone the relays have nowhere to send, and must not try.
    amountAttachment.reset();
    browser.reset();
    thresholdRelay.setValue (-10.0f);
    autoGainRelay.setToggleState (true);
    EXPECT_TRUE (page->events.empty());
}

TEST_F (RelayAttachmentTest, HiddenBrowserSendsNothing)
{
    // Hidden, the browser sends the page nothing, not even a parameter change.
    browser->setVisible (false);
    host.threshold->setValueNotifyingHost (0.75f);
    EXPECT_TRUE (page->events.empty());
}
