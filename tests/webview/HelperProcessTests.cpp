// The pipe side of the helper process, with stand-in helpers made of shell scripts.

#include <webview/detail/HelperProcess.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using webview::detail::HelperProcess;
namespace wire = webview::wire;

namespace
{
using namespace std::chrono_literals;

bool eventually (const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (2ms);
    }

    return true;
}

// Still a process of ours: running, stopped or a zombie not yet reaped.
bool processExists (pid_t pid) { return kill (pid, 0) == 0; }

wire::Message megabyteMessage()
{
    return { wire::MessageType::evaluate, { "0", std::string (1u << 20, 'x') } };
}
}

class HelperProcessTest : public testing::Test
{
protected:
    std::unique_ptr<HelperProcess> launch (const char* script)
    {
        const auto file = folder.getFile().getChildFile ("helper");
        EXPECT_TRUE (folder.getFile().createDirectory());
        EXPECT_TRUE (file.replaceWithText (juce::String ("#!/bin/sh\n") + script + "\n", false, false, "\n"));
        EXPECT_TRUE (file.setExecutePermission (true));

        HelperProcess::Callbacks callbacks;
        callbacks.messageReceived = [this] (wire::Message&&)
        { ++received; };
        callbacks.ended = [this]
        { ended = true; };

        return HelperProcess::launch (file.getFullPathName().toStdString(), { "PATH=/usr/bin:/bin" }, std::move (callbacks));
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder;
    std::atomic<int> received { 0 };
    std::atomic<bool> ended { false };
};

TEST_F (HelperProcessTest, AHelperThatStopsReadingIsEndedOnceTheBoundIsReached)
{
    // It keeps its output open and never reads: only being killed ends it.
    auto process = launch ("exec sleep 60");
    ASSERT_NE (process, nullptr);

    const auto messages = 3 * HelperProcess::maxUnsentBytes / (1u << 20);

    for (std::size_t i = 0; i < messages && ! ended; ++i)
    {
        process->send (megabyteMessage());
        std::this_thread::sleep_for (1ms); // lets the pipe thread take what is queued
    }

    EXPECT_TRUE (eventually ([this]
                             { return ended.load(); }))
        << "the helper was never taken for hung";
}

TEST_F (HelperProcessTest, AHelperThatKeepsReadingIsNeverTakenForHung)
{
    // It sends every frame straight back, so what it has read can be counted.
    auto process = launch ("exec cat");
    ASSERT_NE (process, nullptr);

    // Three times the bound passes through, a few megabytes in flight at any time.
    const auto messages = static_cast<int> (3 * HelperProcess::maxUnsentBytes / (1u << 20));

    for (int i = 0; i < messages; ++i)
    {
        process->send (megabyteMessage());
        ASSERT_TRUE (eventually ([&]
                                 { return received >= i - 4 || ended; }));
    }

    EXPECT_TRUE (eventually ([&]
                             { return received == messages || ended; }));
    EXPECT_FALSE (ended);
    EXPECT_EQ (received, messages);
}

TEST_F (HelperProcessTest, ClosingDoesNotWaitForAStoppedHelper)
{
    auto process = launch ("exec cat");
    ASSERT_NE (process, nullptr);

    const auto pid = process->getProcessId();
    ASSERT_EQ (kill (pid, SIGSTOP), 0);

    // A close that waited for the helper would have had to kill it first.
    process.reset();
    EXPECT_TRUE (processExists (pid));

    // In the background it is then killed and reaped.
    EXPECT_TRUE (eventually ([pid]
                             { return ! processExists (pid); }));
}
