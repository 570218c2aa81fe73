#include "AnswerRecorder.h"
#include "ChildProcess.h"
#include "DialogProgram.h"
#include "FakeDialogProgram.h"
#include "PresetFileDialogs.h"
#include "PresetLibraryFixture.h"
#include "RefusedSystemCall.h"

#include "support/MessagePump.h"
#include "support/ReapingEveryChild.h"
#include "support/XvfbSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using presetDialogs::loadChosenPreset;
using presetDialogs::saveChosenPreset;

// The answer must be an object with exactly "success" then "name", whatever the outcome.
void expectDialogResult (const juce::var& result, bool success, const juce::String& name)
{
    auto* object = result.getDynamicObject();
    ASSERT_NE (object, nullptr);

    const auto& properties = object->getProperties();
    ASSERT_EQ (properties.size(), 2);
    EXPECT_EQ (properties.getName (0).toString(), "success");
    EXPECT_EQ (properties.getName (1).toString(), "name");
    EXPECT_TRUE (properties.getValueAt (0).isBool());
    EXPECT_EQ (static_cast<bool> (properties.getValueAt (0)), success);
    EXPECT_TRUE (properties.getValueAt (1).isString());
    EXPECT_EQ (properties.getValueAt (1).toString(), name);
}

using PresetFileDialogs = PresetLibraryFixture;

// The name typed is the name saved: only a ".json" ending is the file's, any other dot is
// the name's. "Mix 2.5" must never become "Mix 2" and overwrite it.
TEST_F (PresetFileDialogs, SaveTakesTheTypedNameIntoTheUserFolder)
{
    struct Case
    {
        const char* chosenFileName;
        bool expectedSuccess;
        const char* expectedName;
        const char* expectedUserFile;
    };

    const Case cases[] {
        { "Soft.Vocal.json", true, "Soft.Vocal", "Soft.Vocal.json" },
        { "Bright.txt", true, "Bright.txt", "Bright.txt.json" },
        { "NoDot", true, "NoDot", "NoDot.json" },
        { "Mix 2.5", true, "Mix 2.5", "Mix 2.5.json" },
        { "Loud.JSON", true, "Loud.JSON", "Loud.JSON.json" },
        { "Take.json.json", true, "Take.json", "Take.json.json" },
        { ".json", true, ".json", ".json.json" },
        { "Drum Punch.json", false, "", nullptr },
    };

    const auto untouched = writeUserFile ("Mix 2", "kept");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosenFileName);
        const auto currentBefore = presets.getCurrentPresetName();

        expectDialogResult (saveChosenPreset (presets, { elsewhere().getChildFile (c.chosenFileName) }),
                            c.expectedSuccess, c.expectedName);

        if (c.expectedUserFile != nullptr)
        {
            EXPECT_TRUE (userFolder().getChildFile (c.expectedUserFile).existsAsFile());
            EXPECT_EQ (presets.getCurrentPresetName(), c.expectedName);
        }
        else
        {
            EXPECT_EQ (presets.getCurrentPresetName(), currentBefore);
        }
    }

    EXPECT_EQ (untouched.loadFileAsString(), "kept");
    EXPECT_EQ (userFileNames(), juce::StringArray ({ ".json.json", "Bright.txt.json", "Loud.JSON.json", "Mix 2.5.json", "Mix 2.json",
                                                     "NoDot.json", "Soft.Vocal.json", "Take.json.json" }));
    EXPECT_EQ (elsewhere().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "the chosen path itself must never be written";
}

TEST_F (PresetFileDialogs, SavingOverAnExistingUserPresetReplacesIt)
{
    const auto target = userFolder().getChildFile ("Mine.json");
    target.replaceWithText ("stale");

    expectDialogResult (saveChosenPreset (presets, { target }), true, "Mine");
    EXPECT_NE (target.loadFileAsString(), "stale");
}

