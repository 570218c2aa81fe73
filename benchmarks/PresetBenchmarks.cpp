// Costs of the preset library on the message thread and of the host's state calls.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// Listing must stay n log n: the time per preset at 10,000 presets should be close to the
// time per preset at 500.
void GetAllPresets (benchmark::State& state)
{
    TarselAudioProcessor processor;
    auto& presets = processor.presetManager;
    const auto userFolder = presets.getUserFolder();
    userFolder.deleteRecursively();
    userFolder.createDirectory();

    const auto document = presets.createPresetJson();
    for (int i = 0; i < state.range (0); ++i)
        userFolder.getChildFile ("User preset " + juce::String (i) + ".json").replaceWithText (juce::JSON::toString (document, true));

    for (auto _ : state)
        benchmark::DoNotOptimize (presets.getAllPresets());

    const auto listed = presets.getAllPresets().size();
    state.counters["per preset"] = benchmark::Counter (static_cast<double> (listed), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel (std::to_string (listed) + " presets");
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

BENCHMARK (GetAllPresets)->Arg (0)->Arg (500)->Arg (10000)->Unit (benchmark::kMicrosecond);
BENCHMARK (LoadPreset)->Unit (benchmark::kMicrosecond);
BENCHMARK (SaveAndRestoreState)->Unit (benchmark::kMicrosecond);
