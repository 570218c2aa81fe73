#include "PresetFileDialogs.h"

#include "presets/PresetNames.h"

#include <utility>

namespace presetDialogs
{
std::unique_ptr<NativeFileDialog> createPresetFileDialog (DialogKind kind, const juce::File& startFolder,
                                                          NativeFileDialog::ResultCallback callback)
{
    const auto isSave = kind == DialogKind::save;
    const FileDialogRequest request { isSave ? "Save Preset" : "Load Preset", startFolder, "*" + presetExtension, isSave };
    return std::make_unique<NativeFileDialog> (request, std::move (callback));
}

juce::String presetNameToSave (const juce::File& chosenFile)
{
    const auto fileName = chosenFile.getFileName();
    return fileName.endsWith (presetExtension) ? presetNameOfFileName (fileName) : fileName;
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

    const auto name = presetNameToSave (chosenFiles.getReference (0));
    return makeDialogResult (presets.savePreset (name), name);
}

juce::var loadChosenPreset (VelmarinPresetManager& presets, const juce::Array<juce::File>& chosenFiles)
{
    if (chosenFiles.isEmpty())
        return makeDialogResult (false, {});

    // The name the preset manager has made current: the file's base name, or "Default" for
    // a name it refuses (an earlier version's file), so the page shows what a save will use.
    const auto loaded = presets.loadPresetFromFile (chosenFiles.getReference (0));
    return makeDialogResult (loaded, presets.getCurrentPresetName());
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