// The answer names the preset that is current after the load, which the page shows.
TEST_F (PresetFileDialogs, LoadAppliesTheFileWhereItLies)
{
    struct Case
    {
        const char* fileName; // its bytes
        const char* answeredName;
    };
    const Case cases[] {
        { "Take 2.backup.json", "Take 2.backup" },
        // An earlier version's name, U+FFFE as JUCE 7 encoded it: applied, under no name.
        { "Lead \xef\xbf\xbe.json", "Default" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto path = elsewhere().getFullPathName().toStdString() + "/" + c.fileName;
        const std::string text = R"({"parameters":{"ratio":1.0}})";
        const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE (descriptor, 0);
        ASSERT_EQ (::write (descriptor, text.data(), text.size()), static_cast<ssize_t> (text.size()));
        ::close (descriptor);
        processor->apvts.getParameter (ParameterIds::ratio)->setValueNotifyingHost (0.0f);

        const juce::File outside (juce::String (juce::CharPointer_UTF8 (path.c_str())));
        expectDialogResult (loadChosenPreset (presets, { outside }), true, c.answeredName);
        EXPECT_EQ (presets.getCurrentPresetName(), c.answeredName);
        EXPECT_FLOAT_EQ (processor->apvts.getParameter (ParameterIds::ratio)->getValue(), 1.0f);
        EXPECT_FALSE (presets.getAllPresets().contains (outside.getFileNameWithoutExtension()));
    }

    EXPECT_TRUE (userFileNames().isEmpty());
}

TEST_F (PresetFileDialogs, FailedLoadsAnswerFalseAndKeepTheCurrentName)
{
    const auto notJson = elsewhere().getChildFile ("broken.json");
    notJson.replaceWithText ("[1, 2]");
    const auto valuesBefore = parameterValues();

    expectDialogResult (loadChosenPreset (presets, { notJson }), false, "");
    expectDialogResult (loadChosenPreset (presets, { elsewhere().getChildFile ("missing.json") }), false, "");

    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
    EXPECT_EQ (parameterValues(), valuesBefore);
}

TEST_F (PresetFileDialogs, CancelledDialogsAnswerFalseAndChangeNothing)
{
    const auto valuesBefore = parameterValues();

    expectDialogResult (saveChosenPreset (presets, {}), false, "");
    expectDialogResult (loadChosenPreset (presets, {}), false, "");

    EXPECT_TRUE (userFileNames().isEmpty());
    EXPECT_EQ (parameterValues(), valuesBefore);
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
}

// A request answers exactly once: by its dialog, or with a failure when its chooser goes
// before the dialog closed.
TEST (PresetDialogPendingAnswer, AnswersEveryRequestExactlyOnce)
{
    AnswerRecorder answered, replaced;

    {
        presetDialogs::PendingAnswer pending (answered.completion());
        pending.answer (presetDialogs::makeDialogResult (true, "Chosen"));
        pending.answer (presetDialogs::makeDialogResult (false, {}));
    }
    ASSERT_EQ (answered.answers.size(), 1u);
    expectDialogResult (answered.answers.front(), true, "Chosen");

    {
        presetDialogs::PendingAnswer pending (replaced.completion());
    }
    ASSERT_EQ (replaced.answers.size(), 1u);
    expectDialogResult (replaced.answers.front(), false, "");
}
}

namespace
{
using presetDialogs::createPresetFileDialog;
using presetDialogs::DialogKind;

// What a dialog must leave alone in the host's process.
struct HostProcessState
{
    HostProcessState()
        : workingDirectory (juce::File::getCurrentWorkingDirectory().getFullPathName()),
          environment (copyHostEnvironment())
    {
        std::sort (environment.begin(), environment.end());
    }

    bool operator== (const HostProcessState& other) const
    {
        return workingDirectory == other.workingDirectory && environment == other.environment;
    }

    juce::String workingDirectory;
    EnvironmentCopy environment;
};

// The chosen files each callback received, in order.
struct ChoiceRecorder
{
    NativeFileDialog::ResultCallback callback()
    {
        return [this] (const juce::Array<juce::File>& chosen)
        { calls.push_back (chosen); };
    }

    // Waits for the dialog's answer, then a while longer for any second one.
    void expectOneAnswer (const juce::StringArray& expectedPaths) const
    {
        ASSERT_TRUE (pumpUntil ([this]
                                { return ! calls.empty(); }));
        pumpFor (50);

        ASSERT_EQ (calls.size(), 1u);
        juce::StringArray chosenPaths;
        for (const auto& file : calls.front())
            chosenPaths.add (file.getFullPathName());
        EXPECT_EQ (chosenPaths, expectedPaths);
    }

