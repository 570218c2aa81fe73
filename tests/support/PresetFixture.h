#pragma once

#include "LogCapture.h"
#include "PluginProcessor.h"
#include "TestHome.h"

#include <gtest/gtest.h>

// A processor with a preset library of its own, under a fresh home folder.
class PresetFixture : public ::testing::Test
{
protected:
    juce::File factoryFolder() const { return presets.getPresetsRoot().getChildFile ("Factory"); }
    juce::File userFolder() const { return presets.getPresetsRoot().getChildFile ("User"); }

    // The user file of a preset name, spelled out so that no name is read as a path.
    juce::File userFile (const juce::String& name) const { return juce::File (userFolder().getFullPathName() + "/" + name + ".json"); }

    juce::File writeUserFile (const juce::String& name, const juce::String& text) const
    {
        const auto file = userFile (name);
        file.replaceWithText (text);
        return file;
    }

    float real (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    void setReal (const char* id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    ScopedTestHome home;
    LogCapture log;
    std::unique_ptr<TarselAudioProcessor> processor = std::make_unique<TarselAudioProcessor>();
    VelmarinPresetManager& presets = processor->presetManager;
};
