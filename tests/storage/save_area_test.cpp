// The save area, name resolution against its two roots and the allow lists, and the whole-file helpers.
#include "engine/storage/save_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/platform/process_spawn.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/environment_scope.h"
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

TEST_F(SaveAreaTest, SaveAreaIsTheGameFolderInTheRuntimesFolderOfTheXdgDataHome) {
    EXPECT_EQ(SaveArea_GetSavePrePend(), save);
    SaveArea_SetGameName("");
    EXPECT_EQ(SaveArea_GetSavePrePend(), dataHome + "/dorevu/unnamed/");
    // A game named like another program's folder gets a folder of its own in the runtime's.
    SaveArea_SetGameName("applications");
    EXPECT_EQ(SaveArea_GetSavePrePend(), dataHome + "/dorevu/applications/");
    SaveArea_SetGameName("../a\\b/c");
    EXPECT_EQ(SaveArea_GetSavePrePend(), dataHome + "/dorevu/_._a_b_c~a2454672/");
}

// Whatever a game's header names, its folder is one plain name inside the runtime's folder. A name the
// reduction changes or cuts ends in '~' and the first digits of its SHA-1 digest.
TEST(SaveAreaGameFolder, NamesReduceToOnePlainFolderName) {
    const std::string longName(300, 'x');
    std::string longUtf8(86, 'y');
    longUtf8 +=
        "\xC3\xA9" + std::string(20, 'z'); // the two-byte character would end at byte 88: cut before it
    const struct {
        std::string name;
        std::string folder;
    } cases[] = {
        {"My Game 2", "My Game 2"},
        {"ok-name_1.0", "ok-name_1.0"},
        {"Zo\xC3\xAB", "Zo\xC3\xAB"}, // a letter beyond ASCII is kept whole
        {"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"},
        {std::string(96, 'x'), std::string(96, 'x')},
        {"", "unnamed"},
        {"   ", "unnamed~088fb1a4"},
        {"unnamed", "unnamed~867b9a00"}, // the runtime's own folders
        {"crash-reports", "crash-reports~003cae2b"},
        {".", "_~3a52ce78"},
        {"..", "_.~9d891e73"},
        {"...", "_..~6eae3a5b"},
        {".ssh", "_ssh~449fd8be"},
        {"../../.bashrc", "_._.._.bashrc~b3cd1373"},
        {"a/b", "a_b~3ec69c85"},
        {"a\\b", "a_b~d0dcc0f2"},
        {"/", "_~42099b4a"},
        {std::string("a\0b", 3), "a_b~4a3dec2d"},
        {"tab\there\nnew", "tab_here_new~bc79689e"},
        {"bad\xFF", "bad_~2cf10873"},                // not UTF-8
        {"over\xC0\xAFlong", "over__long~a4a097b9"}, // an overlong '/'
        {"cut\xE3\x82", "cut__~a2972819"},           // a sequence cut short
        {"c1\xC2\x85", "c1__~dc18db8e"},             // a control character beyond ASCII
        {"sur\xED\xA0\x80", "sur___~cc483e12"},      // a surrogate
        {"$HOME;`rm`|*?", "_HOME__rm____~5a6c1bed"},
        {longName, std::string(87, 'x') + "~02fd6825"},
        {longUtf8, std::string(86, 'y') + "~fd6fe29b"},
    };
    for (const auto& c : cases) {
        const std::string folder = SaveArea_GameFolderName(c.name);
        EXPECT_EQ(folder, c.folder) << testing::PrintToString(c.name);
        EXPECT_LE(folder.size(), 96u);
        EXPECT_EQ(folder.find_first_of(std::string("/\\\0", 3)), std::string::npos);
        EXPECT_NE(folder, ".");
        EXPECT_NE(folder, "..");
    }
}

// Different names never share a folder (short of a hash collision): names the reduction folds
// together, the empty name and "unnamed", long names equal in their first bytes, and a name that looks
// like a hashed folder ('~' is never kept). A name the reduction keeps whole keeps the folder it always had.
TEST(SaveAreaGameFolder, DifferentNamesGetDifferentFolders) {
    const std::string long96(96, 'x');
    const std::vector<std::string> names = {
        "Space Game!",
        "Space Game?",
        "Space Game_",
        "a/b",
        "a_b",
        "a\\b",
        "",
        "unnamed",
        " ",
        long96 + "1",
        long96 + "2",
        long96,
        "Space Game_~a7d2c32f",
        "crash-reports",
    };
    std::set<std::string> folders;
    for (const std::string& name : names)
        folders.insert(SaveArea_GameFolderName(name));
    EXPECT_EQ(folders.size(), names.size());
    EXPECT_EQ(folders.count("crash-reports"), 0u);
    for (const std::string& kept : {std::string("Space Game_"), std::string("a_b"), long96})
        EXPECT_EQ(SaveArea_GameFolderName(kept), kept) << kept;
}