    std::vector<juce::Array<juce::File>> calls;
};

// A descriptor the host left open for its own children; a dialog's program must not get it.
struct InheritableDescriptor
{
    explicit InheritableDescriptor (const juce::File& file)
        : path (file.getFullPathName())
    {
        file.replaceWithText ("host's own");
        fd = ::open (path.toRawUTF8(), O_RDONLY); // no O_CLOEXEC, on purpose
    }

    ~InheritableDescriptor() { ::close (fd); }

    juce::String path;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (InheritableDescriptor)
};

// True when no process of the group is still running; a killed one that nobody has reaped
// yet (a zombie) counts as gone.
bool processGroupIsGone (int group)
{
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // Fields after the command's closing parenthesis: state, parent, process group.
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (fields.size() > 2 && fields[2].getIntValue() == group && fields[0] != "Z")
            return false;
    }

    return true;
}

using NativePresetDialog = PresetLibraryFixture;

// The dialog's program runs in a process of its own; the host keeps its working directory
// and environment, its message thread waits for neither the program lookup (a `which` that
// blocks stands ready to show it) nor the dialog, and exactly one answer comes back on it.
TEST_F (NativePresetDialog, RunsTheDialogProgramWithoutTouchingTheHost)
{
    struct Case
    {
        DialogKind kind;
        int exitStatus;
        const char* printed; // "{elsewhere}" stands for a folder outside the library
        const char* expectedChoice;
    };

    const Case cases[] {
        { DialogKind::save, 0, "{elsewhere}/Mix 2.5\n", "{elsewhere}/Mix 2.5" },
        { DialogKind::load, 0, "{elsewhere}/Take 2.json\n", "{elsewhere}/Take 2.json" },
        { DialogKind::save, 1, "", nullptr },
        { DialogKind::load, 1, "{elsewhere}/Chosen.json\n", nullptr },
        { DialogKind::load, 0, "Take 2.json\n", nullptr },
        { DialogKind::load, 0, "../Take 2.json\n", nullptr },
        { DialogKind::load, 0, "~root/Mix.json\n", nullptr },
        { DialogKind::save, 0, "~/Mix.json\n", nullptr },
        { DialogKind::load, 0, "{elsewhere}/a.json\n{elsewhere}/b.json\n", nullptr },
    };

    const auto withPaths = [this] (const char* text)
    { return juce::String (text).replace ("{elsewhere}", elsewhere().getFullPathName()); };

    ::setenv ("TARSEL_HOST_MARK", "kept", 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (withPaths (c.printed).quoted());
        const auto isSave = c.kind == DialogKind::save;

        FakeDialogProgram program;
        const auto whichReleased = program.recordFile ("which-released");
        program.install ("which", "while [ ! -e '" + whichReleased.getFullPathName() + "' ]; do sleep 0.02; done\n"
                                                                                       "[ \"$1\" = zenity ] && echo \"$(dirname \"$0\")/zenity\"\n");
        const InheritableDescriptor hostsOwn (elsewhere().getChildFile ("host's own"));
        const HostProcessState before;
        ChoiceRecorder choices;

        // Lets any `which` go after a while, so that a message thread stuck on it comes back.
        std::promise<void> returned;
        std::thread watchdog ([&whichReleased, returnedNow = returned.get_future()]
                              {
                                  returnedNow.wait_for (std::chrono::seconds (5));
                                  whichReleased.create(); });

        auto dialog = createPresetFileDialog (c.kind, userFolder(), choices.callback());
        const auto returnedBeforeWhichWasReleased = ! whichReleased.exists();
        returned.set_value();
        watchdog.join();

        EXPECT_TRUE (returnedBeforeWhichWasReleased) << "the message thread waited for the program lookup";
        ASSERT_TRUE (pumpUntil ([&]
                                { return program.hasStarted(); }));

        EXPECT_TRUE (HostProcessState() == before) << "working directory or environment changed with the dialog open";
        EXPECT_EQ (program.workingDirectory(), before.workingDirectory);

        juce::StringArray expectedArguments { "--file-selection", isSave ? "--title=Save Preset" : "--title=Load Preset" };
        if (isSave)
            expectedArguments.add ("--save");
        expectedArguments.addArray ({ "--file-filter=*.json", "--filename=" + userFolder().getFullPathName() + "/" });
        EXPECT_EQ (program.arguments(), expectedArguments);

        const auto environment = program.environment();
        EXPECT_TRUE (environment.contains ("TARSEL_HOST_MARK=kept")) << "the program starts from the host's environment";
        EXPECT_FALSE (environment.joinIntoString ("\n").contains ("WINDOWID=")) << "no window of ours is active";
        EXPECT_FALSE (program.descriptorTargets().contains (hostsOwn.path)) << "the program got a descriptor of the host's";

        pumpFor (50);
        EXPECT_TRUE (choices.calls.empty()) << "answered while the dialog was open";

        program.answer (withPaths (c.printed), c.exitStatus);
        choices.expectOneAnswer (c.expectedChoice != nullptr ? juce::StringArray (withPaths (c.expectedChoice)) : juce::StringArray());

        EXPECT_TRUE (HostProcessState() == before) << "working directory or environment changed by the dialog";
    }

    ::unsetenv ("TARSEL_HOST_MARK");
}

