/*
 * Tests makePrivateFolder inside a fresh scratch directory that the fixture creates before each
 * test and deletes after it. A missing folder, even one under a missing parent, must be created
 * with mode 0700, and calling again on it must still succeed. Links, dangling links, plain files,
 * folders open to group or others, and folders owned by a uid other than the expected one must all
 * be refused and left untouched.
 */
#include <webview/detail/PrivateFolder.h>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using webview::detail::makePrivateFolder;

namespace
{
// lstat does not follow links, so a link reports its own mode; masking with 07777 keeps
// permission, setuid, setgid and sticky bits, and a failed lstat gives 0, which never equals 0700.
mode_t permissionsOf (const juce::File& file)
{
    struct stat status;
    return lstat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// ASSERT inside a void helper returns only from the helper, so the calling case continues after a
// failure here.
void makeFolder (const juce::File& folder, mode_t mode)
{
    ASSERT_EQ (mkdir (folder.getFullPathName().toRawUTF8(), mode), 0);
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), mode), 0); // past the umask
}
}

// Each case prepares the place where the folder is wanted, as a user would find it.
class PrivateFolder : public testing::Test
{
protected:
    // Only its unique path is used: SetUp makes that path a directory.
    juce::TemporaryFile scratch;
    // Members are initialised in declaration order, so root and wanted must stay below scratch.
    juce::File root = scratch.getFile();
    juce::File wanted = root.getChildFile ("WebKitGTK");

    void SetUp() override { ASSERT_TRUE (root.createDirectory()); }
    void TearDown() override { root.deleteRecursively(); }
};

TEST_F (PrivateFolder, AMissingFolderIsMadeForTheOwnerAlone)
{
    // The parent of this one does not exist yet, so it checks that missing parents are made too.
    const auto deeper = root.getChildFile ("not yet there").getChildFile ("WebKitGTK");

    for (const auto& folder : { wanted, deeper })
    {
        EXPECT_TRUE (makePrivateFolder (folder)) << folder.getFullPathName();
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (permissionsOf (folder), 0700u);
    }

    // A folder that already exists with the right owner and mode is accepted again.
    EXPECT_TRUE (makePrivateFolder (wanted)) << "a second time";
}

TEST_F (PrivateFolder, AnythingOthersCouldReachIsRefused)
{
    struct Case
    {
        const char* what;
        // prepare receives the wanted folder's path and the path of a sibling named elsewhere.
        std::function<void (const juce::File&, const juce::File& elsewhere)> prepare;
        // The uid makePrivateFolder is told to expect; self + 1 makes a folder this process
        // created look foreign.
        uid_t owner;
    };

    const auto self = geteuid();

    const std::vector<Case> cases {
        { "a link to a private folder",
          [] (const juce::File& folder, const juce::File& elsewhere)
          {
              makeFolder (elsewhere, 0700);
              ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()), 0);
          },
          self },
        { "a dangling link",
          [] (const juce::File& folder, const juce::File& elsewhere)
          { ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8()), 0); },
          self },
        { "open to the group", [] (const juce::File& folder, const juce::File&)
          { makeFolder (folder, 0750); },
          self },
        { "open to others", [] (const juce::File& folder, const juce::File&)
          { makeFolder (folder, 0703); },
          self },
        { "owned by someone else", [] (const juce::File& folder, const juce::File&)
          { makeFolder (folder, 0700); },
          self + 1 },
        { "a file", [] (const juce::File& folder, const juce::File&)
          { ASSERT_TRUE (folder.create()); },
          self },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own subfolder, named from its description with spaces turned into
        // hyphens, so earlier cases leave nothing in the way.
        const auto place = root.getChildFile (juce::String (c.what).replaceCharacter (' ', '-'));
        ASSERT_TRUE (place.createDirectory());
        const auto folder = place.getChildFile ("WebKitGTK");
        const auto elsewhere = place.getChildFile ("elsewhere");
        c.prepare (folder, elsewhere);

        EXPECT_FALSE (makePrivateFolder (folder, c.owner));

        // A refused folder is left as it was found.
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}
