#include "presets/JsonText.h"
#include "NestedJson.h"
#include "PresetLibraryFixture.h"
#include "SameJsonValue.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using PresetOperations = PresetLibraryFixture;

TEST_F (PresetOperations, SaveWritesTheUserDocumentByteExact)
{
    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (0.0f);

    ASSERT_TRUE (presets.savePreset ("Bottom"));

    const auto file = userFolder().getChildFile ("Bottom.json");
    EXPECT_EQ (file.getSize(), 180);
    EXPECT_EQ (file.loadFileAsString(),
               "{\"parameters\": {\"threshold\": 0.0, \"ratio\": 0.0, \"attack_time\": 0.0, \"release_time\": 0.0, "
               "\"knee\": 0.0, \"output_gain\": 0.0, \"auto_gain\": 0.0}, \"version\": \"1.0.0\", \"plugin\": \"Tarsel\"}");
    EXPECT_EQ (presets.getCurrentPresetName(), "Bottom");
    EXPECT_TRUE (log.contains ("[PresetManager] Preset saved: Bottom"));
}

TEST_F (PresetOperations, SaveAndLoadRoundTrip)
{
    setReal (ParameterIds::threshold, -33.3f);
    setReal (ParameterIds::autoGain, 1.0f);
    ASSERT_TRUE (presets.savePreset (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 mix v1.2"))));
    setReal (ParameterIds::threshold, 0.0f);
    setReal (ParameterIds::threshold, -10.0f);
    ASSERT_TRUE (presets.savePreset ("Other")); // saving again overwrites
    ASSERT_TRUE (presets.savePreset ("Other"));

    ASSERT_TRUE (presets.loadPreset (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 mix v1.2"))));
    EXPECT_NEAR (real (ParameterIds::threshold), -33.3f, 1.0e-4);
    EXPECT_EQ (real (ParameterIds::autoGain), 1.0f);
}

// A custom state can take a document past what loading reads: such a preset is not saved,
// and the file it would have replaced stays as it was.
TEST_F (PresetOperations, SaveKeepsOnlyDocumentsThatLoadingReads)
{
    struct Case
    {
        const char* what;
        juce::var custom;
        bool saved;
    };

    const Case cases[] = {
        { "nested as deep as loading reads", juce::JSON::parse (nestedJsonArrays (31)), true },
        { "nested deeper than loading reads", juce::JSON::parse (nestedJsonArrays (32)), false },
        { "larger than a preset file may be", juce::var (juce::String::repeatedString ("a", 1024 * 1024)), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->presetManager.customStateGetter = nullptr;
        setReal (ParameterIds::ratio, 3.0f);
        ASSERT_TRUE (presets.savePreset ("Kept"));
        const auto before = userFolder().getChildFile ("Kept.json").loadFileAsString();

        setReal (ParameterIds::ratio, 9.0f);
        processor->presetManager.customStateGetter = [&c]
        { return c.custom; };
        EXPECT_EQ (presets.savePreset ("Kept"), c.saved);
        EXPECT_EQ (log.contains ("[PresetManager] Preset not saved, loading would refuse it: Kept"), ! c.saved);

        std::optional<juce::var> received;
        processor->presetManager.customStateSetter = [&received] (const juce::var& value)
        { received = value; };
        setReal (ParameterIds::ratio, 1.0f);
        ASSERT_TRUE (presets.loadPreset ("Kept"));
        processor->presetManager.customStateSetter = nullptr;

        EXPECT_NEAR (real (ParameterIds::ratio), c.saved ? 9.0f : 3.0f, 1.0e-4);
        EXPECT_TRUE (sameJsonValue (received.value_or (juce::var()), c.saved ? c.custom : juce::var()));
        if (! c.saved)
        {
            EXPECT_EQ (userFolder().getChildFile ("Kept.json").loadFileAsString(), before);
        }
    }

    processor->presetManager.customStateGetter = nullptr;
}

// A save keeps what the user set on the preset file: its permission bits, and a symbolic
// link in its place, which stays and has the file at its end replaced (or created, in a
// folder that exists). A new file gets the usual mode under the umask.
TEST_F (PresetOperations, SaveKeepsWhatTheUserSetOnTheFile)
{
    const auto makeFile = [] (const juce::File& file, mode_t mode)
    {
        file.replaceWithText ("{}");
        ::chmod (file.getFullPathName().toRawUTF8(), mode); // past the umask
    };
    const auto link = [] (const juce::File& from, const juce::String& leadsTo)
    { ::symlink (leadsTo.toRawUTF8(), from.getFullPathName().toRawUTF8()); };
    const juce::String upToHome = "../../../../";

    struct Case
    {
        const char* name;
        std::function<void (const juce::File& preset, const juce::File& elsewhere)> make;
        const char* landsIn; // below the home folder; nullptr: the preset file; "": not saved
        mode_t mode; // of the file it lands in
        mode_t umask;
    };
    const Case cases[] = {
        { "Private", [&] (const juce::File& f, const juce::File&)
          { makeFile (f, 0600); },
          nullptr, 0600, 022 },
        { "Shared with the group", [&] (const juce::File& f, const juce::File&)
          { makeFile (f, 0660); },
          nullptr, 0660, 022 },
        { "New under umask 022", [] (const juce::File&, const juce::File&) {}, nullptr, 0644, 022 },
        { "New under umask 002", [] (const juce::File&, const juce::File&) {}, nullptr, 0664, 002 },
        { "Absolute link", [&] (const juce::File& f, const juce::File& e)
          { makeFile (e.getChildFile ("Absolute.json"), 0600); link (f, e.getChildFile ("Absolute.json").getFullPathName()); },
          "Elsewhere/Absolute.json", 0600, 022 },
        { "Relative link", [&] (const juce::File& f, const juce::File& e)
          { makeFile (e.getChildFile ("Relative.json"), 0640); link (f, upToHome + "Elsewhere/Relative.json"); },
          "Elsewhere/Relative.json", 0640, 022 },
        { "Link to a link", [&] (const juce::File& f, const juce::File& e)
          {
              e.getChildFile ("Sub").createDirectory();
              makeFile (e.getChildFile ("Sub/Last.json"), 0600);
              link (e.getChildFile ("Step.json"), "Sub/Last.json");
              link (f, upToHome + "Elsewhere/Step.json");
          },
          "Elsewhere/Sub/Last.json", 0600, 022 },
        { "Dangling link", [&] (const juce::File& f, const juce::File&)
          { link (f, upToHome + "Elsewhere/Gone.json"); },
          "Elsewhere/Gone.json", 0644, 022 },
        { "Link into a missing folder", [&] (const juce::File& f, const juce::File&)
          { link (f, upToHome + "Elsewhere/Missing/Gone.json"); },
          "", 0, 022 },
        { "Link to itself", [&] (const juce::File& f, const juce::File&)
          { link (f, f.getFileName()); },
          "", 0, 022 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto preset = userFile (c.name);
        c.make (preset, elsewhere());
        const auto wasLink = preset.isSymbolicLink();
        const auto leadsTo = preset.getLinkedTarget();
        const auto currentName = presets.getCurrentPresetName();

        const auto umaskBefore = ::umask (c.umask);
        const auto saved = presets.savePreset (c.name);
        ::umask (umaskBefore);

        const auto lands = c.landsIn == nullptr || *c.landsIn != '\0';
        EXPECT_EQ (saved, lands);
        EXPECT_EQ (preset.isSymbolicLink(), wasLink);
        EXPECT_EQ (preset.getLinkedTarget().getFullPathName(), leadsTo.getFullPathName());
        EXPECT_EQ (presets.getCurrentPresetName(), lands ? juce::String (c.name) : currentName);

        if (lands)
        {
            const auto landed = c.landsIn == nullptr ? preset : home.get().getChildFile (c.landsIn);
            struct stat info = {};
            ASSERT_EQ (::lstat (landed.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISREG (info.st_mode));
            EXPECT_EQ (info.st_mode & 07777, c.mode);
            EXPECT_EQ (landed.loadFileAsString(), JsonText::toSingleLine (presets.createPresetJson()));
        }
    }

    // No temporary file is left behind anywhere.
    for (const auto& folder : { userFolder(), elsewhere(), elsewhere().getChildFile ("Sub") })
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".save-*").size(), 0);
}

TEST_F (PresetOperations, FactoryNamesAreProtected)
{
    EXPECT_FALSE (presets.savePreset ("Drum Punch"));
    EXPECT_TRUE (log.contains ("[PresetManager] Cannot overwrite factory preset: Drum Punch"));
    EXPECT_FALSE (userFolder().getChildFile ("Drum Punch.json").exists());

    writeUserFile ("Gentle Glue", "{\"parameters\": {\"ratio\": 1.0}}");
    EXPECT_FALSE (presets.deletePreset ("Gentle Glue"));
    EXPECT_TRUE (log.contains ("[PresetManager] Cannot delete factory preset: Gentle Glue"));
    EXPECT_TRUE (presets.loadPreset ("Gentle Glue")); // the factory file wins
    EXPECT_NEAR (real (ParameterIds::ratio), 2.0f, 1.0e-5);
    EXPECT_EQ (presets.getCurrentPresetName(), "Gentle Glue");
}

TEST_F (PresetOperations, LoadByName)
{
    struct Case
    {
        const char* name;
        const char* fileText;
        bool loads;
        const char* logLine;
    };
    const Case cases[] = {
        { "Empty object", "{}", true, "[PresetManager] Preset loaded: Empty object" },
        { "Array", "[1]", false, nullptr },
        { "Empty file", "", false, nullptr },
        { "Not json", "threshold = 1", false, nullptr },
        { "Params array", "{\"parameters\": [0.5]}", true, nullptr },
        { "Bom", "\xef\xbb\xbf{\"parameters\": {\"ratio\": 1.0}}", true, nullptr },
        { "Missing", nullptr, false, "[PresetManager] Preset not found: Missing" },
        { "", nullptr, false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.fileText != nullptr)
            userFolder().getChildFile (juce::String (c.name) + ".json").replaceWithText (juce::String (juce::CharPointer_UTF8 (c.fileText)));

        const auto before = presets.getCurrentPresetName();
        const auto thresholdBefore = real (ParameterIds::threshold);

        EXPECT_EQ (presets.loadPreset (c.name), c.loads);
        EXPECT_EQ (presets.getCurrentPresetName(), c.loads ? juce::String (c.name) : before);
        if (! c.loads)
        {
            EXPECT_EQ (real (ParameterIds::threshold), thresholdBefore);
        }
        if (c.logLine != nullptr)
        {
            EXPECT_TRUE (log.contains (c.logLine));
        }
    }
}

TEST_F (PresetOperations, ApplyingADocument)
{
    writeUserFile ("Only ratio", "{\"parameters\": {\"ratio\": 1.0, \"Threshold\": 0.0, \"nonsense\": 1}, \"version\": \"9\"}");
    ASSERT_TRUE (presets.loadPreset ("Only ratio"));
    EXPECT_EQ (real (ParameterIds::ratio), 20.0f);
    EXPECT_NEAR (real (ParameterIds::threshold), -20.0f, 1.0e-5);

    writeUserFile ("Too high", "{\"parameters\": {\"threshold\": 2, \"auto_gain\": 7}}");
    ASSERT_TRUE (presets.loadPreset ("Too high"));
    EXPECT_EQ (real (ParameterIds::threshold), 0.0f);
    EXPECT_EQ (real (ParameterIds::autoGain), 1.0f);
}

// The last value the host was told of.
class HostView final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    std::optional<float> told;

private:
    void parameterValueChanged (int, float newValue) override { told = newValue; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
};

// A preset value between two that a parameter can hold sets the nearest one it holds, and the
// host is told that one: a switch held 0.3, shown to the host while states saved its 0.
TEST_F (PresetOperations, PresetValuesLandOnValuesTheParametersHold)
{
    struct Case
    {
        const char* id;
        const char* value;
        float real; // what the parameter then holds
    };

    const Case cases[] = {
        { ParameterIds::autoGain, "0.3", 0.0f },
        { ParameterIds::autoGain, "0.5", 1.0f },
        { ParameterIds::autoGain, "0.7", 1.0f },
        { ParameterIds::threshold, "0.70001", -18.0f },
        { ParameterIds::releaseTime, "0.50001", 505.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.value);
        auto& parameter = *processor->apvts.getParameter (c.id);
        HostView host (parameter);

        writeUserFile ("Between", juce::String ("{\"parameters\": {\"") + c.id + "\": " + c.value + "}}");
        ASSERT_TRUE (presets.loadPreset ("Between"));

        EXPECT_EQ (real (c.id), c.real);
        EXPECT_EQ (parameter.getValue(), parameter.convertTo0to1 (c.real));
        EXPECT_EQ (host.told, parameter.getValue());
    }
}

TEST_F (PresetOperations, LoadFromFileTakesTheBaseName)
{
    const auto folder = home.get().getChildFile ("elsewhere");
    folder.createDirectory();

    struct Case
    {
        const char* fileName; // its bytes
        const char* text;
        bool loads;
        bool nameRefused; // the settings apply, the name is logged and taken as none
        const char* currentName;
        const char* logStart;
    };
    const char* const loaded = "[PresetManager] Preset loaded from file: ";
    const Case cases[] = {
        { "Take 2.backup.json", "{}", true, false, "Take 2.backup", loaded },
        { ".json", "{}", true, false, ".json", loaded },
        { "notes", "{}", true, false, "notes", loaded },
        { "broken.json", "[1]", false, false, "notes", "[PresetManager] Failed to parse preset file: " },
        { "absent.json", nullptr, false, false, "notes", "[PresetManager] File not found: " },
        // Names that earlier versions saved, as JUCE 7 encodes them: U+FFFE, U+FDD0, U+D800 alone.
        { "Lead \xef\xbf\xbe.json", "{\"parameters\": {\"ratio\": 1.0}}", true, true, "Default", loaded },
        { "Lead \xef\xb7\x90.json", "{\"parameters\": {\"ratio\": 1.0}}", true, true, "Default", loaded },
        { "Lead \xed\xa0\x80.json", "{\"parameters\": {\"ratio\": 1.0}}", true, true, "Default", loaded },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.fileName, static_cast<int> (std::strlen (c.fileName))));
        const auto path = folder.getFullPathName().toStdString() + "/" + c.fileName;
        if (c.text != nullptr)
        {
            const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE (descriptor, 0);
            ASSERT_EQ (::write (descriptor, c.text, std::strlen (c.text)), static_cast<ssize_t> (std::strlen (c.text)));
            ::close (descriptor);
        }

        const juce::File file (juce::String (juce::CharPointer_UTF8 (path.c_str())));
        EXPECT_EQ (presets.loadPresetFromFile (file), c.loads);
        EXPECT_EQ (presets.getCurrentPresetName(), c.currentName);
        EXPECT_TRUE (log.contains (c.logStart + file.getFullPathName()));

        if (c.nameRefused)
        {
            EXPECT_TRUE (log.contains ("[PresetManager] Invalid preset name: " + file.getFileNameWithoutExtension()));
            EXPECT_EQ (real (ParameterIds::ratio), 20.0f);
            setReal (ParameterIds::ratio, 2.0f);
        }
    }

    EXPECT_FALSE (presets.loadPresetFromFile (juce::File()));
    EXPECT_FALSE (userFolder().getChildFile ("notes.json").exists()); // never copied into the library
}

TEST_F (PresetOperations, DeleteRules)
{
    writeUserFile ("My Mix", "{}");
    writeUserFile ("my mix", "{}");
    ASSERT_TRUE (presets.loadPreset ("My Mix"));

    EXPECT_TRUE (presets.deletePreset ("my mix"));
    EXPECT_EQ (presets.getCurrentPresetName(), "My Mix"); // exact comparison
    EXPECT_TRUE (presets.deletePreset ("My Mix"));
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
    EXPECT_FALSE (presets.deletePreset ("My Mix"));
    EXPECT_FALSE (presets.deletePreset (""));
    EXPECT_FALSE (presets.isFactoryPreset (""));
}

TEST_F (PresetOperations, NamesThatLeaveTheLibraryAreRefused)
{
    const auto outside = home.get().getChildFile ("x.json");
    outside.replaceWithText ("{}");
    const auto outsideText = outside.loadFileAsString();

    const char* names[] = { "../../x", "../x", "a/b", "..", ".", "C:\\x", "C:x", "/etc/passwd", "a\\b", "tab\there", "bell\a" };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        const auto refusal = juce::String ("[PresetManager] Invalid preset name: ") + name;

        EXPECT_FALSE (presets.savePreset (name));
        EXPECT_FALSE (presets.loadPreset (name));
        EXPECT_FALSE (presets.deletePreset (name));
        EXPECT_FALSE (presets.isFactoryPreset (name));

        const auto lines = log.lines();
        EXPECT_EQ (std::count (lines.begin(), lines.end(), refusal), 3); // save, load and delete each say why
    }

    EXPECT_EQ (outside.loadFileAsString(), outsideText);
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
}

// A name that XML 1.0 cannot carry would be saved in the host's state as a reference that
// no reader accepts, and the whole session would be lost on reload. No operation takes it,
// however the string came to hold it. A file of such a name (earlier versions saved them)
// still applies its settings when opened from its path, under no name.
TEST_F (PresetOperations, NamesThatXmlCannotCarryAreRefusedByEveryOperation)
{
    const auto withCharacter = [] (juce::juce_wchar c)
    { return "Lead " + juce::String::charToString (c); };

    const juce::String names[] = {
        withCharacter (0xfffe),
        withCharacter (0xffff),
        withCharacter (0xfdd0),
        withCharacter (0xfdef),
        withCharacter (0x1fffe),
        withCharacter (0x10ffff),
        withCharacter (0xd800), // a lone surrogate, as a page's "\uD800" arrives
        withCharacter (0xdfff),
        juce::String::fromUTF8 ("Lead \xed\xa0\xbd\xed\xb8\x80"), // a pair encoded one half at a time
        juce::String::repeatedString ("n", 251), // with ".json", longer than a file name can be
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (juce::String::toHexString (name.toRawUTF8(), static_cast<int> (name.getNumBytesAsUTF8())));
        const auto refusal = "[PresetManager] Invalid preset name: " + name;

        // A file of that name in the library and elsewhere (a shorter extension where the
        // name leaves no room for ".json"), written directly: the temporary file that
        // replaceWithText writes first would have too long a name.
        const auto fileName = name + (name.getNumBytesAsUTF8() > 250 ? ".txt" : ".json");
        const juce::File elsewhereFile (elsewhere().getFullPathName() + "/" + fileName);
        for (const auto& file : { juce::File (userFolder().getFullPathName() + "/" + fileName), elsewhereFile })
            ASSERT_TRUE (file.appendText ("{\"parameters\": {\"ratio\": 1.0}}"));

        EXPECT_FALSE (presets.savePreset (name));
        EXPECT_FALSE (presets.loadPreset (name));
        EXPECT_FALSE (presets.deletePreset (name));
        EXPECT_FALSE (presets.getAllPresets().contains (name));
        EXPECT_NEAR (real (ParameterIds::ratio), 2.0f, 1.0e-5);

        // Opened from its path, the file applies its settings; the name is taken as none.
        ASSERT_TRUE (presets.loadPresetFromFile (elsewhereFile));
        EXPECT_EQ (real (ParameterIds::ratio), 20.0f);
        setReal (ParameterIds::ratio, 2.0f);

        const auto lines = log.lines();
        EXPECT_EQ (std::count (lines.begin(), lines.end(), refusal), 4);
        EXPECT_EQ (presets.getCurrentPresetName(), "Default");
    }
}

// The characters next to those refused are ordinary ones.
TEST_F (PresetOperations, NamesNextToTheRefusedCharactersAreAccepted)
{
    for (const auto c : { 0xfdcf, 0xfdf0, 0xfffd, 0xe000, 0x1f600, 0x1fffd, 0x10fffd })
    {
        const auto name = "Lead " + juce::String::charToString (static_cast<juce::juce_wchar> (c));
        SCOPED_TRACE (c);

        ASSERT_TRUE (presets.savePreset (name));
        EXPECT_TRUE (presets.getAllPresets().contains (name));
        EXPECT_TRUE (presets.loadPreset (name));
        EXPECT_EQ (presets.getCurrentPresetName(), name);
        EXPECT_TRUE (presets.deletePreset (name));
    }

    EXPECT_FALSE (log.containsText ("Invalid preset name"));
}

// Dots and a tilde are ordinary characters in a name: the preset lives in the User folder
// like any other, is listed, loads and deletes.
TEST_F (PresetOperations, NamesThatLookLikePathsStayInTheLibrary)
{
    // A name read as a path would find this file in the working folder.
    const auto workingFolder = home.get().getChildFile ("working");
    workingFolder.createDirectory();
    const juce::File outside (workingFolder.getFullPathName() + "/~outside.json");
    outside.replaceWithText ("{\"parameters\": {\"ratio\": 1.0}}");

    struct ScopedWorkingFolder
    {
        explicit ScopedWorkingFolder (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
        ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
        juce::File previous = juce::File::getCurrentWorkingDirectory();
    } inWorkingFolder { workingFolder };

    EXPECT_FALSE (presets.loadPreset ("~outside"));
    EXPECT_TRUE (log.contains ("[PresetManager] Preset not found: ~outside"));
    EXPECT_FALSE (presets.deletePreset ("~outside"));
    EXPECT_TRUE (outside.existsAsFile());

    for (const auto* name : { "~Vintage", "~", "~outside", "..Mix", "...", "x..y", "a.b", "My Mix v1.2", "\u00c9bauche" })
    {
        const auto presetName = juce::String (juce::CharPointer_UTF8 (name));
        SCOPED_TRACE (presetName);

        ASSERT_TRUE (presets.savePreset (presetName));
        EXPECT_TRUE (userFile (presetName).existsAsFile());
        EXPECT_TRUE (presets.getAllPresets().contains (presetName));
        EXPECT_TRUE (presets.loadPreset (presetName));
        EXPECT_TRUE (presets.deletePreset (presetName));
        EXPECT_FALSE (userFile (presetName).exists());
    }

    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (workingFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (log.containsText ("Invalid preset name"));
}

// The file system holds names of up to 255 bytes; with ".json" that leaves 250 for a name.
TEST_F (PresetOperations, NamesUpToTheFileSystemLimitCanBeSaved)
{
    struct Case
    {
        juce::String name;
        bool saves;
    };
    const Case cases[] = {
        { juce::String::repeatedString ("a", 237), true },
        { juce::String::repeatedString ("b", 250), true },
        { juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 125), true }, // 250 bytes
        { juce::String::repeatedString ("c", 251), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.getNumBytesAsUTF8());
        EXPECT_EQ (presets.savePreset (c.name), c.saves);
        EXPECT_EQ (presets.loadPreset (c.name), c.saves);
    }

    // Nothing but the saved presets is left behind, no temporary file in particular.
    EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
}

TEST_F (PresetOperations, SaveFailsWithoutTheUserFolder)
{
    userFolder().deleteRecursively();
    EXPECT_FALSE (presets.savePreset ("Nowhere"));
    EXPECT_FALSE (log.lines().joinIntoString ("\n").contains ("Nowhere"));
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
}

// A disk that fills up part way through a save must leave the previous preset whole.
TEST_F (PresetOperations, FailedWriteKeepsThePreviousFile)
{
    const auto mountPoint = userFolder();
    if (::geteuid() != 0 || ::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";

    struct Unmount
    {
        juce::File at;
        ~Unmount() { ::umount (at.getFullPathName().toRawUTF8()); }
    } unmount { mountPoint };

    ASSERT_TRUE (presets.savePreset ("Keep"));
    const auto saved = mountPoint.getChildFile ("Keep.json").loadFileAsString();

    // Fill the disk to the last page, then try to save a larger document over the same name.
    {
        juce::FileOutputStream filler (mountPoint.getChildFile ("filler"));
        const juce::String page = juce::String::repeatedString ("f", 4096);
        while (filler.write (page.toRawUTF8(), 4096) && filler.getStatus().wasOk())
            filler.flush();
    }
    processor->presetManager.customStateGetter = []
    { return juce::var (juce::String::repeatedString ("y", 8192)); };

    EXPECT_FALSE (presets.savePreset ("Keep"));
    EXPECT_EQ (mountPoint.getChildFile ("Keep.json").loadFileAsString(), saved);
    EXPECT_EQ (mountPoint.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false).size(), 2);
    EXPECT_EQ (mountPoint.findChildFiles (juce::File::findFiles, false).size(), 2); // no temporary left behind
}
}
