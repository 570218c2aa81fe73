#pragma once

#include <juce_core/juce_core.h>

#include <utility>

#include <sys/types.h>

// A file descriptor of the plug-in's own, closed when it goes. The plug-in is a guest in
// the host's process, so every descriptor it opens is close-on-exec (a program that the
// host starts meanwhile inherits none of them) and above 2 (a host that closed its
// standard streams must not have its diagnostics written into a preset, nor a preset's
// bytes read from its input).
class ScopedDescriptor
{
public:
    ScopedDescriptor() = default;
    ~ScopedDescriptor();

    ScopedDescriptor (ScopedDescriptor&& other) noexcept;
    ScopedDescriptor& operator= (ScopedDescriptor&& other) noexcept;

    // open(2) with O_CLOEXEC added. When it fails the descriptor is invalid and errno tells why.
    static ScopedDescriptor open (const char* path, int flags, mode_t mode = 0);

    bool isValid() const { return descriptor >= 0; }
    int get() const { return descriptor; }

    // Hands the descriptor over to an owner that closes it itself (fdopendir's DIR).
    int release() { return std::exchange (descriptor, -1); }

private:
    explicit ScopedDescriptor (int descriptorToOwn) : descriptor (descriptorToOwn) {}

    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (ScopedDescriptor)
};
