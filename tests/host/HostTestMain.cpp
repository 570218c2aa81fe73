// The host tests run with HOME in a scratch folder and, for the plug-in's editor, on a
// private Xvfb server that the program starts itself.
#include "ChildProcess.h"
#include "TestHome.h"
#include "support/XvfbSession.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    const ScopedTestHome home;

    // Listing the tests needs no display, and a copy of this program started for a child
    // case uses the display of the program that started it.
    std::optional<XvfbSession> xvfb;
    if (! testing::GTEST_FLAG (list_tests) && ! isChildProcessCopy())
    {
        xvfb.emplace();

        if (! xvfb->isRunning())
        {
            std::cerr << "Could not start Xvfb\n";
            return 1;
        }
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
