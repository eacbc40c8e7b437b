// Helper programs started with an argument vector: arguments reach the program unchanged (no shell
// reads them), the output and exit status come back, and a missing program is reported.
#include "engine/platform/process_spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

} // namespace
