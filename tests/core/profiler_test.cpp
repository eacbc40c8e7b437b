// The profiler over frames of a small fixture: a code record that calls a built-in twice per run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/code/code_records.h"
#include "engine/core/profiler.h"
#include "tests/core/code/vm_test_support.h"

namespace {

using namespace vm;

constexpr int32_t kCodeIndex = 5;
constexpr int32_t kCountBuiltin = 1; // test_count

class ProfilerTest : public vmtest::VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        bc::Assembler a;
        for (int k = 0; k < 2; ++k) a.PushI(1).Conv(kTypeInt32, kTypeValue).Call(kCountBuiltin, 1).PopZ(kTypeValue);
        a.PushI(0).Ret(kTypeInt32);
        code = std::make_unique<bc::Code>("fixture_step", a);
        (*code)->index = kCodeIndex;
        path = ::testing::TempDir() + "profile_report.txt";
        std::remove(path.c_str());
    }
    void TearDown() override {
        Profiler_Free();
        code.reset();
        VMTest::TearDown();
    }
    // Frames whose step runs the fixture's code once.
    void Frames(int n) {
        for (int k = 0; k < n; ++k) {
            Profiler_FrameBegin();
            Profiler_StepBegin();
            RValue result = RValue_MakeUndefined();
            Code_Execute(nullptr, nullptr, code->get(), &result, 0);
            RValue_FreeToUndefined(&result);
            Profiler_StepEnd();
            Profiler_FrameEnd();
        }
    }
    std::unique_ptr<bc::Code> code;
    std::string path;
};

// The report's rows: name and calls per frame (the last column; the times vary from run to run).
std::vector<std::pair<std::string, std::string>> Rows(const std::string& report) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(report);
    std::string line;
    bool table = false;
    while (std::getline(lines, line)) {
        if (line.rfind("CALL ", 0) == 0) {
            table = true;
            continue;
        }
        if (!table) continue;
        std::istringstream fields(line);
        std::string name, perFrame, perCall, calls;
        fields >> name >> perFrame >> perCall >> calls;
        rows.emplace_back(name, calls);
    }
    return rows;
}

TEST_F(ProfilerTest, TheDumpListsStepsScriptsAndBuiltInsWithTheirCallsPerFrame) {
    Profiler_SetGameFile("game.win");
    Profiler_Start(path.c_str(), 0);
    Frames(4);
    Profiler_Finish();
    std::ifstream file(path);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    const std::string report = text.str();
    EXPECT_EQ(report.rfind("game.win (Linux)\nFrame Count:                   4\nFrame total ms:", 0), 0u) << report;
    auto rows = Rows(report);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"[DoAStep]", "1.000"}, {"fixture_step", "1.000"}, {"test_count", "2.000"}}))
        << report;
}

TEST_F(ProfilerTest, OnlyEnabledUnsuspendedFramesAreRecorded) {
    struct Row {
        const char* name;
        bool start;
        bool enable;
        bool suspend;
        int32_t frames;
    };
    const Row rows[] = {
        {"never started", false, true, false, 0},
        {"started without a report: waits for the debugger", true, false, false, 0},
        {"enabled", true, true, false, 3},
        {"enabled but suspended", true, true, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Profiler_Free();
        if (row.start) Profiler_Start(nullptr, 0);
        Profiler_SetEnabled(row.enable);
        Profiler_SetSuspended(row.suspend);
        Frames(3);
        EXPECT_EQ(Profiler_FrameCount(), row.frames);
    }
}

TEST_F(ProfilerTest, TheDebuggersDataIsTheTreeWithItsLinks) {
    Profiler_Start(nullptr, 0);
    Profiler_SetEnabled(true);
    std::vector<uint8_t> none;
    Profiler_WriteToBuffer(none);
    EXPECT_EQ(none, std::vector<uint8_t>(4, 0)); // nothing measured yet
    Frames(2);
    std::vector<uint8_t> out;
    Profiler_WriteToBuffer(out);
    ASSERT_EQ(out.size(), 20u + 4 * 20u);
    auto word = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, out.data() + at, 4);
        return v;
    };
    EXPECT_EQ(word(0), 2);  // frames
    EXPECT_EQ(word(16), 4); // nodes: root, step, code, built-in
    // Per node: key, calls, total, first child, next sibling.
    const int32_t expected[4][2] = {{0, 0}, {600021, 2}, {100000 + kCodeIndex, 2}, {kCountBuiltin, 4}};
    const int32_t links[4][2] = {{1, -1}, {2, -1}, {3, -1}, {-1, -1}};
    for (size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const size_t at = 20 + n * 20;
        EXPECT_EQ(word(at), expected[n][0]);
        EXPECT_EQ(word(at + 4), expected[n][1]);
        EXPECT_EQ(word(at + 12), links[n][0]);
        EXPECT_EQ(word(at + 16), links[n][1]);
    }
}

} // namespace
