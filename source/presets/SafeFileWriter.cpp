#include "SafeFileWriter.h"

#include "ScopedDescriptor.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// As many links as the kernel follows in one path before it gives up (MAXSYMLINKS).
constexpr int maxLinksFollowed = 40;

std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
}

// The file at the end of the links in a path's place, followed as open(2) follows them (a
// relative link from its own folder): the path itself when it is no link, and the file a
// dangling link names. Nothing for a chain longer than the kernel follows (a loop).
std::optional<std::string> fileALinkLeadsTo (std::string path)
{
    for (int step = 0; step <= maxLinksFollowed; ++step)
    {
        struct stat info = {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return path;

        std::string leadsTo (PATH_MAX, '\0');
        const auto length = ::readlink (path.c_str(), leadsTo.data(), leadsTo.size());
        if (length <= 0 || static_cast<size_t> (length) >= leadsTo.size())
            return std::nullopt;

        leadsTo.resize (static_cast<size_t> (length));
        if (leadsTo.front() != '/')
            leadsTo = folderOf (path).append ("/").append (leadsTo);
        path = std::move (leadsTo);
    }

    return std::nullopt;
}

struct HiddenFile
{
    std::string path;
    ScopedDescriptor descriptor;
};

// A new hidden file of a fixed-length name beside the target. Deriving the name from the
// target's would push a target name near the file system's 255-byte limit over it, and
// ending it in ".tmp" keeps a write in progress out of any "*.json" listing. O_EXCL makes
// the file this write's own even when another instance writes beside it at the same moment.
std::optional<HiddenFile> createTemporaryBeside (const std::string& target)
{
    const auto folder = folderOf (target);
    juce::Random random;

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        auto path = folder + "/.save-" + juce::String::toHexString (random.nextInt()).toStdString() + ".tmp";
        auto descriptor = ScopedDescriptor::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);

        if (descriptor.isValid())
            return HiddenFile { std::move (path), std::move (descriptor) };

        if (errno != EEXIST)
            return std::nullopt;
    }

    return std::nullopt;
}

// Gives the new file the permission bits of the one it replaces, if there is one.
bool keepModeOf (const std::string& replaced, int descriptor)
{
    struct stat info = {};
    if (::stat (replaced.c_str(), &info) != 0)
        return errno == ENOENT;

    return ::fchmod (descriptor, info.st_mode & 07777) == 0;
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

bool syncFolder (const std::string& folder)
{
    const auto descriptor = ScopedDescriptor::open (folder.c_str(), O_RDONLY | O_DIRECTORY);
    return descriptor.isValid() && ::fsync (descriptor.get()) == 0;
}
}

Replacement replaceFileWithText (const juce::File& target, const juce::String& text, Durability durability, Keeping keeping)
{
    const auto keepsWhatTheUserSet = keeping == Keeping::whatTheUserSet;
    const auto path = target.getFullPathName().toStdString();
    const auto replaced = keepsWhatTheUserSet ? fileALinkLeadsTo (path) : path;
    if (! replaced.has_value())
        return Replacement::failed;

    auto temporary = createTemporaryBeside (*replaced);
    if (! temporary.has_value())
        return Replacement::failed;

    const auto synced = durability == Durability::survivesPowerCut;
    const auto descriptor = temporary->descriptor.get();
    const auto stored = (! keepsWhatTheUserSet || keepModeOf (*replaced, descriptor))
                        && writeAll (descriptor, text.toRawUTF8(), text.getNumBytesAsUTF8())
                        && (! synced || ::fsync (descriptor) == 0);
    temporary->descriptor = {};

    if (! stored || ::rename (temporary->path.c_str(), replaced->c_str()) != 0)
    {
        ::unlink (temporary->path.c_str());
        return Replacement::failed;
    }

    // The rename has put the new content in place: the save is done, whatever the folder does.
    if (synced && ! syncFolder (folderOf (*replaced)))
        return Replacement::doneButFolderNotSynced;

    return Replacement::done;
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
