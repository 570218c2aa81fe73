#include "ChildHandle.h"

#include "common/OwnDescriptor.h"

#include <cerrno>
#include <csignal>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C"
{
#include <sys/pidfd.h>
}

namespace webview::detail
{

namespace
{
    // Waits through the pidfd. ECHILD means the child is no longer ours to wait for: the
    // host reaped it first (or ignores SIGCHLD, which reaps every child at once).
    bool waitForEnd (int fd, int options) noexcept
    {
        for (;;)
        {
            siginfo_t info {};

            if (waitid (static_cast<idtype_t> (P_PIDFD), static_cast<id_t> (fd), &info, WEXITED | options) == 0)
                return info.si_pid != 0; // zero: WNOHANG and still running

            if (errno != EINTR)
                return true;
        }
    }
}

ChildHandle ChildHandle::open (pid_t pid) noexcept
{
    const int fd = tarsel::keepAboveStandardStreams (pidfd_open (pid, 0)); // close-on-exec, whatever the flags say
    return fd >= 0 ? ChildHandle (fd, pid) : ChildHandle();
}

ChildHandle::ChildHandle (ChildHandle&& other) noexcept
    : fd (std::exchange (other.fd, -1)), pid (std::exchange (other.pid, 0))
{
}

ChildHandle& ChildHandle::operator= (ChildHandle&& other) noexcept
{
    if (this != &other)
    {
        if (fd >= 0)
            close (fd);

        fd = std::exchange (other.fd, -1);
        pid = std::exchange (other.pid, 0);
    }

    return *this;
}

ChildHandle::~ChildHandle()
{
    if (fd >= 0)
        close (fd);
}

void ChildHandle::kill() const noexcept
{
    if (fd >= 0)
        pidfd_send_signal (fd, SIGKILL, nullptr, 0);
}

bool ChildHandle::reapIfEnded() const noexcept
{
    return fd < 0 || waitForEnd (fd, WNOHANG);
}

void ChildHandle::killAndReap() const noexcept
{
    if (fd < 0)
        return;

    kill();
    waitForEnd (fd, 0);
}

} // namespace webview::detail
