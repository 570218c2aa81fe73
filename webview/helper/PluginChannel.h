#pragma once

#include <webview/protocol/WireFormat.h>

#include <glib.h>

#include <functional>

// The helper's end of the two protocol pipes. Reads on the GLib main loop; writes block,
// which is fine because the plug-in drains its end on a thread of its own.
class PluginChannel
{
public:
    using MessageHandler = std::function<void (webview::wire::Message&&)>;
    using ClosedHandler = std::function<void()>;

    PluginChannel (int inputFd, int outputFd, MessageHandler onMessage, ClosedHandler onClosed);
    ~PluginChannel();

    void send (const webview::wire::Message& message);

private:
    // Exactly a GUnixFDSourceFunc: GLib calls it through that type.
    static gboolean handleInputReady (gint fd, GIOCondition condition, gpointer self);
    bool readAvailable();

    int input, output;
    unsigned int watchId = 0;
    webview::wire::FrameDecoder decoder;
    MessageHandler messageHandler;
    ClosedHandler closedHandler;
};
