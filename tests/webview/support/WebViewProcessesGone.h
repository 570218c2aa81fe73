#pragma once

#include "support/MessagePump.h"
#include "support/ProcessProbe.h"

// Runs the message loop until every process the web views started has ended, reaping them on
// the way. They write the page's data into the home folder until then, so a test waits for
// this before its home folder goes.
inline bool allWebViewProcessesGone (int timeoutMs = 10000)
{
    return pumpUntil ([]
                      {
            probe::reapExitedChildren();
            return probe::webViewProcesses().empty(); },
                      timeoutMs);
}
