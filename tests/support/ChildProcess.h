#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Runs work in a fresh copy of the test program and waits for it up to a deadline, so that a
// hang or a crash fails one test instead of stopping the whole test program.
//
// The copy is the test program started again (as GoogleTest's threadsafe death tests do) for
// the current test alone, told through its environment which of the test's child cases to run.
// There the test runs from the start again; the child cases before that one are skipped, and
// at that one the program leaves with work's result as its exit status, running no destructor
// or exit handler. A forked copy of this process would be quicker but could block for ever on
// a lock that another thread (the message thread, a timer, the allocator) held at the fork.
//
// So the test must reach its cases the same way each time, call this from its own thread, and
// check outcomes with EXPECT rather than ASSERT (the skipped cases' outcomes are placeholders).
// The copy's standard output is discarded; its standard error (a crash report) is kept.
struct ChildOutcome
{
    enum class Ending
    {
        exited,
        killedBySignal,
        timedOut,
        notStarted, // the program could not be started again
        caseNotReached, // it ran the test to its end without coming to this case
        skipped // in the copy only: an earlier case, whose outcome the original already has
    };

    Ending ending;
    int value; // the exit status, the signal that ended the child, or errno (notStarted)

    bool exitedWith (int status) const { return ending == Ending::exited && value == status; }
};

namespace ChildProcessDetail
{
// Names the case to run and the descriptor that hears when it starts: "<case>:<descriptor>".
constexpr const char* caseVariable = "TARSEL_CHILD_CASE";

// Numbers the child cases of each test from 0.
class CaseCounter : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override { next = 0; }
    int take() { return next++; }

private:
    int next = 0;
};

inline CaseCounter& caseCounter()
{
    static auto* counter = []
    {
        auto* created = new CaseCounter;
        ::testing::UnitTest::GetInstance()->listeners().Append (created); // owned by GoogleTest from here
        return created;
    }();
    return *counter;
}

struct CaseToRun
{
    int index, startedFd;
};

// Set in the copy only.
inline const CaseToRun* caseToRun()
{
    static const auto parsed = []
    {
        const char* text = std::getenv (caseVariable);
        CaseToRun found { -1, -1 };
        if (text == nullptr || std::sscanf (text, "%d:%d", &found.index, &found.startedFd) != 2)
            found.index = -1;
        return found;
    }();
    return parsed.index >= 0 ? &parsed : nullptr;
}

// The copy does not come back: it leaves with work's result.
[[noreturn]] inline void runCase (const CaseToRun& toRun, const std::function<int()>& work)
{
    const char started = 1;
    [[maybe_unused]] const auto written = ::write (toRun.startedFd, &started, 1);
    ::close (toRun.startedFd);
    std::_Exit (work());
}

// The command line this program was started with, then the flags that make it run the current
// test alone, wherever its original flags pointed (later flags win).
inline std::vector<std::string> argumentsForCopy()
{
    std::ifstream file ("/proc/self/cmdline", std::ios::binary);
    const std::string all ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

    std::vector<std::string> arguments;
    for (size_t start = 0; start < all.size();)
    {
        const auto end = all.find ('\0', start);
        arguments.push_back (all.substr (start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    arguments.push_back (std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name());
    for (const auto* flag : { "--gtest_also_run_disabled_tests", "--gtest_repeat=1", "--gtest_break_on_failure=0",
                              "--gtest_throw_on_failure=0", "--gtest_output=" })
        arguments.emplace_back (flag);
    return arguments;
}

// This process's environment, less sharding (the one test might belong to another shard),
// plus the case to run and a temporary folder that the copy's leftovers go to.
inline std::vector<std::string> environmentForCopy (int caseIndex, int startedFd, const std::string& tempFolder)
{
    std::vector<std::string> variables;
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable (*entry);
        const auto name = variable.substr (0, variable.find ('='));
        if (name != caseVariable && name != "TMPDIR" && name.rfind ("GTEST_SHARD", 0) != 0
            && name != "GTEST_TOTAL_SHARDS")
            variables.push_back (variable);
    }
    variables.push_back (std::string (caseVariable) + "=" + std::to_string (caseIndex) + ":" + std::to_string (startedFd));
    variables.push_back ("TMPDIR=" + tempFolder);
    return variables;
}

inline std::vector<char*> pointersTo (std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve (texts.size() + 1);
    for (auto& text : texts)
        pointers.push_back (text.data());
    pointers.push_back (nullptr);
    return pointers;
}

// A folder of its own under this process's temporary folder, removed with all it holds.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const char* parent = std::getenv ("TMPDIR");
        std::string pattern = std::string (parent != nullptr && *parent != '\0' ? parent : "/tmp") + "/tarsel-child-XXXXXX";
        if (::mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }

    ~ScratchFolder()
    {
        std::error_code ignored;
        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    std::string path;
};

// Waits for the copy up to the deadline; whether its case started is told by `startedRead`.
inline ChildOutcome awaitCopy (pid_t child, int startedRead, std::chrono::milliseconds deadline)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + deadline;
    int status = 0;

    while (::waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= giveUpAt)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            return { ChildOutcome::Ending::timedOut, 0 };
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    char started = 0;
    if (::read (startedRead, &started, 1) != 1)
        return { ChildOutcome::Ending::caseNotReached, WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status) };

    if (WIFSIGNALED (status))
        return { ChildOutcome::Ending::killedBySignal, WTERMSIG (status) };

    return { ChildOutcome::Ending::exited, WEXITSTATUS (status) };
}

