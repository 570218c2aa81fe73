#pragma once

#include "NativeFileDialog.h"
#include "presets/PresetManager.h"

#include <functional>
#include <memory>

// The save and load preset dialogs: the dialog they open, what a choice does to the
// preset library, and the answer that goes back to the page.
namespace presetDialogs
{
using Completion = std::function<void (juce::var)>;

enum class DialogKind
{
    save,
    load
};

// Opens the "Save Preset" or "Load Preset" dialog on the given folder, showing preset files.
std::unique_ptr<NativeFileDialog> createPresetFileDialog (DialogKind, const juce::File& startFolder,
                                                          NativeFileDialog::ResultCallback);

// The answer object: "success", then "name", which is empty unless success is true.
juce::var makeDialogResult (bool success, const juce::String& name);

// The preset name typed into the save dialog: the chosen file's name, less a ".json" ending
// (matched exactly, as the preset list matches it, so "Mix.JSON" stays "Mix.JSON"). Other
// dots belong to the name: "Mix 2.5" is that preset, never "Mix 2". A file named ".json"
// keeps that name, as the list reads it.
juce::String presetNameToSave (const juce::File& chosenFile);

// What the save and load dialogs do with the files chosen; an empty list is a cancelled
// dialog. The save dialog only picks a name: the preset always goes into the User folder.
using ChosenFilesAction = juce::var (*) (VelmarinPresetManager&, const juce::Array<juce::File>& chosenFiles);
juce::var saveChosenPreset (VelmarinPresetManager&, const juce::Array<juce::File>& chosenFiles);
juce::var loadChosenPreset (VelmarinPresetManager&, const juce::Array<juce::File>& chosenFiles);

// Answers one dialog request exactly once. A dialog destroyed before it closed (a newer
// request replaced it, or the editor is closing) never calls its callback, so the
// request is answered as a failure here instead and the page's promise still settles.
class PendingAnswer
{
public:
    explicit PendingAnswer (Completion completion);
    ~PendingAnswer();

    void answer (const juce::var& result);

private:
    Completion completion;

    JUCE_DECLARE_NON_COPYABLE (PendingAnswer)
};
}
