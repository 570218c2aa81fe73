/*
 * Builds the helper's environment by copying from the host only those entries whose name is in a
 * fixed list or starts with LC_, leaving each entry's text unchanged.
 */
#include "HelperEnvironment.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace webview::detail
{

namespace
{
    // The count in the array type has to match the number of names listed.
    constexpr std::array<const char*, 17> passedNames {
        "DISPLAY", "XAUTHORITY", "HOME", "USER", "LOGNAME", "PATH", "TMPDIR", "LANG", "LANGUAGE",
        "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
        "DBUS_SESSION_BUS_ADDRESS", "GDK_SCALE", "GDK_DPI_SCALE"
    };

    bool isPassed (const std::string& name)
    {
        // rfind starting at position 0 only matches a prefix, so LC_ALL passes but MY_LC_X does
        // not.
        if (name.rfind ("LC_", 0) == 0)
            return true;

        return std::any_of (passedNames.begin(), passedNames.end(),
                            [&] (const char* passed)
                            { return name == passed; });
    }
}

std::vector<std::string> makeHelperEnvironment (const char* const* hostEnvironment)
{
    std::vector<std::string> result;

    // A null array yields an empty environment. Entries with no '=' are dropped.
    for (auto entry = hostEnvironment; entry != nullptr && *entry != nullptr; ++entry)
    {
        const char* equals = std::strchr (*entry, '=');

        if (equals != nullptr && isPassed (std::string (*entry, equals)))
            result.emplace_back (*entry);
    }

    return result;
}

} // namespace webview::detail
