#pragma once

#include <cerrno>
#include <csignal>

#include <sys/wait.h>

// Acts as a host with a SIGCHLD handler of its own that reaps every child as soon as it
// ends, whoever started it. The previous handling comes back afterwards.
class ScopedReapingEveryChild
{
public:
    ScopedReapingEveryChild()
    {
        struct sigaction action
        {
        };
        action.sa_handler = reapAll;
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        sigaction (SIGCHLD, &action, &previous);
    }

    ~ScopedReapingEveryChild() { sigaction (SIGCHLD, &previous, nullptr); }

    ScopedReapingEveryChild (const ScopedReapingEveryChild&) = delete;
    ScopedReapingEveryChild& operator= (const ScopedReapingEveryChild&) = delete;

private:
    static void reapAll (int)
    {
        const auto savedErrno = errno;

        while (waitpid (-1, nullptr, WNOHANG) > 0)
        {
        }

        errno = savedErrno;
    }

    struct sigaction previous
    {
    };
};
