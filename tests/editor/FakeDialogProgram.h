#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A stand-in for the desktop's dialog program, put first on PATH under the name the plug-in
// looks for: a real shell script, started as the real program would be. It records how it
// was started (working directory, environment, arguments, the targets of its descriptors),
// then waits until the test answers for the user, prints that answer and exits with its
// status. PATH comes back, and a program still waiting is let go, when this goes.
class FakeDialogProgram
{
public:
    explicit FakeDialogProgram (const juce::String& programName = "zenity")
        : previousPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        bin.createDirectory();
        records.createDirectory();
        install (programName, "record='" + records.getFullPathName() + "'\n"
                                                                       "pwd > \"$record/cwd\"\n"
                                                                       "env > \"$record/environment\"\n"
                                                                       "printf '%s\\n' \"$@\" > \"$record/arguments\"\n"
                                                                       "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > \"$record/descriptors\"\n"
                                                                       "echo $$ > \"$record/pid.new\" && mv \"$record/pid.new\" \"$record/pid\"\n"
                                                                       "while [ ! -e \"$record/answer\" ]; do sleep 0.02; done\n"
                                                                       "cat \"$record/answer\"\n"
                                                                       "exit \"$(cat \"$record/status\")\"\n");
        ::setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~FakeDialogProgram()
    {
        answer ({}, 1);
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    // Another program of the same folder, such as a `which` that the dialog must not need.
    void install (const juce::String& programName, const juce::String& body) const
    {
        const auto program = programFile (programName);
        program.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n");
        program.setExecutePermission (true);
    }

    // Where a program installed by this one lies.
    juce::File programFile (const juce::String& programName) const { return bin.getChildFile (programName); }

    bool hasStarted() const { return records.getChildFile ("pid").existsAsFile(); }

    // What the user chose: the program's output and exit status.
    void answer (const juce::String& output, int exitStatus) const
    {
        if (records.getChildFile ("answer").exists())
            return;

        records.getChildFile ("status").replaceWithText (juce::String (exitStatus));
        records.getChildFile ("answer").replaceWithText (output, false, false, "\n");
    }

    // A file beside the records, for programs installed next to this one.
    juce::File recordFile (const char* name) const { return records.getChildFile (name); }

    int pid() const { return records.getChildFile ("pid").loadFileAsString().getIntValue(); }
    juce::String workingDirectory() const { return records.getChildFile ("cwd").loadFileAsString().trimEnd(); }
    juce::StringArray arguments() const { return lines ("arguments"); }
    juce::StringArray environment() const { return lines ("environment"); }
    juce::StringArray descriptorTargets() const { return lines ("descriptors"); }

private:
    juce::StringArray lines (const char* name) const
    {
        juce::StringArray result;
        result.addLines (records.getChildFile (name).loadFileAsString().trimEnd());
        return result;
    }

    const juce::File root = juce::File::createTempFile ("fake-dialog");
    const juce::File bin = root.getChildFile ("bin");
    const juce::File records = root.getChildFile ("records");
    const juce::String previousPath;

    JUCE_DECLARE_NON_COPYABLE (FakeDialogProgram)
};
