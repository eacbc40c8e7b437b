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
#include "engine/core/code/game_header.h"
#include "engine/core/code/scripts.h"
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
    // Frames whose step runs a code (the fixture's by default) once; an error it raises ends the run.
    void Frames(int n, CCode* run = nullptr) {
        for (int k = 0; k < n; ++k) {
            Profiler_FrameBegin();
            FrameBody(run);
        }
    }
    // What a frame does after its beginning: the step, running the code, and the frame's end.
    void FrameBody(CCode* run = nullptr) {
        Profiler_StepBegin();
        ErrorOf([&] {
            RValue result = RValue_MakeUndefined();
            Code_Execute(nullptr, nullptr, run ? run : code->get(), &result, 0);
            RValue_FreeToUndefined(&result);
        });
        Profiler_StepEnd();
        Profiler_FrameEnd();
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

// The profiler's own time in a frame (each section it opens costs it two reads of its clock) is handed
// over when the next frame begins, for the frame loop to leave out; an unrecorded frame hands over none.
TEST_F(ProfilerTest, EachFrameHandsItsOwnTimeOverWhenTheNextBegins) {
    static int64_t s_clock;
    s_clock = 0;
    Profiler_SetClock([] { return s_clock += 100; }); // every read of the clock moves it 100 µs on
    Profiler_Start(nullptr, 0);
    Profiler_SetEnabled(true);
    EXPECT_EQ(Profiler_FrameBegin(), 0u); // nothing recorded before
    FrameBody();
    EXPECT_EQ(Profiler_FrameBegin(), 400u); // four sections: the step, the code and the built-in twice
    FrameBody();
    Profiler_SetEnabled(false);
    EXPECT_EQ(Profiler_FrameBegin(), 0u); // this frame is not recorded
    Profiler_SetEnabled(true);
    EXPECT_EQ(Profiler_FrameBegin(), 0u);
    Profiler_SetClock(nullptr);
}

// Reads the little-endian words of the debugger's data in order.
class Words {
public:
    explicit Words(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    int32_t Next() {
        int32_t v = 0;
        if (m_at + 4 <= m_bytes.size()) std::memcpy(&v, m_bytes.data() + m_at, 4);
        else overrun = true;
        m_at += 4;
        return v;
    }
    size_t Left() const { return m_at < m_bytes.size() ? m_bytes.size() - m_at : 0; }
    bool overrun = false;

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

// Per node of the fixture's tree: its key, calls and links.
constexpr int32_t kKeys[4] = {0, 600021, 100000 + kCodeIndex, kCountBuiltin};
constexpr int32_t kFirstChild[4] = {1, 2, 3, -1};

TEST_F(ProfilerTest, TheDebuggersDataIsTheTreeWithItsLinksAndTheFramesSamples) {
    Profiler_Start(nullptr, 0);
    Profiler_SetEnabled(true);
    std::vector<uint8_t> none;
    Profiler_WriteToBuffer(none);
    EXPECT_EQ(none, std::vector<uint8_t>(4, 0)); // nothing measured yet
    Frames(2);
    std::vector<uint8_t> out;
    Profiler_WriteToBuffer(out);
    Words w(out);
    EXPECT_EQ(w.Next(), 2); // frames
    w.Next();               // frame, step and wall totals
    w.Next();
    w.Next();
    EXPECT_EQ(w.Next(), 4); // nodes: root, step, code, built-in
    const int32_t calls[4] = {0, 2, 2, 4};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(w.Next(), kKeys[n]);
        EXPECT_EQ(w.Next(), calls[n]);
        w.Next(); // total
        EXPECT_EQ(w.Next(), kFirstChild[n]);
        EXPECT_EQ(w.Next(), -1); // next sibling
    }
    // Samples: per frame its times, the node count, and per node key, time and both links in a word.
    EXPECT_EQ(w.Next(), 1);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        w.Next();
        w.Next();
        EXPECT_EQ(w.Next(), 4);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(w.Next(), kKeys[n]);
            EXPECT_GE(w.Next(), 0);
            EXPECT_EQ(static_cast<uint32_t>(w.Next()), 0xFFFF0000u | static_cast<uint16_t>(kFirstChild[n]));
        }
    }
    EXPECT_EQ(w.Left(), 0u);
    EXPECT_FALSE(w.overrun);
    // The fetch started the figures over: one frame later only that frame is there.
    Frames(1);
    std::vector<uint8_t> again;
    Profiler_WriteToBuffer(again);
    Words w2(again);
    EXPECT_EQ(w2.Next(), 1);
    w2.Next();
    w2.Next();
    w2.Next();
    EXPECT_EQ(w2.Next(), 4);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(w2.Next(), kKeys[n]);
        EXPECT_EQ(w2.Next(), n == 0 ? 0 : n == 3 ? 2 : 1);
        w2.Next();
        w2.Next();
        w2.Next();
    }
    EXPECT_EQ(w2.Next(), 1);
    EXPECT_EQ(w2.Left(), 15u * 4u); // that frame's samples alone
}

