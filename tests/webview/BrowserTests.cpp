// The layer with the real WebKitGTK helper, driven through the page that JUCE's front-end
// library runs in.

#include "LogCapture.h"
#include "support/LoopbackPageServer.h"
#include "support/MessagePump.h"
#include "support/OpenedPage.h"
#include "support/XdndDrop.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <sys/stat.h>

namespace
{
// JSON text of an evaluation, or "<no result>" when none came back, which no expected value here
// equals.
juce::String asJson (const std::optional<juce::var>& value)
{
    return value.has_value() ? juce::JSON::toString (*value, true) : juce::String ("<no result>");
}
}

class BrowserTest : public testing::Test
{
protected:
    // The page must report itself ready before any test body runs; a failure here stops the test.
    void SetUp() override
    {
        ASSERT_TRUE (page.waitUntilReady()) << "the test page never reported itself ready";
    }

    // Polls the page until the script gives the expected JSON text.
    bool pageEventuallyGives (const juce::String& script, const juce::String& expectedJson)
    {
        // Keeps evaluating until the JSON matches, giving up after pumpUntil's limit of 5000.
        return pumpUntil ([&]
                          { return asJson (page.evaluate (script)) == expectedJson; },
                          5000);
    }

    // The host comes first, so it exists before the page is opened on it and is destroyed after
    // the page.
    ParameterHost host;
    OpenedPage page { host };
};

TEST_F (BrowserTest, PageHasTheNativeBackendWithFunctionsAndRelays)
{
    const auto data = page.evaluate ("window.__JUCE__.initialisationData");
    ASSERT_TRUE (data.has_value());

    // Besides echo and later, the page sees "held", whose completions the tests keep, and "names",
    // which answers lists of a requested size.
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__functions"], true), R"(["echo", "later", "held", "names", "pageReady"])");
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__sliders"], true), R"(["threshold"])");
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__toggles"], true), R"(["auto_gain"])");
    EXPECT_EQ (juce::JSON::toString ((*data)["__juce__platform"], true), R"(["linux"])");

    EXPECT_EQ (asJson (page.evaluate ("typeof window.__JUCE__.postMessage")), "\"function\"");
    EXPECT_EQ (asJson (page.evaluate ("window.location.href")), "\"juce://juce.backend/\"");
}

TEST_F (BrowserTest, NativeFunctionCallsFromThePageGetTheirAnswers)
{
    // Both calls only start here; the answers arrive later and are polled for.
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

    // undefined comes back as null, and the last case sends a non-ASCII character, a newline and a
    // double quote through escaping both ways.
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

    // A thrown error gives an error result whose message contains the thrown text.
    const auto thrown = page.evaluateForResult ("throw new Error('boom')");
    ASSERT_NE (thrown.getError(), nullptr);
    EXPECT_TRUE (thrown.getError()->message.contains ("boom")) << thrown.getError()->message;
}

TEST_F (BrowserTest, ParameterChangesReachThePageStates)
{
    // The range start and the initial scaled value; 0.25 later giving -45 fits a linear range from
    // -60 to 0.
    EXPECT_TRUE (pageEventuallyGives ("window.test.threshold.properties.start", "-60"));
    EXPECT_EQ (asJson (page.evaluate ("window.test.threshold.getScaledValue()")), "-20");

    // Set from a separate thread, so host-side changes must reach the page even when made off the
    // message thread.
    std::thread automation ([this]
                            { host.threshold->setValueNotifyingHost (0.25f); host.autoGain->setValueNotifyingHost (1.0f); });
    automation.join();

    EXPECT_TRUE (pageEventuallyGives ("window.test.threshold.getScaledValue()", "-45"));
    EXPECT_TRUE (pageEventuallyGives ("window.test.threshold.getNormalisedValue()", "0.25"));
    EXPECT_TRUE (pageEventuallyGives ("window.test.autoGain.getValue()", "true"));
}

