#include "DialogProgram.h"

#include "common/OwnDescriptor.h"
#include "common/SpawnProgram.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The process's exit, or nothing when someone else reaped it first.
std::optional<siginfo_t> reap (idtype_t idType, id_t id) noexcept
{
    siginfo_t info {};

    while (::waitid (idType, id, &info, WEXITED) != 0)
        if (errno != EINTR)
            return std::nullopt;

    return info;
}

// The group is signalled by its number, which is the leader's. That number stays ours while
// the leader is running or has exited unreaped; once someone else has reaped it, it may name
// another process group by now, which must never be signalled.
void endGroupAndReap (pid_t leader, idtype_t idType, id_t id) noexcept
{
    siginfo_t info {};

    if (::waitid (idType, id, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        ::kill (-leader, SIGKILL);

    reap (idType, id);
}
}

DialogProgram::DialogProgram (const FileDialogCommand& command, int outputFd)
{
    const auto started = tarsel::spawnProgram (command.executable, command.arguments, command.environment,
                                               { -1, outputFd, -1 }, tarsel::ProcessGroup::own);

    if (! started.has_value())
    {
        problem = "Could not start " + juce::String (command.executable);
        return;
    }

    // pidfd_open is refused where the kernel is older than 5.3 or a seccomp filter forbids
    // it, and a 5.3 kernel opens the pidfd but cannot wait on it.
    const char* refusedCall = "pidfd_open";
    pidfd = tarsel::keepAboveStandardStreams (static_cast<int> (::syscall (SYS_pidfd_open, *started, 0)));

    if (pidfd >= 0)
    {
        siginfo_t info {};

        if (::waitid (P_PIDFD, static_cast<id_t> (pidfd), &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != EINVAL)
        {
            pid = *started;
            return;
        }

        refusedCall = "waitid";
    }

    // Unheld, it is still ours to end as long as nobody else has reaped it.
    const auto error = errno;
    tarsel::closeIfOpen (std::exchange (pidfd, -1));
    problem = "Cannot wait for " + juce::String (command.executable) + " (" + refusedCall + ": " + juce::String (std::strerror (error)) + ")";
    endGroupAndReap (*started, P_PID, static_cast<id_t> (*started));
}

DialogProgram::~DialogProgram()
{
    end();
}

bool DialogProgram::waitForExit() noexcept
{
    if (pidfd < 0)
        return false;

    const auto exit = reap (P_PIDFD, static_cast<id_t> (pidfd));
    tarsel::closeIfOpen (std::exchange (pidfd, -1));
    return ! exit.has_value() || (exit->si_code == CLD_EXITED && exit->si_status == 0);
}

void DialogProgram::end() noexcept
{
    if (pidfd < 0)
        return;

    endGroupAndReap (pid, P_PIDFD, static_cast<id_t> (pidfd));
    tarsel::closeIfOpen (std::exchange (pidfd, -1));
}
