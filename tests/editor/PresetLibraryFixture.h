#pragma once

#include "PluginProcessor.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A fresh processor over a home folder of its own: the eight factory presets on disk, no
// user presets, current preset "Default".
class PresetLibraryFixture : public ::testing::Test
{
protected:
    VelmarinPresetManager& presets() { return processor->presetManager; }
    juce::File userFolder() const { return processor->presetManager.getPresetsRoot().getChildFile ("User"); }
    juce::File factoryFolder() const { return processor->presetManager.getPresetsRoot().getChildFile ("Factory"); }

    // A folder outside the preset library that a dialog may point at.
    juce::File elsewhere() const
    {
        auto folder = home.get().getChildFile ("Elsewhere");
        folder.createDirectory();
        return folder;
    }

    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (auto* parameter : processor->getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    juce::StringArray userFileNames() const
    {
        juce::StringArray names;
        for (const auto& file : userFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    ScopedTestHome home;
    std::unique_ptr<TarselAudioProcessor> processor = std::make_unique<TarselAudioProcessor>();
};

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