// Destroying a dialog (a newer request, the editor closing) ends its program and everything
// the program started, and nothing answers through it afterwards, even a choice already made.
TEST_F (NativePresetDialog, ADestroyedDialogEndsItsProgramAndNeverAnswers)
{
    struct Case
    {
        const char* description;
        bool userChoseFirst;
    };

    const Case cases[] {
        { "still open", false },
        { "chosen but not yet delivered", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);

        FakeDialogProgram program;
        ChoiceRecorder choices;
        auto dialog = createPresetFileDialog (DialogKind::load, userFolder(), choices.callback());
        ASSERT_TRUE (pumpUntil ([&]
                                { return program.hasStarted(); }));

        if (c.userChoseFirst)
        {
            program.answer (elsewhere().getFullPathName() + "/Chosen.json\n", 0);
            std::this_thread::sleep_for (std::chrono::milliseconds (100)); // no message is dispatched meanwhile
        }

        dialog.reset();
        // Killed, what the program started may still be scheduled to die.
        EXPECT_TRUE (pumpUntil ([&]
                                { return processGroupIsGone (program.pid()); }));

        pumpFor (100);
        EXPECT_TRUE (choices.calls.empty());
    }
}

// A host that reaps every child may take the dialog program before the dialog ends it. The
// group's number is then free for another process group, so the group is ended only while
// the program is still ours; here a process it started, which keeps the old group's number,
// shows whether the group was signalled.
TEST (DialogProgramEnd, EndsItsProcessGroupOnlyWhileTheProgramIsUnreaped)
{
    struct Case
    {
        const char* description;
        const char* programThen; // after starting a process in its group
        bool reapedByTheHostFirst;
    };

    const Case cases[] {
        { "still running", "exec sleep 60", false },
        { "exited and reaped by the host", "exit 0", true },
    };

    const ScopedTestHome scratch;
    const ScopedReapingEveryChild reaping;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto groupFile = scratch.get().getChildFile (c.description);
        const auto script = "sleep 60 & echo $$ > '" + groupFile.getFullPathName() + ".new' && mv '" + groupFile.getFullPathName()
                            + ".new' '" + groupFile.getFullPathName() + "'; " + c.programThen;

        DialogProgram program ({ "/bin/sh", { "/bin/sh", "-c", script.toStdString() }, {} }, -1);
        ASSERT_TRUE (program.isHeld()) << program.whyNotHeld();
        ASSERT_TRUE (pumpUntil ([&]
                                { return groupFile.existsAsFile(); }));
        const auto group = groupFile.loadFileAsString().getIntValue();

        if (c.reapedByTheHostFirst)
        {
            ASSERT_TRUE (pumpUntil ([&]
                                    {
                                        siginfo_t info {};
                                        return ::waitid (P_PIDFD, static_cast<id_t> (program.exitDescriptor()), &info, WEXITED | WNOHANG | WNOWAIT) != 0
                                               && errno == ECHILD; }))
                << "the host never reaped the program";
        }

        program.end();

        if (c.reapedByTheHostFirst)
            EXPECT_FALSE (processGroupIsGone (group)) << "a group was signalled after its leader was reaped";
        else
            EXPECT_TRUE (pumpUntil ([&]
                                    { return processGroupIsGone (group); }))
                << "the program's group outlived its end";

        if (! processGroupIsGone (group))
            ::kill (-group, SIGKILL); // still named by the process left in it
    }
}

