#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// What a file dialog asks for, and the command line of the desktop's dialog program that
// shows it. Everything here is worked out from a copy of the environment, never from the
// host's live one: another of the host's threads may be changing that at any moment.
struct FileDialogRequest
{
    juce::String title;
    juce::File startFolder;
    juce::String filter;
    bool isSave = false;
};

using EnvironmentCopy = std::vector<std::string>; // "NAME=value" entries

struct FileDialogCommand
{
    std::string executable; // an absolute path, found on PATH
    std::vector<std::string> arguments; // argv[0] first
    EnvironmentCopy environment;
};

// The host's environment as it is now, for a dialog program to start with. Taken on the
// message thread, where a dialog request arrives.
EnvironmentCopy copyHostEnvironment();

// kdialog in a KDE session or when zenity is missing, zenity otherwise; nothing when neither
// is on PATH. windowId (0 for none) names the window the dialog should stay above: it is
// passed in the program's own environment (WINDOWID) or arguments, never set in the host's.
// Looking along PATH touches the file system, so this runs off the message thread.
std::optional<FileDialogCommand> findFileDialogCommand (const FileDialogRequest&, EnvironmentCopy, juce::uint64 windowId);

// The file a dialog program printed: one path that starts with '/' and a line feed, with a
// zero exit status. Anything else (a cancelled dialog, no output, several lines, a relative
// path, one that starts with '~') chooses nothing.
juce::Array<juce::File> parseFileDialogOutput (const std::string& output, bool exitedNormally);
