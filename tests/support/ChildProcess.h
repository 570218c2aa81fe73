#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// Runs work in a forked child and waits for it up to a deadline, so that a hang or a crash
// fails one test instead of stopping the whole test program. The child leaves with work's
// result as its exit status and runs no destructor or exit handler of the parent's objects.
struct ChildOutcome
{
    enum class Ending
    {
        exited,
        killedBySignal,
        timedOut,
        notStarted
    };

    Ending ending;
    int value; // the exit status, or the signal that ended the child

    bool exitedWith (int status) const { return ending == Ending::exited && value == status; }
};

inline ChildOutcome runInChildProcess (const std::function<int()>& work,
                                       std::chrono::milliseconds deadline = std::chrono::seconds (30))
{
    const auto child = ::fork();

    if (child == 0)
        std::_Exit (work());

    if (child < 0)
        return { ChildOutcome::Ending::notStarted, errno };

    const auto giveUpAt = std::chrono::steady_clock::now() + deadline;
    int status = 0;

    while (::waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= giveUpAt)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            return { ChildOutcome::Ending::timedOut, 0 };
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    if (WIFSIGNALED (status))
        return { ChildOutcome::Ending::killedBySignal, WTERMSIG (status) };

    return { ChildOutcome::Ending::exited, WEXITSTATUS (status) };
}

// For a check that answers yes or no: the child exits with 0 when the check held.
inline ChildOutcome runCheckInChildProcess (const std::function<bool()>& check,
                                            std::chrono::milliseconds deadline = std::chrono::seconds (30))
{
    return runInChildProcess ([&]
                              { return check() ? 0 : 1; },
                              deadline);
}

// Lets gtest print an outcome in a failure message.
inline std::ostream& operator<< (std::ostream& out, const ChildOutcome& outcome)
{
    switch (outcome.ending)
    {
        case ChildOutcome::Ending::exited:
            return out << "exited with " << outcome.value;
        case ChildOutcome::Ending::killedBySignal:
            return out << "killed by signal " << outcome.value;
        case ChildOutcome::Ending::timedOut:
            return out << "still running at the deadline";
        case ChildOutcome::Ending::notStarted:
            return out << "not started, errno " << outcome.value;
    }

    return out;
}