TEST_F (BrowserTest, PageMovesTheParametersAndHearsThemBack)
{
    // Records the calls that the page's setValue makes on autoGain, expected as one gesture around
    // one value.
    ParameterLog autoGainLog { *host.autoGain };
    const auto reportsBefore = page.evaluate ("window.test.sliderReports");
    ASSERT_TRUE (reportsBefore.has_value());

    page.evaluate ("window.test.threshold.setNormalisedValue(0.5)");
    page.evaluate ("window.test.autoGain.setValue(true)");

    // getValue on the base class is the normalised value, so it is compared with 0.5 within 1e-4.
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
    // The page's state must end as "failed" once its request for a resource the provider lacks
    // fails.
    EXPECT_TRUE (pageEventuallyGives ("window.test.missingResource", "\"failed\""));
}

TEST_F (BrowserTest, AnOversizedResourceFailsItsRequestAndTheViewGoesOn)
{
    // Captures the log so the refusal to serve can be checked below.
    LogCapture log;
    // The fetch stores "failed" on a network error and the status on any response, so a served or
    // partly served file would show as a status instead.
    ASSERT_TRUE (page.evaluate ("fetch('./oversized.bin').then ("
                                "  (response) => { window.test.oversized = 'status ' + response.status; },"
                                "  () => { window.test.oversized = 'failed'; });"
                                "true")
                     .has_value());

    EXPECT_TRUE (pageEventuallyGives ("window.test.oversized", "\"failed\""));
    EXPECT_TRUE (log.containsText ("Resource too large to serve")) << log.lines().joinIntoString ("\n");
    // The view still evaluates scripts after the refused resource.
    EXPECT_EQ (asJson (page.evaluate ("1 + 1")), "2");
}