// JUCE's file browser needs an X server. This one is started at the first test that needs
// it, before JUCE's windowing connects, and kept until the program ends: stopping it while
// JUCE is still connected would end the program.
const XvfbSession& displayForFileBrowser()
{
    static const XvfbSession xvfb;
    return xvfb;
}

juce::FileChooserDialogBox* findFileBrowserWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            return window;

    return nullptr;
}

template <typename ComponentType, typename Predicate>
ComponentType* findInside (juce::Component& parent, Predicate matches)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (child); found != nullptr && matches (*found))
            return found;

        if (auto* deeper = findInside<ComponentType> (*child, matches))
            return deeper;
    }

    return nullptr;
}

void clickButton (juce::Component& window, const juce::String& text)
{
    auto* button = findInside<juce::Button> (window, [&text] (juce::Button& b)
                                             { return b.getButtonText() == text; });
    ASSERT_NE (button, nullptr) << text;
    button->triggerClick();
}

// No dialog program anywhere on PATH.
class FileBrowserPresetDialog : public PresetLibraryFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (displayForFileBrowser().isRunning()) << "could not start Xvfb";

        const auto emptyBin = elsewhere().getChildFile ("bin");
        emptyBin.createDirectory();
        ::setenv ("PATH", emptyBin.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { ::setenv ("PATH", previousPath.toRawUTF8(), 1); }

private:
    const juce::String previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
};

// Without a dialog program the request still shows a dialog: JUCE's own file browser, in a
// window of the host's process, which leaves the working directory and environment alone
// and answers exactly once when it closes.
TEST_F (FileBrowserPresetDialog, WithoutADialogProgramJucesFileBrowserShowsTheDialog)
{
    struct Case
    {
        DialogKind kind;
        const char* typed; // nullptr: the user cancels; "{elsewhere}" stands for a folder outside the library
        const char* expectedChoice; // "{user}" stands for the User folder
    };

    const Case cases[] {
        { DialogKind::save, "Mix 2.5", "{user}/Mix 2.5" },
        { DialogKind::load, "{elsewhere}/Take 2.json", "{elsewhere}/Take 2.json" },
        { DialogKind::save, nullptr, nullptr },
        { DialogKind::load, nullptr, nullptr },
    };

    const auto withPaths = [this] (const char* text)
    {
        return juce::String (text).replace ("{elsewhere}", elsewhere().getFullPathName()).replace ("{user}", userFolder().getFullPathName());
    };

    elsewhere().getChildFile ("Take 2.json").replaceWithText ("{}");

    for (const auto& c : cases)
    {
        const auto isSave = c.kind == DialogKind::save;
        SCOPED_TRACE (juce::String (isSave ? "save, " : "load, ") + (c.typed != nullptr ? c.typed : "cancelled"));

        const HostProcessState before;
        ChoiceRecorder choices;
        auto dialog = createPresetFileDialog (c.kind, userFolder(), choices.callback());

        ASSERT_TRUE (pumpUntil ([]
                                { return findFileBrowserWindow() != nullptr; }))
            << "no file browser window opened";
        auto& window = *findFileBrowserWindow();
        auto* browser = findInside<juce::FileBrowserComponent> (window, [] (auto&)
                                                                { return true; });
        ASSERT_NE (browser, nullptr);

        EXPECT_EQ (window.getName(), isSave ? "Save Preset" : "Load Preset");
        EXPECT_EQ (browser->isSaveMode(), isSave);
        EXPECT_EQ (browser->getRoot(), userFolder());
        EXPECT_TRUE (browser->isFileSuitable (userFolder().getChildFile ("Mine.json")));
        EXPECT_FALSE (browser->isFileSuitable (userFolder().getChildFile ("Mine.txt")));
        EXPECT_TRUE (HostProcessState() == before) << "working directory or environment changed with the dialog open";

        pumpFor (50);
        EXPECT_TRUE (choices.calls.empty()) << "answered while the dialog was open";

        if (c.typed != nullptr)
        {
            browser->setFileName (withPaths (c.typed));
            clickButton (window, isSave ? "Save" : "Open");
        }
        else
        {
            clickButton (window, "Cancel");
        }

        choices.expectOneAnswer (c.expectedChoice != nullptr ? juce::StringArray (withPaths (c.expectedChoice)) : juce::StringArray());

        EXPECT_EQ (findFileBrowserWindow(), nullptr) << "the window stayed open after its answer";
        EXPECT_TRUE (HostProcessState() == before) << "working directory or environment changed by the dialog";
    }
}

