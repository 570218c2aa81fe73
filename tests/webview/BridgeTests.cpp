/*
 * Tests the bridge between a WebBrowserComponent and its page through a fake engine. Each test
 * posts messages or engine events into a FakePage, then checks what the page was sent back, which
 * native functions ran and what was logged. The fixture builds one component with two native
 * functions: "echo" answers at once, and "later" keeps its completion in heldCompletion. Some
 * tests replace both the page and the browser with a fresh pair built from other options. Answers
 * to function calls reach the page as "__juce__complete" events, which completions() collects in
 * order.
 */
#include "ChildProcess.h"
#include "LogCapture.h"
#include "support/FakeBrowserEngine.h"
#include "support/MessagePump.h"

#include <webview/WebBrowserComponent.h>

#include <gtest/gtest.h>

#include <thread>

using webview::WebBrowserComponent;
using Options = WebBrowserComponent::Options;

namespace
{
// Builds the payload that the page's library sends for a native call: the function name, its
// argument array, and the id that its answer must carry back as promiseId.
juce::var invoke (const juce::String& name, const juce::Array<juce::var>& params, juce::int64 resultId)
{
    // The var takes over the reference-counted DynamicObject, so this raw new is owned once it is
    // returned.
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("name", name);
    payload->setProperty ("params", params);
    payload->setProperty ("resultId", resultId);
    return juce::var (payload);
}

// Copies each char of a NUL-terminated string into bytes, leaving out the terminator, so resource
// data can be compared byte for byte. An empty string gives an empty vector.
std::vector<std::byte> bytes (const char* text)
{
    std::vector<std::byte> result;

    for (auto p = text; *p != 0; ++p)
        result.push_back (static_cast<std::byte> (*p));

    return result;
}
}

// A component with a fake page, and native functions whose completions the test can hold on to.
class BridgeTest : public testing::Test
{
protected:
    // Held as a shared pointer, so the page outlives the browser in tests that reset the browser
    // and then inspect the page's events.
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    // Set only by the "later" function; it stays empty until such a call arrives, which tests
    // assert before invoking it.
    WebBrowserComponent::NativeFunctionCompletion heldCompletion;
    // Counts runs of "echo", the sign that a message got through to a native function.
    int echoCalls = 0;

    // Each call builds fresh options, so a test can add to them (an event listener, a resource
    // provider, other flags) before building its own browser.
    Options baseOptions()
    {
        return Options {}
            .withNativeIntegrationEnabled()
            .withNativeFunction ("echo", [this] (const juce::Array<juce::var>& args, auto completion)
                                 {
                ++echoCalls;
                // Echo answers with its own arguments as an array, so the answer's result mirrors
                // the params that were sent.
                completion (juce::var (args)); })
            .withNativeFunction ("later", [this] (const juce::Array<juce::var>&, auto completion)
                                 { heldCompletion = std::move (completion); });
    }

    // Members initialise in declaration order, so page, heldCompletion and echoCalls all exist
    // before the browser is built and its functions can touch them.
    std::unique_ptr<WebBrowserComponent> browser = makeBrowserWithFakePage (baseOptions(), page);

    std::vector<juce::var> completions() const
    {
        std::vector<juce::var> result;

        // Keeps only the payloads of "__juce__complete" events and skips every other event the
        // page received.
        for (const auto& e : page->eventsFor ("__juce__complete"))
            result.push_back (e.payload);

        return result;
    }
};

TEST_F (BridgeTest, NativeFunctionAnswersTheCallingPromise)
{
    // Id 5 goes in as resultId and must come back as promiseId, with echo's arguments [1, "two"]
    // as the result array.
    page->post ("__juce__invoke", invoke ("echo", { 1, "two" }, 5));

    const auto answers = completions();
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (static_cast<int> (answers[0]["promiseId"]), 5);
    ASSERT_TRUE (answers[0]["result"].isArray());
    EXPECT_EQ (answers[0]["result"].size(), 2);
    EXPECT_EQ (answers[0]["result"][1].toString(), "two");
}

TEST_F (BridgeTest, LateCompletionFromAnotherThreadAnswersOnceOnTheMessageThread)
{
    // "later" stores its completion instead of answering, so nothing has reached the page yet.
    page->post ("__juce__invoke", invoke ("later", {}, 9));
    ASSERT_NE (heldCompletion, nullptr);
    EXPECT_TRUE (completions().empty());

    // The completion is called twice from a worker thread; only the first value may ever reach the
    // page.
    std::thread worker ([this]
                        { heldCompletion (juce::var ("done")); heldCompletion (juce::var ("again")); });
    worker.join();
    // Straight after the join the answer is still queued, which shows that the completion posts to
    // the message thread instead of answering on the caller's thread.
    EXPECT_TRUE (completions().empty());

    ASSERT_TRUE (pumpUntil ([this]
                            { return ! completions().empty(); }));
    // Pumping on after the first answer gives a duplicate time to arrive, so the count of one
    // below means something.
    pumpFor (20);

    const auto answers = page->eventsFor ("__juce__complete");
    ASSERT_EQ (answers.size(), 1u);
    // The fake page records, for each event, whether it came on the message thread.
    EXPECT_TRUE (answers[0].onMessageThread);
    EXPECT_EQ (answers[0].payload["result"].toString(), "done");
}

