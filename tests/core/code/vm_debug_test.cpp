// The interpreter's debugger support: the breakpoint table, breakpoint stops and the three step
// modes, driven through the pause hook without a network link.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_debug.h"
#include "engine/core/code/vm_watch.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/support/watch_code.h"

namespace {

using namespace vm;
using vmtest::VMTest;

// What the pause hook saw at each stop: the code's name and the line.
struct Stop {
    std::string code;
    int32_t line;
    bool operator==(const Stop&) const = default;
};

std::vector<Stop> g_stops;
// What the pause hook does at each stop, in order: a step mode, or -1 to resume.
std::vector<int32_t> g_actions;

void RecordStop() {
    const VMState* st = VM_CurrentState();
    g_stops.push_back({st && st->code && st->code->name ? st->code->name : "?", VMDebug_CurrentLine(st)});
    const size_t k = g_stops.size() - 1;
    const int32_t action = k < g_actions.size() ? g_actions[k] : -1;
    if (action >= 0) VMDebug_BeginStep(action);
}

class VMDebug : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        Breakpoints_Clear();
        g_stops.clear();
        g_actions.clear();
        VMDebug_SetHooks(VMDebugHooks{RecordStop, nullptr});
        VMDebug_SetAttached(true);
    }
    void TearDown() override {
        VMDebug_SetAttached(false);
        VMDebug_SetHooks(VMDebugHooks{});
        Breakpoints_Clear();
        VMTest::TearDown();
    }
};

TEST_F(VMDebug, TheTableKeepsOneEntryPerAddressAndAtMost255) {
    std::vector<uint8_t> code(4 * 300);
    EXPECT_TRUE(Breakpoints_Add(&code[0]));
    EXPECT_TRUE(Breakpoints_Add(&code[0]));
    EXPECT_EQ(Breakpoints_Count(), 1);
    for (int k = 1; k < 255; ++k) EXPECT_TRUE(Breakpoints_Add(&code[4 * k]));
    EXPECT_EQ(Breakpoints_Count(), 255);
    EXPECT_FALSE(Breakpoints_Add(&code[4 * 255]));
    EXPECT_FALSE(Breakpoints_Contains(&code[4 * 255]));
    EXPECT_TRUE(Breakpoints_Remove(&code[0]));
    EXPECT_FALSE(Breakpoints_Remove(&code[0]));
    EXPECT_TRUE(Breakpoints_Add(&code[4 * 255]));
}

// main: line 10 calls callee (lines 100 and 101), then lines 11 and 12. A breakpoint on main's first
// instruction starts every row; the actions are the steps taken at the stops.
TEST_F(VMDebug, StepModesStopWhereTheirRuleSays) {
    bc::Assembler callee;
    callee.Line(100).PushI(7).PopZ(kTypeInt32);
    callee.Line(101).PushI(8).Ret(kTypeInt32);
    const int32_t calleeId = bc::AddScript("callee", callee);
    bc::Assembler main;
    main.Line(10).Call(calleeId, 0).PopZ(kTypeValue);
    main.Line(11).PushI(2).PopZ(kTypeInt32);
    main.Line(12).PushI(3).Ret(kTypeInt32);
    bc::Code code("main", main);
    code->vmBuffer->PrepareHandlers();
    const uint8_t* first = code->vmBuffer->Prepared()->code;

    struct Row {
        const char* name;
        std::vector<int32_t> actions;
        std::vector<Stop> stops;
        // A step that the run's end left pending stops in the next run.
        int32_t pending = kStepNone;
    };
    const std::vector<Row> rows = {
        {"resume at once", {-1}, {{"main", 10}}},
        {"into the call and on through its lines",
         {kStepInto, kStepInto, kStepInto, kStepInto, -1},
         {{"main", 10}, {"callee", 100}, {"callee", 101}, {"main", 10}, {"main", 11}}},
        {"over the call", {kStepOver, kStepOver, -1}, {{"main", 10}, {"main", 11}, {"main", 12}}},
        {"out of the callee", {kStepInto, kStepOut, -1}, {{"main", 10}, {"callee", 100}, {"main", 10}}},
        {"over past the end", {kStepOver, kStepOver, kStepOver}, {{"main", 10}, {"main", 11}, {"main", 12}}, kStepOver},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_stops.clear();
        g_actions = row.actions;
        ASSERT_TRUE(Breakpoints_Add(first));
        EXPECT_EQ(vmtest::Outcome(code.get()), "int32 3");
        EXPECT_EQ(g_stops, row.stops);
        EXPECT_EQ(VMDebug_Step().mode, row.pending);
        Breakpoints_RemoveAll();
        VMDebug_SetStep(StepRequest{});
    }
}

