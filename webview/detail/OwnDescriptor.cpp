/*
 * Moves a descriptor numbered 0, 1 or 2 above the standard streams, closing the original.
 */
#include "OwnDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace webview::detail
{

int keepAboveStandardStreams (int fd) noexcept
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;

    const int moved = fcntl (fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close (fd);
    return moved;
}

} // namespace webview::detail
