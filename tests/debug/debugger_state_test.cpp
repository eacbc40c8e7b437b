// The instances and the paused game as the debugger reads them through the socket client: an
// instance's built-in state field by field with its own variables, the running world's summary, and
// the run the game stopped in with its locals, its self, the call stack, the globals and the render
// and surface sections, each selected by its flag.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/debug/debug_object_ids.h"
#include "engine/world/instance_variables.h"
#include "tests/support/debugger_session.h"
#include "tests/support/debugger_values.h"
#include "tests/support/watch_code.h"

namespace {

using namespace vm;
using dbg::Answer;
using dbg::Client;
using dbg::Fields;

constexpr int32_t kInstanceId = 100123;
constexpr int32_t kObject = 2;

// A room with one instance of object 2, the instance built-in variables registered, and a global
// user variable (id 100002) holding 42.
class DebuggerState : public dbg::SessionTest {
protected:
    // The built-in families have to be set before Variable_BuiltIn_Init, which registers from
    // them, and the object is added before the instance that refers to it.
    void SetUp() override {
        SessionTest::SetUp();
        Variable_BuiltIn_SetFamilies(Variable_Instance_Register, nullptr);
        Variable_BuiltIn_Init();
        World_Clear();
        World_AddObject(kObject, -1);
        // The fixture keeps a plain pointer and never deletes the instance itself. World_Clear in
        // TearDown empties the world, so the pointer is for use inside a test body only.
        instance = new CInstance(3, 4, kInstanceId, kObject, false);
        World_AddInstance(instance, kInstanceId, kObject, InstanceListKind::RoomActive);
        // Stored under 100002, but the debugger reports it under id 2 (100002 - 100000), which is
        // the key the tests expect. An instance's own variable keeps its full id, as 100007 does
        // below.
        const RValue global = RValue_MakeReal(42);
        *Variable_GetGlobalObject()->GetSlotForWrite(100002) = global;
    }
    void TearDown() override {
        World_Clear();
        // Initialising again with no families takes the instance built-ins back out, so a later
        // test in the same process does not start with them registered.
        Variable_BuiltIn_SetFamilies(nullptr, nullptr);
        Variable_BuiltIn_Init();
        SessionTest::TearDown();
    }
    CInstance* instance = nullptr;
};

TEST_F(DebuggerState, AnInstancesBuiltInStateAndItsOwnVariables) {
    // The fractions 1.5 and 0.25 are exact in binary, so the floats can be compared with doubles
    // by plain equality. A value such as 0.1f would not match 0.1.
    instance->depth = -5;
    instance->hspeed = 1.5f;
    instance->imageAlpha = 0.25f;
    instance->alarm[3] = 7;
    *instance->GetSlotForWrite(100007) = RValue_MakeReal(11);
    dbg::Converse([](Client& c) {
        // Asks for two instances in one request: the count 2, then the ids. The answer repeats the
        // count and gives an id and a found word for each; only a found instance is followed by
        // its state and its own variables.
        Answer a = c.Ask(7, Fields().U32(2).S32(kInstanceId).S32(5));
        EXPECT_EQ(a.U32(), 2u);
        EXPECT_EQ(a.U32(), static_cast<uint32_t>(kInstanceId));
        EXPECT_EQ(a.U32(), 1u);
        std::map<std::string, double> s = dbg::ReadInstanceState(a);
        // A chosen part of the state, mixing fields set above with untouched defaults. Alarms 0
        // and 11 stay at -1 while alarm 3 is 7, which shows that each alarm is reported under its
        // own index.
        const std::map<std::string, double> expected = {
            {"id", kInstanceId}, {"object_index", kObject}, {"x", 3}, {"y", 4}, {"xstart", 3}, {"ystart", 4},
            {"hspeed", 1.5}, {"image_alpha", 0.25}, {"image_xscale", 1}, {"image_blend", 0xFFFFFF},
            {"gravity_direction", 270}, {"depth", -5}, {"alarm0", -1}, {"alarm3", 7}, {"alarm11", -1},
            {"sprite_index", -1}, {"path_index", -1}, {"path_speed", 0}, {"timeline_index", -1},
            {"timeline_speed", -1}, {"timeline_position", -1}, {"phy_active", 0}, {"phy_mass", 0},
        };
        for (const auto& [name, value] : expected) EXPECT_EQ(s[name], value) << name;
        // Its own variables: the one that is set.
        EXPECT_EQ(dbg::ReadIdValues(a), (std::map<int32_t, std::string>{{100007, "real 11"}}));
        EXPECT_EQ(a.U32(), 5u); // no such instance
        EXPECT_EQ(a.U32(), 0u);
        // An id that is not found ends at its 0 word, so nothing may be left to read.
        EXPECT_EQ(a.Left(), 0u);
        EXPECT_FALSE(a.overrun);
    });
}

TEST_F(DebuggerState, TheRunningWorldsSummaryByItsFlags) {
    struct Row {
        int32_t flags;
        std::map<int32_t, std::string> globals;
        uint32_t instances;
    };
    // Bit 1 selects the instance list and bit 8 the globals, so 9 gives both. A section that is
    // not selected still sends its zero count, which keeps the layout the same for all four rows.
    const std::vector<Row> rows = {
        {0, {}, 0},
        {1, {}, 1},
        {8, {{2, "real 42"}}, 0},
        {9, {{2, "real 42"}}, 1},
    };
    dbg::Converse([&](Client& c) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.flags);
            Answer a = c.Ask(11, Fields().S32(row.flags));
            EXPECT_EQ(a.U32(), 0u); // running
            EXPECT_EQ(dbg::ReadIdValues(a), row.globals);
            // These six words are not checked, but they must be read to bring the reader to the
            // instance count.
            for (int k = 0; k < 6; ++k) a.U32(); // structure counts
            EXPECT_EQ(a.U32(), row.instances);
            if (row.instances) {
                EXPECT_EQ(a.U32(), static_cast<uint32_t>(kInstanceId));
                EXPECT_EQ(a.U32(), static_cast<uint32_t>(kObject));
            }
            EXPECT_EQ(a.Left(), 0u);
        }
    });
}

