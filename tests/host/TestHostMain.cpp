// A minimal VST3 host: loads the Tarsel bundle like a DAW, prints what the host sees and
// runs a few seconds of loud noise through it. With --measure it times the bundle's
// processing instead.
#include "BundleTiming.h"
#include "PluginHost.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments (argv + 1, argc - 1);
    const auto measure = arguments.contains ("--measure");
    arguments.removeString ("--measure");
    const auto bundle = ! arguments.isEmpty()
                            ? juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0])
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Tarsel.vst3");

    juce::String error;
    auto plugin = PluginHost::load (bundle, 48000.0, 512, error);
    if (plugin.instance == nullptr)
    {
        std::cerr << "Could not load " << bundle.getFullPathName() << ": " << error << std::endl;
        return 1;
    }

    std::cout << "Loaded " << bundle.getFullPathName() << "\n";
    if (measure)
    {
        BundleTiming::printTable (*plugin.instance, std::cout);
        return 0;
    }

    std::cout << PluginHost::describe (plugin);

    const auto levels = PluginHost::process (*plugin.instance, 2.0, PluginHost::Signal::noise);
    std::cout << "Processed 2 s of full-scale noise at 48 kHz:\n"
              << "  input peak   " << juce::String (levels.inputPeakDb, 1) << " dBFS\n"
              << "  output peak  " << juce::String (levels.outputPeakDb, 1) << " dBFS\n"
              << "  reduction    " << juce::String (levels.inputPeakDb - levels.outputPeakDb, 1) << " dB" << std::endl;
    return 0;
}
