#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loads a VST3 bundle the way a DAW does, through JUCE's own VST3 hosting.
namespace PluginHost
{
struct Loaded
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Returns an empty instance and fills `error` when the bundle can't be loaded.
Loaded load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

struct BlockLevels
{
    float inputPeakDb, outputPeakDb;
};

enum class Signal
{
    noise,
    fullScale
};

// Runs `seconds` of a full-scale signal (white noise or a constant 1.0) through every
// channel of the instance, block by block, and measures the last block's peaks.
BlockLevels process (juce::AudioPluginInstance& instance, double seconds, Signal signal);

// Name, vendor, version, buses, parameters with their texts: what a host shows.
juce::String describe (const Loaded& plugin);
}