TEST_F(SaveAreaTest, WithoutAnAbsoluteXdgDataHomeTheHomeFolderIsUsed) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", (root + "/home").c_str(), 1);
    for (const char* xdg : {"", "relative/data"}) {
        ::setenv("XDG_DATA_HOME", xdg, 1);
        SaveArea_SetGameName("G");
        EXPECT_EQ(SaveArea_GetSavePrePend(), root + "/home/.local/share/dorevu/G/") << xdg;
    }
    ::unsetenv("XDG_DATA_HOME");
    SaveArea_SetGameName("G");
    EXPECT_EQ(SaveArea_GetSavePrePend(), root + "/home/.local/share/dorevu/G/");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

// Without a home folder the data home is a folder only this user can write: XDG_RUNTIME_DIR when it is
// one, else "dorevu-data-<user id>" in the temporary folder (made private when missing), else none.
// Another user is simulated by the user id the sources name: the folders this test makes belong to
// the other one then.
TEST_F(SaveAreaTest, DataHomeWithoutAHomeFolderIsAPrivateFolder) {
    const uid_t me = ::getuid();
    const uid_t victim = me + 1;
    auto folder = [&](const std::string& name, fs::perms mode) {
        const std::string path = root + "/" + name;
        fs::create_directories(path);
        fs::permissions(path, mode);
        return path;
    };
    const std::string own = folder("own", fs::perms::owner_all);
    const std::string shared = folder("shared", fs::perms::all);
    const std::string groupWritable = folder("group", fs::perms::owner_all | fs::perms::group_all);
    fs::create_directory_symlink(own, root + "/own-link");
    const std::string empty = folder("tmp-empty", fs::perms::owner_all);
    const std::string linked = folder("tmp-linked", fs::perms::owner_all);
    fs::create_directory_symlink(own, linked + "/dorevu-data-" + std::to_string(me));
    const std::string open = folder("tmp-open", fs::perms::owner_all);
    folder("tmp-open/dorevu-data-" + std::to_string(me), fs::perms::all);
    // The other user made the victim's folder first, as private as can be.
    const std::string taken = folder("tmp-taken", fs::perms::all);
    folder("tmp-taken/dorevu-data-" + std::to_string(victim), fs::perms::owner_all);
    const std::string made = empty + "/dorevu-data-" + std::to_string(me);

    const struct {
        const char* what;
        DataHomeSources sources;
        std::string dataHome;
    } cases[] = {
        {"XDG_DATA_HOME", {root + "/xdg", "/home/u", own, empty, me}, root + "/xdg"},
        {"home folder", {"relative", "/home/u", own, empty, me}, "/home/u/.local/share"},
        {"runtime folder", {"", "", own, empty, me}, own},
        {"relative home", {"", "home", own, empty, me}, own},
        {"shared runtime folder",
         {"", "", shared, root + "/tmp-taken", me},
         root + "/tmp-taken/dorevu-data-" + std::to_string(me)},
        {"group-writable runtime folder", {"", "", groupWritable, linked, me}, ""},
        {"runtime folder through a link", {"", "", root + "/own-link", open, me}, ""},
        {"another user's runtime folder", {"", "", own, taken, victim}, ""},
        {"temporary folder", {"", "", "", empty, me}, made},
        {"relative runtime folder", {"", "", "own", empty, me}, made},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveArea_DataHomeFrom(c.sources), c.dataHome) << c.what;
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(own)); // nothing was made through the link
}

