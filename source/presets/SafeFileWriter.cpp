#include "SafeFileWriter.h"

#include "ScopedDescriptor.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct HiddenFile
{
    juce::File file;
    ScopedDescriptor descriptor;
};

// A new hidden file of a fixed-length name beside the target. Deriving the name from the
// target's would push a target name near the file system's 255-byte limit over it, and
// ending it in ".tmp" keeps a write in progress out of any "*.json" listing. O_EXCL makes
// the file this write's own even when another instance writes beside it at the same moment.
std::optional<HiddenFile> createTemporaryBeside (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    juce::Random random;

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        auto file = folder.getChildFile (".save-" + juce::String::toHexString (random.nextInt()) + ".tmp");
        auto descriptor = ScopedDescriptor::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);

        if (descriptor.isValid())
            return HiddenFile { std::move (file), std::move (descriptor) };

        if (errno != EEXIST)
            return std::nullopt;
    }

    return std::nullopt;
}

bool writeAll (int descriptor, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (descriptor, bytes, size);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        size -= static_cast<size_t> (written);
    }

    return true;
}

bool syncFolder (const juce::File& folder)
{
    const auto descriptor = ScopedDescriptor::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    return descriptor.isValid() && ::fsync (descriptor.get()) == 0;
}
}

bool replaceFileWithText (const juce::File& target, const juce::String& text, Durability durability)
{
    auto temporary = createTemporaryBeside (target);
    if (! temporary.has_value())
        return false;

    const auto synced = durability == Durability::survivesPowerCut;
    const auto temporaryPath = temporary->file.getFullPathName();
    const auto stored = writeAll (temporary->descriptor.get(), text.toRawUTF8(), text.getNumBytesAsUTF8())
                        && (! synced || ::fsync (temporary->descriptor.get()) == 0);
    temporary->descriptor = {};

    if (! stored || ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return false;
    }

    return ! synced || syncFolder (target.getParentDirectory());
}

bool fileHoldsExactly (const juce::File& file, const juce::String& text)
{
    // O_NONBLOCK: a FIFO in the file's place must not block the open.
    const auto descriptor = ScopedDescriptor::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    const auto size = text.getNumBytesAsUTF8();

    struct stat info = {};
    if (! descriptor.isValid() || ::fstat (descriptor.get(), &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_size != static_cast<off_t> (size))
        return false;

    // One byte more than expected, to see the end where it should be.
    std::vector<char> held (size + 1);
    size_t count = 0;

    while (count < held.size())
    {
        const auto read = ::read (descriptor.get(), held.data() + count, held.size() - count);

        if (read == 0)
            break;

        if (read < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        count += static_cast<size_t> (read);
    }

    return count == size && std::memcmp (held.data(), text.toRawUTF8(), size) == 0;
}
