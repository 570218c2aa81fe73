#pragma once

#include "PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The save and load preset dialogs: the chooser they open, what a choice does to the
// preset library, and the answer that goes back to the page.
namespace presetDialogs
{
using Completion = std::function<void (juce::var)>;

constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
constexpr int loadFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

std::unique_ptr<juce::FileChooser> createPresetFileChooser (const juce::String& title, const juce::File& startFolder);

// The answer object: "success", then "name", which is empty unless success is true.
juce::var makeDialogResult (bool success, const juce::String& name);

// What the save and load dialogs do with the files chosen; an empty list is a cancelled
// dialog. The save dialog only picks a name: the preset always goes into the User folder.
using ChosenFilesAction = juce::var (*) (VelmarinPresetManager&, const juce::Array<juce::File>& chosenFiles);
juce::var saveChosenPreset (VelmarinPresetManager&, const juce::Array<juce::File>& chosenFiles);
juce::var loadChosenPreset (VelmarinPresetManager&, const juce::Array<juce::File>& chosenFiles);

// Answers one dialog request exactly once. A chooser destroyed before its dialog closed
// (a newer request replaced it, or the editor is closing) never calls its callback, so the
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