// With no home folder and no private folder, nothing is saved (and the console says so) while reads
// from the program folder go on; once a private folder can be had, saves go there.
TEST_F(SaveAreaTest, WithoutAPrivateFolderNoSavesAreKept) {
    EnvironmentScope environment;
    environment.Set("XDG_DATA_HOME", nullptr);
    environment.Set("HOME", nullptr);
    environment.Set("XDG_RUNTIME_DIR", nullptr);
    environment.Set("TMPDIR", (root + "/tmp").c_str());
    SaveArea_SetHomeLookup([] { return std::string(); });
    const std::string elsewhere = root + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(root + "/tmp");
    const std::string privateFolder = root + "/tmp/dorevu-data-" + std::to_string(::getuid());
    fs::create_directory_symlink(elsewhere, privateFolder);
    Put(program + "b.txt", "bundled");

    CapturingConsole errors(ErrorConsole);
    SaveArea_SetGameName("G");
    EXPECT_EQ(SaveArea_GetSavePrePend(), "");
    EXPECT_EQ(errors.pieces,
              std::vector<std::string>{
                  "Saves are not kept: there is no home folder and no private folder for them\n"});
    EXPECT_EQ(Save("a.txt"), "");
    EXPECT_EQ(Save((program + "a.txt").c_str()), "");
    EXPECT_FALSE(LoadSave_WriteSaveFile("a.txt", "x", 1));
    EXPECT_FALSE(SaveArea_AddWriteFolder("sub"));
    EXPECT_EQ(SaveArea_GetCrashReportFolder(), "");
    EXPECT_EQ(Bundle("b.txt"), program + "b.txt");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(Exists(program + "a.txt"));

    fs::remove(privateFolder);
    SaveArea_SetGameName("G");
    EXPECT_EQ(SaveArea_GetSavePrePend(), privateFolder + "/dorevu/G/");
    EXPECT_TRUE(LoadSave_WriteSaveFile("a.txt", "x", 1));
    EXPECT_EQ(Get(privateFolder + "/dorevu/G/a.txt"), "x");
    SaveArea_SetHomeLookup(nullptr);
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
        {save + "../OtherGame/c.dat", "", ""},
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
    EXPECT_EQ(Save("data/dorevu/DorevuTest/s.dat"), save + "s.dat");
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
        // A whole-name entry matches byte for byte: on this platform another case is another file.
        {root + "/picked/out.txt", "",
         "Error! not allowing file operation with filename '" + root + "/picked/out.txt'.\n"},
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
    // A prefix entry covers whole path components only.
    StringList_Add(AllowList::Write, (root + "/tmp").c_str(), true);
    EXPECT_EQ(Save((root + "/tmp/a").c_str()), root + "/tmp/a");
    EXPECT_EQ(Save((root + "/tmp").c_str()), root + "/tmp");
    EXPECT_EQ(Save((root + "/tmpfoo/a").c_str()), "");
    EXPECT_FALSE(StringList_ContainsPrefix(AllowList::Write, (root + "/tmpfoo").c_str()));
    // An empty prefix entry covers nothing.
    StringList_Add(AllowList::Write, "", true);
    EXPECT_EQ(Save((root + "/elsewhere/z").c_str()), "");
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
    EXPECT_EQ(Bundle((root + "/Picked/Other.txt").c_str()), "");
    EXPECT_EQ(Save(picked.c_str()), "");
}

