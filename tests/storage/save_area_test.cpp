// The save area, name resolution against its two roots and the allow lists, and the whole-file helpers.
#include "engine/storage/save_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/recording_console.h"

namespace {

namespace fs = std::filesystem;

using SaveAreaTest = SaveAreaFixture;

std::string Save(const char* name) {
    std::string out = "<untouched>";
    LoadSave_SavePath(out, name);
    return out;
}

std::string Bundle(const char* name) {
    std::string out = "<untouched>";
    LoadSave_BundlePath(out, name);
    return out;
}

TEST_F(SaveAreaTest, SaveAreaIsTheGameFolderOfTheXdgDataHome) {
    EXPECT_EQ(SaveArea_GetSavePrePend(), save);
    SaveArea_SetGameName("");
    EXPECT_EQ(SaveArea_GetSavePrePend(), dataHome + "/dorevu/");
    SaveArea_SetGameName("..");
    EXPECT_EQ(SaveArea_GetSavePrePend(), dataHome + "/dorevu/");
    SaveArea_SetGameName("../a\\b/c");
    EXPECT_EQ(SaveArea_GetSavePrePend(), dataHome + "/.._a_b_c/");
}

TEST_F(SaveAreaTest, WithoutAnAbsoluteXdgDataHomeTheHomeFolderIsUsed) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", (root + "/home").c_str(), 1);
    for (const char* xdg : {"", "relative/data"}) {
        ::setenv("XDG_DATA_HOME", xdg, 1);
        SaveArea_SetGameName("G");
        EXPECT_EQ(SaveArea_GetSavePrePend(), root + "/home/.local/share/G/") << xdg;
    }
    ::unsetenv("XDG_DATA_HOME");
    SaveArea_SetGameName("G");
    EXPECT_EQ(SaveArea_GetSavePrePend(), root + "/home/.local/share/G/");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

TEST_F(SaveAreaTest, SavePrePendIsLoggedOnceWhenComputed) {
    CapturingConsole console(ReleaseConsole);
    SaveArea_SetGameName("DorevuTest");
    SaveArea_GetSavePrePend();
    SaveArea_GetSavePrePend();
    ASSERT_EQ(console.pieces.size(), 1u);
    EXPECT_EQ(console.pieces[0], "SavePrePend = " + save + "\n");
}

// Resolution with the current directory equal to the program folder.
TEST_F(SaveAreaTest, ResolutionTable) {
    Put(program + "readme.txt", "x");
    struct Case {
        std::string name;
        std::string bundle;
        std::string save;
    };
    const std::string outside = root + "/elsewhere/x.txt";
    const std::vector<Case> cases = {
        {"scores.txt", program + "scores.txt", save + "scores.txt"},
        {"sub/scores.txt", program + "sub/scores.txt", save + "sub/scores.txt"},
        {"sub\\scores.txt", program + "sub/scores.txt", save + "sub/scores.txt"},
        {"sub//./deeper/../scores.txt", program + "sub/scores.txt", save + "sub/scores.txt"},
        {"..\\scores.txt", "", ""},
        {"../scores.txt", "", ""},
        {"sub/../../x", "", ""},
        {outside, "", ""},
        {save + "a/b.dat", "", save + "a/b.dat"},
        {save + "../DorevuTest/c.dat", "", save + "c.dat"},
        {program + "readme.txt", program + "readme.txt", save + "readme.txt"},
        // A sibling folder whose name begins with the program folder's is not inside it.
        {root + "/programX/y", "", ""},
        {".", program, save},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bundle(c.name.c_str()), c.bundle) << c.name;
        EXPECT_EQ(Save(c.name.c_str()), c.save) << c.name;
    }
}

TEST_F(SaveAreaTest, RefusedSaveNamesAreReportedOnceAndBundleRefusalsSilently) {
    CapturingConsole console;
    EXPECT_EQ(Bundle("..\\x"), "");
    EXPECT_TRUE(console.pieces.empty());
    EXPECT_EQ(Save("..\\x"), "");
    ASSERT_EQ(console.pieces.size(), 1u);
    EXPECT_EQ(console.pieces[0], "Error! not allowing file operation with filename '" + root + "/x'.\n");
}

