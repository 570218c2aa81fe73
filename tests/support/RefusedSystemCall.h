#pragma once

#include <cstddef>
#include <iterator>
#include <optional>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Makes one system call fail with the given error in every thread of this process, as a
// kernel without that call or a container's seccomp filter would; with a first argument
// given, only the calls that pass it (as an older kernel refuses a call's newer forms). The
// filter stays until the process ends, so use it only in a process of its own (see
// ChildProcess.h). False when this system does not let a process filter its own system calls.
inline bool refuseSystemCall (long number, int error, std::optional<__u32> onlyWithFirstArgument = std::nullopt)
{
    // Without a first argument to match, both ways of the comparison lead to the refusal.
    const unsigned char skipRefusalWhenOtherArgument = onlyWithFirstArgument.has_value() ? 1 : 0;
    sock_filter program[] {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32> (number), 0, 3),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, args)), // low half, little-endian
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, onlyWithFirstArgument.value_or (0), 0, skipRefusalWhenOtherArgument),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<__u32> (error) & SECCOMP_RET_DATA)),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter { static_cast<unsigned short> (std::size (program)), program };

    return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && ::syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}
