#include "HelperProcess.h"

#include "ChildReaper.h"

#include "common/OwnDescriptor.h"
#include "common/SpawnProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace webview::detail
{

namespace
{
    // Long enough for WebKit to shut down in an orderly way; a helper still there then is killed.
    constexpr auto exitGracePeriod = std::chrono::milliseconds (1500);

    void closeAll (std::initializer_list<int> fds)
    {
        for (int fd : fds)
            tarsel::closeIfOpen (fd);
    }

    void setNonBlocking (int fd)
    {
        fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);
    }

    // Without a pidfd the helper can only be waited for by its number. Its input is closed,
    // so it quits by itself, straight away; ECHILD means the host has already reaped it.
    void waitForUnheldHelper (pid_t pid)
    {
        while (waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
}

std::unique_ptr<HelperProcess> HelperProcess::launch (const std::string& executable,
                                                      const std::vector<std::string>& environment,
                                                      Callbacks callbacks)
{
    int toHelper[2], fromHelper[2];

    if (! tarsel::makeOwnPipe (toHelper))
        return nullptr;

    if (! tarsel::makeOwnPipe (fromHelper))
    {
        closeAll ({ toHelper[0], toHelper[1] });
        return nullptr;
    }

    const int wakeFd = tarsel::keepAboveStandardStreams (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK));

    // The helper's standard error is the host's, taken as a copy: the host may have made its
    // own close-on-exec, and the copy stays the same file even if another thread of the host
    // closes 2. Without one the helper gets /dev/null, so that nothing it opens lands there.
    const int hostStandardError = fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);

    const pid_t pid = wakeFd >= 0 ? tarsel::spawnProgram (executable, { executable }, environment,
                                                          { toHelper[0], fromHelper[1], hostStandardError },
                                                          tarsel::ProcessGroup::host)
                                        .value_or (-1)
                                  : -1;

    closeAll ({ toHelper[0], fromHelper[1], hostStandardError });

    // Held from here on: the helper is signalled and waited for through its pidfd only.
    ChildHandle helper;
    bool runsUnheld = false;

    if (pid > 0)
    {
        helper = ChildHandle::open (pid);
        runsUnheld = ! helper.isValid() && errno != ESRCH; // ESRCH: it has ended and been reaped
    }

    if (! helper.isValid())
    {
        closeAll ({ toHelper[1], fromHelper[0], wakeFd });

        if (runsUnheld)
            waitForUnheldHelper (pid);

        return nullptr;
    }

    setNonBlocking (toHelper[1]);
    setNonBlocking (fromHelper[0]);

    std::unique_ptr<HelperProcess> process (new HelperProcess (std::move (helper), toHelper[1], fromHelper[0], wakeFd, std::move (callbacks)));

    // Without its pipe thread the helper is of no use: the destructor ends it and closes
    // the pipes, as for any other helper that is done with.
    if (! process->startPipeThread())
        return nullptr;

    return process;
}

HelperProcess::HelperProcess (ChildHandle h, int toHelper, int fromHelper, int wake, Callbacks c)
    : helper (std::move (h)), toHelperFd (toHelper), fromHelperFd (fromHelper), wakeFd (wake), callbacks (std::move (c))
{
}

bool HelperProcess::startPipeThread() noexcept
{
    // No thread to be had (the limit on the user's processes reached, or no memory) is a
    // helper that cannot be run, never an exception thrown into the host.
    try
    {
        pipeThread = std::thread ([this]
                                  { run(); });
        return true;
    }
    catch (...)
    {
        return false;
    }
}

HelperProcess::~HelperProcess()
{
    if (pipeThread.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            stopRequested = true;
        }

        wake();
        pipeThread.join();
    }

    // End of input is the helper's signal to quit.
    closeAll ({ toHelperFd, fromHelperFd, wakeFd });

    // Killed, it ends at once, so this wait is short.
    if (! reapInBackground (helper, exitGracePeriod))
        helper.killAndReap();
}

void HelperProcess::send (const wire::Message& message)
{
    const auto frame = wire::encode (message);

    {
        const std::lock_guard<std::mutex> lock (queueLock);

        if (givenUp)
            return;

        if (unsentBytes + frame.size() > maxUnsentBytes)
        {
            givenUp = true;
            queued.clear();
            helper.kill(); // its output then closes, and the pipe thread reports the end
            return;
        }

        queued += frame;
        unsentBytes += frame.size();
    }

    wake();
}

void HelperProcess::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write (wakeFd, &one, sizeof (one));
}

void HelperProcess::run()
{
    // A write to a helper that has died raises SIGPIPE in this thread; blocked here, the write
    // fails with EPIPE instead of taking the host down.
    sigset_t pipeSignal;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

    wire::FrameDecoder decoder;
    std::string outgoing;
    bool reading = true, writing = true;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (queueLock);

            if (stopRequested)
                return;

            outgoing += queued;
            queued.clear();
        }

        pollfd fds[3] = { { wakeFd, POLLIN, 0 },
                          { reading ? fromHelperFd : -1, POLLIN, 0 },
                          { writing && ! outgoing.empty() ? toHelperFd : -1, POLLOUT, 0 } };

        if (poll (fds, 3, -1) < 0 && errno != EINTR)
            return;

        if (fds[0].revents != 0)
        {
            std::uint64_t count;
            [[maybe_unused]] const auto n = read (wakeFd, &count, sizeof (count));
        }

        if (reading && fds[1].revents != 0 && ! readFromHelper (decoder))
        {
            reading = false;
            writing = false;
            stopWriting();
            callbacks.ended();
        }

        if (writing && fds[2].revents != 0 && ! writeToHelper (outgoing))
        {
            writing = false;
            stopWriting();
        }

        if (! writing)
            outgoing.clear();
    }
}

bool HelperProcess::readFromHelper (wire::FrameDecoder& decoder)
{
    char chunk[65536];
    const auto n = read (fromHelperFd, chunk, sizeof (chunk));

    if (n < 0)
        return errno == EINTR || errno == EAGAIN;

    if (n == 0)
        return false;

    decoder.append (chunk, static_cast<std::size_t> (n));

    for (;;)
    {
        wire::Message message;

        switch (decoder.next (message))
        {
            case wire::FrameDecoder::Status::message:
                callbacks.messageReceived (std::move (message));
                break;

            case wire::FrameDecoder::Status::needMore:
                return true;

            case wire::FrameDecoder::Status::malformed:
                helper.kill();
                return false;
        }
    }
}

bool HelperProcess::writeToHelper (std::string& outgoing)
{
    const auto n = write (toHelperFd, outgoing.data(), outgoing.size());

    if (n < 0)
    {
        if (errno == EINTR || errno == EAGAIN)
            return true;

        if (errno == EPIPE)
        {
            // Take the pending SIGPIPE so that it is not delivered once unblocked.
            sigset_t pipeSignal;
            sigemptyset (&pipeSignal);
            sigaddset (&pipeSignal, SIGPIPE);
            const timespec noWait {};
            sigtimedwait (&pipeSignal, nullptr, &noWait);
        }

        return false;
    }

    outgoing.erase (0, static_cast<std::size_t> (n));

    const std::lock_guard<std::mutex> lock (queueLock);
    unsentBytes -= static_cast<std::size_t> (n);
    return true;
}

void HelperProcess::stopWriting()
{
    // Nothing more can reach the helper, so nothing more is queued for it.
    const std::lock_guard<std::mutex> lock (queueLock);
    givenUp = true;
    queued.clear();
}

} // namespace webview::detail
