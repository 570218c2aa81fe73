#include "support/LoopbackPageServer.h"

LoopbackPageServer::LoopbackPageServer (std::string pageHtml) : html (std::move (pageHtml))
{
    if (listener.createListener (0, "127.0.0.1"))
        thread = std::thread ([this]
                              { serve(); });
}

LoopbackPageServer::~LoopbackPageServer()
{
    stopping = true;
    listener.close(); // wakes the thread from waiting for a connection

    if (thread.joinable())
        thread.join();
}

void LoopbackPageServer::serve()
{
    while (! stopping)
    {
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection == nullptr || stopping)
            return;

        ++requests;

        // The request itself does not matter; reading some of it keeps the client from
        // seeing the connection reset before the answer.
        char request[4096];
        if (connection->waitUntilReady (true, 2000) == 1)
            connection->read (request, sizeof (request), false);

        const auto answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string (html.size())
                            + "\r\nConnection: close\r\n\r\n" + html;
        connection->write (answer.data(), static_cast<int> (answer.size()));
    }
}
