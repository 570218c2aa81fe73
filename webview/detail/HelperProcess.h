#pragma once

#include <webview/detail/ChildHandle.h>
#include <webview/protocol/WireFormat.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webview::detail
{

// The running helper and the pipes to it. A thread of its own reads and writes the pipes, so
// that no caller ever blocks on a stuck or dead helper.
class HelperProcess
{
public:
    struct Callbacks
    {
        // Both are called on the pipe thread, and never once the destructor has returned.
        std::function<void (wire::Message&&)> messageReceived;
        std::function<void()> ended; // once, when the helper's output closes or turns to garbage
    };

    // Null when the executable could not be started, or no thread could be had to talk to it.
    static std::unique_ptr<HelperProcess> launch (const std::string& executable,
                                                  const std::vector<std::string>& environment,
                                                  Callbacks callbacks);

    // Closes the pipes, which makes the helper quit, and leaves it to be reaped in the
    // background (killed if it lingers), so that a stopped helper never stalls the caller.
    // Never throws: a helper the background reaper cannot take is killed and reaped here.
    ~HelperProcess();

    // Queues a message; never blocks. A helper that stops reading until maxUnsentBytes wait
    // to be written is taken for hung and killed.
    void send (const wire::Message& message);

    // Far more than a page ever has in flight.
    static constexpr std::size_t maxUnsentBytes = std::size_t { 32 } * 1024 * 1024;

    // The largest message worth sending: one this size still leaves room for what is already
    // waiting, so that a single large message is never what ends a working helper.
    static constexpr std::size_t maxMessageBytes = maxUnsentBytes / 2;

    pid_t getProcessId() const noexcept { return helper.getProcessId(); }

private:
    HelperProcess (ChildHandle helper, int toHelper, int fromHelper, int wakeFd, Callbacks callbacks);

    // False when no thread could be started; the helper is then ended by the destructor.
    bool startPipeThread() noexcept;

    void run();
    bool readFromHelper (wire::FrameDecoder& decoder);
    bool writeToHelper (std::string& outgoing);
    void wake();
    void stopWriting();

    ChildHandle helper; // handed to the background reaper when this goes
    const int toHelperFd, fromHelperFd, wakeFd;
    Callbacks callbacks;

    std::mutex queueLock;
    std::string queued;
    std::size_t unsentBytes = 0; // queued here, and taken by the pipe thread but not yet written
    bool stopRequested = false;
    bool givenUp = false;

    std::thread pipeThread;
};

} // namespace webview::detail
