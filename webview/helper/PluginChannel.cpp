/*
 * Reads the plug-in's input pipe whenever GLib reports it ready, feeds the bytes to a frame
 * decoder and passes each whole message to the message handler. End of input, a read error or a
 * malformed frame removes the watch and calls the closed handler. send encodes one frame and
 * writes it out in full, retrying partial writes.
 */
#include "PluginChannel.h"

#include <glib-unix.h>

#include <cerrno>
#include <unistd.h>

PluginChannel::PluginChannel (int inputFd, int outputFd, MessageHandler onMessage, ClosedHandler onClosed)
    : input (inputFd), output (outputFd),
      messageHandler (std::move (onMessage)), closedHandler (std::move (onClosed))
{
    // Hang-up and error are watched too, so a closed pipe still wakes the handler, whose read then
    // returns zero or fails.
    watchId = g_unix_fd_add (input,
                             static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR),
                             &PluginChannel::handleInputReady,
                             this);
}

PluginChannel::~PluginChannel()
{
    if (watchId != 0)
        g_source_remove (watchId);
}

gboolean PluginChannel::handleInputReady (gint, GIOCondition, gpointer self)
{
    auto& channel = *static_cast<PluginChannel*> (self);

    if (channel.readAvailable())
        return G_SOURCE_CONTINUE;

    // Cleared before the source is dropped, so the destructor does not remove a source GLib has
    // already removed.
    channel.watchId = 0;
    channel.closedHandler();
    return G_SOURCE_REMOVE;
}

bool PluginChannel::readAvailable()
{
    char chunk[65536];
    const auto n = read (input, chunk, sizeof (chunk));

    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;

    // End of input means the plug-in closed the editor or died: either way the helper goes.
    if (n <= 0)
        return false;

    decoder.append (chunk, static_cast<std::size_t> (n));

    // One read may carry several frames or part of one, so frames are taken until the decoder
    // needs more bytes.
    for (;;)
    {
        webview::wire::Message message;
        const auto status = decoder.next (message);

        if (status == webview::wire::FrameDecoder::Status::needMore)
            return true;

        if (status == webview::wire::FrameDecoder::Status::malformed)
            return false;

        messageHandler (std::move (message));
    }
}

void PluginChannel::send (const webview::wire::Message& message)
{
    const auto frame = webview::wire::encode (message);
    std::size_t written = 0;

    while (written < frame.size())
    {
        const auto n = write (output, frame.data() + written, frame.size() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return; // the plug-in is gone; the input side will notice and end the loop

        written += static_cast<std::size_t> (n);
    }
}
