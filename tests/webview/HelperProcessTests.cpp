// The pipe side of the helper process, with stand-in helpers made of shell scripts.

#include "ChildProcess.h"
#include "support/ReapingEveryChild.h"

#include <webview/detail/HelperProcess.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using webview::detail::HelperProcess;
namespace wire = webview::wire;

namespace
{
using namespace std::chrono_literals;

bool eventually (const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (2ms);
    }

    return true;
}

// Still a process of ours: running, stopped or a zombie not yet reaped.
bool processExists (pid_t pid) { return kill (pid, 0) == 0; }

// A thread of a host that forks all the time, as some do to start their own helpers; it
// runs until the process ends.
void startForkingForever()
{
    std::thread ([]
                 {
        for (;;)
        {
            const auto child = fork();

            if (child == 0)
                _exit (0);

            if (child > 0)
                waitpid (child, nullptr, 0);
        } })
        .detach();
}

wire::Message megabyteMessage()
{
    return { wire::MessageType::evaluate, { "0", std::string (1u << 20, 'x') } };
}

const wire::Message smallMessage { wire::MessageType::evaluate, { "0", "1 + 1" } };

std::set<int> openDescriptorsOf (pid_t pid)
{
    std::set<int> fds;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/" + std::to_string (pid) + "/fd"))
        fds.insert (std::stoi (entry.path().filename().string()));

    return fds;
}

// The file a path leads to (a descriptor's link under /proc too), to tell whether two
// descriptors are the same file.
std::pair<dev_t, ino_t> fileIdentity (const std::string& path)
{
    struct stat status
    {
    };

    if (stat (path.c_str(), &status) != 0)
        return {};

    return { status.st_dev, status.st_ino };
}

bool canStartAThread()
{
    try
    {
        std::thread ([] {}).join();
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}

// Exit statuses of a check run in a child process.
enum CheckStatus
{
    held = 0,
    failed = 1,
    cannotRunHere = 77
};

// Runs the check as the first process of a new PID namespace (with a user namespace, so
// that no privilege is needed), where numbers are handed out in order and the next one can
// be chosen through ns_last_pid. Only a single-threaded process may enter a new user
// namespace: that is a fresh copy of the test program, started for this case alone, which
// then forks the namespace's first process.
ChildOutcome runInNewPidNamespace (const std::function<int()>& check)
{
    return runInChildProcess ([&]
                              {
        if (unshare (CLONE_NEWUSER | CLONE_NEWPID) != 0)
            return static_cast<int> (cannotRunHere);

        const auto first = fork();

        if (first == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            _exit (check());
        }

        int status = 0;

        while (first > 0 && waitpid (first, &status, 0) < 0 && errno == EINTR)
        {
        }

        return first > 0 && WIFEXITED (status) ? WEXITSTATUS (status) : static_cast<int> (failed); });
}

// The next process started in this PID namespace gets this number.
bool makeNextProcessNumber (pid_t pid)
{
    std::ofstream lastPid ("/proc/sys/kernel/ns_last_pid");
    lastPid << pid - 1;
    lastPid.close();
    return ! lastPid.fail();
}

}

class HelperProcessTest : public testing::Test
{
protected:
    std::unique_ptr<HelperProcess> launch (const char* script)
    {
        return launchFile (writeScript (script));
    }

    juce::File writeScript (const char* script)
    {
        auto file = folder.getFile().getChildFile ("helper");
        EXPECT_TRUE (folder.getFile().createDirectory());
        EXPECT_TRUE (file.replaceWithText (juce::String ("#!/bin/sh\n") + script + "\n", false, false, "\n"));
        EXPECT_TRUE (file.setExecutePermission (true));
        return file;
    }

