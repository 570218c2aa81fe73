// The web-view helper: runs WebKitGTK in a process of its own so that no GTK or WebKit code
// is ever loaded into the plug-in's host. The plug-in talks to it over stdin and stdout.

#include "PluginChannel.h"
#include "WebViewHost.h"

#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// GTK and WebKit print to stdout, so the protocol pipes move to fresh descriptors and the
// standard ones get harmless stand-ins. The copies are close-on-exec so that WebKit's own
// child processes never hold the pipes open.
int moveAside (int standardFd, int replacementFd)
{
    const int moved = fcntl (standardFd, F_DUPFD_CLOEXEC, 3);
    dup2 (replacementFd, standardFd);
    return moved;
}
}

int main (int, char**)
{
    const int devNull = open ("/dev/null", O_RDONLY | O_CLOEXEC);
    const int protocolIn = moveAside (STDIN_FILENO, devNull);
    const int protocolOut = moveAside (STDOUT_FILENO, STDERR_FILENO);
    close (devNull);

    if (protocolIn < 0 || protocolOut < 0)
        return 1;

    // The view is embedded into the plug-in's X11 window, so only X11 will do.
    gdk_set_allowed_backends ("x11");

    if (! gtk_init_check (nullptr, nullptr))
        return 1;

    WebViewHost* host = nullptr;

    PluginChannel channel (
        protocolIn, protocolOut,
        [&host] (webview::wire::Message&& message)
        { host->handle (message); },
        []
        { gtk_main_quit(); });

    WebViewHost webViewHost (channel);
    host = &webViewHost;

    gtk_main();
    return webViewHost.hasFailed() ? 1 : 0;
}
