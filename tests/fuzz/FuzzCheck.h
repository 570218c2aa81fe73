#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A broken invariant: the fuzzer reports the input that broke it as a crash.
#define FUZZ_CHECK(condition)                                                  \
    do                                                                         \
    {                                                                          \
        if (! (condition))                                                     \
        {                                                                      \
            juce::Logger::outputDebugString ("invariant broken: " #condition); \
            std::abort();                                                      \
        }                                                                      \
    } while (false)
