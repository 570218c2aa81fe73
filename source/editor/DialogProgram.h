#pragma once

#include "FileDialogCommand.h"

#include <sys/types.h>

// A dialog program in a process group of its own, so that ending it ends whatever it started
// too. It is held through a pidfd and waited for through it alone: a host that reaps every
// child itself may take the program first, and its number may then go to another process.
class DialogProgram
{
public:
    // Starts the program with outputFd as its standard output and /dev/null for its input and
    // errors. When it could not be started or held, isHeld() is false, whyNotHeld() says why
    // and a program that did start has been ended as end() would.
    DialogProgram (const FileDialogCommand&, int outputFd);

    // Ends a program still held.
    ~DialogProgram();

    bool isHeld() const noexcept { return pidfd >= 0; }
    const juce::String& whyNotHeld() const noexcept { return problem; }

    // Readable once the program has exited, for poll.
    int exitDescriptor() const noexcept { return pidfd; }

    // Waits for the program to exit and lets it go. True when it exited with status 0, or when
    // the host reaped it first and its status is lost.
    bool waitForExit() noexcept;

    // Kills the program and its process group, then lets it go.
    void end() noexcept;

private:
    pid_t pid = -1;
    int pidfd = -1;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (DialogProgram)
};
