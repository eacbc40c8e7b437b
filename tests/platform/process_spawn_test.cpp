// Helper programs started with an argument vector: arguments reach the program unchanged (no shell
// reads them), the output and exit status come back, and a missing program is reported.
#include "engine/platform/process_spawn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProcessSpawnTest, CaptureTable) {
    struct Case {
        std::vector<std::string> argv;
        bool starts;
        std::string output;
        int status;
    };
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

} // namespace
