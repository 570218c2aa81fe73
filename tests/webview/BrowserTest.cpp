// The layer with the real WebKitGTK helper, driven through the page that JUCE's front-end
// library runs in.

#include "support/MessagePump.h"
#include "support/OpenedPage.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Turns an evaluation into JSON text for comparison; "<no result>" marks an evaluation that gave
// nothing and equals no expected value here.
juce::String asJson (const std::optional<juce::var>& value)
{
    return value.has_value() ? juce::JSON::toString (*value, true) : juce::String ("<no result>");
}
}

class BrowserTest : public testing::Test
{
protected:
    // Every test starts only after the page reports itself ready; a fatal assertion in SetUp stops
    // the test before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE (page.waitUntilReady()) << "the test page never reported itself ready";
    }

    // Polls the page until the script gives the expected JSON text.
    bool pageEventuallyGives (const juce::String& script, const juce::String& expectedJson)
    {
        // Re-evaluates the script while pumping messages, until its JSON equals the expected text
        // or pumpUntil's limit of 5000 runs out.
        return pumpUntil ([&]
                          { return asJson (page.evaluate (script)) == expectedJson; },
                          5000);
    }

    // Declared before page, so the host is built first and destroyed last, outliving the page
    // opened on it.
    ParameterHost host;
    OpenedPage page { host };
};

TEST_F (BrowserTest, PageHasTheNativeBackendWithFunctionsAndRelays)
{
    const auto data = page.evaluate ("window.__JUCE__.initialisationData");
    ASSERT_TRUE (data.has_value());

    // Each list must match exactly: the native functions, one slider relay, one toggle relay and
    // the platform name.
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__functions"], true), R"(["echo", "later", "pageReady"])");
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__sliders"], true), R"(["threshold"])");
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__toggles"], true), R"(["auto_gain"])");
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__platform"], true), R"(["linux"])");

    EXPECT_EQ (asJson (page.evaluate ("typeof window.__JUCE__.postMessage")), "\"function\"");
    EXPECT_EQ (asJson (page.evaluate ("window.location.href")), "\"juce://juce.backend/\"");
}

TEST_F (BrowserTest, NativeFunctionCallsFromThePageGetTheirAnswers)
{
    // These calls only start the native functions; their answers arrive asynchronously and are
    // polled for below.
    ASSERT_TRUE (page.evaluate ("window.test.call('echo', 'hi', 2, {a: [true, null]})").has_value());
    ASSERT_TRUE (page.evaluate ("window.test.call('later')").has_value());

    EXPECT_TRUE (pageEventuallyGives ("window.test.results.length", "2"));
    EXPECT_EQ (asJson (page.evaluate ("window.test.results")), R"([["hi", 2, {"a": [true, null]}], "later done"])");
}

TEST_F (BrowserTest, EvaluateJavascriptGivesValuesOrErrors)
{
    struct Case
    {
        const char* script;
        const char* expectedJson;
    };

    // Results come back as JSON: undefined becomes null, and the last case checks that a non-ASCII
    // character, a newline and a double quote survive escaping.
    const std::vector<Case> values {
        { "1 + 2", "3" },
        { "'a' + 'b'", "\"ab\"" },
        { "({ x: [1.5, true], y: 'z' })", R"({"x": [1.5, true], "y": "z"})" },
        { "document.title", "\"bridge test\"" },
        { "undefined", "null" },
        { "'\\u00e9\\n\"'", "\"\\u00e9\\n\\\"\"" },
    };

    for (const auto& c : values)
        EXPECT_EQ (asJson (page.evaluate (c.script)), c.expectedJson) << c.script;

    const auto thrown = page.evaluateForResult ("throw new Error('boom')");
    ASSERT_NE (thrown.getError(), nullptr);
    EXPECT_TRUE (thrown.getError()->message.contains ("boom")) << thrown.getError()->message;
}

TEST_F (BrowserTest, ParameterChangesReachThePageStates)
{
    // The range start and the initial scaled value. The later -45 at a normalised 0.25 fits a
    // linear range from -60 to 0: -60 + 0.25 × 60 = -45.
    EXPECT_TRUE (pageEventuallyGives ("window.test.threshold.properties.start", "-60"));
    EXPECT_EQ (asJson (page.evaluate ("window.test.threshold.getScaledValue()")), "-20");

    // Parameters are set off the message thread, and the changes must still reach the page.
    std::thread automation ([this]
                            { host.threshold->setValueNotifyingHost (0.25f); host.autoGain->setValueNotifyingHost (1.0f); });
    automation.join();

    EXPECT_TRUE (pageEventuallyGives ("window.test.threshold.getScaledValue()", "-45"));
    EXPECT_TRUE (pageEventuallyGives ("window.test.threshold.getNormalisedValue()", "0.25"));
    EXPECT_TRUE (pageEventuallyGives ("window.test.autoGain.getValue()", "true"));
}

TEST_F (BrowserTest, PageMovesTheParametersAndHearsThemBack)
{
    // Logs the calls that the page's setValue makes on autoGain; one gesture is expected around
    // one value.
    ParameterLog autoGainLog { *host.autoGain };
    const auto reportsBefore = page.evaluate ("window.test.sliderReports");
    ASSERT_TRUE (reportsBefore.has_value());

    page.evaluate ("window.test.threshold.setNormalisedValue(0.5)");
    page.evaluate ("window.test.autoGain.setValue(true)");

    // Read through the base class so that getValue gives the normalised value, compared with 0.5
    // within 1e-4.
    const auto& thresholdParameter = static_cast<juce::AudioProcessorParameter&> (*host.threshold);
    EXPECT_TRUE (pumpUntil ([&]
                            { return std::abs (thresholdParameter.getValue() - 0.5f) < 1.0e-4f; }));
    EXPECT_TRUE (pumpUntil ([&]
                            { return host.autoGain->get(); }));
    EXPECT_EQ (autoGainLog.take(), (std::vector<std::string> { "begin", "value 1.0000", "end" }));

    // The page's display moves only on the relay's report, which must come back.
    EXPECT_TRUE (pageEventuallyGives ("window.test.sliderReports > " + juce::String (static_cast<int> (*reportsBefore)), "true"));
}

TEST_F (BrowserTest, MissingResourcesFailTheRequest)
{
    // The page's test state must end up as "failed" once the request for a missing resource fails.
    EXPECT_TRUE (pageEventuallyGives ("window.test.missingResource", "\"failed\""));
}

TEST_F (BrowserTest, HiddenWindowHoldsABlankPageUntilShownAgain)
{
    // Hiding the window swaps in about:blank; showing it again must load the resource root afresh
    // and bring the page back to ready.
    page.getWindow().setVisible (false);
    EXPECT_TRUE (pumpUntil ([this]
                            { return page.getLoadedPages().contains ("about:blank"); }));

    const auto loadsBefore = page.getLoadedPages().size();
    page.getWindow().setVisible (true);
    EXPECT_TRUE (pumpUntil ([&]
                            { return page.getLoadedPages().size() > loadsBefore; }));
    EXPECT_EQ (page.getLoadedPages().strings.getLast(), webview::WebBrowserComponent::getResourceProviderRoot());
    EXPECT_TRUE (pageEventuallyGives ("window.test !== undefined && window.test.ready === true", "true"));
}
