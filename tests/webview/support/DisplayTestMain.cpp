// Runs tests that need an X display but no browser against a private Xvfb server, with HOME
// in a scratch folder.

#include "TestHome.h"
#include "support/XvfbSession.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <iostream>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    const ScopedTestHome home;
    const XvfbSession xvfb;

    if (! xvfb.isRunning())
    {
        std::cerr << "Could not start Xvfb\n";
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
