#include "PrivateFolder.h"

#include <cerrno>

#include <sys/stat.h>

namespace webview::detail
{

bool makePrivateFolder (const juce::File& folder, uid_t owner)
{
    const auto& path = folder.getFullPathName();

    if (! folder.getParentDirectory().createDirectory())
        return false;

    if (mkdir (path.toRawUTF8(), S_IRWXU) != 0 && errno != EEXIST)
        return false;

    // lstat, so that a link is seen as a link rather than as what it points to.
    struct stat status;

    if (lstat (path.toRawUTF8(), &status) != 0)
        return false;

    return S_ISDIR (status.st_mode) && status.st_uid == owner && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace webview::detail
