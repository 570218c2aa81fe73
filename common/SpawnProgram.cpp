/*
 * Starts a program with posix_spawn after building its file actions and attributes in
 * SpawnSettings. prepare must succeed before the spawn: it maps each standard stream to a given
 * descriptor or /dev/null, closes every descriptor above standard error in the child, clears the
 * signal mask, resets all signals to default handling and, for ProcessGroup::own, starts a new
 * process group. argv and envp are pointer arrays into the caller's strings, ended by nullptr.
 */
#include "SpawnProgram.h"

#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace tarsel
{

namespace
{
    class SpawnSettings
    {
    public:
        // Each flag records whether its init succeeded, so the destructor destroys only what
        // exists and prepare refuses when either failed.
        SpawnSettings()
            : filesReady (posix_spawn_file_actions_init (&files) == 0),
              attributesReady (posix_spawnattr_init (&attributes) == 0)
        {
        }

        ~SpawnSettings()
        {
            if (filesReady)
                posix_spawn_file_actions_destroy (&files);

            if (attributesReady)
                posix_spawnattr_destroy (&attributes);
        }

        // A copy would destroy the same spawn objects a second time.
        SpawnSettings (const SpawnSettings&) = delete;
        SpawnSettings& operator= (const SpawnSettings&) = delete;

        bool prepare (const StandardStreams& streams, ProcessGroup group)
        {
            sigset_t none, all;
            sigemptyset (&none);
            sigfillset (&all);

            short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;

            if (group == ProcessGroup::own)
                flags |= POSIX_SPAWN_SETPGROUP;

            return filesReady && attributesReady
                   && setStream (streams.input, STDIN_FILENO, O_RDONLY)
                   && setStream (streams.output, STDOUT_FILENO, O_WRONLY)
                   && setStream (streams.error, STDERR_FILENO, O_WRONLY)
                   && posix_spawn_file_actions_addclosefrom_np (&files, STDERR_FILENO + 1) == 0
                   && posix_spawnattr_setsigmask (&attributes, &none) == 0
                   && posix_spawnattr_setsigdefault (&attributes, &all) == 0
                   && (group == ProcessGroup::host || posix_spawnattr_setpgroup (&attributes, 0) == 0)
                   && posix_spawnattr_setflags (&attributes, flags) == 0;
        }

        posix_spawn_file_actions_t files {};
        posix_spawnattr_t attributes {};

    private:
        // nullMode opens /dev/null for reading on input and for writing on output and error.
        bool setStream (int ours, int standardFd, int nullMode)
        {
            return ours >= 0 ? posix_spawn_file_actions_adddup2 (&files, ours, standardFd) == 0
                             : posix_spawn_file_actions_addopen (&files, standardFd, "/dev/null", nullMode, 0) == 0;
        }

        const bool filesReady, attributesReady;
    };

    std::vector<char*> makeNullTerminated (const std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        pointers.reserve (strings.size() + 1);

        for (const auto& s : strings)
            pointers.push_back (const_cast<char*> (s.c_str()));

        pointers.push_back (nullptr);
        return pointers;
    }
}

std::optional<pid_t> spawnProgram (const std::string& executable,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment,
                                   const StandardStreams& streams,
                                   ProcessGroup group)
{
    SpawnSettings settings;

    if (! settings.prepare (streams, group))
        return std::nullopt;

    auto argv = makeNullTerminated (arguments);
    auto envp = makeNullTerminated (environment);
    pid_t pid = -1;

    if (posix_spawn (&pid, executable.c_str(), &settings.files, &settings.attributes, argv.data(), envp.data()) != 0)
        return std::nullopt;

    return pid;
}

} // namespace tarsel
