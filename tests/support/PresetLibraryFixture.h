#pragma once

#include "LogCapture.h"
#include "presets/ParameterIds.h"
#include "PluginProcessor.h"
#include "RealParameterValues.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A fresh processor over a home folder of its own: the eight factory presets on disk, no
// user presets, current preset "Default". Log lines from its construction on are captured.
class PresetLibraryFixture : public ::testing::Test
{
protected:
    juce::File factoryFolder() const { return processor->presetManager.getFactoryFolder(); }
    juce::File userFolder() const { return processor->presetManager.getUserFolder(); }

    // The user file of a preset name, spelled out so that no name is read as a path.
    juce::File userFile (const juce::String& name) const { return juce::File (userFolder().getFullPathName() + "/" + name + ".json"); }

    juce::File writeUserFile (const juce::String& name, const juce::String& text) const
    {
        auto file = userFile (name);
        file.replaceWithText (text);
        return file;
    }

    // A folder outside the preset library that a dialog may point at.
    juce::File elsewhere() const
    {
        auto folder = home.get().getChildFile ("Elsewhere");
        folder.createDirectory();
        return folder;
    }

    float real (const char* id) const { return getRealValue (processor->apvts, id); }
    void setReal (const char* id, float value) { setRealValue (processor->apvts, id, value); }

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
    LogCapture log;
    std::unique_ptr<TarselAudioProcessor> processor = std::make_unique<TarselAudioProcessor>();
    VelmarinPresetManager& presets = processor->presetManager;
};
