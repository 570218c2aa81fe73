#include "PresetNativeFunctions.h"

namespace presetFunctions
{
namespace
{
    // The page may call a name function with no argument at all; that is answered false
    // without touching the preset library, so the promise still settles.
    template <typename NameOperation>
    void answerNameFunction (const Arguments& args, const Completion& completion, NameOperation&& operation)
    {
        if (args.isEmpty())
        {
            completion (juce::var (false));
            return;
        }

        completion (juce::var (operation (args.getReference (0).toString())));
    }
}

void savePreset (VelmarinPresetManager& presets, const Arguments& args, const Completion& completion)
{
    answerNameFunction (args, completion, [&presets] (const juce::String& name)
                        { return presets.savePreset (name); });
}

void loadPreset (VelmarinPresetManager& presets, const Arguments& args, const Completion& completion)
{
    answerNameFunction (args, completion, [&presets] (const juce::String& name)
                        { return presets.loadPreset (name); });
}

void deletePreset (VelmarinPresetManager& presets, const Arguments& args, const Completion& completion)
{
    answerNameFunction (args, completion, [&presets] (const juce::String& name)
                        { return presets.deletePreset (name); });
}

void isFactoryPreset (VelmarinPresetManager& presets, const Arguments& args, const Completion& completion)
{
    answerNameFunction (args, completion, [&presets] (const juce::String& name)
                        { return presets.isFactoryPreset (name); });
}

void getPresetList (VelmarinPresetManager& presets, const Arguments&, const Completion& completion)
{
    // Built as an array value even when empty: the page iterates the answer and must
    // never receive null.
    juce::Array<juce::var> names;

    for (const auto& name : presets.getAllPresets())
        names.add (name);

    completion (juce::var (names));
}

void getCurrentPreset (VelmarinPresetManager& presets, const Arguments&, const Completion& completion)
{
    completion (juce::var (presets.getCurrentPresetName()));
}

void selectNextPreset (VelmarinPresetManager& presets, const Arguments&, const Completion& completion)
{
    completion (juce::var (presets.getNextPresetName()));
}

void selectPreviousPreset (VelmarinPresetManager& presets, const Arguments&, const Completion& completion)
{
    completion (juce::var (presets.getPreviousPresetName()));
}
}
