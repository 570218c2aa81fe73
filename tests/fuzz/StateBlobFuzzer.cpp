// Any bytes as the saved state a host hands back. After each: every parameter is finite and
// on one of the values it can hold, and the state the plug-in saves next is one it reads,
// restoring the same parameter values and preset name in another instance, which then saves
// that same state again (children it does not know and the custom state included). The
// custom state hooks echo what a restore hands them, so that the writer meets any of it.
#include "FuzzedPlugin.h"
#include "state/StateBlob.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
void fail (const char* invariant)
{
    std::fprintf (stderr, "State invariant broken: %s\n", invariant);
    std::abort();
}

juce::MemoryBlock savedState (TarselAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (TarselAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

bool parametersAreFiniteAndInRange (const TarselAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        const auto normalised = parameter->getValue();
        if (ranged == nullptr || ! (normalised >= 0.0f && normalised <= 1.0f))
            return false;

        const auto& range = ranged->getNormalisableRange();
        const auto real = ranged->convertFrom0to1 (normalised);
        if (! (real >= range.start && real <= range.end))
            return false;

        if (ranged->convertTo0to1 (real) != normalised)
            return false;
    }

    return true;
}

std::vector<float> parameterValues (const TarselAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Custom state hooks that hand the next save what the last restore handed them.
struct EchoedCustomState
{
    explicit EchoedCustomState (VelmarinPresetManager& presets)
    {
        presets.customStateSetter = [this] (const juce::var& restored)
        { value = restored; };
        presets.customStateGetter = [this]
        { return value; };
    }

    juce::var value;
};

// The second instance, put back into a new instance's state before each comparison, so
// that nothing from an earlier input can stand in for what the saved state restores.
struct SecondInstance
{
    TarselAudioProcessor processor;
    const juce::MemoryBlock newInstanceState = savedState (processor);
};
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return -1;

    auto& first = FuzzedPlugin::get().processor;
    static SecondInstance second;
    static EchoedCustomState customState (first.presetManager);

    customState.value = juce::var();
    first.setStateInformation (data, static_cast<int> (size));

    if (! parametersAreFiniteAndInRange (first))
        fail ("a parameter is not finite, out of its range or between its steps");

    const auto saved = savedState (first);
    if (! StateBlob::read (saved.getData(), static_cast<int> (saved.getSize())))
        fail ("the saved state is not one the plug-in reads");

    restore (second.processor, second.newInstanceState);
    restore (second.processor, saved);

    if (parameterValues (second.processor) != parameterValues (first))
        fail ("the saved state restores other parameter values");

    if (second.processor.presetManager.getCurrentPresetName() != first.presetManager.getCurrentPresetName())
        fail ("the saved state restores another preset name");

    if (savedState (second.processor) != saved)
        fail ("the saved state, restored and saved again, changes");

    return 0;
}
