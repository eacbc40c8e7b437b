// Folder creation, the folder test and folder-tree removal that never follows a symbolic link.
#include "engine/platform/file_system.h"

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
        char pattern[] = "/tmp/dorevu-fs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(root, ec)) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(root, ec);
    }
    void Put(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }
    std::string root;
};

TEST_F(FileSystemTest, CreateDirectoryRecursive) {
    EXPECT_FALSE(CreateDirectoryRecursive(nullptr));
    EXPECT_FALSE(CreateDirectoryRecursive(""));
    EXPECT_TRUE(CreateDirectoryRecursive((root + "/a/b/c/").c_str()));
    EXPECT_TRUE(DirectoryExists((root + "/a/b/c").c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive((root + "/a/b").c_str()));
    Put(root + "/file");
    EXPECT_FALSE(CreateDirectoryRecursive((root + "/file").c_str()));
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
    fs::create_directory_symlink(outside, tree + "/sub/link-to-folder");
    fs::create_symlink(outside + "/keep.txt", tree + "/link-to-file");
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
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/link")));
    EXPECT_TRUE(fs::exists(root + "/outside/keep.txt"));
}

TEST_F(FileSystemTest, DestroyOfAFileOrNothing) {
    Put(root + "/file");
    EXPECT_FALSE(Directory_Destroy((root + "/file").c_str()));
    EXPECT_TRUE(fs::exists(root + "/file"));
    EXPECT_FALSE(Directory_Destroy((root + "/missing").c_str()));
    EXPECT_FALSE(Directory_Destroy(""));
}

} // namespace
