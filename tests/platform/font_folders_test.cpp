// The font folders: which the environment names and in what order, and which files a listing of them
// gives (its order, the links it passes over, its bounds), on trees of empty files made for the test.
#include "engine/platform/font_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/environment_scope.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FontFolders, TheEnvironmentNamesTheUsersFolderTheDataFoldersAndTheHomeFolder) {
    struct Case {
        const char* home;
        const char* dataHome;
        const char* dataDirs;
        std::vector<std::string> folders;
    };
    const std::vector<std::string> system = {"/usr/local/share/fonts", "/usr/share/fonts"};
    const Case cases[] = {
        {"/h", nullptr, nullptr, {"/h/.local/share/fonts", system[0], system[1], "/h/.fonts"}},
        {"/h/", "/d/", "/a:relative:/b/::/", {"/d/fonts", "/a/fonts", "/b/fonts", "/fonts", "/h/.fonts"}},
        {"/h", "relative", "", {"/h/.local/share/fonts", system[0], system[1], "/h/.fonts"}},
        {nullptr, nullptr, "/a", {"/a/fonts"}},
        {"relative", "/d", nullptr, {"/d/fonts", system[0], system[1]}},
    };
    for (const Case& c : cases) {
        EnvironmentScope env;
        env.Set("HOME", c.home);
        env.Set("XDG_DATA_HOME", c.dataHome);
        env.Set("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(FontFolders_Standard(), c.folders)
            << (c.home ? c.home : "-") << " " << (c.dataHome ? c.dataHome : "-") << " "
            << (c.dataDirs ? c.dataDirs : "-");
    }
}

class FontFolderFiles : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.Make("font-folders")); }
    // An empty file (the listing opens none).
    void Put(const std::string& path) {
        fs::create_directories((dir / path).parent_path());
        std::ofstream(dir / path).put('\n');
    }
    std::vector<std::string> Files(const std::vector<std::string>& folders,
                                   const FontFolderLimits& limits = {}) {
        std::vector<std::string> files = FontFolders_Files(folders, limits);
        const std::string prefix = dir.string() + "/";
        for (std::string& file : files)
            if (file.compare(0, prefix.size(), prefix) == 0) file.erase(0, prefix.size());
        return files;
    }
    std::string At(const char* path) { return (dir / path).string(); }

    TempDir dir;
};

// The folders in turn, each sorted by name with its subfolders' files at their place; font files only,
// no links below a folder, a folder named twice listed once.
TEST_F(FontFolderFiles, AreListedFolderByFolderInNameOrderWithoutLinks) {
    for (const char* file :
         {"one/zz.ttf", "one/b.ttf", "one/A.TTF", "one/c.otf", "one/d.ttc", "one/sub/a.ttf", "one/notes.txt",
          "one/ttf", "one/x.ttf.gz", "two/e.ttf", "three/f.OTF"})
        Put(file);
    fs::create_symlink(At("one/b.ttf"), At("one/link.ttf"));
    fs::create_directory_symlink(At("two"), At("one/linked"));
    fs::create_directory_symlink(At("three"), At("link-to-three"));
    // Named before "one", the folder "two" comes first; "one/" is "one" again; a missing folder is
    // passed over; a font folder that is a link is listed.
    EXPECT_EQ(Files({At("two"), At("one"), At("missing"), At("one/"), At("link-to-three"), At("three")}),
              (std::vector<std::string>{"two/e.ttf", "one/A.TTF", "one/b.ttf", "one/c.otf", "one/d.ttc",
                                        "one/sub/a.ttf", "one/zz.ttf", "link-to-three/f.OTF"}));
}

TEST_F(FontFolderFiles, StopAtTheDepthTheEntriesAndTheFilesGiven) {
    // Entries: "one" 3, "one/b" 2, "one/b/d" 1, "two" 1.
    for (const char* file : {"one/a.ttf", "one/b/c.ttf", "one/b/d/e.ttf", "one/f.ttf", "two/g.ttf"})
        Put(file);
    struct Case {
        FontFolderLimits limits;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{}, {"one/a.ttf", "one/b/c.ttf", "one/b/d/e.ttf", "one/f.ttf", "two/g.ttf"}},
        {{.mostDepth = 1}, {"one/a.ttf", "one/b/c.ttf", "one/f.ttf", "two/g.ttf"}},
        {{.mostDepth = 0}, {"one/a.ttf", "one/f.ttf", "two/g.ttf"}},
        {{.mostFiles = 2}, {"one/a.ttf", "one/b/c.ttf"}},
        {{.mostEntries = 5}, {"one/a.ttf", "one/b/c.ttf", "one/f.ttf"}},
        {{.mostEntries = 3}, {"one/a.ttf", "one/f.ttf"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Files({At("one"), At("two")}, c.limits), c.files)
            << c.limits.mostDepth << " " << c.limits.mostEntries << " " << c.limits.mostFiles;
}

} // namespace
