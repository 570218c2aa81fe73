// Test entry point shared by the project's GoogleTest programs that need no display:
// every test runs with HOME in a fresh temporary folder, on JUCE's message thread.
#include "TestHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const ScopedTestHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
