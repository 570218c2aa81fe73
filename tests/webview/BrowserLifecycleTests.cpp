// What opening, closing and losing the web view does to the host process.

#include "LogCapture.h"
#include "support/MessagePump.h"
#include "support/OpenedPage.h"
#include "support/ProcessProbe.h"
#include "support/ReapingEveryChild.h"
#include "support/WebViewProcessesGone.h"

#include <webview/detail/ChildHandle.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

namespace
{
std::string describe (const std::vector<probe::Process>& processes)
{
    std::string text;

    for (const auto& p : processes)
        text += std::to_string (p.pid) + " " + p.name + "; ";

    return text;
}

// The kernel's names, cut to 15 characters.
constexpr const char* helperName = "tarsel-webview";
constexpr const char* webProcessName = "WebKitWebProces";

pid_t findProcess (const std::string& namePrefix)
{
    for (const auto& p : probe::webViewProcesses())
        if (p.name.rfind (namePrefix, 0) == 0)
            return p.pid;

    return -1;
}

pid_t findHelper() { return findProcess (helperName); }

// Another process of the host's, which nothing the web view does may reach. Killed when the
// test ends, however it ends.
class Bystander
{
public:
    Bystander() : pid (fork())
    {
        if (pid == 0)
        {
            pause();
            _exit (0);
        }
    }

    ~Bystander()
    {
        if (pid > 0)
            kill (pid, SIGKILL);
    }

    Bystander (const Bystander&) = delete;
    Bystander& operator= (const Bystander&) = delete;

    bool isAlive() const { return pid > 0 && kill (pid, 0) == 0 && waitpid (pid, nullptr, WNOHANG) == 0; }

    const pid_t pid;
};

// Waits for a child process of this one to exit (killing it at the deadline); its exit
// status, or -1 when it had to be killed or did not exit normally.
int exitStatusWithin (pid_t child, int timeoutMs)
{
    const auto handle = webview::detail::ChildHandle::open (child);
    pollfd ended { handle.getDescriptor(), POLLIN, 0 };
    const bool endedInTime = poll (&ended, 1, timeoutMs) == 1;

    if (! endedInTime)
        handle.kill();

    int status = 0;
    waitpid (child, &status, 0);
    return endedInTime && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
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

// Losing the helper, or the web process without which the helper ends itself.
class LosingAWebViewProcess : public testing::TestWithParam<const char*>
{
};

INSTANTIATE_TEST_SUITE_P (BrowserLifecycle, LosingAWebViewProcess, testing::Values (helperName, webProcessName));

TEST_P (LosingAWebViewProcess, LeavesTheHostRunning)
{
    LogCapture log;
    ParameterHost host;
    auto page = std::make_unique<OpenedPage> (host);
    ASSERT_TRUE (page->waitUntilReady());

    const auto lost = findProcess (GetParam());
    ASSERT_GT (lost, 0) << describe (probe::webViewProcesses());
    ASSERT_EQ (kill (lost, SIGKILL), 0);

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

TEST (BrowserLifecycle, AHostThatReapsEveryChildLosesNoOtherProcess)
{
    ParameterHost host;
    const ScopedReapingEveryChild reaping;
    const Bystander bystander;
    ASSERT_GT (bystander.pid, 0);

    // Closed as usual: the helper quits, and the host reaps it before the layer can.
    {
        OpenedPage page (host);
        ASSERT_TRUE (page.waitUntilReady());
    }

    // Closed while stopped: the layer kills it after the grace period, and the host reaps it.
    {
        auto page = std::make_unique<OpenedPage> (host);
        ASSERT_TRUE (page->waitUntilReady());
        const auto helper = findHelper();
        ASSERT_GT (helper, 0) << describe (probe::webViewProcesses());
        ASSERT_EQ (kill (helper, SIGSTOP), 0);
    }

    EXPECT_TRUE (pumpUntil ([]
                            { return probe::webViewProcesses().size() == 1; },
                            10000))
        << describe (probe::webViewProcesses());
    EXPECT_TRUE (bystander.isAlive());
}

TEST (BrowserLifecycle, AForkedChildOfTheHostExitsWhileABrowserIsOpen)
{
    ParameterHost host;

    // A closed browser leaves its helper to the background reaper, whose thread then runs.
    {
        OpenedPage closed (host);
        ASSERT_TRUE (closed.waitUntilReady());
    }

    OpenedPage page (host);
    ASSERT_TRUE (page.waitUntilReady());

    // exit() runs the static destructors in the child, the background reaper's among them.
    const auto child = fork();

    if (child == 0)
        std::exit (0);

    ASSERT_GT (child, 0);
    EXPECT_EQ (exitStatusWithin (child, 10000), 0) << "the forked child did not exit";

    // The child took nothing of the parent's with it.
    const auto sum = page.evaluate ("1 + 1");
    ASSERT_TRUE (sum.has_value());
    EXPECT_EQ (static_cast<int> (*sum), 2);
}
