// A saved preset must survive a power cut at any moment: its bytes reach the disk before
// the rename that puts them in place, and the rename reaches it before the save reports
// success. Once the rename is done the save has succeeded, though: a folder that cannot be
// synced is logged, not reported as a failed save. Every sync the plug-in asks for passes
// through the hook below, which notes what the descriptor held and what the preset's path
// held at that moment, then syncs for real (or refuses a folder, as some file systems do).
#include "ChildProcess.h"
#include "presets/JsonText.h"
#include "PresetLibraryFixture.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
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
    bool refuseFolders = false; // as a file system that cannot sync a folder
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
    if (struct stat info = {}; activeWatch != nullptr && activeWatch->refuseFolders && ::fstat (descriptor, &info) == 0 && S_ISDIR (info.st_mode))
    {
        errno = EINVAL;
        return -1;
    }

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

// Acts from here on as a user who is not root (whom no permission bits stop), owning the
// folder, which must be reachable through the child's temporary folder. False when that
// cannot be arranged.
bool actAsOwnerOf (const juce::File& folder)
{
    constexpr uid_t nobody = 65534;
    const char* temporaryFolder = std::getenv ("TMPDIR");

    // A process that changes its user may no longer open its own /proc/self/fd entries, which
    // the sync hook reads, unless it is made dumpable again.
    return ::geteuid() != 0
           || (temporaryFolder != nullptr && ::chmod (temporaryFolder, 0711) == 0
               && ::chown (folder.getFullPathName().toRawUTF8(), nobody, nobody) == 0 && ::setgroups (0, nullptr) == 0
               && ::setresgid (nobody, nobody, nobody) == 0 && ::setresuid (nobody, nobody, nobody) == 0
               && ::prctl (PR_SET_DUMPABLE, 1) == 0);
}

TEST_F (PresetSaveDurability, BytesAndRenameReachTheDiskInOrder)
{
    enum Outcome
    {
        saved = 1,
        fileSyncedBeforeRename = 2,
        folderSyncedAfterRename = 4,
        descriptorsAreTheGuestsOwn = 8,
        folderNotSyncedLogged = 16,
        cannotRunHere = 64
    };

    enum class Folder
    {
        syncs,
        refusesSync, // a file system that cannot sync a folder
        writableNotReadable // mode 0300: the folder cannot be opened to be synced
    };

    enum class Link
    {
        none,
        absolute,
        relative
    };

    struct Case
    {
        const char* name;
        const char* previousText; // nullptr: a new preset
        bool hostClosedStandardStreams;
        Folder folder;
        Link link; // the preset is a link to a file in another folder, which the save replaces
    };
    const Case cases[] = {
        { "New preset", nullptr, false, Folder::syncs, Link::none },
        { "Saved again", "{\"parameters\": {}}", false, Folder::syncs, Link::none },
        { "New preset, standard streams closed", nullptr, true, Folder::syncs, Link::none },
        { "Saved again, standard streams closed", "{}", true, Folder::syncs, Link::none },
        { "Saved again, folder cannot be synced", "{}", false, Folder::refusesSync, Link::none },
        { "New preset, folder cannot be synced", nullptr, false, Folder::refusesSync, Link::none },
        { "Saved again, folder not readable", "{}", false, Folder::writableNotReadable, Link::none },
        { "New preset, folder not readable", nullptr, false, Folder::writableNotReadable, Link::none },
        { "Absolute link", "{}", false, Folder::syncs, Link::absolute },
        { "Relative link", "{}", false, Folder::syncs, Link::relative },
        { "Dangling link", nullptr, false, Folder::syncs, Link::relative },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto outcome = runInChildProcess ([&]
                                                {
            const auto target = userFile (c.name);
            const auto linkedFile = elsewhere().getChildFile (juce::String (c.name) + ".json");
            const auto savedFile = c.link == Link::none ? target : linkedFile;
            if (c.previousText != nullptr)
                savedFile.replaceWithText (c.previousText);
            if (c.link != Link::none)
            {
                const auto leadsTo = c.link == Link::absolute ? linkedFile.getFullPathName() : "../../../../Elsewhere/" + linkedFile.getFileName();
                ::symlink (leadsTo.toRawUTF8(), target.getFullPathName().toRawUTF8());
            }

            const auto previous = textAt (target);
            const auto text = JsonText::toSingleLine (presets.createPresetJson());
            const auto folder = inodeOf (savedFile.getParentDirectory());

            if (c.folder == Folder::writableNotReadable)
                if (! actAsOwnerOf (userFolder()) || ::chmod (userFolder().getFullPathName().toRawUTF8(), 0300) != 0)
                    return static_cast<int> (cannotRunHere);

            if (c.hostClosedStandardStreams)
                for (int stream = 0; stream <= 2; ++stream)
                    ::close (stream);

            SyncWatch watch { target, {}, c.folder == Folder::refusesSync };
            activeWatch = &watch;
            const auto savedOk = presets.savePreset (c.name);
            activeWatch = nullptr;
            if (c.folder == Folder::writableNotReadable)
                ::chmod (userFolder().getFullPathName().toRawUTF8(), 0700); // for the folder's removal

            int result = savedOk && textAt (target) == text && presets.getCurrentPresetName() == c.name ? saved : 0;
            if (log.contains ("[PresetManager] Preset folder not synced after saving, a power cut may undo the save: " + juce::String (c.name)))
                result |= folderNotSyncedLogged;
            if (c.link != Link::none && ! target.isSymbolicLink())
                result &= ~saved;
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

        if (outcome.exitedWith (cannotRunHere))
        {
            std::cout << "skipped \"" << c.name << "\": no user other than root to run as\n";
            continue;
        }

        const auto folderSync = c.folder == Folder::syncs ? folderSyncedAfterRename : folderNotSyncedLogged;
        EXPECT_TRUE (outcome.exitedWith (saved | fileSyncedBeforeRename | folderSync | descriptorsAreTheGuestsOwn)) << outcome;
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
