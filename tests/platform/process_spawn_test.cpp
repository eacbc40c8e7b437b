// Helper programs started with an argument vector: arguments reach the program unchanged (no shell
// reads them), the output and exit status come back, a missing program is reported, and programs are
// looked up only where the user's own programs lie.
#include "engine/platform/process_spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/environment_scope.h"
#include "tests/support/temp_dir.h"

namespace {

// A row of the tables: the program and its arguments, whether it starts, its output and exit status.
struct Case {
    std::vector<std::string> argv;
    bool starts;
    std::string output;
    int status;
};

TEST(ProcessSpawnTest, CaptureTable) {
    const Case cases[] = {
        {{"printf", "%s|%s", "a b", "$(echo no) ;*"}, true, "a b|$(echo no) ;*", 0},
        {{"false"}, true, "", 1},
        {{"dorevu-no-such-program"}, false, "unchanged", 42},
        {{""}, false, "unchanged", 42},
        {{}, false, "unchanged", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv[0]);
        std::string output = "unchanged";
        int status = 42;
        EXPECT_EQ(Platform_SpawnAndCapture(c.argv, &output, &status), c.starts);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(status, c.status);
    }
}

TEST(ProcessSpawnTest, CaptureKeepsAtMost64KiBAndStillReapsTheProgram) {
    std::string output;
    int status = -5;
    ASSERT_TRUE(Platform_SpawnAndCapture({"head", "-c", "200000", "/dev/zero"}, &output, &status));
    EXPECT_EQ(output.size(), 64u * 1024u);
    EXPECT_EQ(status, 0);
}

TEST(ProcessSpawnTest, DetachedStartReportsOnlyWhetherItStarted) {
    EXPECT_TRUE(Platform_SpawnDetached({"true"}));
    EXPECT_FALSE(Platform_SpawnDetached({"dorevu-no-such-program"}));
    EXPECT_FALSE(Platform_SpawnDetached({}));
}

// A program polled without blocking: it runs on while Poll answers false, its output and exit status
// come once it has ended, and Stop (or the owner going) ends one still running.
TEST(ProcessSpawnTest, PolledProgramsTable) {
    const Case cases[] = {
        {{"printf", "%s|%s", "a b", "$(echo no) ;*"}, true, "a b|$(echo no) ;*", 0},
        {{"false"}, true, "", 1},
        {{"cat"}, true, "", 0}, // its input is empty
        {{"head", "-c", "200000", "/dev/zero"}, true, std::string(64 * 1024, '\0'), 0},
        {{"dorevu-no-such-program"}, false, "", -1},
        {{}, false, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv[0]);
        SpawnedProgram program;
        ASSERT_EQ(program.Start(c.argv), c.starts);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!program.Poll()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never ended";
            std::this_thread::yield();
        }
        EXPECT_FALSE(program.Running());
        EXPECT_EQ(program.Output(), c.output);
        EXPECT_EQ(program.ExitStatus(), c.status);
    }
}

TEST(ProcessSpawnTest, APolledProgramStillRunningIsEndedByStop) {
    SpawnedProgram program;
    ASSERT_TRUE(program.Start({"tail", "-f", "/dev/null"}));
    for (int k = 0; k < 100; ++k) EXPECT_FALSE(program.Poll());
    EXPECT_TRUE(program.Running());
    program.Stop();
    EXPECT_FALSE(program.Running());
    EXPECT_TRUE(program.Poll());
}

TEST(ProcessSpawnTest, WithTheHookAPolledProgramIsAnsweredAtItsStart) {
    Platform_SetSpawnHook([](const std::vector<std::string>& argv, bool wait, std::string* output, int* status) {
        EXPECT_TRUE(wait);
        *output = argv.back();
        *status = 1;
        return true;
    });
    SpawnedProgram program;
    EXPECT_TRUE(program.Start({"zenity", "typed"}));
    Platform_SetSpawnHook(nullptr);
    EXPECT_TRUE(program.Poll());
    EXPECT_EQ(program.Output(), "typed");
    EXPECT_EQ(program.ExitStatus(), 1);
}

