// What opening, closing and losing the web view does to the host process.

#include "LogCapture.h"
#include "support/MessagePump.h"
#include "support/OpenedPage.h"
#include "support/ProcessProbe.h"
#include "support/WebViewProcessesGone.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
std::string describe (const std::vector<probe::Process>& processes)
{
    std::string text;

    for (const auto& p : processes)
        text += std::to_string (p.pid) + " " + p.name + "; ";

    return text;
}

pid_t findHelper()
{
    for (const auto& p : probe::webViewProcesses())
        if (p.name.rfind ("tarsel-webview", 0) == 0)
            return p.pid;

    return -1;
}
}

TEST (BrowserLifecycle, OpeningAndClosingTwentyTimesLeavesNothingBehind)
{
    ParameterHost host;

    // The first opening sets up what stays for the program's life (the X connection, fonts).
    {
        OpenedPage warmUp (host);
        ASSERT_TRUE (warmUp.waitUntilReady());
    }

    ASSERT_TRUE (allWebViewProcessesGone()) << describe (probe::webViewProcesses());
    const auto descriptorsBefore = probe::openFileDescriptorCount();

    for (int i = 0; i < 20; ++i)
    {
        OpenedPage page (host);
        ASSERT_TRUE (page.waitUntilReady()) << "opening " << i;
        EXPECT_GE (probe::webViewProcesses().size(), 3u) << "helper, web process and network process";
    }

    EXPECT_TRUE (allWebViewProcessesGone()) << describe (probe::webViewProcesses());
    EXPECT_LE (probe::openFileDescriptorCount(), descriptorsBefore);
}

TEST (BrowserLifecycle, KillingTheHelperLeavesTheHostRunning)
{
    LogCapture log;
    ParameterHost host;
    auto page = std::make_unique<OpenedPage> (host);
    ASSERT_TRUE (page->waitUntilReady());

    const auto helper = findHelper();
    ASSERT_GT (helper, 0) << describe (probe::webViewProcesses());
    ASSERT_EQ (kill (helper, SIGKILL), 0);

    EXPECT_TRUE (pumpUntil ([&log]
                            { return log.containsText ("[WebView] The web view helper has ended"); }));
    EXPECT_TRUE (allWebViewProcessesGone()) << "WebKit's processes follow their helper: " << describe (probe::webViewProcesses());

    // Everything the editor does keeps working, and answers rather than hangs.
    host.threshold->setValueNotifyingHost (0.9f);
    page->getBrowser().goToURL (webview::WebBrowserComponent::getResourceProviderRoot());
    const auto outcome = page->evaluateForResult ("1 + 1", 1000);
    EXPECT_NE (outcome.getError(), nullptr);
    EXPECT_NE (outcome.getError()->message, "timed out");

    page->getWindow().repaint();
    pumpFor (100);
    page.reset();
}

TEST (BrowserLifecycle, ClosingWhileTheHelperIsStoppedLeavesItToBeReapedInTheBackground)
{
    ParameterHost host;
    auto page = std::make_unique<OpenedPage> (host);
    ASSERT_TRUE (page->waitUntilReady());

    const auto helper = findHelper();
    ASSERT_GT (helper, 0) << describe (probe::webViewProcesses());
    ASSERT_EQ (kill (helper, SIGSTOP), 0);

    // A close that waited for the stopped helper could only have returned once it was killed.
    page.reset();
    EXPECT_EQ (kill (helper, 0), 0) << "the helper was dealt with before the close returned";

    EXPECT_TRUE (allWebViewProcessesGone()) << describe (probe::webViewProcesses());
}