// What a paused-state answer held, read by its flags.
struct Paused {
    uint64_t code = 0;
    uint32_t pc = 0;
    std::string self;
    std::string other;
    std::map<int32_t, std::string> locals;
    bool selfState = false;
    double selfX = 0;
    bool callStack = false;
    std::vector<std::string> arguments;
    // Per call-stack entry: code address + pc, self id, argument texts, locals.
    struct Entry {
        // Code address and pc added together, so one comparison covers both.
        uint64_t at;
        std::string self;
        std::string other;
        std::vector<std::string> arguments;
        std::map<int32_t, std::string> locals;
    };
    std::vector<Entry> entries;
    std::map<int32_t, std::string> globals;
    uint32_t instances = 0;
    uint32_t renderWords = 0;
    int32_t surfaces = 0;
    std::string error;
};

// A count followed by that many values. The overrun test ends the loop when the answer is shorter
// than its count claims.
std::vector<std::string> ReadArguments(Answer& a) {
    std::vector<std::string> values;
    const uint32_t n = a.U32();
    for (uint32_t k = 0; k < n && !a.overrun; ++k) values.push_back(dbg::ReadValue(a));
    return values;
}

// Reads the answer after the paused word.
Paused ReadPaused(Answer& a) {
    // The answer has no section tags, so the position of each read gives it its meaning. The order
    // here must follow the sender's exactly, and unwanted fields are read and dropped, not
    // skipped.
    Paused p;
    a.U32(); // memory figures
    a.U64();
    p.code = a.U64();
    p.pc = a.U32();
    p.self = dbg::ReadRef(a);
    p.other = dbg::ReadRef(a);
    p.locals = dbg::ReadIdValues(a);
    p.selfState = a.U32() == 1;
    if (p.selfState) {
        p.selfX = dbg::ReadInstanceState(a)["x"];
        // The instance's own variables follow its built-in state. They are dropped, but without
        // this read the next word would not be the stack head.
        dbg::ReadIdValues(a);
    }
    // One word with two uses: 0xFFFFFFFF says there is no call stack section, and any other value
    // is the number of arguments of the paused code. A 0 therefore still means a call stack is
    // present.
    const uint32_t stackHead = a.U32();
    p.callStack = stackHead != 0xFFFFFFFFu;
    if (p.callStack) {
        for (uint32_t k = 0; k < stackHead && !a.overrun; ++k) p.arguments.push_back(dbg::ReadValue(a));
        const uint32_t n = a.U32();
        for (uint32_t k = 0; k < n && !a.overrun; ++k) {
            Paused::Entry e;
            // Two statements, because C++ does not fix the order in which the operands of + are
            // evaluated, and the address must be read before the pc.
            e.at = a.U64();
            e.at += a.U32();
            e.self = dbg::ReadRef(a);
            e.other = dbg::ReadRef(a);
            e.arguments = ReadArguments(a);
            e.locals = dbg::ReadIdValues(a);
            p.entries.push_back(e);
        }
    }
    p.globals = dbg::ReadIdValues(a);
    a.String(); // captured output
    for (int k = 0; k < 6; ++k) a.U32();
    p.instances = a.U32();
    for (uint32_t k = 0; k < p.instances && !a.overrun; ++k) {
        a.U32();
        a.U32();
    }
    p.renderWords = a.U32();
    for (uint32_t k = 0; k < p.renderWords && !a.overrun; ++k) a.U32();
    p.surfaces = a.S32();
    // The extra word and the counted list are in the answer only when the surface count is above
    // zero.
    if (p.surfaces > 0) {
        a.S32();
        const uint32_t n = a.U32();
        for (uint32_t k = 0; k < n && !a.overrun; ++k) a.U32();
    }
    p.error = a.String();
    return p;
}

