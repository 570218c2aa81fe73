/*
 * Starts Xvfb as a child process, learns the display number it picked through a pipe, and points
 * DISPLAY at it; the destructor stops and reaps the server. If spawning fails or no number arrives
 * in time, the session stays not running and DISPLAY is left untouched.
 */
#include "support/XvfbSession.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Xvfb writes the display number it chose to this descriptor once it accepts clients.
constexpr int displayFd = 3;
constexpr int startTimeoutMs = 15000;
}

XvfbSession::XvfbSession()
{
    int fds[2];

    // O_CLOEXEC keeps both ends out of the child. Only the dup2 copy on descriptor 3, which does
    // not inherit the flag, reaches Xvfb.
    if (pipe2 (fds, O_CLOEXEC) != 0)
        return;

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    posix_spawn_file_actions_adddup2 (&files, fds[1], displayFd);
    posix_spawn_file_actions_addopen (&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const std::string fdText = std::to_string (displayFd);
    const char* argv[] = { "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-terminate", nullptr };

    pid_t child = -1;
    const bool spawned = posix_spawnp (&child, "Xvfb", &files, nullptr, const_cast<char**> (argv), environ) == 0;
    posix_spawn_file_actions_destroy (&files);
    // Closing the write end here lets read report end of file if Xvfb exits before writing.
    close (fds[1]);

    std::string number;

    // Collects digits until a newline. Each byte may wait up to the timeout, and end of file, an
    // error or a timeout stops the loop early.
    for (pollfd p { fds[0], POLLIN, 0 }; spawned && poll (&p, 1, startTimeoutMs) > 0;)
    {
        char c;

        if (read (fds[0], &c, 1) != 1 || c == '\n')
            break;

        number += c;
    }

    close (fds[0]);

    if (! spawned)
        return;

    pid = child;

    // A server that gave no number is killed and reaped, so no stray process is left and isRunning
    // reports false.
    if (number.empty())
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        pid = -1;
        return;
    }

    display = ":" + number;
    setenv ("DISPLAY", display.c_str(), 1);

    if (auto* connection = XOpenDisplay (display.c_str()))
    {
        const char* windowManagerAtoms[] = {
            "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
            "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE",
            "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS",
            "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS"
        };

        for (const char* name : windowManagerAtoms)
            XInternAtom (connection, name, False);

        // Waits until the server has made all the atoms before construction returns.
        XSync (connection, False);
        atomKeeper = connection;
    }
}

XvfbSession::~XvfbSession()
{
    if (pid <= 0)
        return;

    // The atom connection closes first, then SIGTERM is sent; waitpid is retried only when a
    // signal interrupts it.
    if (atomKeeper != nullptr)
        XCloseDisplay (static_cast<Display*> (atomKeeper));

    kill (pid, SIGTERM);
    while (waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}
