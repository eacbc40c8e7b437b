// The program's paths, the temporary folder, the open-file dialog's helpers, the dialogs' newline
// rule and the path built-in variables.
#include "engine/app/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/builtin_variable_families.h"
#include "engine/base/settings.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/rvalue.h"
#include "engine/platform/process_spawn.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks with small tables how the program works out its folders, converts dialog text and rounds
// sizes up, then how the open-file dialog uses its helper programs. Much of this reads
// process-wide state: environment variables, g_Settings, the stored temporary folder and the spawn
// hook. Tests set that state first, call the function and then put back the settings and the hook.
// The dialog tests start no real program, since the hook answers from a map and records which
// helpers were asked.
TEST(PathsTest, TemporaryFolderComesFromTheFirstVariableSet) {
    struct Case {
        const char* tmpdir;
        const char* tmp;
        const char* temp;
        const char* expected;
    };
    // The order is TMPDIR, TMP, TEMP, then "/tmp". An empty value counts as not set: with TMPDIR
    // "" and TMP "/b" the answer is "/b".
    const Case cases[] = {
        {"/var/tmp/a", "/b", "/c", "/var/tmp/a"},
        {nullptr, "/b", "/c", "/b"},
        {"", "/b", nullptr, "/b"},
        {nullptr, nullptr, "/c/", "/c/"}, // kept as given: no separator added or removed
        {nullptr, "", "", "/tmp"},
        {nullptr, nullptr, nullptr, "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EnvironmentScope environment;
        // All three are set in each case, nullptr for one that is absent, so that the machine's
        // own variables cannot decide the result.
        environment.Set("TMPDIR", c.tmpdir);
        environment.Set("TMP", c.tmp);
        environment.Set("TEMP", c.temp);
        EXPECT_EQ(Paths_InitTempDirectory(), c.expected);
        // The first call works out the folder and stores it; this one must hand out the stored
        // value.
        EXPECT_EQ(Paths_GetTempDirectory(), c.expected);
    }
}

TEST(PathsTest, ProgramFolderOfAGameFile) {
    // The cut falls after the last '/', even when a '\' is present; the result ends in '/', and a
    // bare file name gives "./".
    const std::pair<const char*, const char*> cases[] = {
        {"/games/x/data.win", "/games/x/"},
        {"C:/games/x/data.win", "C:/games/x/"},
        {"games\\x\\data.win", "games\\x/"}, // only the last '\' counts when there is no '/'
        {"a\\b/data.win", "a\\b/"},
        {"/data.win", "/"},
        {"data.win", "./"},
        {"", "./"},
    };
    for (const auto& [game, folder] : cases) EXPECT_EQ(Paths_ProgramFolderOf(game), folder) << game;
}

TEST(PathsTest, ExecutablePathIsThisTestProgram) {
    const std::string& path = GetExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    // Tied to the name of the test binary: renaming that target means changing this line.
    EXPECT_EQ(fs::path(path).filename(), "test_app");
    // The same address twice shows that a reference to one lasting string is returned.
    EXPECT_EQ(&GetExecutablePath(), &path); // computed once
}

// '#' makes a new line, "\#" a '#', UTF-8 characters are counted once; version-2 mode leaves the
// text alone.
TEST(PathsTest, ConvertHashNewlinesTable) {
    struct Case {
        bool version2;
        const char* text;
        const char* expected;
        int32_t characters;
    };
    // The count is of characters after conversion, not bytes: the row with h, e acute, '#' and the
    // euro sign has 7 bytes and gives 4. Version-2 mode still counts, though it changes nothing.
    const Case cases[] = {
        {false, "a#b", "a\nb", 3},
        {false, "a\\#b", "a#b", 3},
        {false, "\\\\#", "\\#", 2},    // the second backslash becomes the '#'
        {false, "\\##", "#\n", 2},     // only the '#' right after the backslash is kept
        {false, "\\a#", "\\a\n", 3},   // a backslash not right before the '#' stays
        {false, "h\xC3\xA9#\xE2\x82\xAC", "h\xC3\xA9\n\xE2\x82\xAC", 4},
        {false, "", "", 0},
        {true, "a#b\\#\xC3\xA9", "a#b\\#\xC3\xA9", 6},
    };
    const StartupSettings saved = g_Settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        g_Settings.version2Mode = c.version2;
        // The conversion writes into the text itself, so it needs a writable copy. It can only
        // keep the length or shorten it, as "\#" becomes one character.
        std::string text = c.text;
        EXPECT_EQ(ConvertHashNewlines(text.data()), c.characters);
        // Compared up to the terminator, because the string object still has its old size after
        // the text was shortened in place.
        EXPECT_STREQ(text.c_str(), c.expected);
    }
    g_Settings = saved;
    EXPECT_EQ(ConvertHashNewlines(nullptr), 0);
}

TEST(PathsTest, NextPowerOfTwoTable) {
    // Zero stays 0 and a power of two stays itself. Above 0x80000000 the next power does not fit
    // in 32 bits, and the result is 0.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {16, 16}, {17, 32}, {0x80000000u, 0x80000000u}, {0x80000001u, 0},
    };
    for (const auto& [n, expected] : cases) EXPECT_EQ(NextPowerOfTwo(n), expected) << n;
}

