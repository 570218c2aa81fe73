#include "NativeFileDialog.h"

#include "DialogProgram.h"

#include "common/OwnDescriptor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// The delivery is shared by the dialog and the messages it posts to the message thread, so a
// message that runs after the dialog has gone finds the callback empty rather than a freed
// dialog. The callback and the file browser are only touched on the message thread.
struct NativeFileDialog::Delivery : std::enable_shared_from_this<Delivery>
{
    explicit Delivery (ResultCallback c) : callback (std::move (c)) {}

    void post (const juce::Array<juce::File>& chosen)
    {
        juce::MessageManager::callAsync ([self = shared_from_this(), chosen]
                                         { self->answer (chosen); });
    }

    void postFileBrowser (const FileDialogRequest& request)
    {
        juce::MessageManager::callAsync ([self = shared_from_this(), request]
                                         { self->openFileBrowser (request); });
    }

    void answer (const juce::Array<juce::File>& chosen)
    {
        if (const auto toCall = std::exchange (callback, nullptr))
            toCall (chosen);
    }

    // Where no dialog program is installed, or it cannot be started or waited for, JUCE's own
    // file browser shows the dialog in a window of the host's process. Unlike JUCE's native
    // chooser it leaves the working directory and the environment alone and starts no program.
    void openFileBrowser (const FileDialogRequest& request)
    {
        if (callback == nullptr)
            return;

        using Flags = juce::FileBrowserComponent::FileChooserFlags;
        const auto mode = request.isSave ? Flags::saveMode : Flags::openMode;

        fileBrowser = std::make_unique<juce::FileChooser> (request.title, request.startFolder, request.filter, false);
        fileBrowser->launchAsync (mode | Flags::canSelectFiles, [weak = weak_from_this()] (const juce::FileChooser& chooser)
                                  {
                                      if (const auto self = weak.lock())
                                          self->answer (chooser.getResults()); });
    }

    ResultCallback callback;
    std::unique_ptr<juce::FileChooser> fileBrowser; // destroying it closes its window without calling back
};

namespace
{
// Every way a dialog program is not run ends in JUCE's file browser, and says why.
void logFallback (const juce::String& why)
{
    juce::Logger::writeToLog ("[NativeFileDialog] " + why + ": using JUCE's file browser");
}

// A path is a few kilobytes at most; a program that prints more chose nothing.
constexpr std::size_t maxOutputBytes = std::size_t { 64 } * 1024;

// The output pipe's reading end is read without blocking, beside the stop and exit signals.
bool makeOutputPipe (int (&ends)[2])
{
    if (! tarsel::makeOwnPipe (ends))
        return false;

    if (::fcntl (ends[0], F_SETFL, O_NONBLOCK) == 0)
        return true;

    tarsel::closeIfOpen (ends[0]);
    tarsel::closeIfOpen (ends[1]);
    return false;
}

// Reads what is there now; false once the output has ended.
bool readAvailable (int fd, std::string& output, bool& overflowed)
{
    for (;;)
    {
        char chunk[4096];
        const auto n = ::read (fd, chunk, sizeof (chunk));

        if (n < 0)
            return errno == EINTR || errno == EAGAIN;

        if (n == 0)
            return false;

        if (output.size() + static_cast<std::size_t> (n) > maxOutputBytes)
            overflowed = true;
        else
            output.append (chunk, static_cast<std::size_t> (n));
    }
}

enum class Outcome
{
    answered, // chosen holds the files, or nothing
    stopped, // closed from our side first
    notRun // the program could not be started or held
};

// The program is done when it has exited: something it started may hold its output open for
// longer.
Outcome runProgram (const FileDialogCommand& command, int stopFd, juce::Array<juce::File>& chosen)
{
    int output[2];

    if (! makeOutputPipe (output))
    {
        logFallback ("Cannot make a pipe for " + juce::String (command.executable) + " (" + juce::String (std::strerror (errno)) + ")");
        return Outcome::notRun;
    }

    DialogProgram program (command, output[1]);
    ::close (output[1]);

    if (! program.isHeld())
    {
        ::close (output[0]);
        logFallback (program.whyNotHeld());
        return Outcome::notRun;
    }

    std::string text;
    bool overflowed = false, outputOpen = true, stopRequested = false, failed = false;

    for (;;)
    {
        pollfd fds[3] = { { stopFd, POLLIN, 0 }, { program.exitDescriptor(), POLLIN, 0 }, { outputOpen ? output[0] : -1, POLLIN, 0 } };

        if (::poll (fds, 3, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            failed = true;
            break;
        }

        if (fds[0].revents != 0)
        {
            stopRequested = true;
            break;
        }

        if (fds[2].revents != 0)
            outputOpen = readAvailable (output[0], text, overflowed);

        if (fds[1].revents != 0)
        {
            if (outputOpen)
                readAvailable (output[0], text, overflowed);

            break;
        }
    }

    ::close (output[0]);

    if (stopRequested || failed)
    {
        program.end();
        return stopRequested ? Outcome::stopped : Outcome::answered;
    }

    const bool exitedNormally = program.waitForExit();

    if (! overflowed)
        chosen = parseFileDialogOutput (text, exitedNormally);

    return Outcome::answered;
}

// The window the dialog should stay above, as JUCE's own chooser picks it.
juce::uint64 activeWindowId()
{
    if (auto* top = juce::TopLevelWindow::getActiveTopLevelWindow())
        return static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (top->getWindowHandle()));

    return 0;
}
}

NativeFileDialog::NativeFileDialog (const FileDialogRequest& request, ResultCallback callback)
    : delivery (std::make_shared<Delivery> (std::move (callback))),
      stopFd (tarsel::keepAboveStandardStreams (::eventfd (0, EFD_CLOEXEC)))
{
    if (stopFd < 0)
    {
        logFallback (juce::String ("Cannot make the dialog's stop signal (") + juce::String (std::strerror (errno)) + ")");
        delivery->postFileBrowser (request);
        return;
    }

    auto run = [request, environment = copyHostEnvironment(), windowId = activeWindowId(), stop = stopFd, d = delivery]() mutable
    {
        const auto command = findFileDialogCommand (request, std::move (environment), windowId);

        if (! command.has_value())
        {
            logFallback ("No dialog program on PATH (zenity or kdialog)");
            d->postFileBrowser (request);
            return;
        }

        juce::Array<juce::File> chosen;
        const auto outcome = runProgram (*command, stop, chosen);

        if (outcome == Outcome::answered)
            d->post (chosen);
        else if (outcome == Outcome::notRun)
            d->postFileBrowser (request);
    };

    try
    {
        worker = std::thread (std::move (run));
    }
    catch (const std::exception& e)
    {
        logFallback (juce::String ("Cannot start the dialog's thread (") + juce::String (e.what()) + ")");
        delivery->postFileBrowser (request);
    }
}

NativeFileDialog::~NativeFileDialog()
{
    // Dropped first: whatever the callback holds goes here, on the message thread, and a
    // file browser still open closes.
    delivery->callback = nullptr;
    delivery->fileBrowser.reset();

    if (worker.joinable())
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (stopFd, &one, sizeof (one));
        worker.join();
    }

    tarsel::closeIfOpen (stopFd);
}
