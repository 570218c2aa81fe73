/*
 * Keeps descriptors opened for the plug-in above 0, 1 and 2 by duplicating any low one with
 * F_DUPFD_CLOEXEC and closing the original.
 */
#include "OwnDescriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tarsel
{

int keepAboveStandardStreams (int fd) noexcept
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;

    const int moved = fcntl (fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    // close may change errno, so the fcntl error is saved and restored.
    const int error = errno;
    close (fd);
    errno = error;
    return moved;
}

bool makeOwnPipe (int (&ends)[2]) noexcept
{
    if (pipe2 (ends, O_CLOEXEC) != 0)
        return false;

    for (int& end : ends)
        end = keepAboveStandardStreams (end);

    if (ends[0] >= 0 && ends[1] >= 0)
        return true;

    closeIfOpen (ends[0]);
    closeIfOpen (ends[1]);
    return false;
}

void closeIfOpen (int fd) noexcept
{
    if (fd >= 0)
        close (fd);
}

} // namespace tarsel
