#pragma once

#include "TestHome.h"
#include "support/XvfbSession.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Runs a program's work the way every test program that shows windows runs it: HOME in a
// scratch folder, DISPLAY on a private Xvfb server, JUCE's GUI set up (after the server, so
// that JUCE connects to it). Returns what the work returns, or 1 when Xvfb did not start.
template <typename Work>
int runOnPrivateDisplay (Work&& work)
{
    const ScopedTestHome home;
    const XvfbSession xvfb;

    if (! xvfb.isRunning())
    {
        std::cerr << "Could not start Xvfb\n";
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    return work();
}
