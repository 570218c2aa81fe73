// Costs of the preset library on the message thread and of the host's state calls.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void GetAllPresets (benchmark::State& state)
{
    TarselAudioProcessor processor;
    auto& presets = processor.presetManager;
    const auto userFolder = presets.getUserFolder();
    userFolder.deleteRecursively();
    userFolder.createDirectory();

    for (int i = 0; i < state.range (0); ++i)
        presets.savePreset ("User preset " + juce::String (i));

    for (auto _ : state)
        benchmark::DoNotOptimize (presets.getAllPresets());

    state.SetLabel (juce::String (presets.getAllPresets().size()).toStdString() + " presets");
    userFolder.deleteRecursively();
    userFolder.createDirectory();
}

void LoadPreset (benchmark::State& state)
{
    TarselAudioProcessor processor;
    for (auto _ : state)
        benchmark::DoNotOptimize (processor.presetManager.loadPreset ("Gentle Glue"));
}

void SaveAndRestoreState (benchmark::State& state)
{
    TarselAudioProcessor processor;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        processor.getStateInformation (block);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }
}
}

BENCHMARK (GetAllPresets)->Arg (0)->Arg (500)->Unit (benchmark::kMicrosecond);
BENCHMARK (LoadPreset)->Unit (benchmark::kMicrosecond);
BENCHMARK (SaveAndRestoreState)->Unit (benchmark::kMicrosecond);
