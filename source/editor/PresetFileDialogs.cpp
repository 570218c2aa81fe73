#include "PresetFileDialogs.h"

#include <utility>

namespace presetDialogs
{
std::unique_ptr<juce::FileChooser> createPresetFileChooser (const juce::String& title, const juce::File& startFolder)
{
    return std::make_unique<juce::FileChooser> (title, startFolder, "*.json",
                                                true, // native dialog when the system has one
                                                false, // file packages are not folders
                                                nullptr); // no parent component
}

juce::var makeDialogResult (bool success, const juce::String& name)
{
    auto result = std::make_unique<juce::DynamicObject>();
    result->setProperty ("success", success);
    result->setProperty ("name", success ? name : juce::String());
    return juce::var (result.release());
}

juce::var saveChosenPreset (VelmarinPresetManager& presets, const juce::Array<juce::File>& chosenFiles)
{
    if (chosenFiles.isEmpty())
        return makeDialogResult (false, {});

    const auto name = chosenFiles.getReference (0).getFileNameWithoutExtension();
    return makeDialogResult (presets.savePreset (name), name);
}

juce::var loadChosenPreset (VelmarinPresetManager& presets, const juce::Array<juce::File>& chosenFiles)
{
    if (chosenFiles.isEmpty())
        return makeDialogResult (false, {});

    const auto& file = chosenFiles.getReference (0);
    return makeDialogResult (presets.loadPresetFromFile (file), file.getFileNameWithoutExtension());
}

PendingAnswer::PendingAnswer (Completion completionToCall)
    : completion (std::move (completionToCall))
{
}

// When the editor is closing, the web view has already gone and drops this answer.
PendingAnswer::~PendingAnswer()
{
    answer (makeDialogResult (false, {}));
}

void PendingAnswer::answer (const juce::var& result)
{
    if (completion == nullptr)
        return;

    // Emptied before the call so that nothing the completion sets off can answer twice.
    const auto completionToCall = std::exchange (completion, nullptr);
    completionToCall (result);
}
}