TEST_F(SaveAreaTest, NullAndEmptyNames) {
    std::string out = "junk";
    EXPECT_EQ(LoadSave_BundlePath(out, nullptr), -1);
    EXPECT_EQ(out, "");
    out = "junk";
    EXPECT_EQ(LoadSave_SavePath(out, nullptr), -1);
    EXPECT_EQ(out, "");
    out = "junk";
    EXPECT_EQ(LoadSave_SavePath(out, ""), -1);
    EXPECT_EQ(out, "");
    out = "junk";
    EXPECT_EQ(LoadSave_BundlePath(out, ""), 0);
    EXPECT_EQ(out, program); // the current directory, which is the program folder
    EXPECT_EQ(LoadSave_BundlePath(out, "x"), 0);
}

TEST_F(SaveAreaTest, CurrentDirectoryOutsideTheProgramFolder) {
    fs::create_directories(root + "/elsewhere");
    fs::current_path(root + "/elsewhere");
    EXPECT_EQ(Bundle("x.txt"), program + "x.txt");
    EXPECT_EQ(Save("x.txt"), save + "x.txt");
    EXPECT_EQ(Bundle((program + "x.txt").c_str()), program + "x.txt");
    EXPECT_EQ(Save((program + "x.txt").c_str()), save + "x.txt");
}

TEST_F(SaveAreaTest, RootCurrentDirectory) {
    fs::current_path("/");
    EXPECT_EQ(Save("x.txt"), save + "x.txt");
    EXPECT_EQ(Bundle("x.txt"), program + "x.txt");
}

// On this platform the current directory (the home folder) usually holds the save area: a name
// already inside the save area stays where it is.
TEST_F(SaveAreaTest, CurrentDirectoryHoldingTheSaveArea) {
    fs::current_path(root);
    EXPECT_EQ(Save((save + "s.dat").c_str()), save + "s.dat");
    EXPECT_EQ(Save("data/DorevuTest/s.dat"), save + "s.dat");
    EXPECT_EQ(Save("t.dat"), save + "t.dat");
}

TEST_F(SaveAreaTest, WriteListEntries) {
    const std::string picked = root + "/Picked/Out.TXT";
    const std::string folder = root + "/Workshop/";
    StringList_Add(AllowList::Write, picked.c_str(), false);
    StringList_Add(AllowList::Write, folder.c_str(), true);
    StringList_Add(AllowList::Write, (program + "picked.txt").c_str(), false);
    struct Case {
        std::string name;
        std::string result;
        std::string message; // "" for none
    };
    const std::vector<Case> cases = {
        {picked, picked, ""},
        // A whole-name entry matches without regard to the case of ASCII letters.
        {root + "/picked/out.txt", root + "/picked/out.txt", ""},
        {folder + "item/a.bin", folder + "item/a.bin", ""},
        // A prefix entry is compared case-sensitively.
        {root + "/workshop/item/a.bin", "",
         "Error! not allowing file operation with filename '" + root + "/workshop/item/a.bin'.\n"},
        {program + "picked.txt", save + "picked.txt",
         "Warning! Save location - redirected to: '" + save + "picked.txt'\n"},
    };
    for (const Case& c : cases) {
        CapturingConsole console;
        EXPECT_EQ(Save(c.name.c_str()), c.result) << c.name;
        if (c.message.empty()) {
            EXPECT_TRUE(console.pieces.empty()) << c.name;
        } else {
            ASSERT_EQ(console.pieces.size(), 1u) << c.name;
            EXPECT_EQ(console.pieces[0], c.message);
        }
    }
    // The write list lets nothing through for reading.
    EXPECT_EQ(Bundle(picked.c_str()), "");
    EXPECT_TRUE(StringList_ContainsPrefix(AllowList::Write, (folder + "x").c_str()));
    EXPECT_FALSE(StringList_ContainsPrefix(AllowList::Write, picked.c_str()));
    EXPECT_FALSE(StringList_ContainsPrefix(AllowList::Read, (folder + "x").c_str()));
}

TEST_F(SaveAreaTest, ReadListEntries) {
    const std::string picked = root + "/Picked/In.txt";
    StringList_Add(AllowList::Read, picked.c_str(), false);
    EXPECT_EQ(Bundle(picked.c_str()), picked);
    EXPECT_EQ(Bundle((root + "/picked/in.TXT").c_str()), root + "/picked/in.TXT");
    EXPECT_EQ(Bundle((root + "/Picked/Other.txt").c_str()), "");
    EXPECT_EQ(Save(picked.c_str()), "");
}

