// Benchmarks run under a temporary home folder, like the tests: constructing a processor
// writes the factory presets.
#include "FrameCostTable.h"
#include "dsp/SignalPathPasses.h"
#include "TestHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScopedTestHome home;

    benchmark::Initialize (&argc, argv);
    benchmark::AddCustomContext ("signal path instruction set", SignalPathPasses::instructionSetName());

    FrameCostTable table ("JuceDspCompressor");
    benchmark::RunSpecifiedBenchmarks (&table);
    benchmark::Shutdown();
    return 0;
}
