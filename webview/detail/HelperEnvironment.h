#pragma once

#include <string>
#include <vector>

namespace webview::detail
{

// The environment the helper starts with: only what a GTK program needs to reach the display,
// the user's folders and locale. Nothing of the host's own set-up (preloaded libraries, its
// library path, GTK modules) is passed on.
std::vector<std::string> makeHelperEnvironment (const char* const* hostEnvironment);

} // namespace webview::detail
