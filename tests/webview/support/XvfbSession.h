#pragma once

#include <string>

#include <sys/types.h>

// A private X server on a display nobody else uses, set as DISPLAY for this process and the
// processes it starts. Stopped again when the session ends; a test program that crashes
// leaves none behind either, since the server ends with its last client.
//
// A bare server lacks the atoms a window manager would have made, which JUCE expects to
// exist; the session makes them and keeps a connection open so that the server keeps them.
class XvfbSession
{
public:
    XvfbSession();
    ~XvfbSession();

    bool isRunning() const noexcept { return pid > 0; }
    pid_t getProcessId() const noexcept { return pid; }
    const std::string& getDisplay() const noexcept { return display; }

    XvfbSession (const XvfbSession&) = delete;
    XvfbSession& operator= (const XvfbSession&) = delete;

private:
    pid_t pid = -1;
    std::string display;
    void* atomKeeper = nullptr;
};
