#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Looks at processes through /proc, for checks on what the web view leaves running.
namespace probe
{
struct Process
{
    pid_t pid = 0, parent = 0;
    std::string name; // the kernel's short name, at most 15 characters
    char state = '?'; // 'Z' for a zombie
};

// Live (non-zombie) descendants of root.
std::vector<Process> liveDescendants (pid_t root);

// The live processes that web views started for this process: every descendant but the
// test's X server.
std::vector<Process> webViewProcesses();

// Resident and proportional set sizes summed over the processes, in KiB.
struct Memory
{
    long residentKiB = 0, proportionalKiB = 0;
};
Memory memoryOf (const std::vector<Process>& processes);

int openFileDescriptorCount();

// Reaps exited children that nobody waits for, such as web processes that came to this
// (subreaper) process when their parent helper ended.
void reapExitedChildren();
}