// A file picked in a dialog grants that file only: on this platform the names that differ from it in
// the case of a letter are other files, which the game was not given.
TEST_F(SaveAreaTest, PickedNamesGrantNoCaseVariants) {
    const std::string picked = root + "/Picked/Notes.txt";
    StringList_Add(AllowList::Read, picked.c_str(), false);
    StringList_Add(AllowList::Write, picked.c_str(), false);
    Put(picked, "picked");
    for (const std::string& variant : {root + "/picked/Notes.txt", root + "/Picked/notes.txt",
                                       root + "/PICKED/NOTES.TXT", root + "/Picked/Notes.TXT"}) {
        SCOPED_TRACE(variant);
        Put(variant, "other file");
        EXPECT_FALSE(StringList_Matches(AllowList::Read, variant));
        EXPECT_EQ(Bundle(variant.c_str()), "");
        EXPECT_EQ(Save(variant.c_str()), "");
        EXPECT_EQ(LoadSave_ReadBundleFile(variant.c_str()), nullptr);
        EXPECT_FALSE(LoadSave_WriteSaveFile(variant.c_str(), "x", 1));
        EXPECT_EQ(Get(variant), "other file");
    }
    EXPECT_TRUE(StringList_Matches(AllowList::Write, picked));
    EXPECT_EQ(Bundle(picked.c_str()), picked);
    EXPECT_EQ(Save(picked.c_str()), picked);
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

// A symbolic link inside either root could lead anywhere: a name that passes through one, or is one,
// is refused by both resolutions, whether the link points out of the root, into it, or nowhere.
TEST_F(SaveAreaTest, NamesThroughLinksInsideTheRootsAreRefused) {
    Put(root + "/outside/secret.txt", "secret");
    Put(save + "sub/own.txt", "own");
    Put(program + "assets/real.png", "png");
    fs::create_directory_symlink(root + "/outside", save + "dir-link");
    fs::create_symlink(root + "/outside/secret.txt", save + "file-link");
    fs::create_symlink(root + "/outside/planted.txt", save + "dangling");
    fs::create_directory_symlink(save + "sub", save + "inner-link");
    fs::create_directory_symlink(root + "/outside", program + "home");
    fs::create_symlink(root + "/outside/secret.txt", program + "assets/id_rsa");
    // The save area's links lie in no folder of the program folder and the reverse: each name is
    // refused by the root that holds its link only.
    const struct {
        const char* name;
        std::string save, bundle;
    } cases[] = {
        {"dir-link/secret.txt", "", program + "dir-link/secret.txt"},
        {"dir-link", "", program + "dir-link"},
        {"dir-link/new/x.txt", "", program + "dir-link/new/x.txt"},
        {"file-link", "", program + "file-link"},
        {"dangling", "", program + "dangling"},
        {"inner-link/own.txt", "", program + "inner-link/own.txt"},
        {"home/secret.txt", save + "home/secret.txt", ""},
        {"assets/id_rsa", save + "assets/id_rsa", ""},
        {"assets/../home/secret.txt", save + "home/secret.txt", ""},
        // Names beside the links resolve as before.
        {"sub/own.txt", save + "sub/own.txt", program + "sub/own.txt"},
        {"assets/real.png", save + "assets/real.png", program + "assets/real.png"},
        {"not-yet/made.txt", save + "not-yet/made.txt", program + "not-yet/made.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Save(c.name), c.save);
        EXPECT_EQ(Bundle(c.name), c.bundle);
    }
    // Through the whole-file helpers: nothing is read, written, created or deleted out there.
    EXPECT_EQ(LoadSave_ReadSaveFile("file-link"), nullptr);
    EXPECT_EQ(LoadSave_ReadBundleFile("home/secret.txt"), nullptr);
    EXPECT_FALSE(LoadSave_SaveFileExists("dir-link/secret.txt"));
    EXPECT_FALSE(LoadSave_WriteSaveFile("dangling", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("dir-link/secret.txt", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("dir-link/made/new.txt", "x", 1));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("dir-link/secret.txt"));
    EXPECT_EQ(Get(root + "/outside/secret.txt"), "secret");
    EXPECT_FALSE(Exists(root + "/outside/planted.txt"));
    EXPECT_FALSE(Exists(root + "/outside/made"));
}

// The roots themselves may be reached through links (a data home on another disk): only what lies
// below them is checked.
// Files a game brought (the program folder) or any game wrote (anything in the runtime's folder) are
// never started as helper programs: the rule is the spawn layer's refusal from the start.
TEST_F(SaveAreaTest, HelperProgramsAreNeverTakenFromWhereGameFilesLie) {
    const std::string crashes = SaveArea_GetCrashReportFolder();
    const std::string other = dataHome + "/dorevu/Other/";
    const std::string bin = root + "/bin/";
    for (const std::string& folder : {program, save, other, crashes, bin, dataHome + "/"}) {
        Put(folder + "dorevu-helper", "#!/bin/sh\n");
        fs::permissions(folder + "dorevu-helper", fs::perms::owner_all);
    }
    fs::create_directories(root + "/links");
    fs::create_symlink(program + "dorevu-helper", root + "/links/dorevu-helper");
    const struct {
        std::string path;
        bool gameFile;
    } cases[] = {
        {program + "dorevu-helper", true},     {save + "dorevu-helper", true},
        {other + "dorevu-helper", true},       {crashes + "dorevu-helper", true},
        {root + "/links/dorevu-helper", true}, {bin + "dorevu-helper", false},
        {dataHome + "/dorevu-helper", false}, // another program's data, not the runtime's
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveArea_HoldsGameFiles(c.path), c.gameFile) << c.path;

    EnvironmentScope environment;
    const std::string path = program + ":" + save + ":" + other + ":" + root + "/links:" + bin;
    environment.Set("PATH", path.c_str());
    EXPECT_EQ(Platform_FindHelper("dorevu-helper"), fs::canonical(bin + "dorevu-helper").string());
    environment.Set("PATH", (program + ":" + save).c_str());
    EXPECT_EQ(Platform_FindHelper("dorevu-helper"), "");
}

TEST_F(SaveAreaTest, RootsReachedThroughLinksStillWork) {
    fs::create_directories(root + "/disk/dorevu");
    fs::create_directories(root + "/linked-data");
    fs::create_directory_symlink(root + "/disk/dorevu", root + "/linked-data/dorevu");
    ::setenv("XDG_DATA_HOME", (root + "/linked-data").c_str(), 1);
    SaveArea_SetGameName("DorevuTest");
    const std::string linkedSave = root + "/linked-data/dorevu/DorevuTest/";
    ASSERT_EQ(SaveArea_GetSavePrePend(), linkedSave);
    EXPECT_TRUE(LoadSave_WriteSaveFile("a/b.txt", "b", 1));
    EXPECT_EQ(Get(root + "/disk/dorevu/DorevuTest/a/b.txt"), "b");
    EXPECT_EQ(Save("a/b.txt"), linkedSave + "a/b.txt");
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
    Put(dataHome + "/dorevu/DorevuTest", "not a folder");
    EXPECT_FALSE(LoadSave_WriteSaveFile("x.bin", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("sub/x.bin", "x", 1));
}

} // namespace
