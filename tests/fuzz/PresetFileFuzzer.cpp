// Any bytes as a preset file's content, loaded as the file dialog's choice is loaded.
#include "FuzzedPlugin.h"

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    auto& plugin = FuzzedPlugin::get();
    static const auto file = plugin.home.get().getChildFile ("Fuzzed.json");

    if (! file.replaceWithData (data, size))
        return -1;

    plugin.processor.presetManager.loadPresetFromFile (file);
    return 0;
}
