#pragma once

#include "ChildHandle.h"

#include <chrono>

namespace webview::detail
{

// Waits for a child process that has been asked to quit, on a thread of its own, so that
// the caller never blocks on a child that is stopped or stuck. A child still there after
// the grace period is killed. From its first use the module stays loaded until the process
// ends (see ChildReaper.cpp); children still waiting at exit are killed and reaped then. A
// process forked from this one, as a host may do, inherits neither the thread nor the
// children, and can exit without waiting for them. Never throws: when the child cannot be
// taken (no thread or memory for the waiting, or the reaper already destroyed at exit),
// false is returned and the child stays with the caller.
bool reapInBackground (ChildHandle& child, std::chrono::milliseconds gracePeriod) noexcept;

} // namespace webview::detail
