#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Collects every value a completion is called with, to prove each call answers once.
struct AnswerRecorder
{
    std::function<void (juce::var)> completion()
    {
        return [this] (juce::var answer)
        { answers.push_back (std::move (answer)); };
    }

    std::vector<juce::var> answers;
};