TEST_F (BridgeTest, CompletionAfterTheComponentHasGoneIsDropped)
{
    page->post ("__juce__invoke", invoke ("later", {}, 1));
    // The browser is destroyed while the call's completion is still held; completing it afterwards
    // must send nothing to the page.
    browser.reset();

    heldCompletion (juce::var (true));
    pumpFor (20);
    EXPECT_TRUE (page->events.empty());
}

TEST_F (BridgeTest, CompletionAfterJuceHasShutDownBringsNoMessageManagerBack)
{
    page->post ("__juce__invoke", invoke ("later", {}, 1));
    ASSERT_NE (heldCompletion, nullptr);

    // Shutting JUCE down ends the program's use of it, so this runs in a child process.
    const auto outcome = runCheckInChildProcess ([this]
                                                 {
        // Inside the child, the component is gone and the message manager is deleted before the
        // late completion runs. The check passes only if that completion did not create a new
        // MessageManager.
        browser.reset();
        juce::MessageManager::deleteInstance();

        std::thread late ([this] { heldCompletion (juce::var (true)); });
        late.join();
        return juce::MessageManager::getInstanceWithoutCreating() == nullptr; });

    // The outcome is streamed into the failure message, so a crash or any other exit of the child
    // shows in the report.
    EXPECT_TRUE (outcome.exitedWith (0)) << outcome;
}

TEST_F (BridgeTest, UntrustedMessagesNeverReachAFunction)
{
    // Each case is raw message text, and none may run echo or send anything back. "Echo" differs
    // from "echo" only by case and must not match. The two nesting cases open 200000 arrays, the
    // second after a quote inside single quotes.
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "unknown function", R"({"eventId":"__juce__invoke","payload":{"name":"Echo","params":[],"resultId":1}})" },
        { "no result id", R"({"eventId":"__juce__invoke","payload":{"name":"echo","params":[]}})" },
        { "payload not an object", R"({"eventId":"__juce__invoke","payload":"echo"})" },
        { "not JSON", "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"echo\"" },
        { "nesting bomb", "{\"eventId\":\"__juce__invoke\",\"payload\":" + juce::String::repeatedString ("[", 200000) },
        { "nesting bomb behind a single-quoted quote", "{\"eventId\":\"__juce__invoke\",\"payload\":['\"', " + juce::String::repeatedString ("[", 200000) },
    };

    for (const auto& [name, text] : cases)
    {
        // Events are not cleared between cases, so each check covers every case posted so far.
        page->postText (text);
        EXPECT_EQ (echoCalls, 0) << name;
        EXPECT_TRUE (page->events.empty()) << name;
    }
}

TEST_F (BridgeTest, MessagesFromAnyOtherOriginAreIgnoredAndLogged)
{
    // Only the exact backend origin is heard, whatever its path, query or fragment. Lookalike
    // hosts, a host behind a user-info part, other schemes, about:blank and an empty address are
    // each ignored.
    const std::vector<std::pair<const char*, bool>> addressesAndWhetherHeard {
        { "juce://juce.backend/", true },
        { "juce://juce.backend/index.html?x#y", true },
        { "http://127.0.0.1:8000/", false },
        { "file:///home/user/preset.json", false },
        { "juce://juce.backend.example/", false },
        { "juce://juce.backend@example/", false },
        { "juce://other/", false },
        { "about:blank", false },
        { "", false },
    };

    for (const auto& [address, heard] : addressesAndWhetherHeard)
    {
        // A fresh capture, count and event list for each address, so each expectation sees only
        // this case.
        const LogCapture log;
        echoCalls = 0;
        page->events.clear();
        page->source.address = address;

        page->post ("__juce__invoke", invoke ("echo", {}, 1));

        EXPECT_EQ (echoCalls, heard ? 1 : 0) << address;
        EXPECT_EQ (page->events.size(), heard ? 1u : 0u) << address;
        // An ignored address must appear in the log line; a heard address must log nothing of the
        // kind.
        EXPECT_EQ (log.contains ("[WebView] Ignored a message from another origin: " + juce::String (address)), ! heard) << address;
    }
}

TEST_F (BridgeTest, EventListenersHearOnlyTheirOwnEvent)
{
    std::vector<juce::var> heard;
    // A new page and browser replace the fixture's pair, this time with a listener for "custom".
    page = std::make_shared<FakePage>();
    browser = makeBrowserWithFakePage (baseOptions().withEventListener ("custom", [&heard] (const juce::var& v)
                                                                        { heard.push_back (v); }),
                                       page);

    // Only the exact event id reaches the listener. "customX" does not, and an invoke naming
    // "custom" is a function call, not the event, so exactly one value, 3, is heard.
    page->post ("custom", juce::var (3));
    page->post ("customX", juce::var (4));
    page->post ("__juce__invoke", invoke ("custom", {}, 1));

    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (static_cast<int> (heard[0]), 3);
}

