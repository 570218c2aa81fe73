/*
 * Loads the first plug-in type a VST3 bundle offers through JUCE's VST3 format and drives an
 * instance with a synthetic signal, block by block. It also formats the description and parameter
 * texts the way a host lists them. Both process and describe dereference the instance, so they
 * need a load that returned a non-null one.
 */
#include "PluginHost.h"

namespace PluginHost
{
Loaded load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    // A bundle with no types gives a default Loaded, whose instance is null.
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return {};
    }

    Loaded loaded;
    loaded.description = *types.getFirst();
    // Creating the instance can still fail; it then returns null and fills `error`.
    loaded.instance = format.createInstanceFromDescription (loaded.description, sampleRate, blockSize, error);
    return loaded;
}

BlockLevels process (juce::AudioPluginInstance& instance, double seconds, Signal signal)
{
    constexpr int blockSize = 512;
    // An instance that was never prepared reports rate 0, so 48 kHz is used instead.
    const auto sampleRate = instance.getSampleRate() > 0 ? instance.getSampleRate() : 48000.0;
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());

    instance.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // The fixed seed makes the noise the same on every run.
    juce::Random random (1);
    BlockLevels levels { -100.0f, -100.0f };

    // The count is truncated, so 1.0 s at 48 kHz gives 93 blocks (93.75 rounded down). Too short a
    // time gives 0 blocks, and the levels stay at -100 dB.
    const auto blocks = static_cast<int> (seconds * sampleRate / blockSize);
    for (int block = 0; block < blocks; ++block)
    {
        // The buffer is refilled each block because processBlock overwrites it in place.
        for (int channel = 0; channel < channels; ++channel)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (channel, s, signal == Signal::noise ? random.nextFloat() * 2.0f - 1.0f : 1.0f);

        const auto inputPeak = buffer.getMagnitude (0, blockSize);
        instance.processBlock (buffer, midi);
        // Each block replaces the levels, so only the last block counts. The peaks span all
        // channels, and silence floors at -100 dB.
        levels = { juce::Decibels::gainToDecibels (inputPeak, -100.0f),
                   juce::Decibels::gainToDecibels (buffer.getMagnitude (0, blockSize), -100.0f) };
    }

    instance.releaseResources();
    return levels;
}

juce::String describe (const Loaded& plugin)
{
    const auto& d = plugin.description;
    auto& instance = *plugin.instance;

    juce::String text;
    text << "Plug-in:    " << d.name << "\n"
         << "Vendor:     " << d.manufacturerName << "\n"
         << "Version:    " << d.version << "\n"
         << "Category:   " << d.category << "\n"
         << "Format:     " << d.pluginFormatName << "\n"
         << "Channels:   " << instance.getTotalNumInputChannels() << " in, "
         << instance.getTotalNumOutputChannels() << " out\n"
         << "Parameters:\n";

    // The value and label are joined and trimmed, so an empty label leaves no trailing space.
    for (auto* parameter : instance.getParameters())
        text << "  " << juce::String (parameter->getParameterIndex()).paddedLeft (' ', 2) << "  "
             << parameter->getName (40).paddedRight (' ', 14)
             << (parameter->getCurrentValueAsText() + " " + parameter->getLabel()).trim() << "\n";

    return text;
}
}
