// Resolved names acted on beneath their root: a folder swapped for a link after a name was checked
// leads nowhere, whichever way the name is used; names outside the roots and the roots themselves
// still work by their paths.
#include "engine/storage/rooted_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/storage/save_area.h"
#include "tests/storage/save_area_fixture.h"

namespace {

namespace fs = std::filesystem;

class RootedNamesTest : public SaveAreaFixture {
  protected:
    void SetUp() override {
        SaveAreaFixture::SetUp();
        outside = root + "/outside/";
        // The same names inside and outside: a use that went out would find its file there.
        for (const std::string& folder : {save + "d/", outside}) {
            Put(folder + "f.txt", folder == outside ? "outside" : "inside");
            Put(folder + "tree/t.txt", "t");
            Put(folder + "old.txt", "o");
        }
    }
    // What a party that can write the save area does between the check and the use.
    void SwapForLink() {
        fs::rename(save + "d", save + "d.real");
        fs::create_directory_symlink(outside, save + "d");
    }
    // Every name below the outside folder, with its bytes.
    std::set<std::string> OutsideNow() const {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(outside)) {
            names.insert(e.path().string() + (e.is_regular_file() ? "=" + Get(e.path().string()) : "/"));
        }
        return names;
    }
    static std::string Resolved(const char* name) {
        std::string path;
        LoadSave_SavePath(path, name);
        return path;
    }

    std::string outside;
};

TEST_F(RootedNamesTest, AFolderSwappedForALinkAfterTheCheckLeadsNowhere) {
    const struct {
        const char* what;
        const char* name;
        std::function<bool(const std::string&)> use; // true when the use succeeded
    } cases[] = {
        {"read", "d/f.txt",
         [](const std::string& p) {
             uint8_t* block = File_ReadAllUTF8(p.c_str());
             MemoryManager_Free(block);
             return block != nullptr;
         }},
        {"exists", "d/f.txt", [](const std::string& p) { return File_ExistsUTF8(p.c_str()); }},
        {"open for reading", "d/f.txt",
         [](const std::string& p) {
             FILE* f = SaveArea_OpenFile(p, "rb");
             if (f != nullptr) std::fclose(f);
             return f != nullptr;
         }},
        {"write", "d/new.txt",
         [](const std::string& p) {
             FILE* f = SaveArea_OpenFile(p, "wb");
             if (f != nullptr) std::fclose(f);
             return f != nullptr;
         }},
        {"overwrite", "d/f.txt",
         [](const std::string& p) {
             FILE* f = SaveArea_OpenFile(p, "a+");
             if (f != nullptr) std::fclose(f);
             return f != nullptr;
         }},
        {"replace", "d/f.txt", [](const std::string& p) { return SaveArea_ReplaceFile(p, "x", 1); }},
        {"folder of", "d/made/x.txt",
         [](const std::string& p) {
             File_CreateFolderOf(p.c_str());
             return false;
         }},
        {"make folder", "d/made", [](const std::string& p) { return SaveArea_MakeFolder(p); }},
        {"folder exists", "d/tree", [](const std::string& p) { return SaveArea_FolderExists(p); }},
        {"list", "d/tree",
         [](const std::string& p) {
             DIR* dir = SaveArea_OpenFolder(p);
             if (dir != nullptr) closedir(dir);
             return dir != nullptr;
         }},
        {"delete", "d/f.txt", [](const std::string& p) { return SaveArea_DeleteFile(p); }},
        {"destroy", "d/tree", [](const std::string& p) { return SaveArea_DestroyFolder(p); }},
        {"rename from", "d/old.txt",
         [](const std::string& p) { return SaveArea_RenameNoReplace(p, Resolved("taken.txt")); }},
        {"rename to", "d/moved.txt",
         [this](const std::string& p) {
             Put(save + "mine.txt", "mine");
             return SaveArea_RenameNoReplace(Resolved("mine.txt"), p);
         }},
    };
    const std::set<std::string> before = OutsideNow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Resolved(c.name);
        ASSERT_EQ(path, save + c.name); // checked while d was a folder
        SwapForLink();
        EXPECT_FALSE(c.use(path));
        EXPECT_EQ(OutsideNow(), before);
        fs::remove(save + "d");
        fs::rename(save + "d.real", save + "d");
    }
    EXPECT_FALSE(Exists(save + "taken.txt"));
}

