// Folders opened beneath a folder descriptor: by openat2 and by the walk of openat calls alike, no
// link is followed and nothing outside the folder is reached; missing folders are made on request.
#include "engine/platform/file_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using OpenFn = int (*)(int, const std::string&, bool);

// The parameter is the opening function itself, so every TEST_P body runs once for each
// implementation and both must give the same inode or the same errno.
class FolderBeneathTest : public ::testing::TestWithParam<OpenFn> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.Make("beneath"));
        top = m_temp.string();
        fs::create_directories(top + "/root/a/b");
        // "outside" is a sibling of "root", so it can be reached from rootFd only through a link
        // or "..".
        fs::create_directories(top + "/outside/x");
        std::ofstream(top + "/root/file") << "f";
        fs::create_directory_symlink(top + "/outside", top + "/root/out-link");
        fs::create_directory_symlink(top + "/root/a/b", top + "/root/a/in-link");
        // The target is relative to the link's own folder, so a create that followed the link
        // would make "root/nowhere".
        fs::create_symlink("nowhere", top + "/root/dangling");
        // O_PATH gives a descriptor that only marks a place in the tree, which is enough as the
        // starting point for the openat family.
        rootFd = ::open((top + "/root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(rootFd, 0);
    }
    void TearDown() override {
        // rootFd is still -1 when SetUp stopped before opening it.
        if (rootFd >= 0) ::close(rootFd);
    }

    // The inode the call opens, or the errno it fails with (negated).
    long long Opened(const std::string& relative, bool create) {
        // Cleared first, so an errno left by an earlier call cannot pass for the result of this
        // one.
        errno = 0;
        const int fd = GetParam()(rootFd, relative, create);
        // Negating keeps errors apart from inode numbers, so one value can be compared with either
        // kind of expectation.
        if (fd < 0) return -errno;
        struct stat st {};
        EXPECT_EQ(::fstat(fd, &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        ::close(fd);
        return static_cast<long long>(st.st_ino);
    }
    static long long Inode(const std::string& path) {
        struct stat st {};
        // lstat does not follow a final link, so a link's path gives the link's own inode and
        // never that of its target.
        return ::lstat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) : -1;
    }

    TempDir m_temp;
    std::string top;
    int rootFd = -1;
};

// Comparing inodes shows which folder was really opened: "a//b/" must land on the same one as
// "a/b". An empty path opens the root folder itself, while "." is refused with the same EXDEV as
// "..", even in "a/../a", which would end inside.
TEST_P(FolderBeneathTest, FollowsNoLinkAndLeavesNothing) {
    const struct {
        const char* relative;
        long long expected; // an inode, or a negated errno
    } cases[] = {
        {"", Inode(top + "/root")},
        {".", -EXDEV},
        {"a", Inode(top + "/root/a")},
        {"a//b/", Inode(top + "/root/a/b")},
        {"out-link", -ELOOP},
        {"out-link/x", -ELOOP},
        {"a/in-link", -ELOOP}, // a link that stays inside is refused too
        {"dangling", -ELOOP},
        {"file", -ENOTDIR},
        {"missing/deeper", -ENOENT},
        {"..", -EXDEV},
        {"a/../a", -EXDEV},
        {"../root/a", -EXDEV},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Opened(c.relative, false), c.expected) << c.relative;
    }
}

TEST_P(FolderBeneathTest, MakesMissingFoldersButNoneThroughALink) {
    const long long made = Opened("new/deeper", true);
    EXPECT_TRUE(fs::is_directory(top + "/root/new/deeper"));
    // The expected inode can be read only after the call, since the folder does not exist before
    // it.
    EXPECT_EQ(made, Inode(top + "/root/new/deeper"));
    // Asking for creation is no error when the folders are already there; the existing one is
    // opened.
    EXPECT_EQ(Opened("a/b", true), Inode(top + "/root/a/b"));
    EXPECT_EQ(Opened("out-link/made", true), -ELOOP);
    EXPECT_EQ(Opened("dangling/made", true), -ELOOP);
    EXPECT_EQ(Opened("file/made", true), -ENOTDIR);
    // The error code alone would not show a folder made before the failure, so the places a
    // followed link would lead to are checked too.
    EXPECT_FALSE(fs::exists(top + "/outside/made"));
    EXPECT_FALSE(fs::exists(top + "/root/nowhere"));
    EXPECT_EQ(Opened("../made", true), -EXDEV);
    EXPECT_FALSE(fs::exists(top + "/made"));
}

// The last argument names each instance after its function, so a failing test shows which
// implementation broke.
INSTANTIATE_TEST_SUITE_P(Both, FolderBeneathTest,
                         ::testing::Values(&Folder_OpenBeneath, &Folder_OpenBeneathByWalk),
                         [](const testing::TestParamInfo<OpenFn>& info) {
                             return info.param == &Folder_OpenBeneath ? std::string("Openat2")
                                                                      : std::string("Walk");
                         });

TEST(RenameNoReplaceAt, RenamesOnlyOntoAFreeName) {
    TempDir temp;
    ASSERT_TRUE(temp.Make("rename"));
    const std::string top = temp.string();
    std::ofstream(top + "/a") << "a";
    std::ofstream(top + "/taken") << "t";
    // Nothing is ever made at the link's target, so an existence check that follows links would
    // take the name "link" for free.
    fs::create_symlink(top + "/elsewhere", top + "/link");
    const int fd = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A plain rename would silently replace "taken" here.
    EXPECT_FALSE(File_RenameNoReplaceAt(fd, "a", fd, "taken"));
    EXPECT_FALSE(File_RenameNoReplaceAt(fd, "a", fd, "link")); // a dangling link is something there
    EXPECT_FALSE(fs::exists(top + "/elsewhere"));
    // This also shows that the two refused renames left "a" in place.
    EXPECT_TRUE(File_RenameNoReplaceAt(fd, "a", fd, "b"));
    EXPECT_TRUE(fs::exists(top + "/b"));
    EXPECT_FALSE(fs::exists(top + "/a"));
    ::close(fd);
}

} // namespace