TEST_F(VMDebug, ABreakpointStopsBeforeItsInstructionWhichThenRunsOnceWithTheCodeUnchanged) {
    // counter += 1 on line 1; the breakpoint sits on the add's line.
    const int32_t counter = 0;
    bc::Assembler a;
    a.Line(0).PushI(5).PopLocal(counter, kTypeInt32);
    a.Line(1).PushLocal(counter).PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(counter);
    a.Line(2).PushLocal(counter).Ret(kTypeValue);
    bc::Code code("adds", a, 1);
    const std::vector<uint8_t> before(code->vmBuffer->code, code->vmBuffer->code + code->vmBuffer->length);
    code->vmBuffer->PrepareHandlers();
    const VMPrepared* p = code->vmBuffer->Prepared();
    // The instruction that starts line 1: the third one.
    ASSERT_TRUE(Breakpoints_Add(p->code + p->offsets[2]));
    EXPECT_EQ(vmtest::Outcome(code.get()), "real 6");
    EXPECT_EQ(g_stops, (std::vector<Stop>{{"adds", 1}}));
    EXPECT_EQ(std::memcmp(before.data(), code->vmBuffer->code, before.size()), 0);
    // Cleared, the code runs through without a stop.
    ASSERT_TRUE(Breakpoints_Remove(p->code + p->offsets[2]));
    g_stops.clear();
    EXPECT_EQ(vmtest::Outcome(code.get()), "real 6");
    EXPECT_TRUE(g_stops.empty());
}

TEST_F(VMDebug, APauseRequestStopsAtTheNextInstructionOnce) {
    bc::Assembler a;
    a.Line(3).PushI(1).PopZ(kTypeInt32);
    a.Line(4).PushI(2).Ret(kTypeInt32);
    bc::Code code("paused", a);
    VMDebug_RequestPause(true);
    EXPECT_EQ(vmtest::Outcome(code.get()), "int32 2");
    EXPECT_EQ(g_stops, (std::vector<Stop>{{"paused", 3}}));
    EXPECT_FALSE(VMDebug_PauseRequested());
}

TEST_F(VMDebug, DetachedRunsIgnoreTheTable) {
    bc::Assembler a;
    a.Line(0).PushI(4).Ret(kTypeInt32);
    bc::Code code("plain", a);
    code->vmBuffer->PrepareHandlers();
    ASSERT_TRUE(Breakpoints_Add(code->vmBuffer->Prepared()->code));
    VMDebug_SetAttached(false);
    EXPECT_EQ(vmtest::Outcome(code.get()), "int32 4");
    EXPECT_TRUE(g_stops.empty());
}

} // namespace

namespace {

using dbg::Watch;

TEST_F(VMDebug, AConditionalBreakpointStopsWhenItsConditionHoldsOrFails) {
    bc::Assembler a;
    a.Line(0).PushI(1).Ret(kTypeInt32);
    bc::Code code("conditional", a);
    code->vmBuffer->PrepareHandlers();
    const uint8_t* first = code->vmBuffer->Prepared()->code;
    auto value = [](double d) {
        bc::Assembler c;
        c.PushD(d).Ret(kTypeDouble);
        return Watch(c.Bytes());
    };
    bc::Assembler raises;
    raises.Call(2, 0).Ret(kTypeValue); // test_raise
    std::vector<uint8_t> cut = value(1);
    cut.resize(cut.size() - 3);
    struct Row {
        const char* name;
        std::vector<uint8_t> condition;
        bool stops;
    };
    const std::vector<Row> rows = {
        {"true", value(1), true},
        {"exactly 0.5", value(0.5), false},
        {"false", value(0), false},
        {"an error in the condition", Watch(raises.Bytes()), true},
        {"code the check refuses", Watch({0xff, 0xff, 0xff, 0xff}), true},
        {"a cut form", cut, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_stops.clear();
        ASSERT_TRUE(Breakpoints_Add(first, row.condition));
        EXPECT_EQ(vmtest::Outcome(code.get()), "int32 1");
        EXPECT_EQ(g_stops.size(), row.stops ? 1u : 0u);
        Breakpoints_RemoveAll();
    }
}

} // namespace

namespace {

using namespace vm;
using VMDebuggerStrings = vmtest::VMTest;

// A debugger expression's string constants: push of type 7 pushes the string of that index of the
// expression being evaluated, a null string past its strings; the list lasts for the evaluation only.
TEST_F(VMDebuggerStrings, AreTheExpressionsOwn) {
    const struct {
        int32_t index;
        const char* expected;
    } rows[] = {{0, "string first"}, {1, "string second"}, {2, "string "}, {-1, "string "}};
    for (const auto& row : rows) {
        bc::Assembler a;
        a.Word(bc::Assembler::Make(kOpPush, kTypeDebugString, 0, 0, true)).Operand32(static_cast<uint32_t>(row.index));
        a.Ret(kTypeString);
        dbg::WatchForm form;
        form.code = a.Bytes();
        form.strings = {"first", "second"};
        const std::vector<uint8_t> bytes = form.Bytes();
        RValue result = RValue_MakeUndefined();
        ASSERT_EQ(VMWatch_Evaluate(bytes.data(), bytes.size(), &result), bytes.size());
        EXPECT_EQ(vmtest::Describe(result), row.expected) << row.index;
        RValue_FreeToUndefined(&result);
    }
    EXPECT_EQ(VMWatch_String(0), nullptr);
}

} // namespace
