/*
 * Plays the source side of an XDND drag over a private X connection. It finds the deepest
 * drop-aware window under a point, offers a text/uri-list, and waits for the target's status and
 * finish messages. A DragSource owns a hidden 1x1 window that becomes owner of XdndSelection, so
 * the target fetches the addresses through selection requests, which waitFor answers while it
 * waits. The test's pump runs between reads so the web view on the other side can process the
 * drag, and every wait gives up after five seconds.
 */
#include "support/XdndDrop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace
{
struct Atoms
{
    // Passing False makes the server create any atom that does not yet exist, so every name
    // resolves even on a bare server.
    explicit Atoms (Display* d)
        : aware (XInternAtom (d, "XdndAware", False)), selection (XInternAtom (d, "XdndSelection", False)),
          enter (XInternAtom (d, "XdndEnter", False)), position (XInternAtom (d, "XdndPosition", False)),
          status (XInternAtom (d, "XdndStatus", False)), drop (XInternAtom (d, "XdndDrop", False)),
          leave (XInternAtom (d, "XdndLeave", False)), finished (XInternAtom (d, "XdndFinished", False)),
          actionCopy (XInternAtom (d, "XdndActionCopy", False)), uriList (XInternAtom (d, "text/uri-list", False)),
          targets (XInternAtom (d, "TARGETS", False))
    {
    }

    Atom aware, selection, enter, position, status, drop, leave, finished, actionCopy, uriList, targets;
};

class DragSource
{
public:
    DragSource (Display* d, std::string data)
        : display (d), atoms (d), uriList (std::move (data)),
          window (XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0))
    {
        // PropertyNotify events are needed only by serverTime, to learn a real server timestamp.
        XSelectInput (display, window, PropertyChangeMask);
        time = serverTime();
        // The XDND messages below carry this same time, so the target's selection requests match
        // this ownership.
        XSetSelectionOwner (display, atoms.selection, window, time);
    }

    ~DragSource() { XDestroyWindow (display, window); }

    bool drop (int rootX, int rootY, const std::function<void()>& pump)
    {
        const auto target = innermostAwareWindow (rootX, rootY);

        if (target == None)
            return false;

        // XdndEnter carries the source window, the protocol version in the top byte of the second
        // word, and the single offered type in the first type slot.
        send (target, atoms.enter, { static_cast<long> (window), 5L << 24, static_cast<long> (atoms.uriList), 0, 0 });
        // XdndPosition packs root x in the upper 16 bits and y in the lower; for example (100, 50)
        // becomes 6553650.
        const auto point = (static_cast<long> (rootX) << 16) | rootY;
        send (target, atoms.position, { static_cast<long> (window), 0, point, static_cast<long> (time), static_cast<long> (atoms.actionCopy) });

        const auto status = waitFor (atoms.status, pump);

        // Bit 0 of the status's second word is the target's acceptance. A missing or refused
        // answer ends the drag with XdndLeave instead of a drop.
        if (! status.has_value() || (status->data.l[1] & 1) == 0)
        {
            send (target, atoms.leave, { static_cast<long> (window), 0, 0, 0, 0 });
            XFlush (display);
            return false;
        }

        send (target, atoms.drop, { static_cast<long> (window), 0, static_cast<long> (time), 0, 0 });
        // Gives true as soon as XdndFinished arrives within the timeout; that message's own fields
        // are not looked at.
        return waitFor (atoms.finished, pump).has_value();
    }

private:
    Time serverTime()
    {
        // Appending nothing still makes the server report the change, with its time.
        XChangeProperty (display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);

        XEvent event;
        XWindowEvent (display, window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    bool isAware (Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* value = nullptr;
        // Reads at most one long of XdndAware. The window counts as aware whenever the property
        // exists with any type, whatever version it holds.
        const auto found = XGetWindowProperty (display, w, atoms.aware, 0, 1, False, AnyPropertyType, &type, &format,
                                               &count, &remaining, &value)
                               == Success
                           && type != None;

        if (value != nullptr)
            XFree (value);

        return found;
    }

    Window innermostAwareWindow (int rootX, int rootY)
    {
        Window found = None;
        const auto root = DefaultRootWindow (display);

        // Walks down from the root one child at a time, remembering the deepest aware window seen;
        // the root itself is never a candidate. It stops when the point lies over no further child
        // or the translation fails.
        for (Window current = root, child = None;; current = child)
        {
            if (current != root && isAware (current))
                found = current;

            int x = 0, y = 0;

            if (! XTranslateCoordinates (display, root, current, rootX, rootY, &x, &y, &child) || child == None)
                return found;
        }
    }

    void send (Window target, Atom type, std::vector<long> data)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;

        for (std::size_t i = 0; i < data.size(); ++i)
            event.xclient.data.l[i] = data[i];

        // With no event mask, the event goes to the client that created the target window.
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
    }

    // Answers requests for the dropped data meanwhile: the target may ask for it at any time.
    std::optional<XClientMessageEvent> waitFor (Atom type, const std::function<void()>& pump)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (std::chrono::steady_clock::now() < deadline)
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type == SelectionRequest)
                    answer (event.xselectionrequest);
                else if (event.type == ClientMessage && event.xclient.message_type == type)
                    return event.xclient;
            }

            // Runs the test's loop between reads of the connection, so the target's process gets
            // time to answer.
            pump();
        }

        return std::nullopt;
    }

    void answer (const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // A requestor that names no property gets the data in a property named after the target,
        // as ICCCM allows for older clients.
        reply.xselection.property = request.property != None ? request.property : request.target;

        if (request.target == atoms.uriList)
        {
            XChangeProperty (display, request.requestor, reply.xselection.property, atoms.uriList, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (uriList.data()), static_cast<int> (uriList.size()));
        }
        else if (request.target == atoms.targets)
        {
            const Atom offered[] = { atoms.targets, atoms.uriList };
            XChangeProperty (display, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (offered), 2);
        }
        else
        {
            // Any other target is refused by replying with no property.
            reply.xselection.property = None;
        }

        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
        XFlush (display);
    }

    Display* display;
    Atoms atoms;
    std::string uriList;
    Window window;
    Time time = CurrentTime;
};
}

bool dropAddresses (int rootX, int rootY, const std::string& uriList, const std::function<void()>& pump)
{
    // A connection of its own keeps these events apart from JUCE's. The deleter closes it on every
    // return, after the DragSource temporary has been destroyed.
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr)
        return false;

    return DragSource (display.get(), uriList).drop (rootX, rootY, pump);
}
