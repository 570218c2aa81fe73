#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>
#include <unistd.h>

namespace webview::detail
{

// Makes the folder (mode 0700) if it is missing, then checks that only the owner can reach
// it: a real folder, not a symbolic link, owned by the owner and closed to group and others.
// False when it is anything else, for instance planted in advance by another local user.
bool makePrivateFolder (const juce::File& folder, uid_t owner = geteuid());

} // namespace webview::detail
