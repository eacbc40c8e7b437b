// Folder creation, the folder test and folder-tree removal that never follows a symbolic link.
#include "engine/platform/file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.Make("fs"));
        root = m_temp.string();
    }
    void TearDown() override {
        // With an error code given, the filesystem calls below report failures through it, so a
        // missing root does not throw out of the teardown.
        std::error_code ec;
        // A test may leave folders without write permission, and their entries could then not be
        // removed. Each folder is visited before the iterator goes into it, so its permissions are
        // back in time.
        for (auto& e : fs::recursive_directory_iterator(root, ec)) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        m_temp.Remove();
    }
    // Parent folders are made as needed, so a test can name a deep file straight away.
    void Put(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }
    TempDir m_temp;
    std::string root;
};

TEST_F(FileSystemTest, CreateDirectoryRecursive) {
    EXPECT_FALSE(CreateDirectoryRecursive(nullptr));
    EXPECT_FALSE(CreateDirectoryRecursive(""));
    // The separator at the end does not count as a further, nameless level.
    EXPECT_TRUE(CreateDirectoryRecursive((root + "/a/b/c/").c_str()));
    EXPECT_TRUE(DirectoryExists((root + "/a/b/c").c_str()));
    // An existing folder counts as success here, unlike with Directory_Create, which reports it as
    // a failure.
    EXPECT_TRUE(CreateDirectoryRecursive((root + "/a/b").c_str()));
    Put(root + "/file");
    EXPECT_FALSE(CreateDirectoryRecursive((root + "/file").c_str()));
    // A file in the middle of the path cannot hold a folder, so the call fails and does not
    // replace the file.
    EXPECT_FALSE(CreateDirectoryRecursive((root + "/file/sub").c_str()));
    EXPECT_FALSE(DirectoryExists((root + "/file").c_str()));
    EXPECT_FALSE(DirectoryExists(nullptr));
}

