/*
 * Checks the answers the processor gives the host: its name, no MIDI in or out, no tail or
 * latency, and two-channel main buses named Input and Output. It also checks that the program
 * calls act on one program that never changes, and that each layout tried is accepted when the
 * same set is used on both buses.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
TEST (Processor, AnswersTheHostsQuestions)
{
    TarselAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tarsel");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, HasOneFixedProgram)
{
    TarselAudioProcessor processor;
    const auto stateBefore = processor.apvts.copyState().toXmlString();

    // Program 3 does not exist and program 0 may not be renamed; the checks below show that
    // neither call changes the program count, the name, the parameter tree or the preset name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // Indices past the single program and negative ones both give an empty name rather than
    // failing.
    EXPECT_EQ (processor.getProgramName (5), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), stateBefore);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Default");
}

TEST (Processor, AcceptsAnyChannelLayout)
{
    TarselAudioProcessor processor;

    // Each set is given to both the input and the output bus; stereo comes last, so the processor
    // ends on the same layout it starts with.
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::create5point1(),
                             juce::AudioChannelSet::discreteChannels (6), juce::AudioChannelSet::stereo() })
        EXPECT_TRUE (processor.setBusesLayout ({ { set }, { set } })) << set.getDescription();
}
}
