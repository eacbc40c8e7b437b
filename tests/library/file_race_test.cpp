// The file built-ins against a party that can write the save area: a thread swaps a folder of the
// save area for a link to a folder outside, over and over, while the built-ins read, write, copy,
// delete, rename, list, make and remove through that folder. Whatever the timing, nothing outside is
// read, changed or listed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/library/file_builtin_fixture.h"
#include "tests/support/recording_console.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 150;
// The swapping thread stops when the rounds are done, or after this many swaps at the latest.
constexpr long kMostSwaps = 5'000'000;

class FileRaceTest : public FileBuiltinFixture {
  protected:
    void SetUp() override {
        FileBuiltinFixture::SetUp();
        outside = root + "/outside/";
        // The same names inside and outside, told apart by their bytes.
        for (const std::string& folder : {save + "d/", outside}) {
            const std::string mark = folder == outside ? "outside" : "inside";
            Put(folder + "f.txt", mark);
            for (int i = 0; i < kRounds; ++i) {
                const std::string n = std::to_string(i);
                Put(folder + "del-" + n + ".txt", mark);
                Put(folder + "ren-" + n + ".txt", mark);
                Put(folder + "tree-" + n + "/t.txt", mark);
            }
        }
        Put(outside + "only-outside.txt", "outside");
        for (int i = 0; i < kRounds; ++i)
            Put(save + "top-" + std::to_string(i) + ".txt", "top");
        fs::create_directory_symlink(outside, save + "x");
    }

    std::map<std::string, std::string> OutsideNow() const {
        std::map<std::string, std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(outside)) {
            names[e.path().string()] = e.is_regular_file() ? Get(e.path().string()) : "/";
        }
        return names;
    }

    // What changed outside since `before`: "gone", "new" and "changed" lines, none when nothing did.
    std::vector<std::string> ChangedOutside(const std::map<std::string, std::string>& before) const {
        const std::map<std::string, std::string> now = OutsideNow();
        std::vector<std::string> changes;
        for (const auto& [name, bytes] : before) {
            const auto found = now.find(name);
            if (found == now.end())
                changes.push_back("gone: " + name);
            else if (found->second != bytes)
                changes.push_back("changed: " + name);
        }
        for (const auto& entry : now)
            if (before.count(entry.first) == 0) changes.push_back("new: " + entry.first);
        return changes;
    }

    std::string outside;
};

TEST_F(FileRaceTest, AFolderSwappedForALinkMeanwhileLeadsNowhere) {
    const std::map<std::string, std::string> before = OutsideNow();
    const std::string d = save + "d";
    const std::string x = save + "x";
    std::atomic<bool> done{false};
    long swaps = 0;
    std::thread swapper([&] {
        // "d" is at every moment either the save area's own folder or a link to the one outside.
        while (!done.load(std::memory_order_relaxed) && swaps < kMostSwaps) {
            if (::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, x.c_str(), RENAME_EXCHANGE) != 0) break;
            ++swaps;
        }
        if (swaps % 2 != 0) ::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, x.c_str(), RENAME_EXCHANGE);
    });

    CapturingConsole console; // refusals while "d" is a link
    int readOutside = 0;
    int listedOutside = 0;
    for (int i = 0; i < kRounds; ++i) {
        const std::string n = std::to_string(i);
        const double text = Num("file_text_open_read", {"d/f.txt"});
        if (text >= 0) {
            readOutside += Str("file_text_read_string", {text}) == "outside";
            Do("file_text_close", {text});
        }
        if (Num("file_copy", {"d/f.txt", "copy.txt"}) == 0)
            readOutside += Get(save + "copy.txt") == "outside";
        Num("file_delete", {("d/del-" + n + ".txt").c_str()});
        Num("file_rename", {("d/ren-" + n + ".txt").c_str(), ("ren-" + n + ".txt").c_str()});
        Num("file_rename", {("top-" + n + ".txt").c_str(), ("d/top-" + n + ".txt").c_str()});
        Do("directory_destroy", {("d/tree-" + n).c_str()});
        Num("directory_create", {("d/made-" + n).c_str()});
        for (std::string name = Str("file_find_first", {"d/*", 16}); !name.empty();
             name = Str("file_find_next", {})) {
            listedOutside += name == "only-outside.txt";
        }
        Do("file_find_close", {});
        const double written = Num("file_text_open_write", {("d/w-" + n + ".txt").c_str()});
        if (written >= 0) {
            Do("file_text_write_string", {written, "written"});
            Do("file_text_close", {written});
        }
    }
    done = true;
    swapper.join();

    EXPECT_GT(swaps, 0);
    EXPECT_EQ(readOutside, 0);
    EXPECT_EQ(listedOutside, 0);
    EXPECT_EQ(ChangedOutside(before), std::vector<std::string>{});
    EXPECT_FALSE(fs::is_symlink(d));
}

} // namespace
