// File, folder and file-name built-ins: which root each one reads or changes, wildcard search, folder
// removal that never leaves the save area, and the file-name texts.
#include "engine/library/file_builtins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/library/file_builtin_fixture.h"
#include "tests/support/recording_console.h"

namespace {

namespace fs = std::filesystem;

using FileBuiltinsTest = FileBuiltinFixture;

// Names are looked up in both roots but changed in the save area alone. The steps build on each
// other: mine.txt becomes renamed.txt, which outlives two refused renames and is then deleted.
TEST_F(FileBuiltinsTest, ExistsDeleteAndRenameByRoot) {
    Put(program + "prog.txt", "p");
    Put(save + "mine.txt", "m");
    fs::create_directories(save + "folder");
    struct Case {
        const char* name;
        double exists;
    };
    // A folder doesn't count as a file: "folder" is there in the save area, yet file_exists gives
    // 0 for it, as for a name found nowhere.
    for (const Case& c : std::vector<Case>{{"prog.txt", 1}, {"mine.txt", 1}, {"folder", 0}, {"none", 0}}) {
        EXPECT_EQ(Num("file_exists", {c.name}), c.exists) << c.name;
    }
    // Program-folder files are never deleted or renamed.
    EXPECT_EQ(Num("file_delete", {"prog.txt"}), 0);
    EXPECT_EQ(Num("file_rename", {"prog.txt", "moved.txt"}), 0);
    // The 0 alone would not show that the file stayed, or that no copy under the new name was made
    // in the save area.
    EXPECT_TRUE(Exists(program + "prog.txt"));
    EXPECT_FALSE(Exists(save + "moved.txt"));

    EXPECT_EQ(Num("file_rename", {"mine.txt", "renamed.txt"}), 1);
    EXPECT_EQ(Get(save + "renamed.txt"), "m");
    // An existing destination is not replaced.
    Put(save + "other.txt", "o");
    EXPECT_EQ(Num("file_rename", {"renamed.txt", "other.txt"}), 0);
    EXPECT_EQ(Get(save + "other.txt"), "o");
    // The target climbs out of the save area and would land directly in root, so the rename gives
    // 0 and root is checked for the file.
    EXPECT_EQ(Num("file_rename", {"renamed.txt", "../out.txt"}), 0);
    EXPECT_FALSE(Exists(root + "/out.txt"));

    // The file is still here because both renames above were refused. Deleting it a second time
    // finds nothing and gives 0.
    EXPECT_EQ(Num("file_delete", {"renamed.txt"}), 1);
    EXPECT_FALSE(Exists(save + "renamed.txt"));
    EXPECT_EQ(Num("file_delete", {"renamed.txt"}), 0);
    // file_delete takes no folders, not even this empty one.
    EXPECT_EQ(Num("file_delete", {"folder"}), 0);
}

// Copying reports 0 for success and -1 for failure, unlike the 1 and 0 of file_delete and
// file_rename.
TEST_F(FileBuiltinsTest, CopyLandsInTheSaveArea) {
    Put(program + "src.txt", "source");
    // Nothing has made the folder "copies" yet, so the copy has to make it too.
    EXPECT_EQ(Num("file_copy", {"src.txt", "copies/dst.txt"}), 0);
    EXPECT_EQ(Get(save + "copies/dst.txt"), "source");
    // This source lies in the save area, whereas src.txt came from the program folder.
    EXPECT_EQ(Num("file_copy", {"copies/dst.txt", "second.txt"}), 0);
    EXPECT_EQ(Get(save + "second.txt"), "source");
    // A file copied onto itself keeps its bytes.
    EXPECT_EQ(Num("file_copy", {"second.txt", "second.txt"}), 0);
    EXPECT_EQ(Get(save + "second.txt"), "source");

    // Capturing starts after the successful copies, so the pieces counted below come from the two
    // failing calls.
    CapturingConsole console;
    EXPECT_EQ(Num("file_copy", {"missing.txt", "x.txt"}), -1);
    EXPECT_EQ(Num("file_copy", {"src.txt", "../escape.txt"}), -1);
    EXPECT_FALSE(Exists(root + "/escape.txt"));
    // Two failures give three pieces. The first and last are pinned by their text, the middle one
    // by the count alone. The ASSERT ends the test on another count, since the lines below index
    // into the vector.
    ASSERT_EQ(console.pieces.size(), 3u);
    EXPECT_EQ(console.pieces[0], "Unable to open source file missing.txt\n");
    EXPECT_EQ(console.pieces[2], "Unable to open destination file ../escape.txt\n");
}

// The result adds up bits: 32 for a plain file, 1 more when it can't be written (33), 2 more when
// its name begins with a dot (34).
TEST_F(FileBuiltinsTest, Attributes) {
    Put(save + "plain.txt", "x");
    Put(save + "ro.txt", "x");
    Put(program + ".hidden", "x");
    fs::permissions(save + "ro.txt", fs::perms::owner_read);
    fs::create_directories(save + "dir");
    EXPECT_EQ(Num("file_attributes", {"plain.txt", 0}), 32);
    EXPECT_EQ(Num("file_attributes", {"ro.txt", 0}), 33);
    EXPECT_EQ(Num("file_attributes", {".hidden", 0}), 34);
    // With 0 as the second argument a folder gives 0, which can't be told from the missing name on
    // the next line.
    EXPECT_EQ(Num("file_attributes", {"dir", 0}), 0);
    EXPECT_EQ(Num("file_attributes", {"none", 0}), 0);
}

// file_find_next takes no arguments, so the search is state kept between the calls. b.txt lies in
// both roots and is given once, ahead of a.txt, because the save area is listed before the program
// folder.
TEST_F(FileBuiltinsTest, FindListsTheSaveAreaFirstAndEachNameOnce) {
    Put(save + "b.txt", "");
    Put(program + "a.txt", "");
    Put(program + "b.txt", "");
    Put(program + "c.dat", "");
    EXPECT_EQ(Str("file_find_first", {"*.txt", 0}), "b.txt");
    EXPECT_EQ(Str("file_find_next", {}), "a.txt");
    // The empty string marks the end of the list, and asking again past the end goes on giving it.
    EXPECT_EQ(Str("file_find_next", {}), "");
    EXPECT_EQ(Str("file_find_next", {}), "");
    Do("file_find_close", {});
    // With the search closed there is nothing to go on with, and the result is again the empty
    // string, not an error.
    EXPECT_EQ(Str("file_find_next", {}), "");

    // A search without a match must leave no names of an earlier search for file_find_next to hand
    // out.
    EXPECT_EQ(Str("file_find_first", {"*.none", 0}), "");
    EXPECT_EQ(Str("file_find_next", {}), "");
}

TEST_F(FileBuiltinsTest, FindWildcardsAndAttributeMask) {
    for (const char* name : {"x1.txt", "x22.txt", "y.txt", "noext"}) Put(save + name, "");
    Put(save + "ro.txt", "");
    fs::permissions(save + "ro.txt", fs::perms::owner_read);
    fs::create_directories(save + "sub.d");
    // Runs one whole search, ending at the empty string, which no file can have as its name. The
    // names are kept in the order given, so the comparisons below pin the order too. The search is
    // not closed here, so each file_find_first has to replace the one before.
    auto all = [&](const char* mask, double attributes) {
        std::vector<std::string> names;
        for (std::string n = Str("file_find_first", {mask, attributes}); !n.empty(); n = Str("file_find_next", {})) {
            names.push_back(n);
        }
        return names;
    };
    using V = std::vector<std::string>;
    // The ? stands for exactly one character, so x22.txt drops out; the * in the next case takes
    // both names.
    EXPECT_EQ(all("x?.txt", 0), V({"x1.txt"}));
    EXPECT_EQ(all("x*.txt", 0), V({"x1.txt", "x22.txt"}));
    // The pattern *.* also matches noext, which has no dot. The folder sub.d is left out because a
    // mask of 0 lists files alone.
    EXPECT_EQ(all("*.*", 0), V({"noext", "ro.txt", "x1.txt", "x22.txt", "y.txt"}));
    // Bit 16 adds the folder to the files rather than listing folders alone.
    EXPECT_EQ(all("*", 16), V({"noext", "ro.txt", "sub.d", "x1.txt", "x22.txt", "y.txt"}));
    // Bit 1 narrows the list to the read-only file. The next mask is 16 + 1 and gives that file
    // and the folder.
    EXPECT_EQ(all("*", 1), V({"ro.txt"}));
    EXPECT_EQ(all("*", 17), V({"ro.txt", "sub.d"}));
    // The folder exists but is empty, so the list is empty too, with no entries for the folder
    // itself or its parent.
    EXPECT_EQ(all("sub.d/*", 0), V{});
    // Masks beyond the 32-bit range: taken modulo 2^32 (-1 has every bit), or 0 beyond any range.
    EXPECT_EQ(all("*", -1), V({"noext", "ro.txt", "sub.d", "x1.txt", "x22.txt", "y.txt"}));
    // 4294967296 is 2^32, so this mask comes down to 1 and lists what 1 lists above.
    EXPECT_EQ(all("*", 4294967296.0 + 1), V({"ro.txt"}));
    EXPECT_EQ(all("*.txt", 1e300), V({"ro.txt", "x1.txt", "x22.txt", "y.txt"}));
    EXPECT_EQ(all("*.txt", std::nan("")), V({"ro.txt", "x1.txt", "x22.txt", "y.txt"}));
}

// Folders are made and removed in the save area but looked up in both roots.
TEST_F(FileBuiltinsTest, Directories) {
    fs::create_directories(program + "shipped");
    // The parent "made" is not there before this call, so missing folders on the way are made as
    // well.
    EXPECT_EQ(Num("directory_create", {"made/deeper"}), 1);
    EXPECT_TRUE(fs::is_directory(save + "made/deeper"));
    // A folder that already exists counts as success, so the 1 doesn't tell whether it is new.
    EXPECT_EQ(Num("directory_create", {"made"}), 1);
    EXPECT_EQ(Num("directory_create", {"../outside"}), 0);
    EXPECT_FALSE(Exists(root + "/outside"));

    EXPECT_EQ(Num("directory_exists", {"made/deeper"}), 1);
    EXPECT_EQ(Num("directory_exists", {"shipped"}), 1);
    EXPECT_EQ(Num("directory_exists", {"none"}), 0);

    // A file two levels down shows that removal takes the whole tree, not just an empty folder.
    Put(save + "made/deeper/f.txt", "x");
    Do("directory_destroy", {"made"});
    EXPECT_FALSE(Exists(save + "made"));
    // Folders of the program folder are never removed.
    Do("directory_destroy", {"shipped"});
    EXPECT_TRUE(fs::is_directory(program + "shipped"));
}

TEST_F(FileBuiltinsTest, DirectoryDestroyNeverFollowsALinkOutOfTheSaveArea) {
    // This file is the witness: a removal that followed either link below would take it away.
    Put(root + "/outside/keep/k.txt", "k");
    fs::create_directories(save + "tree");
    fs::create_directory_symlink(root + "/outside", save + "tree/link");
    fs::create_directory_symlink(root + "/outside", save + "top-link");

    // Through a link: nothing is removed.
    Do("directory_destroy", {"top-link/keep"});
    EXPECT_TRUE(Exists(root + "/outside/keep/k.txt"));
    // Here the link sits in the middle of the name, below a real folder, so looking at the first
    // part of the name alone would not find it.
    Do("directory_destroy", {"tree/link/keep"});
    EXPECT_TRUE(Exists(root + "/outside/keep/k.txt"));
    // A link inside the tree goes as a link; a link named itself is a name through a link, refused.
    Do("directory_destroy", {"tree"});
    EXPECT_FALSE(Exists(save + "tree"));
    Do("directory_destroy", {"top-link"});
    // symlink_status looks at the link itself; a check that followed it would tell about the
    // folder outside instead.
    EXPECT_TRUE(fs::exists(fs::symlink_status(save + "top-link")));
    EXPECT_TRUE(Exists(root + "/outside/keep/k.txt"));
}

// Links a game's folder shipped, or that lie in the save area, lead the file built-ins nowhere: no
// read, write, delete, rename or copy reaches what they point at.
TEST_F(FileBuiltinsTest, LinksInsideTheRootsLeadNowhere) {
    const std::string outside = root + "/outside/";
    Put(outside + "secret.txt", "secret");
    Put(save + "mine.txt", "mine");
    fs::create_directory_symlink(outside, save + "dir-link");
    fs::create_symlink(outside + "secret.txt", save + "file-link");
    // The target does not exist, so writing through this link would create it outside, which the
    // end of the test looks for.
    fs::create_symlink(outside + "planted.txt", save + "dangling");
    // The program folder gets links too, because reading looks there as well.
    fs::create_directory_symlink(outside, program + "assets");
    fs::create_symlink(outside + "secret.txt", program + "id_rsa");
    CapturingConsole console;
    const struct {
        const char* builtin;
        std::initializer_list<Arg> args;
        double result;
    } cases[] = {
        {"file_exists", {"assets/secret.txt"}, 0},
        {"file_exists", {"id_rsa"}, 0},
        {"file_exists", {"dir-link/secret.txt"}, 0},
        {"file_exists", {"file-link"}, 0},
        {"file_delete", {"dir-link/secret.txt"}, 0},
        {"file_delete", {"file-link"}, 0},
        {"file_rename", {"dir-link/secret.txt", "taken.txt"}, 0},
        {"file_rename", {"mine.txt", "dir-link/moved.txt"}, 0},
        {"file_rename", {"mine.txt", "dangling"}, 0},
        {"file_copy", {"assets/secret.txt", "copy.txt"}, -1},
        {"file_copy", {"id_rsa", "copy.txt"}, -1},
        {"file_copy", {"mine.txt", "dangling"}, -1},
        {"file_copy", {"mine.txt", "dir-link/planted.txt"}, -1},
        {"directory_exists", {"dir-link"}, 0},
        {"directory_exists", {"assets"}, 0},
        {"directory_create", {"dir-link/made"}, 0},
        {"file_attributes", {"assets/secret.txt"}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Num(c.builtin, c.args), c.result) << c.builtin << " " << testing::PrintToString(c.args.size());
    }
    for (const char* pattern : {"dir-link/*", "assets/*"}) {
        EXPECT_EQ(Str("file_find_first", {pattern, 0}), "") << pattern;
        Do("file_find_close", {});
    }
    // Text files open through no link.
    EXPECT_EQ(Num("file_text_open_write", {"dangling"}), -1);
    // Appending and reading use links to an existing file, while the write above uses the dangling
    // one.
    EXPECT_EQ(Num("file_text_open_append", {"file-link"}), -1);
    EXPECT_EQ(Num("file_text_open_read", {"id_rsa"}), -1);

    // Right return values don't prove that no link was followed, so the disk is compared too: the
    // files outside are unchanged, nothing new lies there, and no copy of the text reached the
    // save area.
    EXPECT_EQ(Get(outside + "secret.txt"), "secret");
    EXPECT_EQ(Get(save + "mine.txt"), "mine");
    EXPECT_FALSE(Exists(outside + "planted.txt"));
    EXPECT_FALSE(Exists(outside + "moved.txt"));
    EXPECT_FALSE(Exists(outside + "made"));
    EXPECT_FALSE(Exists(save + "copy.txt"));
    EXPECT_FALSE(Exists(save + "taken.txt"));
}

// A missing variable gives the empty string, not an error. The test sets and unsets a variable of
// its own, so it leaves nothing behind in the environment.
TEST_F(FileBuiltinsTest, EnvironmentVariable) {
    ::setenv("DOREVU_TEST_VARIABLE", "value", 1);
    EXPECT_EQ(Str("environment_get_variable", {"DOREVU_TEST_VARIABLE"}), "value");
    ::unsetenv("DOREVU_TEST_VARIABLE");
    EXPECT_EQ(Str("environment_get_variable", {"DOREVU_TEST_VARIABLE"}), "");
}

TEST_F(FileBuiltinsTest, FileNameTexts) {
    struct Case {
        const char* function;
        std::vector<std::string> args;
        std::string result;
    };
    // The extension starts at the last dot of the whole text, even one in a folder name:
    // "v1.0/readme" is cut to "v1" and becomes "v1.md". The new extension is joined as given when
    // a dot was cut off ("databak"), but gains a dot when there was none ("data.bak").
    const std::vector<Case> cases = {
        {"filename_name", {"C:\\games\\save/level.dat"}, "level.dat"},
        {"filename_name", {"plain"}, "plain"},
        {"filename_name", {"dir/"}, ""},
        {"filename_ext", {"C:\\games\\save/level.dat"}, ".dat"},
        {"filename_ext", {"C:\\ver.2\\readme"}, ".2\\readme"},
        {"filename_ext", {"noext"}, ""},
        {"filename_drive", {"C:\\x"}, "C:"},
        {"filename_drive", {"/x"}, ""},
        {"filename_path", {"C:\\games\\save.dat"}, "C:\\games\\"},
        {"filename_path", {"/a/b/c.txt"}, "/a/b/"},
        {"filename_dir", {"C:\\games\\save.dat"}, "C:\\games"},
        {"filename_dir", {"/a/b/c.txt"}, "/a/b"},
        {"filename_path", {"nowhere.txt"}, ""},
        {"filename_dir", {"nowhere.txt"}, ""},
        {"filename_change_ext", {"data.txt", ".bak"}, "data.bak"},
        {"filename_change_ext", {"data.txt", "bak"}, "databak"},
        {"filename_change_ext", {"data", "bak"}, "data.bak"},
        {"filename_change_ext", {"data", ".bak"}, "data.bak"},
        {"filename_change_ext", {"data", ""}, "data"},
        {"filename_change_ext", {"v1.0/readme", ".md"}, "v1.md"},
    };
    for (const Case& c : cases) {
        // A braced argument list has its length fixed in the source, so one and two arguments need
        // separate calls.
        const std::string r = c.args.size() == 1 ? Str(c.function, {c.args[0]}) : Str(c.function, {c.args[0], c.args[1]});
        EXPECT_EQ(r, c.result) << c.function << " " << c.args[0];
    }
}

// A name without a folder is looked up on disk, and the answer is the root that holds the file. In
// the table above, nowhere.txt is in neither root and gives the empty string.
TEST_F(FileBuiltinsTest, BareNamesTakeTheFolderOfTheFileFound) {
    Put(save + "s.txt", "");
    Put(program + "p.txt", "");
    EXPECT_EQ(Str("filename_path", {"s.txt"}), save);
    // The root ends in a slash, which filename_path keeps and filename_dir drops.
    EXPECT_EQ(Str("filename_dir", {"s.txt"}), save.substr(0, save.size() - 1));
    EXPECT_EQ(Str("filename_path", {"p.txt"}), program);
    EXPECT_EQ(Str("filename_dir", {"p.txt"}), program.substr(0, program.size() - 1));
}

// A null string splits the family: the two built-ins that give folders raise an error with their
// own name in it, the other two give the empty string.
TEST_F(FileBuiltinsTest, NullNamesInFileNameBuiltins) {
    builtincall::Owned null = valuetext::NullRecord();
    EXPECT_EQ(Err("filename_dir", {builtincall::Arg(null)}), "null string passed to filename_dir");
    EXPECT_EQ(Err("filename_path", {builtincall::Arg(null)}), "null string passed to filename_path");
    EXPECT_EQ(Str("filename_name", {builtincall::Arg(null)}), "");
    EXPECT_EQ(Str("filename_ext", {builtincall::Arg(null)}), "");
}

} // namespace