TEST(PathsTest, BuiltinVariablesReadTheExecutableFolderAndTheTemporaryFolder) {
    EnvironmentScope environment;
    environment.Set("TMPDIR", "/scratch/here");
    // Must follow the change of TMPDIR, as the folder is stored here and not read from the
    // environment again by the getter.
    Paths_InitTempDirectory();

    BuiltinVariables_InstallFamilies();
    Variable_BuiltIn_Init();
    // Both variables end in '/': "/scratch/here" gains one here, while Paths_GetTempDirectory
    // leaves the text as given.
    const std::pair<const char*, std::string> cases[] = {
        {"program_directory", fs::path(GetExecutablePath()).parent_path().string() + "/"},
        {"temp_directory", "/scratch/here/"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const int32_t index = Variable_BuiltIn_Find(name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(Variable_BuiltIn_Data(index)->writable, 0);
        // Starts as a real, so finding a string afterwards proves that the getter filled it in.
        RValue value = RValue_MakeReal(1);
        ASSERT_TRUE(Variable_BuiltIn_Get(nullptr, index, 0, &value));
        ASSERT_EQ(value.Kind(), VALUE_STRING);
        EXPECT_EQ(RValue_GetCString(&value), expected);
        value.Free();
    }
    Variable_BuiltIn_FreeAll();
}

// The open-file dialog with the helper programs stood in for: what each answers, which are tried, and
// that nothing runs without a display.
class OpenDialogTest : public testing::Test {
protected:
    // What one helper does: whether it can be started at all, its exit status and the text it
    // prints.
    struct Answer {
        bool starts;
        int status;
        std::string output;
    };

    void SetUp() override {
        m_savedSettings = g_Settings;
        g_Settings = StartupSettings{};
        s_calls.clear();
        s_answers.clear();
        Platform_SetSpawnHook(Hook);
        ASSERT_TRUE(m_temp.Make("dialog"));
        m_dir = m_temp.string();
        m_game = m_dir + "/game.win";
        // The file has to exist, since the dialog checks the chosen path before returning it.
        std::ofstream(m_game) << "x";
    }
    void TearDown() override {
        Platform_SetSpawnHook(nullptr);
        g_Settings = m_savedSettings;
        m_temp.Remove();
    }

    static bool Hook(const std::vector<std::string>& argv, bool wait, std::string* output, int* status) {
        // Recorded before the lookup, so a helper that cannot be started still shows up as tried.
        s_calls.push_back(argv[0]);
        EXPECT_TRUE(wait);
        const auto it = s_answers.find(argv[0]);
        if (it == s_answers.end() || !it->second.starts) return false;
        *output = it->second.output;
        *status = it->second.status;
        return true;
    }

    // Static because the hook has no fixture object to reach; SetUp clears both between tests.
    static inline std::vector<std::string> s_calls;
    static inline std::map<std::string, Answer> s_answers;
    TempDir m_temp;
    std::string m_dir;
    std::string m_game;

private:
    StartupSettings m_savedSettings;
};

TEST_F(OpenDialogTest, HelpersAreTriedInOrderAndTheirAnswerIsChecked) {
    struct Case {
        const char* name;
        std::optional<Answer> zenity;
        std::optional<Answer> kdialog;
        bool expectChosen; // else ""
        std::vector<std::string> calls;
    };
    const std::string chosen = m_game + "\n";
    // Exit status 1 means the user cancelled and ends the search, while 255 counts as a failure
    // and passes on to kdialog. The newline after a chosen path is dropped, and a missing file or
    // a folder gives "".
    const Case cases[] = {
        {"zenity chooses", Answer{true, 0, chosen}, std::nullopt, true, {"zenity"}},
        {"zenity cancelled", Answer{true, 1, ""}, Answer{true, 0, chosen}, false, {"zenity"}},
        {"no zenity", std::nullopt, Answer{true, 0, chosen}, true, {"zenity", "kdialog"}},
        {"zenity fails", Answer{true, 255, ""}, Answer{true, 0, chosen}, true, {"zenity", "kdialog"}},
        {"neither", std::nullopt, std::nullopt, false, {"zenity", "kdialog"}},
        {"missing file chosen", Answer{true, 0, m_dir + "/other.win\n"}, std::nullopt, false, {"zenity"}},
        {"folder chosen", Answer{true, 0, m_dir}, std::nullopt, false, {"zenity"}},
    };
    EnvironmentScope environment;
    // Without a display the dialog would return before trying any helper, so one is named here.
    environment.Set("DISPLAY", ":99");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_calls.clear();
        s_answers.clear();
        // A helper without an answer gets no map entry, and the hook then reports that it could
        // not start.
        if (c.zenity) s_answers["zenity"] = *c.zenity;
        if (c.kdialog) s_answers["kdialog"] = *c.kdialog;
        CapturingConsole console;
        EXPECT_EQ(File_OpenDialog(), c.expectChosen ? m_game : std::string());
        EXPECT_EQ(s_calls, c.calls);
        // Only "no helper at all" is worth a console line.
        EXPECT_EQ(console.pieces.size(), std::string(c.name) == "neither" ? 1u : 0u);
    }
}

TEST_F(OpenDialogTest, NothingRunsWithoutADisplayOrWhenHeadless) {
    // A helper stands ready with a good answer, so an empty result can come only from the checks
    // made before any helper runs.
    s_answers["zenity"] = Answer{true, 0, m_game};
    {
        EnvironmentScope environment;
        environment.Set("DISPLAY", nullptr);
        environment.Set("WAYLAND_DISPLAY", nullptr);
        EXPECT_EQ(File_OpenDialog(), "");
    }
    {
        EnvironmentScope environment;
        environment.Set("DISPLAY", ":99");
        // The display is set this time, which leaves the headless setting as the only reason to
        // stop. TearDown restores it.
        g_Settings.headless = true;
        EXPECT_EQ(File_OpenDialog(), "");
    }
    EXPECT_TRUE(s_calls.empty());
}

} // namespace