TEST_F (BrowserTest, HiddenWindowHoldsABlankPageUntilShownAgain)
{
    // Hiding loads about:blank; showing again must reload the resource root and bring the page
    // back to ready.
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

TEST_F (BrowserTest, AnAnswerTooLargeForTheViewFailsThatCallAndTheViewGoesOn)
{
    // Collects the refusal messages that are checked at the end.
    LogCapture log;

    struct Case
    {
        const char* what;
        int names, nameLength;
        const char* expectedResultJson;
    };

    // Each case asks "names" for a count of names of a given length; three names of 4 give
    // ["nnnn", "nnnn", "nnnn"]. 40000 names of 1000 make at least 40,000,000 characters, too large
    // to deliver, so the caller gets false. A small call afterwards must then work again.
    const std::vector<Case> cases {
        { "a list that fits", 3, 4, R"(["nnnn", "nnnn", "nnnn"])" },
        { "tens of thousands of long names", 40000, 1000, "false" },
        { "a list that fits, afterwards", 2, 1, R"(["n", "n"])" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Results are cleared first, so each case's expectation holds only this call's answer.
        ASSERT_TRUE (page.evaluate ("window.test.results = []; window.test.call('names', " + juce::String (c.names) + ", "
                                    + juce::String (c.nameLength) + ")")
                         .has_value());
        EXPECT_TRUE (pageEventuallyGives ("window.test.results", "[" + juce::String (c.expectedResultJson) + "]"));
    }

    // 40 << 20 is 41,943,040 characters of script, which the view refuses to send; the evaluation
    // fails with a too-large error instead of hanging.
    const auto tooLarge = page.evaluateForResult ("'" + juce::String::repeatedString ("x", 40 << 20) + "'.length");
    ASSERT_NE (tooLarge.getError(), nullptr);
    EXPECT_TRUE (tooLarge.getError()->message.contains ("too large")) << tooLarge.getError()->message;

    // The refusal is logged, and an ordinary evaluation still works after it.
    EXPECT_TRUE (log.containsText ("Script too large to send")) << log.lines().joinIntoString ("\n");
    EXPECT_EQ (asJson (page.evaluate ("1 + 1")), "2");
}

namespace
{
// A page from elsewhere that calls "echo" the way the bridge's library would, straight through
// the view's message handler.
const std::string foreignPage = R"(<!doctype html><html><body><script>
window.webkit.messageHandlers.__juce__.postMessage(JSON.stringify(
  { eventId: "__juce__invoke", payload: { name: "echo", params: ["from elsewhere"], resultId: 0 } }));
</script></body></html>)";
}

TEST_F (BrowserTest, ThePageStaysWhateverTriesToTakeTheViewElsewhere)
{
    // Serves the foreign page on a loopback address; its request count shows whether the view ever
    // fetched from it.
    const LoopbackPageServer server (foreignPage);
    // The same page is also written as a file in the home folder, so a file address can be tried
    // too.
    const auto foreignFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("foreign.html");
    ASSERT_TRUE (foreignFile.replaceWithText (foreignPage));
    const auto fileAddress = juce::URL (foreignFile).toString (false);
    // The centre of the browser on screen, where the simulated drop lands.
    const auto dropPoint = page.getBrowser().getScreenBounds().getCentre();

    struct Case
    {
        const char* what;
        std::function<void()> attempt;
    };

    // Two script navigations and a dropped file address; the drop's text ends with CRLF, as an
    // entry of a URI list does.
    const std::vector<Case> cases {
        { "a script navigation to a loopback web page", [&]
          { page.evaluate ("location.href = '" + server.getAddress() + "'; true"); } },
        { "a script navigation to a local file", [&]
          { page.evaluate ("location.href = '" + fileAddress + "'; true"); } },
        { "a file address dropped on the view", [&]
          { dropAddresses (dropPoint.x, dropPoint.y, (fileAddress + "\r\n").toStdString(), []
                           { dispatchMessagesFor (5); }); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Marks the current page, so a reload or a replacement shows up as the mark being gone.
        ASSERT_TRUE (page.evaluate ("window.test.stayed = true").has_value());
        const auto loadsBefore = page.getLoadedPages().size();

        c.attempt();

        // Another page, where it can load, loads and calls within a moment.
        pumpUntil ([&]
                   { return page.getLoadedPages().size() > loadsBefore || ! page.getEchoCalls().isEmpty(); },
                   3000);

        // The mark must survive, the address must still be the backend root, and no echo may have
        // come from the foreign page's script.
        EXPECT_EQ (asJson (page.evaluate ("window.test !== undefined && window.test.stayed === true")), "true");
        EXPECT_EQ (asJson (page.evaluate ("location.href")), "\"juce://juce.backend/\"");
        EXPECT_EQ (page.getEchoCalls().joinIntoString ("\n"), "");
    }

    // The loopback server must never have been asked for its page.
    EXPECT_EQ (server.getRequestCount(), 0);
}

// The page's calls are numbered afresh by every page the view loads, so an answer that comes
// after its page has gone would settle an unrelated call of the next one.
TEST (BrowserPageAnswers, AnAnswerForAPageThatHasGoneNeverReachesTheNextOne)
{
    // Each case replaces the page in a different way: hidden then shown, reopened by the
    // component, or reloaded by its own script.
    struct Case
    {
        const char* what;
        std::function<void (OpenedPage&)> replacePage;
    };

    const std::vector<Case> cases {
        { "hidden and shown again", [] (OpenedPage& page)
          {
              page.getWindow().setVisible (false);
              EXPECT_TRUE (pumpUntil ([&]
                                      { return page.getLoadedPages().contains ("about:blank"); }));
              page.getWindow().setVisible (true);
          } },
        { "opened again by the plug-in", [] (OpenedPage& page)
          { page.getBrowser().goToURL (webview::WebBrowserComponent::getResourceProviderRoot()); } },
        { "reloaded by its own script", [] (OpenedPage& page)
          { page.evaluate ("location.reload(); true"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh host and page for each case, so completions held in one case cannot reach
        // another.
        ParameterHost host;
        OpenedPage page (host);
        ASSERT_TRUE (page.waitUntilReady());
        // The page's held completions, appended in call order by the "held" function.
        auto& held = page.getHeldCompletions();

        // A call left waiting, as one is while its dialog is open.
        ASSERT_TRUE (page.evaluate ("window.test.replaced = false; window.test.call('held')").has_value());
        ASSERT_TRUE (pumpUntil ([&]
                                { return held.size() == 1; }));

        c.replacePage (page);
        // True only on a new page: the old page set window.test.replaced to false, so undefined
        // means that page is gone.
        const auto nextPageIsReady = "window.test !== undefined && window.test.ready === true && window.test.replaced === undefined";
        ASSERT_TRUE (pumpUntil ([&]
                                { return asJson (page.evaluate (nextPageIsReady)) == "true"; },
                                10000));

        // Because each page numbers its calls afresh, this call can carry the same id as the old
        // page's waiting one.
        ASSERT_TRUE (page.evaluate ("window.test.call('held')").has_value());
        ASSERT_TRUE (pumpUntil ([&]
                                { return held.size() == 2; }));

        // The stale completion answers first and must be dropped, so only the second answer
        // appears in the results.
        held[0]("for the page that has gone");
        held[1]("for this page");

        EXPECT_TRUE (pumpUntil ([&]
                                { return asJson (page.evaluate ("window.test.results.length")) != "0"; }));
        // Extra pumping lets any stray answer land before the results are checked.
        pumpFor (100);
        EXPECT_EQ (asJson (page.evaluate ("window.test.results")), R"(["for this page"])");
    }
}

//==============================================================================
// What WebKit keeps of the page (its storage, its cache) goes to a folder only this user can
// reach, or stays in memory.
class BrowserDataFolder : public testing::Test
{
protected:
    // Opens the page with its data under the given folder and has it store something.
    void openAndStore (const juce::File& userDataFolder)
    {
        // Host and page are local, so both are destroyed when this returns, before the caller
        // inspects the folder.
        ParameterHost host;
        OpenedPage page (host, true, userDataFolder);
        ASSERT_TRUE (page.waitUntilReady());
        // Writes and reads back a localStorage item; "yes" shows that storage works, whether on
        // disk or in memory.
        EXPECT_EQ (asJson (page.evaluate ("localStorage.setItem ('kept', 'yes'); localStorage.getItem ('kept')")), "\"yes\"");
    }

    static int filesUnder (const juce::File& folder)
    {
        // Counts files and folders recursively; zero means nothing was written there.
        return folder.findChildFiles (juce::File::findFilesAndDirectories, true).size();
    }

    LogCapture log;
    juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
};

TEST_F (BrowserDataFolder, AFreshFolderIsMadePrivateAndHoldsThePagesData)
{
    // The folder does not exist yet, so the view has to create it.
    const auto userDataFolder = home.getChildFile ("fresh");
    openAndStore (userDataFolder);

    // The view's data goes into a WebKitGTK subfolder. lstat does not follow a link, and the
    // permission bits must be exactly 0700.
    const auto folder = userDataFolder.getChildFile ("WebKitGTK");
    struct stat status;
    ASSERT_EQ (lstat (folder.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0700u);
    EXPECT_GT (filesUnder (folder), 0);
    EXPECT_FALSE (log.containsText ("not private"));
}

TEST_F (BrowserDataFolder, AFolderOthersCouldReachIsRefusedAndThePageRunsFromMemory)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& folder, const juce::File& elsewhere)> plant;
    };

    // Creates a folder and gives everyone read, write and search on it (0777).
    const auto openFolder = [] (const juce::File& folder)
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    };

    const std::vector<Case> cases {
        { "a link planted in advance", [&] (const juce::File& folder, const juce::File& elsewhere)
          {
              openFolder (elsewhere);
              // The WebKitGTK entry becomes a link to the open folder before the view ever runs.
              ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()), 0);
          } },
        { "a folder open to everyone", [&] (const juce::File& folder, const juce::File&)
          { openFolder (folder); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own data folder, named after the case with spaces turned to dashes.
        const auto userDataFolder = home.getChildFile (juce::String (c.what).replaceCharacter (' ', '-'));
        ASSERT_TRUE (userDataFolder.createDirectory());
        const auto folder = userDataFolder.getChildFile ("WebKitGTK");
        const auto elsewhere = userDataFolder.getChildFile ("elsewhere");
        // The open folder or the link is planted before the view is opened.
        c.plant (folder, elsewhere);

        openAndStore (userDataFolder);

        // The view must log the refusal and write nothing into the folder or through the link, so
        // the page's storage stays in memory.
        EXPECT_TRUE (log.containsText ("is not private to this user")) << log.lines().joinIntoString ("\n");
        EXPECT_EQ (filesUnder (folder), 0);
        EXPECT_EQ (filesUnder (elsewhere), 0);
    }
}