TEST_F (BridgeTest, PageGetsTheInitialisationDataOnlyWithNativeIntegration)
{
    // The fixture's browser has native integration on, so its user script defines window.__JUCE__
    // and lists both native function names quoted.
    const auto& script = page->setup.userScript;
    EXPECT_TRUE (script.contains ("window.__JUCE__"));
    EXPECT_TRUE (script.contains ("\"echo\"") && script.contains ("\"later\""));

    page = std::make_shared<FakePage>();
    // With integration off, the user script is empty and invoke messages run nothing.
    browser = makeBrowserWithFakePage (baseOptions().withNativeIntegrationEnabled (false), page);
    EXPECT_TRUE (page->setup.userScript.isEmpty());

    page->post ("__juce__invoke", invoke ("echo", {}, 1));
    EXPECT_EQ (echoCalls, 0);
}

TEST_F (BridgeTest, UserDataFolderReachesTheEngine)
{
    // The temporary folder is given through the WebView2 options, with that backend chosen; the
    // fake engine must receive it unchanged.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    page = std::make_shared<FakePage>();
    browser = makeBrowserWithFakePage (baseOptions()
                                           .withBackend (WebBrowserComponent::Options::Backend::webview2)
                                           .withWinWebView2Options (Options::WinWebView2 {}.withUserDataFolder (folder)),
                                       page);

    EXPECT_EQ (page->setup.userDataFolder, folder);
}

TEST_F (BridgeTest, ResourceRequestsAreAnsweredFoundOrNotFound)
{
    page = std::make_shared<FakePage>();
    // The provider serves only "/" and returns nullopt for anything else, which must still produce
    // an answer, marked not found.
    browser = makeBrowserWithFakePage (baseOptions().withResourceProvider ([] (const juce::String& path) -> std::optional<WebBrowserComponent::Resource>
                                                                           {
        if (path == "/")
            return WebBrowserComponent::Resource { bytes ("<html></html>"), "text/html" };

        return std::nullopt; }),
                                       page);

    // Requests go straight through the engine events with ids 1 and 2; answers are recorded in
    // request order, each carrying its id.
    page->engineEvents->resourceRequested (1, "/");
    page->engineEvents->resourceRequested (2, "/missing.js");

    ASSERT_EQ (page->resourceAnswers.size(), 2u);
    EXPECT_TRUE (page->resourceAnswers[0].found);
    EXPECT_EQ (page->resourceAnswers[0].mimeType, "text/html");
    EXPECT_EQ (page->resourceAnswers[0].data, bytes ("<html></html>"));
    EXPECT_EQ (page->resourceAnswers[1].requestId, 2u);
    EXPECT_FALSE (page->resourceAnswers[1].found);

    // Without a provider every request fails rather than hanging.
    page = std::make_shared<FakePage>();
    browser = makeBrowserWithFakePage (baseOptions(), page);
    page->engineEvents->resourceRequested (3, "/");
    ASSERT_EQ (page->resourceAnswers.size(), 1u);
    EXPECT_FALSE (page->resourceAnswers[0].found);
}

TEST_F (BridgeTest, EvaluationCallbacksGetResultsErrorsOrTheEngineEnd)
{
    std::vector<juce::String> outcomes;
    // Records each outcome as text, so the order and kind of every callback can be compared as one
    // list.
    const auto record = [&outcomes] (const WebBrowserComponent::EvaluationResult& r)
    {
        if (const auto* value = r.getResult())
            outcomes.push_back ("result " + juce::JSON::toString (*value, true));
        else
            outcomes.push_back ("error " + r.getError()->message);
    };

    browser->evaluateJavascript ("1 + 1", record);
    browser->evaluateJavascript ("throw 1", record);
    browser->evaluateJavascript ("pending()", record);
    browser->evaluateJavascript ("fireAndForget()");

    ASSERT_EQ (page->evaluations.size(), 4u);
    // A script evaluated without a callback is sent with id 0.
    EXPECT_EQ (page->evaluations[3].first, 0u) << "no result is asked for without a callback";

    page->engineEvents->evaluationFinished (page->evaluations[0].first, true, "2");
    page->engineEvents->evaluationFinished (page->evaluations[1].first, false, "boom");
    // A second answer for the first evaluation's id must be dropped, since its callback has
    // already run.
    page->engineEvents->evaluationFinished (page->evaluations[0].first, true, "3"); // answered already
    // Ending the engine fails the still-pending "pending()" with an error, and the later
    // evaluation fails at once with the same message, giving the four outcomes below.
    page->engineEvents->engineEnded();
    browser->evaluateJavascript ("afterwards", record);

    EXPECT_EQ (outcomes, (std::vector<juce::String> { "result 2", "error boom", "error The web view has ended",
                                                      "error The web view has ended" }));
}