    std::unique_ptr<HelperProcess> launchFile (const juce::File& file)
    {
        HelperProcess::Callbacks callbacks;
        callbacks.messageReceived = [this] (wire::Message&&)
        { ++received; };
        callbacks.ended = [this]
        { ended = true; };

        return HelperProcess::launch (file.getFullPathName().toStdString(), { "PATH=/usr/bin:/bin" }, std::move (callbacks));
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder;
    std::atomic<int> received { 0 };
    std::atomic<bool> ended { false };
};

TEST_F (HelperProcessTest, AHelperThatStopsReadingIsEndedOnceTheBoundIsReached)
{
    // It keeps its output open and never reads: only being killed ends it.
    auto process = launch ("exec sleep 60");
    ASSERT_NE (process, nullptr);

    const auto messages = 3 * HelperProcess::maxUnsentBytes / (1u << 20);

    for (std::size_t i = 0; i < messages && ! ended; ++i)
    {
        process->send (megabyteMessage());
        std::this_thread::sleep_for (1ms); // lets the pipe thread take what is queued
    }

    EXPECT_TRUE (eventually ([this]
                             { return ended.load(); }))
        << "the helper was never taken for hung";
}

TEST_F (HelperProcessTest, AHelperThatKeepsReadingIsNeverTakenForHung)
{
    // It sends every frame straight back, so what it has read can be counted.
    auto process = launch ("exec cat");
    ASSERT_NE (process, nullptr);

    // Three times the bound passes through, a few megabytes in flight at any time.
    const auto messages = static_cast<int> (3 * HelperProcess::maxUnsentBytes / (1u << 20));

    for (int i = 0; i < messages; ++i)
    {
        process->send (megabyteMessage());
        ASSERT_TRUE (eventually ([&]
                                 { return received >= i - 4 || ended; }));
    }

    EXPECT_TRUE (eventually ([&]
                             { return received == messages || ended; }));
    EXPECT_FALSE (ended);
    EXPECT_EQ (received, messages);
}

TEST_F (HelperProcessTest, ClosingDoesNotWaitForAStoppedHelper)
{
    auto process = launch ("exec cat");
    ASSERT_NE (process, nullptr);

    const auto pid = process->getProcessId();
    ASSERT_EQ (kill (pid, SIGSTOP), 0);

    // A close that waited for the helper would have had to kill it first.
    process.reset();
    EXPECT_TRUE (processExists (pid));

    // In the background it is then killed and reaped.
    EXPECT_TRUE (eventually ([pid]
                             { return ! processExists (pid); }));
}

TEST_F (HelperProcessTest, AHelperReapedByTheHostLeavesTheProcessThatTakesItsNumberAlone)
{
    // It quits once it has read a byte.
    const auto script = writeScript ("head -c 1 > /dev/null");

    const auto outcome = runInNewPidNamespace ([&]
                                               {
        const ScopedReapingEveryChild reaping;
        auto process = launchFile (script);

        if (process == nullptr)
            return failed;

        const auto helper = process->getProcessId();
        process->send (smallMessage);

        if (! eventually ([&] { return ended && ! processExists (helper); }))
            return failed;

        // An unrelated process of the host's now has the helper's number.
        if (! makeNextProcessNumber (helper))
            return cannotRunHere;

        const auto bystander = fork();

        if (bystander == 0)
        {
            pause();
            _exit (0);
        }

        if (bystander != helper)
            return cannotRunHere;

        // Past the grace period, a helper still there by its number would have been killed.
        process.reset();
        std::this_thread::sleep_for (3s);
        return processExists (bystander) ? held : failed; });

    if (outcome.exitedWith (cannotRunHere))
        GTEST_SKIP() << "needs a PID namespace of its own";

    EXPECT_TRUE (outcome.exitedWith (held)) << "the process that took the reaped helper's number was signalled (" << outcome << ")";
}

TEST_F (HelperProcessTest, EachHelperHasThePipesAndTheHostsStandardErrorAndNoOtherDescriptorOfTheHost)
{
    // Hosts may run with standard streams closed. The pipes would then get their numbers, and
    // so would any other descriptor the layer opened for itself: the host's own writes to
    // those numbers would reach it, and a helper started next would take it for the host's
    // standard error.
    const std::vector<std::vector<int>> closedInHost { {}, { 0 }, { 1 }, { 2 }, { 0, 1 }, { 0, 1, 2 } };
    const auto script = writeScript ("exec cat");

    for (const auto& closed : closedInHost)
    {
        const auto outcome = runCheckInChildProcess ([&]
                                                     {
            for (int fd : closed)
                close (fd);

            // The file the helpers' standard error must be.
            const bool hostHasStandardError = std::find (closed.begin(), closed.end(), STDERR_FILENO) == closed.end();
            const auto standardError = fileIdentity (hostHasStandardError ? "/proc/self/fd/2" : "/dev/null");

            // Open in the host without close-on-exec, where it takes none of the closed
            // numbers: a helper that inherited it would show it.
            const int opened = open ("/dev/null", O_RDONLY);
            const int inheritable = fcntl (opened, F_DUPFD, 10);
            close (opened);

            // Two open at once; the first closed before a third starts, so that by then the
            // background reaper has opened what it needs too.
            auto first = launchFile (script);
            auto second = launchFile (script);

            if (first == nullptr)
                return false;

            first.reset();
            auto third = launchFile (script);

            if (inheritable < 0 || second == nullptr || third == nullptr)
                return false;

            for (int fd : closed)
            {
                [[maybe_unused]] const auto written = write (fd, "host output\n", 12);
            }

            second->send (smallMessage);
            third->send (smallMessage);

            if (! eventually ([&] { return received == 2 || ended; }) || ended)
                return false;

            const bool closedStayClosed = std::all_of (closed.begin(), closed.end(), [] (int fd)
                                                       { return fcntl (fd, F_GETFD) < 0; });

            const auto startedRight = [&] (pid_t helper)
            {
                return openDescriptorsOf (helper) == std::set<int> { 0, 1, 2 }
                       && fileIdentity ("/proc/" + std::to_string (helper) + "/fd/2") == standardError;
            };

            return closedStayClosed && startedRight (second->getProcessId()) && startedRight (third->getProcessId()); });

        EXPECT_TRUE (outcome.exitedWith (0)) << "standard streams closed in the host: " << testing::PrintToString (closed) << " (" << outcome << ")";
    }
}

TEST_F (HelperProcessTest, AProcessThatExitsWhileAnotherOfItsThreadsForksEndsEveryTime)
{
    // exit() runs the background reaper's destructor, which a fork on another thread must
    // neither deadlock nor find half done.
    const auto script = writeScript ("exec cat");

    for (int run = 0; run < 40; ++run)
    {
        const auto outcome = runInChildProcess ([&]() -> int
                                                {
            launchFile (script).reset(); // left to the background reaper

            startForkingForever();
            std::this_thread::sleep_for (1ms);
            std::exit (0); },
                                                10s);

        EXPECT_TRUE (outcome.exitedWith (0)) << "run " << run << ": " << outcome;
    }
}

TEST_F (HelperProcessTest, AHelperClosedByAStaticObjectAfterTheBackgroundReaperIsGoneIsEndedThere)
{
    // It never reads, so only being killed ends it before the process does.
    const auto script = writeScript ("exec sleep 60");

    // As a host's own static object that still holds a plug-in with its editor open: made
    // before the reaper's first use, so destroyed after the reaper at exit.
    struct ClosedAtExit
    {
        ~ClosedAtExit()
        {
            const auto pid = helper->getProcessId();
            helper.reset();

            if (processExists (pid))
                _exit (failed);
        }

        std::unique_ptr<HelperProcess> helper;
    };

    const auto outcome = runInChildProcess ([&]() -> int
                                            {
        static ClosedAtExit late;
        late.helper = launchFile (script);

        if (late.helper == nullptr)
            return failed;

        launchFile (script).reset(); // the reaper's first use
        std::exit (held); },
                                            10s);

    EXPECT_TRUE (outcome.exitedWith (held)) << "the helper outlived the process, or closing it used the destroyed reaper (" << outcome << ")";
}

TEST (ChildReaperModuleTest, UnloadingTheModuleWhileOtherThreadsForkNeitherCrashesNorHangs)
{
    // A host loads and unloads the plug-in, each time closing an editor, while other threads
    // of its fork all the time. Runs fail at random when they fail: there are several.
    for (int run = 0; run < 10; ++run)
    {
        const auto outcome = runInChildProcess ([]() -> int
                                                {
            for (int thread = 0; thread < 3; ++thread)
                startForkingForever();

            for (int load = 0; load < 20; ++load)
            {
                void* module = dlopen (REAPER_MODULE, RTLD_NOW | RTLD_LOCAL);

                if (module == nullptr)
                    return failed;

                auto* handOver = reinterpret_cast<bool (*)()> (dlsym (module, "tarselHandAChildToTheReaper"));

                if (handOver == nullptr || ! handOver())
                    return failed;

                dlclose (module);
            }

            return held; },
                                                10s);

        EXPECT_TRUE (outcome.exitedWith (held)) << "run " << run << ": " << outcome;
    }
}

TEST_F (HelperProcessTest, AHelperTheBackgroundReaperCannotTakeIsEndedAndReapedOnClosing)
{
    // It never reads, so it would not end by itself when its input closes.
    const auto script = writeScript ("exec sleep 60");

    const auto outcome = runInChildProcess ([&]
                                            {
        // The limit on processes and threads binds no superuser: run as nobody, which the
        // script's folder must then let in.
        constexpr uid_t nobody = 65534;
        const char* temporaryFolder = std::getenv ("TMPDIR");

        if (geteuid() == 0 && (temporaryFolder == nullptr || chmod (temporaryFolder, 0711) != 0 || setresuid (nobody, nobody, nobody) != 0))
            return static_cast<int> (cannotRunHere);

        auto process = launchFile (script);

        if (process == nullptr)
            return static_cast<int> (failed);

        const auto helper = process->getProcessId();
        const rlimit noMoreThreads { 0, 0 };

        if (setrlimit (RLIMIT_NPROC, &noMoreThreads) != 0 || canStartAThread())
            return static_cast<int> (cannotRunHere);

        process.reset(); // the reaper has no thread to wait with
        return processExists (helper) ? static_cast<int> (failed) : static_cast<int> (held); });

    if (outcome.exitedWith (cannotRunHere))
        GTEST_SKIP() << "needs a limit on threads that binds";

    EXPECT_TRUE (outcome.exitedWith (held)) << "the helper was left behind, or closing threw (" << outcome << ")";
}

TEST_F (HelperProcessTest, AHelperWithoutAPipeThreadIsEndedAndLaunchingFailsQuietly)
{
    // Each tells through its standard error that it was started, so that a launch refused
    // before the helper ran is not taken for the case under test.
    struct StandIn
    {
        const char* description;
        const char* script;
    };

    const StandIn standIns[] = {
        { "quits when its input closes", "echo started >&2; exec cat" },
        { "never reads: only killing ends it", "echo started >&2; exec sleep 60" },
    };

    for (const auto& standIn : standIns)
    {
        const auto script = writeScript (standIn.script);

        const auto outcome = runInChildProcess ([&]
                                                {
            // The limit on processes and threads counts every process of a user and binds no
            // superuser: run as a user of this process alone, which the script's folder must
            // then let in. Setting a user drops every capability.
            const char* temporaryFolder = std::getenv ("TMPDIR");
            const auto loneUser = static_cast<uid_t> (0x7f000000 + getpid());

            if (geteuid() != 0 || temporaryFolder == nullptr || chmod (temporaryFolder, 0711) != 0
                || setgroups (0, nullptr) != 0 || setresgid (loneUser, loneUser, loneUser) != 0
                || setresuid (loneUser, loneUser, loneUser) != 0)
                return static_cast<int> (cannotRunHere);

            int standardError[2];

            if (pipe2 (standardError, O_CLOEXEC | O_NONBLOCK) != 0 || dup2 (standardError[1], STDERR_FILENO) < 0)
                return static_cast<int> (failed);

            std::string heard;
            const auto helperSaidStarted = [&]
            {
                char chunk[256];

                for (ssize_t n; (n = read (standardError[0], chunk, sizeof (chunk))) > 0;)
                    heard.append (chunk, static_cast<std::size_t> (n));

                return heard.find ("started") != std::string::npos;
            };

            // One helper run and closed first: the background reaper then has its thread and
            // descriptor, as it does once a host has closed an editor.
            auto first = launchFile (script);

            if (first == nullptr)
                return static_cast<int> (failed);

            const auto firstHelper = first->getProcessId();
            first.reset();

            if (! eventually ([&] { return ! processExists (firstHelper) && helperSaidStarted(); }))
                return static_cast<int> (failed);

            heard.clear();

            // Room for one more process or thread, the helper's, and none for the pipe thread.
            const auto threads = static_cast<rlim_t> (std::distance (std::filesystem::directory_iterator ("/proc/self/task"),
                                                                     std::filesystem::directory_iterator {}));
            const rlimit noMoreThreads { threads, threads + 1 }, roomForTheHelper { threads + 1, threads + 1 };

            if (setrlimit (RLIMIT_NPROC, &noMoreThreads) != 0 || canStartAThread() || setrlimit (RLIMIT_NPROC, &roomForTheHelper) != 0)
                return static_cast<int> (cannotRunHere);

            const auto openBefore = openDescriptorsOf (getpid());

            try
            {
                if (launchFile (script) != nullptr)
                    return static_cast<int> (failed);
            }
            catch (...)
            {
                return static_cast<int> (failed);
            }

            // No child left, not even a zombie (looked at without reaping it here).
            const auto noChildLeft = []
            {
                siginfo_t info {};
                return waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
            };

            const bool gone = eventually ([&] { return helperSaidStarted() && noChildLeft(); });
            return gone && openDescriptorsOf (getpid()) == openBefore ? static_cast<int> (held) : static_cast<int> (failed); });

        if (outcome.exitedWith (cannotRunHere))
            GTEST_SKIP() << "needs to run as the superuser, and a limit on threads that binds";

        EXPECT_TRUE (outcome.exitedWith (held)) << "a helper that " << standIn.description
                                                << " was left behind, a descriptor stayed open, or launching threw (" << outcome << ")";
    }
}