// The same uses without the swap do what they say: the descriptors change nothing a game sees.
TEST_F(RootedNamesTest, UsesBeneathTheRootWork) {
    int32_t size = 0;
    uint8_t* block = File_ReadAllUTF8((save + "d/f.txt").c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), "inside");
    MemoryManager_Free(block);
    EXPECT_TRUE(SaveArea_ReplaceFile(save + "d/f.txt", "new", 3));
    EXPECT_EQ(Get(save + "d/f.txt"), "new");
    EXPECT_TRUE(SaveArea_ReplaceFile(save + "d/g.txt", "", 0));
    EXPECT_EQ(Get(save + "d/g.txt"), "");
    // A folder is not replaced, and no new file is left beside it.
    EXPECT_FALSE(SaveArea_ReplaceFile(save + "d/tree", "x", 1));
    EXPECT_TRUE(fs::is_directory(save + "d/tree"));
    // A link of the name is replaced itself, never written through.
    fs::create_symlink(outside + "f.txt", save + "d/link.txt");
    EXPECT_TRUE(SaveArea_ReplaceFile(save + "d/link.txt", "own", 3));
    EXPECT_FALSE(fs::is_symlink(save + "d/link.txt"));
    EXPECT_EQ(Get(save + "d/link.txt"), "own");
    EXPECT_EQ(Get(outside + "f.txt"), "outside");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(save + "d"))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"f.txt", "g.txt", "link.txt", "old.txt", "tree"}));

    EXPECT_TRUE(SaveArea_MakeFolder(save + "n1/n2"));
    EXPECT_TRUE(fs::is_directory(save + "n1/n2"));
    EXPECT_TRUE(SaveArea_FolderExists(save + "n1"));
    EXPECT_FALSE(SaveArea_FolderExists(save + "d/f.txt"));
    EXPECT_TRUE(SaveArea_RenameNoReplace(save + "d/old.txt", save + "n1/n2/old.txt"));
    EXPECT_FALSE(SaveArea_RenameNoReplace(save + "d/f.txt", save + "d/g.txt"));
    EXPECT_FALSE(SaveArea_DeleteFile(save + "n1"));
    EXPECT_TRUE(SaveArea_DeleteFile(save + "d/g.txt"));
    EXPECT_TRUE(SaveArea_DestroyFolder(save + "n1"));
    EXPECT_FALSE(Exists(save + "n1"));
    // Names in the program folder are acted on beneath it.
    Put(program + "p/q.txt", "q");
    EXPECT_TRUE(File_ExistsUTF8((program + "p/q.txt").c_str()));
    fs::create_directory_symlink(outside, program + "shipped-link");
    EXPECT_FALSE(File_ExistsUTF8((program + "shipped-link/f.txt").c_str()));
}

// A root is acted on by its own path, and so is a name outside both roots (a file the user picked):
// the links on their way are the user's.
TEST_F(RootedNamesTest, RootsAndNamesOutsideThemUseTheirPaths) {
    EXPECT_TRUE(SaveArea_FolderExists(save));
    DIR* dir = SaveArea_OpenFolder(save);
    ASSERT_NE(dir, nullptr);
    closedir(dir);
    fs::create_directory_symlink(outside, root + "/user-link");
    EXPECT_TRUE(File_ExistsUTF8((root + "/user-link/f.txt").c_str()));
    FILE* f = SaveArea_OpenFile(root + "/user-link/picked.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(Exists(outside + "picked.txt"));
    EXPECT_TRUE(SaveArea_DestroyFolder(save));
    EXPECT_FALSE(Exists(save));
}

TEST_F(RootedNamesTest, OpenModes) {
    const std::string path = save + "m.txt";
    const struct {
        const char* mode;
        const char* write;
        const char* after;
    } cases[] = {
        {"wb", "12345", "12345"},
        {"ab", "67", "1234567"},
        {"r+b", "ab", "ab34567"},
        {"a+", "8", "ab345678"},
    };
    for (const auto& c : cases) {
        FILE* file = SaveArea_OpenFile(path, c.mode);
        ASSERT_NE(file, nullptr) << c.mode;
        std::fputs(c.write, file);
        std::fclose(file);
        EXPECT_EQ(Get(path), c.after) << c.mode;
    }
    EXPECT_EQ(SaveArea_OpenFile(path, "wx"), nullptr); // exclusive: the file is there
    EXPECT_EQ(SaveArea_OpenFile(path, "q"), nullptr);
    EXPECT_EQ(SaveArea_OpenFile(path, nullptr), nullptr);
    EXPECT_EQ(Get(path), "ab345678");
    EXPECT_EQ(SaveArea_OpenFile(save + "missing.txt", "rb"), nullptr);
    EXPECT_FALSE(Exists(save + "missing.txt"));
    EXPECT_EQ(SaveArea_OpenFile(save + "d", "rb"), nullptr);
}

} // namespace