// A descriptor that is closed when it goes out of scope, unless closed before.
struct Descriptor
{
    explicit Descriptor (int fdToOwn) : fd (fdToOwn) {}
    ~Descriptor() { close(); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    void close()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    int fd;
};

inline ChildOutcome startCopy (int caseIndex, std::chrono::milliseconds deadline)
{
    const ScratchFolder tempFolder; // outlives the copy
    int ends[2];
    if (tempFolder.path.empty() || ::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return { ChildOutcome::Ending::notStarted, errno };
    Descriptor startedRead (ends[0]), startedWrite (ends[1]);

    auto arguments = argumentsForCopy();
    auto variables = environmentForCopy (caseIndex, startedWrite.fd, tempFolder.path);
    const auto argv = pointersTo (arguments);
    const auto envp = pointersTo (variables);

    posix_spawn_file_actions_t files;
    if (const auto error = posix_spawn_file_actions_init (&files); error != 0)
        return { ChildOutcome::Ending::notStarted, error };

    // Duplicated onto itself, the descriptor stays open across exec.
    auto error = posix_spawn_file_actions_adddup2 (&files, startedWrite.fd, startedWrite.fd);
    if (error == 0)
        error = posix_spawn_file_actions_addopen (&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    if (error == 0)
        error = posix_spawn (&child, "/proc/self/exe", &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&files);
    startedWrite.close(); // the copy's end only

    if (error != 0)
        return { ChildOutcome::Ending::notStarted, error };

    return awaitCopy (child, startedRead.fd, deadline);
}
} // namespace ChildProcessDetail

inline ChildOutcome runInChildProcess (const std::function<int()>& work,
                                       std::chrono::milliseconds deadline = std::chrono::seconds (30))
{
    const auto caseIndex = ChildProcessDetail::caseCounter().take();

    if (const auto* toRun = ChildProcessDetail::caseToRun())
    {
        if (caseIndex == toRun->index)
            ChildProcessDetail::runCase (*toRun, work);
        return { ChildOutcome::Ending::skipped, 0 };
    }

    return ChildProcessDetail::startCopy (caseIndex, deadline);
}

// True in a copy of the test program started for a child case.
inline bool isChildProcessCopy() { return ChildProcessDetail::caseToRun() != nullptr; }

// For a check that answers yes or no: the child exits with 0 when the check held.
inline ChildOutcome runCheckInChildProcess (const std::function<bool()>& check,
                                            std::chrono::milliseconds deadline = std::chrono::seconds (30))
{
    return runInChildProcess ([&]
                              { return check() ? 0 : 1; },
                              deadline);
}

// Lets gtest print an outcome in a failure message.
inline std::ostream& operator<< (std::ostream& out, const ChildOutcome& outcome)
{
    switch (outcome.ending)
    {
        case ChildOutcome::Ending::exited:
            return out << "exited with " << outcome.value;
        case ChildOutcome::Ending::killedBySignal:
            return out << "killed by signal " << outcome.value;
        case ChildOutcome::Ending::timedOut:
            return out << "still running at the deadline";
        case ChildOutcome::Ending::notStarted:
            return out << "not started, errno " << outcome.value;
        case ChildOutcome::Ending::caseNotReached:
            return out << "the test program, started again, never came to this case (status " << outcome.value << ")";
        case ChildOutcome::Ending::skipped:
            return out << "skipped in this copy of the test program";
    }

    return out;
}
