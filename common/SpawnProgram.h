#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tarsel
{

// What a started program gets as its standard streams: descriptors of ours, or /dev/null
// where one is -1.
struct StandardStreams
{
    int input = -1;
    int output = -1;
    int error = -1;
};

enum class ProcessGroup
{
    host, // the host's, like any program the host starts
    own // one of its own, so that signalling the group reaches whatever the program starts too
};

// Starts a program from the host's process with the given standard streams and no other
// descriptor of the host's, default signal handling with nothing blocked, and the given
// environment ("NAME=value" entries, never the host's live one). Nothing of the host's
// process changes. arguments holds argv[0] first. The program's id, or nothing when it could
// not be started or set up completely.
std::optional<pid_t> spawnProgram (const std::string& executable,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment,
                                   const StandardStreams& streams,
                                   ProcessGroup group);

} // namespace tarsel
