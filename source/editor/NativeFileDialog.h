#pragma once

#include "FileDialogCommand.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <thread>

// A file dialog shown by the desktop's dialog program (zenity or kdialog) in a process of
// its own, started so that the host's process stays as it was: its working directory and
// environment are never touched, the program gets a copy of the environment and none of the
// host's descriptors, and nothing that can take long (the PATH lookup, the start, the wait)
// happens on the message thread. Where neither program is installed, or the one found cannot
// be started or waited for, JUCE's own file browser shows the dialog instead.
class NativeFileDialog
{
public:
    // Called once on the message thread with the chosen file, or with an empty list when
    // the dialog was cancelled or could not be shown; never after the dialog is destroyed.
    using ResultCallback = std::function<void (const juce::Array<juce::File>&)>;

    // Opens the dialog and returns at once; call on the message thread.
    NativeFileDialog (const FileDialogRequest&, ResultCallback);

    // Closes a dialog that is still open (its program is killed, or the file browser's window
    // goes) without calling back.
    // Waits only for this dialog's thread to see the program gone.
    ~NativeFileDialog();

private:
    struct Delivery;

    std::shared_ptr<Delivery> delivery;
    int stopFd = -1;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (NativeFileDialog)
};