// Helper programs come only from absolute PATH entries, never from a refused place. Each folder holds a
// program "dorevu-helper" that prints the folder's name; the current directory is "cwd", whose program
// an empty, "." or relative entry would find; the refusal stands for the save area's rule.
class HelperLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.Make("helpers"));
        root = std::filesystem::canonical(m_dir.path()).string();
        for (const char* folder : {"cwd", "cwd/sub", "refused", "good", "other"})
            MakeHelper(folder);
        std::filesystem::create_directories(root + "/plain");
        std::ofstream(root + "/plain/dorevu-helper") << "#!/bin/sh\necho plain\n"; // not executable
        std::filesystem::create_directories(root + "/linked");
        std::filesystem::create_symlink(root + "/refused/dorevu-helper", root + "/linked/dorevu-helper");
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(root + "/cwd");
        s_refused = root + "/refused/";
        m_previous =
            Platform_SetHelperRefusal([](const std::string& real) { return real.rfind(s_refused, 0) == 0; });
    }
    void TearDown() override {
        Platform_SetHelperRefusal(m_previous);
        std::filesystem::current_path(m_oldCwd);
    }
    void MakeHelper(const std::string& folder) {
        std::filesystem::create_directories(root + "/" + folder);
        const std::string path = root + "/" + folder + "/dorevu-helper";
        std::ofstream(path) << "#!/bin/sh\necho " << folder << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // The absolute PATH entry of a folder below the test's.
    std::string In(const char* folder) const { return root + "/" + folder; }

    static inline std::string s_refused;
    TempDir m_dir;
    std::string root;
    EnvironmentScope m_env;

  private:
    std::filesystem::path m_oldCwd;
    HelperRefusal m_previous = nullptr;
};

TEST_F(HelperLookupTest, OnlyAbsoluteEntriesAndNoRefusedProgram) {
    const struct {
        std::string path;    // PATH
        const char* printed; // what the started helper prints; null: none is started
    } cases[] = {
        {"", nullptr},
        {":" + In("good"), "good"},
        {".:" + In("good"), "good"},
        {"sub:./sub:" + In("good"), "good"},
        {In("refused") + ":" + In("good"), "good"},
        {In("linked") + ":" + In("good"), "good"},  // a link to a refused program is refused
        {In("plain") + ":" + In("other"), "other"}, // not executable
        {In("refused") + "::.", nullptr},
        {In("other") + ":" + In("good"), "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("PATH=" + c.path);
        m_env.Set("PATH", c.path.c_str());
        std::string output = "unchanged";
        int status = 42;
        EXPECT_EQ(Platform_SpawnAndCapture({"dorevu-helper"}, &output, &status), c.printed != nullptr);
        EXPECT_EQ(output, c.printed ? std::string(c.printed) + "\n" : std::string("unchanged"));
        EXPECT_EQ(Platform_SpawnDetached({"dorevu-helper"}), c.printed != nullptr);
        SpawnedProgram polled;
        EXPECT_EQ(polled.Start({"dorevu-helper"}), c.printed != nullptr);
    }
    // A name with a separator: only an absolute one, and not a refused one.
    m_env.Set("PATH", In("good").c_str());
    EXPECT_EQ(Platform_FindHelper(In("other") + "/dorevu-helper"), In("other") + "/dorevu-helper");
    EXPECT_EQ(Platform_FindHelper("sub/dorevu-helper"), "");
    EXPECT_EQ(Platform_FindHelper("./dorevu-helper"), "");
    EXPECT_EQ(Platform_FindHelper(In("linked") + "/dorevu-helper"), "");
    // What is started is the real file, not a name that could be swapped for a link later.
    std::filesystem::create_directories(root + "/to-good");
    std::filesystem::create_symlink(In("good") + "/dorevu-helper", root + "/to-good/dorevu-helper");
    m_env.Set("PATH", In("to-good").c_str());
    EXPECT_EQ(Platform_FindHelper("dorevu-helper"), In("good") + "/dorevu-helper");
}

} // namespace
