#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// Runs a check that might hang or crash in a forked copy of the test process, which is
// killed when it has not finished within the deadline. Returns "passed" when the check
// returned true, and otherwise what went wrong, for the test's message.
inline juce::String runInChildProcess (const std::function<bool()>& check, unsigned deadlineSeconds = 30)
{
    constexpr int wrongResult = 3;

    const auto pid = ::fork();

    if (pid == 0)
    {
        ::alarm (deadlineSeconds);
        ::_exit (check() ? 0 : wrongResult);
    }

    if (pid < 0)
        return "could not fork";

    int status = 0;
    while (::waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return "could not wait for the child";

    if (WIFSIGNALED (status))
    {
        if (WTERMSIG (status) == SIGALRM)
            return "no answer within " + juce::String (deadlineSeconds) + " s";

        return "crashed: " + juce::String (::strsignal (WTERMSIG (status)));
    }

    const auto code = WEXITSTATUS (status);

    if (code == wrongResult)
        return "wrong result";

    return code == 0 ? juce::String ("passed") : "exited with code " + juce::String (code);
}