TEST_F(SaveAreaTest, UnrestrictedOptionLetsEveryAbsoluteNameThrough) {
    SaveArea_SetUnrestricted(true);
    const std::string outside = root + "/elsewhere/x.txt";
    CapturingConsole console;
    EXPECT_EQ(Bundle(outside.c_str()), outside);
    EXPECT_EQ(Save(outside.c_str()), outside);
    EXPECT_EQ(Save("../x.txt"), root + "/x.txt");
    EXPECT_TRUE(console.pieces.empty());
    // Names inside the roots resolve as before.
    EXPECT_EQ(Save("x.txt"), save + "x.txt");
}

struct Block {
    uint8_t* data = nullptr;
    int32_t size = -1;
    ~Block() { MemoryManager_Free(data); }
    std::string Text() const { return data ? std::string(reinterpret_cast<char*>(data), size) : "<null>"; }
};

TEST_F(SaveAreaTest, WholeFileHelpers) {
    Put(program + "bundle.txt", "from the program folder");
    const char data[] = "a\0b";
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/saved.bin", data, 3));
    EXPECT_EQ(Get(save + "deep/er/saved.bin"), std::string(data, 3));

    Block b;
    b.data = LoadSave_ReadSaveFile("deep/er/saved.bin", &b.size);
    EXPECT_EQ(b.Text(), std::string(data, 3));
    EXPECT_EQ(b.data[3], 0);

    Block bundle;
    bundle.data = LoadSave_ReadBundleFile("bundle.txt", &bundle.size);
    EXPECT_EQ(bundle.Text(), "from the program folder");
    EXPECT_EQ(LoadSave_ReadSaveFile("bundle.txt"), nullptr);

    EXPECT_TRUE(LoadSave_BundleFileExists("bundle.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("bundle.txt"));
    EXPECT_TRUE(LoadSave_SaveFileExists("deep/er/saved.bin"));
    // Folders are not files.
    EXPECT_FALSE(LoadSave_SaveFileExists("deep"));
    EXPECT_FALSE(File_ExistsUTF8(save.c_str()));
    EXPECT_EQ(File_ReadAllUTF8((save + "deep").c_str()), nullptr);
    EXPECT_FALSE(LoadSave_DeleteSaveFile("deep/er"));
    EXPECT_TRUE(Exists(save + "deep/er"));

    EXPECT_TRUE(LoadSave_DeleteSaveFile("deep/er/saved.bin"));
    EXPECT_FALSE(Exists(save + "deep/er/saved.bin"));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("deep/er/saved.bin"));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("bundle.txt"));
    EXPECT_TRUE(Exists(program + "bundle.txt"));
}

TEST_F(SaveAreaTest, RefusedNamesAreNeitherReadNorWritten) {
    Put(root + "/secret.txt", "secret");
    EXPECT_FALSE(LoadSave_WriteSaveFile("../written.txt", "x", 1));
    EXPECT_FALSE(Exists(root + "/written.txt"));
    EXPECT_EQ(LoadSave_ReadSaveFile("../secret.txt"), nullptr);
    EXPECT_EQ(LoadSave_ReadBundleFile("../secret.txt"), nullptr);
    EXPECT_FALSE(LoadSave_SaveFileExists("../secret.txt"));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("../secret.txt"));
    EXPECT_TRUE(Exists(root + "/secret.txt"));
}

TEST_F(SaveAreaTest, EmptyFileReadsAsOneZeroByte) {
    Put(save + "empty.txt", "");
    Block b;
    b.data = File_ReadAllUTF8((save + "empty.txt").c_str(), &b.size);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.data[0], 0);
    EXPECT_EQ(File_ReadAllUTF8((save + "missing.txt").c_str(), &b.size), nullptr);
    EXPECT_EQ(b.size, 0);
}

TEST_F(SaveAreaTest, OpenAndCreateFolderOf) {
    File_CreateFolderOf((save + "one/two/file.txt").c_str());
    EXPECT_TRUE(fs::is_directory(save + "one/two"));
    File_CreateFolderOf("no-separator.txt");
    EXPECT_FALSE(Exists(program + "no-separator.txt"));
    FILE* f = File_OpenUTF8((save + "one/two/file.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);
    EXPECT_EQ(Get(save + "one/two/file.txt"), "hello");
    EXPECT_EQ(File_OpenUTF8((save + "one").c_str(), "rb"), nullptr);
    EXPECT_EQ(File_OpenUTF8("", "rb"), nullptr);
}

TEST_F(SaveAreaTest, WritesFailWhenTheSaveAreaCannotBeMade) {
    // A plain file where the save area's folder should be.
    Put(dataHome + "/DorevuTest", "not a folder");
    EXPECT_FALSE(LoadSave_WriteSaveFile("x.bin", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("sub/x.bin", "x", 1));
}

} // namespace
