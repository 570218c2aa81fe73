#pragma once

namespace tarsel
{

// Every descriptor the plug-in opens for itself in the host's process passes through here. A
// host started with 0, 1 or 2 closed would otherwise lend it one of those numbers: the host's
// own writes to that stream would reach it, and a program started later would take it for
// the host's standard error. Takes the descriptor (close-on-exec already) and returns one
// above the standard streams, still close-on-exec, or -1 with the original closed; errno is
// kept from the call that failed. Safe to call between fork and exec, and after a fork in the
// child.
int keepAboveStandardStreams (int fd) noexcept;

// pipe2 with O_CLOEXEC, both ends above the standard streams. False with neither end open
// when either could not be made.
bool makeOwnPipe (int (&ends)[2]) noexcept;

// Closes fd unless it is -1.
void closeIfOpen (int fd) noexcept;

} // namespace tarsel