TEST_F(FileSystemTest, DestroyRemovesTheTreeButNotWhatLinksPointTo) {
    const std::string outside = root + "/outside";
    Put(outside + "/keep.txt");
    const std::string tree = root + "/tree";
    Put(tree + "/a.txt");
    Put(tree + "/sub/deeper/b.txt");
    // Removal that went through this link would delete keep.txt, which lies outside the tree.
    fs::create_directory_symlink(outside, tree + "/sub/link-to-folder");
    fs::create_symlink(outside + "/keep.txt", tree + "/link-to-file");
    // Removing an entry needs write permission on its folder, so for an ordinary user b.txt can go
    // only once the removal has given that permission back.
    fs::permissions(tree + "/sub/deeper", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(tree + "/a.txt", fs::perms::owner_read);

    EXPECT_TRUE(Directory_Destroy((tree + "/").c_str()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
}

TEST_F(FileSystemTest, DestroyOfALinkRemovesOnlyTheLink) {
    Put(root + "/outside/keep.txt");
    fs::create_directory_symlink(root + "/outside", root + "/link");
    EXPECT_TRUE(Directory_Destroy((root + "/link").c_str()));
    // symlink_status looks at the link itself. A plain exists follows it, and would call a link
    // that is still there missing if its target had been deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/link")));
    EXPECT_TRUE(fs::exists(root + "/outside/keep.txt"));
}

TEST_F(FileSystemTest, DestroyOfAFileOrNothing) {
    Put(root + "/file");
    EXPECT_FALSE(Directory_Destroy((root + "/file").c_str()));
    EXPECT_TRUE(fs::exists(root + "/file"));
    // A folder that is not there is a failure, not a removal already done.
    EXPECT_FALSE(Directory_Destroy((root + "/missing").c_str()));
    EXPECT_FALSE(Directory_Destroy(""));
}

// The name-splitting helpers over both separators, the edge cases of each, and names whose dots lie
// in a folder rather than in the file name.
TEST(PathTextTest, SplittingTable) {
    // The expected parts of each path. In "mixed/a\\b" the last separator of either kind is the
    // backslash, so the folder is "mixed/a" and the name "b". For "/top" the folder is "/" with
    // its separator and empty without it.
    struct Case {
        const char* path;
        const char* pathWithSeparator;
        const char* pathWithout;
        const char* drive;
        const char* ext;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\", "C:\\a", "C:", ".txt", "b.txt"},
        {"C:/games/x/data.win", "C:/games/x/", "C:/games/x", "C:", ".win", "data.win"},
        {"/home/u/archive.tar.gz", "/home/u/", "/home/u", "", ".gz", "archive.tar.gz"},
        {"mixed/a\\b", "mixed/a\\", "mixed/a", "", "", "b"},
        {"dir.d/file", "dir.d/", "dir.d", "", ".d/file", "file"},
        {"plain", "", "", "", "", "plain"},
        {"/top", "/", "", "", "", "top"},
        {"folder/", "folder/", "folder", "", "", ""},
        {".hidden", "", "", "", ".hidden", ".hidden"},
        {"C:", "", "", "C:", "", "C:"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(c.path, true), c.pathWithSeparator);
        EXPECT_EQ(ExtractFilePath(c.path, false), c.pathWithout);
        // The drive is found without any separator: "C:" alone gives "C:" as its drive and also as
        // its name.
        EXPECT_EQ(Filename_Drive(c.path), c.drive);
        // The extension runs from the last dot of the whole path, not of the name, so "dir.d/file"
        // gives ".d/file". ".hidden" is all extension.
        EXPECT_EQ(Filename_Ext(c.path), c.ext);
        EXPECT_EQ(Filename_Name(c.path), c.name);
    }
}

// Exactly one separator goes: "/a/b//" becomes "/a/b/". A path of one character is left alone, so
// "/" does not turn into an empty path.
TEST(PathTextTest, StripTrailingBackslashRemovesOneSeparatorFromLongerPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/", "/a/b"}, {"/a/b//", "/a/b/"}, {"a/", "a"}, {"/", "/"}, {"", ""}, {"/a", "/a"},
    };
    for (const auto& [given, expected] : cases) {
        std::string path = given;
        EXPECT_EQ(StripTrailingBackslash(path), expected) << given;
    }
}

TEST_F(FileSystemTest, FileExistsOnlyForFilesAndLinksToFiles) {
    Put(root + "/file");
    fs::create_directory(root + "/folder");
    fs::create_symlink(root + "/file", root + "/link-to-file");
    fs::create_directory_symlink(root + "/folder", root + "/link-to-folder");
    EXPECT_TRUE(FileExists((root + "/file").c_str()));
    EXPECT_TRUE(FileExists((root + "/link-to-file").c_str()));
    EXPECT_FALSE(FileExists((root + "/folder").c_str()));
    // Links are followed before the kind is judged, so a link to a folder is refused just as the
    // folder is.
    EXPECT_FALSE(FileExists((root + "/link-to-folder").c_str()));
    EXPECT_FALSE(FileExists((root + "/missing").c_str()));
    // The device exists but is not a regular file, so existing is not enough.
    EXPECT_FALSE(FileExists("/dev/null"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(nullptr));
}

// Directory_Create makes exactly one level and reports an existing folder as a failure.
TEST_F(FileSystemTest, DirectoryCreateMakesOneLevel) {
    EXPECT_TRUE(Directory_Create((root + "/one").c_str()));
    EXPECT_TRUE(DirectoryExists((root + "/one").c_str()));
    EXPECT_FALSE(Directory_Create((root + "/one").c_str()));
    // The parent is missing and is not made on the way; the next check confirms that nothing was
    // left behind.
    EXPECT_FALSE(Directory_Create((root + "/missing/two").c_str()));
    EXPECT_FALSE(DirectoryExists((root + "/missing").c_str()));
    EXPECT_FALSE(Directory_Create(""));
    EXPECT_FALSE(Directory_Create(nullptr));
}

TEST_F(FileSystemTest, CurrentDirectoryFollowsChdirAndIsEmptyOnceRemoved) {
    // The current directory is shared by the whole process, so it is kept here and restored at the
    // end for the tests that follow.
    const std::string saved = GetCurrentDirectoryUTF8();
    ASSERT_FALSE(saved.empty());
    // A deep folder needs more than the first buffer.
    std::string deep = root;
    // Each level adds 27 characters and its number, so twelve levels add 12 * 27 + 14 = 338
    // characters to the root.
    for (int i = 0; i < 12; ++i) deep += "/a-rather-long-folder-name-" + std::to_string(i);
    fs::create_directories(deep);
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    // The system reports the directory with links resolved, so the expected path is made canonical
    // in case the temporary folder itself lies behind a link.
    EXPECT_EQ(GetCurrentDirectoryUTF8(), fs::canonical(deep).string());
    // Linux allows the current directory to be removed while the process is still in it. Its path
    // can then no longer be found, and the result is an empty string.
    fs::remove(deep);
    EXPECT_EQ(GetCurrentDirectoryUTF8(), "");
    ASSERT_EQ(::chdir(saved.c_str()), 0);
}

} // namespace
