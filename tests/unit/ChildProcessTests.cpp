// The helper that runs crash and hang cases in a child: every ending is told apart, each case
// of a test runs in its own child, and a lock held elsewhere in this process cannot stall one.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
using namespace std::chrono_literals;

int returnThree() { return 3; }
int returnZero() { return 0; }
[[noreturn]] int abortHere() { std::abort(); }

[[noreturn]] int sleepForEver()
{
    for (;;)
        std::this_thread::sleep_for (1s);
}

TEST (ChildProcess, TellsHowEachCaseEnded)
{
    struct Case
    {
        const char* what;
        int (*work)();
        std::chrono::milliseconds deadline;
        ChildOutcome::Ending ending;
        int value;
    };
    const Case cases[] = {
        { "returns", returnThree, 30s, ChildOutcome::Ending::exited, 3 },
        { "aborts", abortHere, 30s, ChildOutcome::Ending::killedBySignal, SIGABRT },
        { "never returns", sleepForEver, 2s, ChildOutcome::Ending::timedOut, 0 },
        { "returns after one that hung", returnZero, 30s, ChildOutcome::Ending::exited, 0 },
    };

    for (const auto& c : cases)
    {
        const auto outcome = runInChildProcess (c.work, c.deadline);
        EXPECT_TRUE (outcome.ending == c.ending && outcome.value == c.value) << c.what << ": " << outcome;
    }
}

// A forked child has only the thread that forked: a lock another thread held at that moment
// stays held there for good, and the case would hang. Here the lock is held, and held for
// a while, whenever the child is started.
TEST (ChildProcess, CaseRunsWhileAnotherThreadHoldsALock)
{
    std::mutex shared;
    std::atomic<bool> holding { false }, stop { false };
    std::thread holder ([&]
                        {
        while (! stop)
        {
            {
                const std::lock_guard lock (shared);
                holding = true;
                std::this_thread::sleep_for (50ms);
            }
            std::this_thread::sleep_for (1ms);
        } });

    while (! holding)
        std::this_thread::yield();

    const auto outcome = runCheckInChildProcess ([&]
                                                 {
        const std::lock_guard lock (shared);
        return true; },
                                                 10s);
    stop = true;
    holder.join();

    EXPECT_TRUE (outcome.exitedWith (0)) << outcome;
}
} // namespace
