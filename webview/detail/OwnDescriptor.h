#pragma once

namespace webview::detail
{

// Every descriptor the layer opens for itself in the host's process passes through here. A
// host started with 0, 1 or 2 closed would otherwise lend it one of those numbers: the host's
// own writes to that stream would reach it, and a helper started later would take it for the
// host's standard error. Takes the descriptor (close-on-exec already) and returns one above
// the standard streams, still close-on-exec, or -1 with the original closed. Safe to call
// between fork and exec, and after a fork in the child.
int keepAboveStandardStreams (int fd) noexcept;

} // namespace webview::detail
