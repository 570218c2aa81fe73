#pragma once

#include "presets/PresetManager.h"

#include <functional>

// The eight preset functions of the page that answer before they return. Each turns the
// page's arguments into one preset-manager call and its result into a value the page reads.
namespace presetFunctions
{
using Arguments = juce::Array<juce::var>;
using Completion = std::function<void (juce::var)>;
using Function = void (*) (VelmarinPresetManager&, const Arguments&, const Completion&);

void savePreset (VelmarinPresetManager&, const Arguments&, const Completion&);
void loadPreset (VelmarinPresetManager&, const Arguments&, const Completion&);
void getPresetList (VelmarinPresetManager&, const Arguments&, const Completion&);
void getCurrentPreset (VelmarinPresetManager&, const Arguments&, const Completion&);
void selectNextPreset (VelmarinPresetManager&, const Arguments&, const Completion&);
void selectPreviousPreset (VelmarinPresetManager&, const Arguments&, const Completion&);
void deletePreset (VelmarinPresetManager&, const Arguments&, const Completion&);
void isFactoryPreset (VelmarinPresetManager&, const Arguments&, const Completion&);
}