TEST_F(ProfilerTest, SamplesAreLeftOutWithAReportOrForGamesOfTheSecondGeneration) {
    struct Row {
        const char* name;
        bool report;
        bool versionTwo;
    };
    const Row rows[] = {{"a report", true, false}, {"second generation", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameHeader_SetVersionTwoMode(row.versionTwo);
        Profiler_Start(row.report ? path.c_str() : nullptr, 0);
        Profiler_SetEnabled(true);
        Frames(1);
        std::vector<uint8_t> out;
        Profiler_WriteToBuffer(out);
        ASSERT_EQ(out.size(), 20u + 4 * 20u + 4u);
        EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), std::vector<uint8_t>(4, 0));
        GameHeader_SetVersionTwoMode(false);
    }
}

TEST_F(ProfilerTest, AScriptCalledFromBytecodeIsASectionUnderItsCaller) {
    constexpr int32_t kCallerIndex = 6, kHelperIndex = 7;
    bc::Assembler helper;
    helper.PushI(1).Conv(kTypeInt32, kTypeValue).Call(kCountBuiltin, 1).PopZ(kTypeValue);
    helper.PushI(0).Ret(kTypeInt32);
    const int32_t helperId = bc::AddScript("helper", helper);
    Script_Data(helperId - 100000)->GetCode()->index = kHelperIndex;
    bc::Assembler raising;
    raising.Call(vmtest::kTestRaise, 0).PopZ(kTypeValue).PushI(0).Ret(kTypeInt32);
    const int32_t raisingId = bc::AddScript("raising", raising);
    Script_Data(raisingId - 100000)->GetCode()->index = kHelperIndex + 1;
    bc::Assembler caller;
    caller.Call(helperId, 0).PopZ(kTypeValue).Call(helperId, 0).PopZ(kTypeValue).PushI(0).Ret(kTypeInt32);
    bc::Code callerCode("caller", caller);
    callerCode->index = kCallerIndex;
    bc::Assembler failing;
    failing.Call(raisingId, 0).PopZ(kTypeValue).PushI(0).Ret(kTypeInt32);
    bc::Code failingCode("failing", failing);
    failingCode->index = kCallerIndex + 10;

    Profiler_SetGameFile("game.win");
    Profiler_Start(path.c_str(), 0);
    Frames(2, callerCode.get());
    // An error in the called script closes its section and then the caller's.
    Frames(1, failingCode.get());
    // The tree: root, step; caller, helper under it, the built-in under the helper; failing, raising
    // under it, the raising built-in under that.
    struct Expected {
        int32_t key;
        uint64_t calls;
        int32_t parent;
    };
    const Expected expected[] = {{0, 0, -1},
                                 {600021, 3, 0},
                                 {100000 + kCallerIndex, 2, 1},
                                 {100000 + kHelperIndex, 4, 2},
                                 {kCountBuiltin, 4, 3},
                                 {100000 + kCallerIndex + 10, 1, 1},
                                 {100000 + kHelperIndex + 1, 1, 5},
                                 {vmtest::kTestRaise, 1, 6}};
    const std::vector<ProfileNode>& nodes = Profiler_Nodes();
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (size_t n = 0; n < nodes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ((nodes[n].key >> 28) * 100000 + (nodes[n].key & 0x0FFFFFFF), static_cast<uint32_t>(expected[n].key));
        EXPECT_EQ(nodes[n].calls, expected[n].calls);
        if (expected[n].parent < 0) continue;
        // The node is among its parent's children.
        bool child = false;
        for (int32_t c = nodes[static_cast<size_t>(expected[n].parent)].firstChild; c >= 0; c = nodes[static_cast<size_t>(c)].nextSibling)
            child |= c == static_cast<int32_t>(n);
        EXPECT_TRUE(child);
    }
    // The report names the script's code.
    auto rows = Rows(Profiler_Report());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_pair(std::string("helper"), std::string("1.333"))), rows.end());
}

} // namespace