// A dialog program that cannot be run leaves the dialog to JUCE's file browser, and the log
// says why: without a way to wait for the program, it could only be killed at once, which
// would look like a cancelled dialog. A seccomp filter stays for the rest of its process, so
// each case runs in a copy of the test program, which tells on its standard error what failed.
TEST_F (NativePresetDialog, WhereItsProgramCannotRunJucesFileBrowserShowsTheDialogAndTheLogSaysWhy)
{
    struct Case
    {
        const char* description;
        long refusedCall; // 0: none
        const char* expectedLogLine; // "{zenity}" stands for the installed program
        int error;
        std::optional<__u32> refusedOnlyWithFirstArgument;
        bool programInstalled;
    };

    const Case cases[] {
        { "no dialog program", 0, "[NativeFileDialog] No dialog program on PATH (zenity or kdialog): using JUCE's file browser", 0,
          std::nullopt, false },
        { "no pidfd_open in the kernel", SYS_pidfd_open,
          "[NativeFileDialog] Cannot wait for {zenity} (pidfd_open: Function not implemented): using JUCE's file browser", ENOSYS,
          std::nullopt, true },
        { "pidfd_open forbidden by a container's filter", SYS_pidfd_open,
          "[NativeFileDialog] Cannot wait for {zenity} (pidfd_open: Operation not permitted): using JUCE's file browser", EPERM,
          std::nullopt, true },
        { "a kernel that opens pidfds but cannot wait on them (5.3)", SYS_waitid,
          "[NativeFileDialog] Cannot wait for {zenity} (waitid: Invalid argument): using JUCE's file browser", EINVAL, P_PIDFD,
          true },
    };

    constexpr int cannotRunHere = 77;
    ASSERT_TRUE (displayForFileBrowser().isRunning()) << "could not start Xvfb";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);

        const auto outcome = runInChildProcess ([&]
                                                {
            const auto failed = [] (const char* why)
            {
                std::cerr << why << std::endl;
                return 1;
            };

            if (c.refusedCall != 0 && ! refuseSystemCall (c.refusedCall, c.error, c.refusedOnlyWithFirstArgument))
                return cannotRunHere;

            std::optional<FakeDialogProgram> program;
            if (c.programInstalled)
                program.emplace();
            else
                ::setenv ("PATH", elsewhere().getFullPathName().toRawUTF8(), 1);

            ChoiceRecorder choices;
            auto dialog = createPresetFileDialog (DialogKind::load, userFolder(), choices.callback());

            if (! pumpUntil ([]
                             { return findFileBrowserWindow() != nullptr; }))
                return failed ("no file browser opened");

            const auto zenity = program.has_value() ? program->programFile ("zenity").getFullPathName() : juce::String();
            if (! log.contains (juce::String (c.expectedLogLine).replace ("{zenity}", zenity)))
                return failed (("the log says: " + log.lines().joinIntoString (" | ")).toRawUTF8());

            if (program.has_value() && program->hasStarted() && ! processGroupIsGone (program->pid()))
                return failed ("the dialog program was left running");

            clickButton (*findFileBrowserWindow(), "Cancel");
            pumpUntil ([&]
                       { return ! choices.calls.empty(); });
            pumpFor (50);

            if (choices.calls.size() != 1 || ! choices.calls.front().isEmpty())
                return failed ("the cancelled file browser did not answer nothing chosen, once");

            return 0; });

        if (outcome.exitedWith (cannotRunHere))
            std::cerr << c.description << ": not run, this system lets no process filter its system calls\n";
        else
            EXPECT_TRUE (outcome.exitedWith (0)) << outcome;
    }
}

// Destroying the dialog closes its file browser, or keeps one from opening, and nothing
// answers through it.
TEST_F (FileBrowserPresetDialog, ADestroyedDialogClosesItsFileBrowserAndNeverAnswers)
{
    struct Case
    {
        const char* description;
        bool windowOpenFirst;
    };

    const Case cases[] {
        { "window open", true },
        { "window not yet open", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);

        ChoiceRecorder choices;
        auto dialog = createPresetFileDialog (DialogKind::load, userFolder(), choices.callback());

        if (c.windowOpenFirst)
        {
            ASSERT_TRUE (pumpUntil ([]
                                    { return findFileBrowserWindow() != nullptr; }));
        }

        dialog.reset();
        EXPECT_EQ (findFileBrowserWindow(), nullptr);

        pumpFor (100);
        EXPECT_EQ (findFileBrowserWindow(), nullptr);
        EXPECT_TRUE (choices.calls.empty());
    }
}

