// Another process's window embedded in a component, as the helper's is, and what becomes of
// it and of JUCE's calls about it when the embedding goes. Meant for the sanitized build: a
// call that runs on the embedding after it was deleted shows there as a use after free.

// Before Xlib's macros.
#include <gtest/gtest.h>

// For JUCE's own X connection, whose events the test hands to JUCE one batch at a time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/MessagePump.h"

#include <webview/detail/EmbeddedWindow.h>

#include <poll.h>

namespace juce
{
// JUCE's entry for a host's run loop: runs the callback of one descriptor that has input.
struct LinuxEventLoopInternal
{
    static void invokeEventLoopCallbackForFd (int);
};
}

namespace
{
using webview::detail::EmbeddedWindow;

// A window of another X client, standing in for the helper's.
class ForeignWindow
{
public:
    ForeignWindow()
        : display (XOpenDisplay (nullptr)),
          window (display != nullptr ? XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 300, 200, 0, 0, 0) : 0)
    {
        if (display != nullptr)
            XSync (display, False);
    }

    ~ForeignWindow()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    ForeignWindow (const ForeignWindow&) = delete;
    ForeignWindow& operator= (const ForeignWindow&) = delete;

    bool isOpen() const { return window != 0; }

    void resize (unsigned int width)
    {
        XWindowChanges changes {};
        changes.width = static_cast<int> (width);
        changes.height = 150;
        XConfigureWindow (display, window, CWWidth | CWHeight, &changes);
        XSync (display, False);
    }

    void destroy()
    {
        XDestroyWindow (display, std::exchange (window, 0));
        XSync (display, False);
    }

    ::Window parent() const
    {
        ::Window root = 0, parentWindow = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parentWindow, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            XFree (children);

        return parentWindow;
    }

    ::Window root() const { return DefaultRootWindow (display); }
    unsigned long id() const { return window; }

private:
    Display* display;
    ::Window window;
};

// Has JUCE read and dispatch what the X server has sent it by now, and nothing else: the
// calls that its embedding posts in answer are then queued, not yet run.
bool deliverXEventsToJuce()
{
    const int fd = XConnectionNumber (juce::XWindowSystem::getInstance()->getDisplay());
    pollfd input { fd, POLLIN, 0 };

    if (poll (&input, 1, 5000) != 1)
        return false;

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    return true;
}

struct QueuedWhenRemoved
{
    const char* name;
    int resizes;
    bool windowDestroyed; // its process gone too
};

const QueuedWhenRemoved removalCases[] {
    { "one resize", 1, false },
    { "several resizes", 3, false },
    { "a resize, then the window gone", 1, true },
};
}

TEST (EmbeddedWindow, NoCallAboutTheWindowRunsAfterTheEmbeddingIsGone)
{
    for (const auto& c : removalCases)
    {
        SCOPED_TRACE (c.name);

        ForeignWindow foreign;
        ASSERT_TRUE (foreign.isOpen());

        juce::Component owner;
        owner.setSize (400, 300);
        owner.addToDesktop (0);
        owner.setVisible (true);

        auto embedded = std::make_unique<EmbeddedWindow> (owner, foreign.id());
        embedded->setBounds (owner.getLocalBounds());
        pumpFor (100);
        ASSERT_NE (foreign.parent(), foreign.root()) << "the window was never embedded";

        for (int i = 0; i < c.resizes; ++i)
            foreign.resize (static_cast<unsigned int> (100 + 10 * i));

        ASSERT_TRUE (deliverXEventsToJuce());

        if (c.windowDestroyed)
            foreign.destroy();

        embedded.reset();

        if (! c.windowDestroyed)
        {
            EXPECT_EQ (foreign.parent(), foreign.root()) << "the window was not let go at once";
        }

        pumpFor (100);
    }
}
