// A saved preset must survive a power cut at any moment: its bytes reach the disk before
// the rename that puts them in place, and the rename reaches it before the save reports
// success. Every sync the plug-in asks for passes through the hook below, which notes what
// the descriptor held and what the preset's path held at that moment, then syncs for real.
#include "ChildProcess.h"
#include "presets/JsonText.h"
#include "PresetLibraryFixture.h"

#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
struct SeenSync
{
    bool isFolder;
    ino_t inode;
    bool aboveStandardStreams;
    bool closeOnExec;
    std::optional<juce::String> descriptorText; // a file's bytes as they stood
    std::optional<juce::String> targetText; // the watched path's bytes, or none while it is missing
};

struct SyncWatch
{
    juce::File target;
    std::vector<SeenSync> seen;
};

SyncWatch* activeWatch = nullptr;

// Read with plain POSIX calls: with the standard streams closed, the descriptor may be 0,
// which JUCE's file streams take for a failed open.
std::optional<juce::String> textAt (const juce::File& file)
{
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;

    juce::MemoryOutputStream bytes;
    char chunk[4096];
    for (ssize_t count; (count = ::read (descriptor, chunk, sizeof (chunk))) > 0;)
        bytes.write (chunk, static_cast<size_t> (count));

    ::close (descriptor);
    return bytes.toUTF8();
}

void note (int descriptor)
{
    struct stat info = {};
    if (activeWatch == nullptr || ::fstat (descriptor, &info) != 0)
        return;

    const auto isFolder = S_ISDIR (info.st_mode);
    const auto flags = ::fcntl (descriptor, F_GETFD);
    const juce::File opened ("/proc/self/fd/" + juce::String (descriptor));

    activeWatch->seen.push_back ({ isFolder, info.st_ino, descriptor > 2, flags >= 0 && (flags & FD_CLOEXEC) != 0,
                                   isFolder ? std::nullopt : textAt (opened), textAt (activeWatch->target) });
}
}

// glibc names the parameter __fd, a name reserved to it.
extern "C" int fsync (int descriptor) // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    note (descriptor);
    return static_cast<int> (::syscall (SYS_fsync, descriptor));
}

namespace
{
using PresetSaveDurability = PresetLibraryFixture;

ino_t inodeOf (const juce::File& file)
{
    struct stat info = {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

TEST_F (PresetSaveDurability, BytesAndRenameReachTheDiskInOrder)
{
    enum Outcome
    {
        saved = 1,
        fileSyncedBeforeRename = 2,
        folderSyncedAfterRename = 4,
        descriptorsAreTheGuestsOwn = 8
    };

    struct Case
    {
        const char* name;
        const char* previousText; // nullptr: a new preset
        bool hostClosedStandardStreams;
    };
    const Case cases[] = {
        { "New preset", nullptr, false },
        { "Saved again", "{\"parameters\": {}}", false },
        { "New preset, standard streams closed", nullptr, true },
        { "Saved again, standard streams closed", "{}", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto outcome = runInChildProcess ([&]
                                                {
            const auto target = userFile (c.name);
            if (c.previousText != nullptr)
                target.replaceWithText (c.previousText);

            const auto previous = textAt (target);
            const auto text = JsonText::toSingleLine (presets.createPresetJson());
            const auto folder = inodeOf (userFolder());

            if (c.hostClosedStandardStreams)
                for (int stream = 0; stream <= 2; ++stream)
                    ::close (stream);

            SyncWatch watch { target, {} };
            activeWatch = &watch;
            const auto savedOk = presets.savePreset (c.name);
            activeWatch = nullptr;

            int result = savedOk && textAt (target) == text ? saved : 0;
            bool fileSynced = false;
            bool allOwn = ! watch.seen.empty();

            for (const auto& sync : watch.seen)
            {
                allOwn = allOwn && sync.aboveStandardStreams && sync.closeOnExec;

                if (! sync.isFolder && sync.descriptorText == text && sync.targetText == previous)
                    fileSynced = true;
                else if (sync.isFolder && sync.inode == folder && sync.targetText == text && fileSynced)
                    result |= folderSyncedAfterRename;
            }

            return result | (fileSynced ? fileSyncedBeforeRename : 0) | (allOwn ? descriptorsAreTheGuestsOwn : 0); });

        EXPECT_TRUE (outcome.exitedWith (saved | fileSyncedBeforeRename | folderSyncedAfterRename | descriptorsAreTheGuestsOwn)) << outcome;
    }
}

// A save whose rename fails (a folder of the user's stands in the preset file's place)
// leaves the folder and the other presets whole, and no temporary file behind.
TEST_F (PresetSaveDurability, AFailedRenameLeavesNothingBehind)
{
    writeUserFile ("Kept", "{\"parameters\": {\"ratio\": 0.5}}");
    userFile ("Folder").getChildFile ("notes.txt").create();

    EXPECT_FALSE (presets.savePreset ("Folder"));

    EXPECT_TRUE (userFile ("Folder").isDirectory());
    EXPECT_EQ (userFile ("Kept").loadFileAsString(), "{\"parameters\": {\"ratio\": 0.5}}");
    EXPECT_EQ (userFileNames(), juce::StringArray ({ "Kept.json" }));
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
}
}
