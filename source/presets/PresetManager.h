#pragma once

#include "FactoryPresets.h"
#include "GuardedString.h"
#include "state/SavedStateFields.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// The preset library on disk (home/Library/<plugin>/Presets/{Factory,User}, one JSON
// file per preset), the name of the current preset, and the preset part of the state
// that the host saves with its project.
class VelmarinPresetManager
{
public:
    VelmarinPresetManager (juce::AudioProcessorValueTreeState& tree, const juce::String& name);
    ~VelmarinPresetManager();

    juce::File getPresetsRoot() const;
    juce::File getFactoryFolder() const;
    juce::File getUserFolder() const;
    juce::String getCurrentPresetName() const;

    void initialiseFactoryPresets (const std::vector<FactoryPreset>& presets);

    juce::var createPresetJson() const;
    bool applyPresetJson (const juce::var& json);

    bool isFactoryPreset (const juce::String& name) const;
    bool savePreset (const juce::String& name);
    bool loadPreset (const juce::String& name);
    bool loadPresetFromFile (const juce::File& file);
    bool deletePreset (const juce::String& name);

    juce::StringArray getAllPresets() const;
    juce::String getNextPresetName() const;
    juce::String getPreviousPresetName() const;

    std::unique_ptr<juce::XmlElement> createStateXml();
    void restoreStateFromXml (const juce::XmlElement& xml);
    void restoreState (const SavedStateFields& fields);

private:
    juce::String stepThroughPresets (int offset) const;

    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::String pluginName;
    GuardedString currentPresetName { "Default" };

public:
    // Optional hooks for state that is not a parameter; nothing installs them today.
    std::function<juce::var()> customStateGetter;
    std::function<void (const juce::var&)> customStateSetter;

private:
    JUCE_DECLARE_NON_COPYABLE (VelmarinPresetManager)
    JUCE_DECLARE_NON_MOVEABLE (VelmarinPresetManager)
};
