#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <thread>

// A web server on the loopback interface that answers every request with one HTML page, and
// counts the requests it got.
class LoopbackPageServer
{
public:
    explicit LoopbackPageServer (std::string pageHtml);
    ~LoopbackPageServer();

    juce::String getAddress() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/"; }
    int getRequestCount() const noexcept { return requests.load(); }

private:
    void serve();

    const std::string html;
    juce::StreamingSocket listener;
    std::atomic<int> requests { 0 };
    std::atomic<bool> stopping { false };
    std::thread thread;
};
