#include "ScopedDescriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int lowestOwnDescriptor = 3;

// open(2) takes the lowest free number, which is 0, 1 or 2 when the host has closed its
// standard streams; the descriptor is then moved above them.
int movedAboveStandardStreams (int descriptor)
{
    if (descriptor < 0 || descriptor >= lowestOwnDescriptor)
        return descriptor;

    const auto moved = ::fcntl (descriptor, F_DUPFD_CLOEXEC, lowestOwnDescriptor);
    const auto error = errno;
    ::close (descriptor);
    errno = error;
    return moved;
}
}

ScopedDescriptor::~ScopedDescriptor()
{
    if (isValid())
        ::close (descriptor);
}

ScopedDescriptor::ScopedDescriptor (ScopedDescriptor&& other) noexcept : descriptor (other.release()) {}

ScopedDescriptor& ScopedDescriptor::operator= (ScopedDescriptor&& other) noexcept
{
    if (this != &other)
    {
        if (isValid())
            ::close (descriptor);

        descriptor = other.release();
    }

    return *this;
}

ScopedDescriptor ScopedDescriptor::open (const char* path, int flags, mode_t mode)
{
    return ScopedDescriptor (movedAboveStandardStreams (::open (path, flags | O_CLOEXEC, mode)));
}
