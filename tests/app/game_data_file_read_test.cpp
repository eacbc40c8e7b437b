// Reading the game data file at start-up: only a regular file is opened, and the container's header
// and the file's size are judged before the file is read whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "tests/support/game_data_writer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Bytes this thread has read through read system calls so far; -1 when the system does not say.
long long BytesReadByThisThread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

class GameDataFileRead : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.Make("read")); }
    void TearDown() override {
        GameData_SetMaxBytesForTest(0);
        if (m_fifoHolder >= 0) close(m_fifoHolder);
        dir.Remove();
    }
    // A FIFO with its other end held open by the test: a reader that opens it anyway does not wait
    // for a writer, so the test cannot hang whatever the code under test does.
    std::string Fifo() {
        const std::string path = (dir / "fifo.win").string();
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        m_fifoHolder = open(path.c_str(), O_RDWR | O_NONBLOCK);
        EXPECT_GE(m_fifoHolder, 0);
        return path;
    }
    std::string Folder() {
        fs::create_directory(dir / "folder.win");
        return (dir / "folder.win").string();
    }
    // A file of `size` bytes that takes no room on disk (a hole), beginning with `header`.
    std::string Sparse(uint64_t size, const std::vector<uint8_t>& header) {
        const std::string path = (dir / "sparse.win").string();
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
        return path;
    }
    static std::vector<uint8_t> Form(uint32_t length) {
        std::vector<uint8_t> h = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
        std::memcpy(h.data() + 4, &length, 4);
        return h;
    }

    TempDir dir;

private:
    int m_fifoHolder = -1;
};

TEST_F(GameDataFileRead, OnlyARegularFileIsOpened) {
    const std::vector<uint8_t> game = GameDataWriter().Header(17, 2).Build();
    const std::string good = (dir / "good.win").string();
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(game.data()),
                                                static_cast<std::streamsize>(game.size()));
    fs::create_symlink("/dev/zero", dir / "zero.win");
    fs::create_symlink(good, dir / "link.win");
    struct Case {
        const char* what;
        std::string path;
        GameFileRead result;
        const char* message; // in the reason; null for a file that is read
    };
    const Case cases[] = {
        {"a FIFO", Fifo(), GameFileRead::Refused, "is a FIFO, not a regular file"},
        {"a folder", Folder(), GameFileRead::Refused, "is a folder, not a regular file"},
        {"a link to an endless device", (dir / "zero.win").string(), GameFileRead::Refused,
         "is a character device, not a regular file"},
        {"nothing", (dir / "missing.win").string(), GameFileRead::Missing, "cannot be found"},
        {"a game file", good, GameFileRead::Read, nullptr},
        {"a link to a game file", (dir / "link.win").string(), GameFileRead::Read, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = {1, 2, 3};
        std::string error;
        EXPECT_EQ(GameData_ReadFile(c.path.c_str(), &bytes, &error), c.result);
        if (c.message) {
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            EXPECT_TRUE(bytes.empty());
        } else {
            EXPECT_EQ(bytes, game);
        }
    }
}

// Large files that take no room: a wrong header or a size past the limit is found from the first bytes
// and the file's size alone, so such a file costs neither the memory nor the time of reading it.
TEST_F(GameDataFileRead, HeaderAndSizeAreJudgedBeforeTheFileIsRead) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    struct Case {
        const char* what;
        uint64_t limit; // 0: the runtime's own
        uint64_t size;
        std::vector<uint8_t> header;
        const char* message;
    };
    const Case cases[] = {
        {"no container", 0, 256 * kMiB, {'M', 'Z', 0, 0}, "does not begin with \"FORM\""},
        {"a form length that is not the file's", 0, 256 * kMiB, Form(1000), "form length 1000 does not match"},
        {"a file past the limit", 8 * kMiB, 8 * kMiB + 1, Form(static_cast<uint32_t>(8 * kMiB + 1 - 8)),
         "is larger than the 8388608 bytes"},
        {"a header alone", 0, 6, {'F', 'O', 'R', 'M', 0, 0}, "too short for its header (6 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameData_SetMaxBytesForTest(c.limit);
        const std::string path = Sparse(c.size, c.header);
        std::vector<uint8_t> bytes;
        std::string error;
        const long long before = BytesReadByThisThread();
        EXPECT_EQ(GameData_ReadFile(path.c_str(), &bytes, &error), GameFileRead::Refused);
        const long long after = BytesReadByThisThread();
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(bytes.capacity(), 0u) << "nothing was made room for";
        if (before >= 0 && after >= 0) {
            EXPECT_LT(after - before, 64 * 1024) << "bytes read";
        }
    }
}

// The limit holds for bytes handed to the loader directly as well.
TEST_F(GameDataFileRead, TheLoaderRefusesDataPastTheLimit) {
    const std::vector<uint8_t> game = GameDataWriter().Header(17, 2).Build();
    GameData_SetMaxBytesForTest(game.size() - 1);
    std::string error;
    EXPECT_FALSE(Code_LoadPreScan(game.data(), game.size(), &error));
    EXPECT_NE(error.find("is larger than the"), std::string::npos) << error;
    GameData_SetMaxBytesForTest(game.size());
    error.clear();
    EXPECT_TRUE(Code_LoadPreScan(game.data(), game.size(), &error)) << error;
    GameData_Free();
}

} // namespace