TEST_F(DebuggerState, ThePausedRunItsCallStackAndTheSectionsItsFlagsSelect) {
    // callee(a): local 0 = 7; return 8. main: callee(5); return 3.
    bc::Assembler callee;
    callee.Line(100).PushI(7).PopLocal(0, kTypeInt32);
    callee.Line(101).PushI(8).Ret(kTypeInt32);
    const int32_t calleeId = bc::AddScript("callee", callee, 1, 1);
    bc::Assembler mainCode;
    mainCode.Line(10).PushI(5).Conv(kTypeInt32, kTypeValue).Call(calleeId, 1).PopZ(kTypeValue);
    mainCode.Line(11).PushI(3).Ret(kTypeInt32);
    const int32_t mainId = bc::AddScript("main", mainCode);
    CCode* main = Script_Data(mainId - 100000)->GetCode();
    CCode* calleeCode = Script_Data(calleeId - 100000)->GetCode();
    calleeCode->vmBuffer->PrepareHandlers();
    const uint32_t secondLine = static_cast<uint32_t>(calleeCode->vmBuffer->Prepared()->offsets[2]);
    main->vmBuffer->PrepareHandlers();
    // In main, instruction 0 is the push, 1 the conversion and 2 the call, so this is the offset
    // of the call itself.
    const uint32_t callAt = static_cast<uint32_t>(main->vmBuffer->Prepared()->offsets[2]);

    std::map<std::string, uint64_t> addresses;
    std::vector<Paused> answers;
    uint64_t watchedSelf = 0;
    const int32_t kAll = 0x7F;
    dbg::Converse(
        [&](Client& c) {
            addresses = dbg::ScriptAddresses(c);
            dbg::Breakpoints(c, {addresses.at("callee") + secondLine}, true);
            // The game is not resumed between the two rounds, so both answers describe the same
            // stop and differ only by their flags.
            for (const int32_t flags : {kAll, 0}) {
                Answer a = c.WaitPaused();
                a = c.Ask(11, Fields().S32(flags));
                EXPECT_EQ(a.U32(), 1u);
                answers.push_back(ReadPaused(a));
                EXPECT_EQ(a.Left(), 0u);
                EXPECT_FALSE(a.overrun);
            }
            // A watch runs with the paused run's self.
            bc::Assembler self;
            self.Call(0, 0).Ret(kTypeValue);
            const std::vector<uint8_t> watch = dbg::WatchForm{"self", self.Bytes(), {}, {{"test_self", {0}}}, {}, {}}.Bytes();
            Answer w = c.Ask(10, Fields().U32(1).U32(1).Raw(watch.data(), watch.size()));
            EXPECT_EQ(w.U32(), 1u);
            EXPECT_EQ(w.U32(), 1u);
            watchedSelf = dbg::IdOf(dbg::ReadValue(w));
            // The breakpoint is removed before the run is let go with 4.
            dbg::Breakpoints(c, {addresses.at("callee") + secondLine}, false);
            c.Send(4);
            EXPECT_EQ(c.Ask(1, Fields().U32(0).S32(0)).U32(), 0u);
        },
        [&](const std::function<bool()>& done) {
            // The script must not start before the breakpoint has arrived, or it could finish
            // without stopping.
            dbg::ServeUntil([] { return Debugger_BreakpointsReceived(); });
            // The result is main's own 3; callee's 8 is discarded by PopZ. Pausing and running the
            // watch have not changed it.
            EXPECT_EQ(vmtest::Outcome(main, {}, instance), "int32 3");
            dbg::ServeUntil(done);
        });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(DebugLink_ResolveObjectId(watchedSelf), instance);
    const uint64_t calleeAt = addresses.at("callee");
    const uint64_t mainAt = addresses.at("main");
    // The code, pc, self, other and error text come with both answers, whatever the flags.
    for (const Paused& p : answers) {
        EXPECT_EQ(p.code, calleeAt);
        EXPECT_EQ(p.pc, secondLine);
        EXPECT_EQ(p.self, std::to_string(kInstanceId));
        EXPECT_EQ(p.other, "-1 unset"); // no other
        EXPECT_EQ(p.error, "");
    }
    const Paused& all = answers[0];
    EXPECT_EQ(all.locals, (std::map<int32_t, std::string>{{0, "real 7"}}));
    EXPECT_TRUE(all.selfState);
    EXPECT_EQ(all.selfX, 3);
    ASSERT_TRUE(all.callStack);
    EXPECT_EQ(all.arguments, (std::vector<std::string>{"real 5"}));
    // The entries hold callers only. The paused callee is not among them; its arguments come with
    // the stack head instead.
    ASSERT_EQ(all.entries.size(), 1u); // main, at its call
    EXPECT_EQ(all.entries[0].at, mainAt + callAt);
    EXPECT_EQ(all.entries[0].self, std::to_string(kInstanceId));
    EXPECT_EQ(all.entries[0].other, "-1 unset");
    EXPECT_TRUE(all.entries[0].arguments.empty());
    EXPECT_EQ(all.globals, (std::map<int32_t, std::string>{{2, "real 42"}}));
    EXPECT_EQ(all.instances, 1u);
    EXPECT_EQ(all.renderWords, 38u);
    // With flags 0 each section shrinks to its empty marker or zero count, which is why ReadPaused
    // can read both answers.
    const Paused& none = answers[1];
    EXPECT_TRUE(none.locals.empty());
    EXPECT_FALSE(none.selfState);
    EXPECT_FALSE(none.callStack);
    EXPECT_TRUE(none.globals.empty());
    EXPECT_EQ(none.instances, 0u);
    EXPECT_EQ(none.renderWords, 0u);
    EXPECT_EQ(none.surfaces, 0);
}

} // namespace
