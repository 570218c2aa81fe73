#pragma once

#include <sys/types.h>

namespace webview::detail
{

// A child process held through a pidfd. Signals and waits go through the descriptor, so
// they reach that process only, never one that has since been given its number: a host
// that reaps every child with waitpid (-1, ...) may have taken it, and the number is then
// free for any other process of the user.
class ChildHandle
{
public:
    ChildHandle() = default;

    // A handle on a child just started. Invalid when it could not be opened, or when the
    // child has already ended and been reaped by someone else.
    static ChildHandle open (pid_t pid) noexcept;

    ChildHandle (ChildHandle&& other) noexcept;
    ChildHandle& operator= (ChildHandle&& other) noexcept;
    ChildHandle (const ChildHandle&) = delete;
    ChildHandle& operator= (const ChildHandle&) = delete;
    ~ChildHandle();

    bool isValid() const noexcept { return fd >= 0; }

    // Readable once the child has ended, for poll.
    int getDescriptor() const noexcept { return fd; }
    pid_t getProcessId() const noexcept { return pid; }

    // SIGKILL; nothing happens to a child that has already ended.
    void kill() const noexcept;

    // Reaps the child if it has ended; true once it is gone, whether reaped here or by
    // someone else before.
    bool reapIfEnded() const noexcept;

    // Kills the child and waits for it to be gone.
    void killAndReap() const noexcept;

private:
    ChildHandle (int descriptor, pid_t processId) noexcept : fd (descriptor), pid (processId) {}

    int fd = -1;
    pid_t pid = 0;
};

} // namespace webview::detail
