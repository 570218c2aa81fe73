// The background reaper in a module of its own, for tests that load and unload it as a host
// loads and unloads the plug-in.

#include <webview/detail/ChildHandle.h>
#include <webview/detail/ChildReaper.h>

#include <chrono>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

// Starts a child that waits to be killed and hands it to the reaper, which then has its fork
// handlers and its thread. The child also ends with the thread that started it, should the
// process leave without killing it. False when it could not be started or handed over.
extern "C" __attribute__ ((visibility ("default"))) bool tarselHandAChildToTheReaper()
{
    const auto parent = getpid();
    const auto pid = fork();

    if (pid == 0)
    {
        if (prctl (PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent)
            pause();

        _exit (0);
    }

    if (pid < 0)
        return false;

    auto child = webview::detail::ChildHandle::open (pid);

    if (webview::detail::reapInBackground (child, std::chrono::milliseconds (1)))
        return true;

    child.killAndReap();
    return false;
}
