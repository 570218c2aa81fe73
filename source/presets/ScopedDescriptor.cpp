/*
 * Owns one open descriptor: the destructor and a move assignment close a held one, while moves
 * pass it on through release so that only one object ever closes it, and open adds O_CLOEXEC.
 */
#include "ScopedDescriptor.h"

#include "common/OwnDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

ScopedDescriptor::~ScopedDescriptor()
{
    if (isValid())
        ::close (descriptor);
}

ScopedDescriptor::ScopedDescriptor (ScopedDescriptor&& other) noexcept : descriptor (other.release()) {}

ScopedDescriptor& ScopedDescriptor::operator= (ScopedDescriptor&& other) noexcept
{
    // Without this check, self-assignment would close the descriptor it then keeps.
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
    return ScopedDescriptor (tarsel::keepAboveStandardStreams (::open (path, flags | O_CLOEXEC, mode)));
}
