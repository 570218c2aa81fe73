#pragma once

#include <chrono>

#include <sys/types.h>

namespace webview::detail
{

// Waits for a child process that has been asked to quit, on a thread of its own, so that
// the caller never blocks on a child that is stopped or stuck. A child still there after
// the grace period is killed. Children still waiting when the module is unloaded (or the
// process exits) are killed and reaped then.
void reapInBackground (pid_t pid, std::chrono::milliseconds gracePeriod);

} // namespace webview::detail