// Which program shows the dialog, and what it starts with. The window to stay above goes
// into the program's own environment copy, replacing one the host inherited.
TEST (FileDialogCommandChoice, PicksTheProgramAndPassesTheWindowOnlyToIt)
{
    struct Case
    {
        const char* description;
        std::vector<const char*> installed;
        EnvironmentCopy extraEnvironment;
        juce::uint64 windowId;
        const char* expectedProgram; // nullptr: no dialog
        std::vector<std::string> expectedAfterTitle;
        const char* expectedWindowVariable; // nullptr: none
    };

    const std::string folder = "/start/";
    const Case cases[] {
        { "zenity", { "zenity" }, {}, 0, "zenity", { "--save", "--file-filter=*.json", "--filename=" + folder }, nullptr },
        { "zenity above a window", { "zenity" }, { "WINDOWID=5" }, 42, "zenity", { "--save", "--file-filter=*.json", "--filename=" + folder }, "WINDOWID=42" },
        { "zenity, inherited window", { "zenity" }, { "WINDOWID=5" }, 0, "zenity", { "--save", "--file-filter=*.json", "--filename=" + folder }, "WINDOWID=5" },
        { "kdialog when zenity is missing", { "kdialog" }, {}, 42, "kdialog", { "--attach", "42", "--getsavefilename", folder, "(*.json)" }, nullptr },
        { "zenity outside a KDE session", { "zenity", "kdialog" }, {}, 0, "zenity", { "--save", "--file-filter=*.json", "--filename=" + folder }, nullptr },
        { "kdialog in a KDE session", { "zenity", "kdialog" }, { "KDE_FULL_SESSION=true" }, 0, "kdialog", { "--getsavefilename", folder, "(*.json)" }, nullptr },
        { "neither", {}, {}, 0, nullptr, {}, nullptr },
    };

    const ScopedTestHome scratch;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto bin = scratch.get().getChildFile (c.description);
        bin.createDirectory();

        for (const auto* name : c.installed)
        {
            bin.getChildFile (name).replaceWithText ("#!/bin/sh\n");
            bin.getChildFile (name).setExecutePermission (true);
        }

        // A relative PATH entry must never be searched: it would depend on the host's
        // working directory.
        EnvironmentCopy environment { "PATH=relative:" + bin.getFullPathName().toStdString(), "HOME=/nowhere" };
        environment.insert (environment.end(), c.extraEnvironment.begin(), c.extraEnvironment.end());

        const FileDialogRequest request { "Save Preset", juce::File ("/start"), "*.json", true };
        const auto command = findFileDialogCommand (request, environment, c.windowId);

        if (c.expectedProgram == nullptr)
        {
            EXPECT_FALSE (command.has_value());
            continue;
        }

        ASSERT_TRUE (command.has_value());
        const auto programPath = bin.getChildFile (c.expectedProgram).getFullPathName().toStdString();
        EXPECT_EQ (command->executable, programPath);

        std::vector<std::string> expectedArguments { programPath };
        if (std::string (c.expectedProgram) == "zenity")
            expectedArguments.emplace_back ("--file-selection");
        expectedArguments.emplace_back ("--title=Save Preset");
        expectedArguments.insert (expectedArguments.end(), c.expectedAfterTitle.begin(), c.expectedAfterTitle.end());
        EXPECT_EQ (command->arguments, expectedArguments);

        EXPECT_TRUE (std::find (command->environment.begin(), command->environment.end(), "HOME=/nowhere") != command->environment.end());
        const auto windowVariables = std::count_if (command->environment.begin(), command->environment.end(),
                                                    [] (const std::string& entry)
                                                    { return entry.rfind ("WINDOWID=", 0) == 0; });
        if (c.expectedWindowVariable == nullptr)
            EXPECT_EQ (windowVariables, 0);
        else
        {
            EXPECT_EQ (windowVariables, 1);
            EXPECT_TRUE (std::find (command->environment.begin(), command->environment.end(), c.expectedWindowVariable) != command->environment.end());
        }
    }
}
}
