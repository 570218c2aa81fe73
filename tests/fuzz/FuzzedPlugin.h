#pragma once

#include "PluginProcessor.h"
#include "TestHome.h"

#include <juce_events/juce_events.h>

// One processor for a whole fuzzing run, with its preset library under a scratch home and
// the preset manager's log lines dropped (they would be written for every input).
class FuzzedPlugin : private juce::Logger
{
public:
    FuzzedPlugin() { juce::Logger::setCurrentLogger (this); }
    ~FuzzedPlugin() override { juce::Logger::setCurrentLogger (nullptr); }

    static FuzzedPlugin& get()
    {
        static FuzzedPlugin plugin;
        return plugin;
    }

    const ScopedTestHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    TarselAudioProcessor processor;

private:
    void logMessage (const juce::String&) override {}
};
