/*
 * Inspects processes through /proc. readProcess parses one stat line, and allProcesses does this
 * for each numeric directory. liveDescendants maps each parent to its children and walks down from
 * a root, keeping the processes that are not zombies. webViewProcesses applies this to the test
 * process and drops Xvfb, memoryOf sums smaps_rollup figures, and the remaining functions count
 * open descriptors and reap exited children.
 */
#include "support/ProcessProbe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace probe
{

namespace
{
    // Returns false when the process has gone or its stat line cannot be parsed.
    bool readProcess (pid_t pid, Process& out)
    {
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string line;

        if (! std::getline (stat, line))
            return false;

        // The name is in parentheses and may itself hold spaces or parentheses.
        const auto open = line.find ('('), close = line.rfind (')');

        // The closing parenthesis is searched from the end because the name may contain one: in
        // "12 (a) b) S 1", the name is "a) b", and close+2 skips ") " to reach the state.
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
            return false;

        std::istringstream rest (line.substr (close + 2));
        out.pid = pid;
        out.name = line.substr (open + 1, close - open - 1);
        // The state and the parent's pid are the first two fields after the name.
        rest >> out.state >> out.parent;
        return ! rest.fail();
    }

    std::vector<Process> allProcesses()
    {
        std::vector<Process> result;

        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            const auto name = entry.path().filename().string();

            if (! name.empty() && std::all_of (name.begin(), name.end(), ::isdigit))
            {
                Process p;

                // A process that exits between the listing and the read is skipped.
                if (readProcess (static_cast<pid_t> (std::stol (name)), p))
                    result.push_back (p);
            }
        }

        return result;
    }

    // Returns the number on the first line that starts with field, in kB; for example, "Rss:
    // 1234 kB" gives 1234, because stol skips the spaces and stops at the next one. Returns 0 when
    // the file cannot be read.
    long smapsField (pid_t pid, const std::string& field)
    {
        std::ifstream smaps ("/proc/" + std::to_string (pid) + "/smaps_rollup");

        for (std::string line; std::getline (smaps, line);)
        {
            if (line.rfind (field, 0) == 0)
                return std::stol (line.substr (field.size()));
        }

        return 0;
    }
}

std::vector<Process> liveDescendants (pid_t root)
{
    const auto processes = allProcesses();
    // A multimap, because one parent has many children.
    std::multimap<pid_t, const Process*> children;

    for (const auto& p : processes)
        children.emplace (p.parent, &p);

    std::vector<Process> result;
    std::vector<pid_t> toVisit { root };

    while (! toVisit.empty())
    {
        const auto parent = toVisit.back();
        toVisit.pop_back();

        for (auto [it, end] = children.equal_range (parent); it != end; ++it)
        {
            const auto& child = *it->second;

            // Zombies are left out of the result, but their pids are still visited.
            if (child.state != 'Z')
                result.push_back (child);

            toVisit.push_back (child.pid);
        }
    }

    return result;
}

std::vector<Process> webViewProcesses()
{
    // Rooted at this test process, so with the subreaper set, orphaned web processes are included
    // too.
    auto processes = liveDescendants (getpid());
    processes.erase (std::remove_if (processes.begin(), processes.end(), [] (const Process& p)
                                     { return p.name == "Xvfb"; }),
                     processes.end());
    return processes;
}

Memory memoryOf (const std::vector<Process>& processes)
{
    Memory total;

    for (const auto& p : processes)
    {
        total.residentKiB += smapsField (p.pid, "Rss:");
        total.proportionalKiB += smapsField (p.pid, "Pss:");
    }

    return total;
}

int openFileDescriptorCount()
{
    const std::filesystem::directory_iterator fds ("/proc/self/fd");
    return static_cast<int> (std::distance (begin (fds), end (fds)));
}

void reapExitedChildren()
{
    // WNOHANG returns 0 while children live but none has exited, and -1 when there are none at
    // all; the loop stops in either case.
    while (waitpid (-1, nullptr, WNOHANG) > 0)
    {
    }
}

} // namespace probe
