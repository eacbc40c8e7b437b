// The game-data answer (command 2) read back through a debugger client on 127.0.0.1: every section
// with a small game of objects, scripts, rooms with creation code, timelines, user variables and a
// string table, each code reference naming the code the link listed under its id.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/code/code_records.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/instance_selection.h"
#include "engine/debug/debugger_requests.h"
#include "engine/net/debugger_link.h"
#include "engine/world/events.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "engine/world/timelines.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/support/debugger_client.h"
#include "tests/support/recording_console.h"

namespace {

using dbg::Answer;
using dbg::Client;

// ---- The answer, read whole --------------------------------------------------------------------------

struct CodeRef {
    // Matches a key of GameData::codes; 0xFFFFFFFF stands for no code at all.
    uint32_t id = 0;
    uint64_t address = 0;
};
struct EventEntry {
    uint32_t subtype;
    CodeRef code;
    std::string name;
};
struct ObjectEntry {
    // Declared in the order the words arrive, because ReadGameData fills the struct as an
    // aggregate; swapping two members here would silently swap their values. Signed numbers are
    // kept as raw words, so -1 reads as 0xFFFFFFFF.
    uint32_t number, flags, sprite, mask, depth, parent;
    std::string name;
    std::vector<std::vector<EventEntry>> events; // by type 0 to 14
};
struct ScriptEntry {
    CodeRef code;
    // Address just past the script's last instruction; sent, like the start address, only for a
    // script with code.
    uint64_t end = 0;
    bool hasCode = false;
    std::string name;
};
struct InstanceCode {
    CodeRef code;
    std::string name;
    uint32_t id;
};
struct RoomEntry {
    std::string name;
    CodeRef creation;
    bool hasCreation = false;
    std::vector<InstanceCode> instances;
};
struct Moment {
    uint32_t time;
    CodeRef code;
};
struct TimelineEntry {
    std::string name;
    std::vector<Moment> moments;
};
struct GameData {
    // Being a map, it folds entries with a repeated id into one, which would make its size fall
    // short of Code_GetListCount().
    std::map<uint32_t, std::string> codes; // id -> name
    std::vector<ObjectEntry> objects;
    std::vector<ScriptEntry> scripts;
    std::vector<std::string> builtins;
    std::vector<std::pair<int32_t, std::string>> variables;
    std::vector<std::string> texts;
    std::vector<RoomEntry> rooms;
    std::vector<TimelineEntry> timelines;
    bool complete = false; // every section read, nothing left over
};

// Reads the twelve-byte form, id then address, used by events, room instances and timeline
// moments. The address is present here even when the id is 0xFFFFFFFF. Scripts and room creation
// code leave it out in that case, so ReadGameData reads those by hand.
CodeRef ReadRef(Answer& a) {
    CodeRef r;
    r.id = a.U32();
    r.address = a.U64();
    return r;
}

// Reads the sections in their fixed order, with the position already at the first tag word. Every
// loop also stops on overrun, so a wrong count cannot keep it spinning on a short answer. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value; callers look
// at `complete` instead.
GameData ReadGameData(Answer& a) {
    GameData g;
    EXPECT_EQ(a.U32(), 0x5645525Fu);
    EXPECT_EQ(a.U32(), 13u);
    EXPECT_EQ(a.U32(), 0u);
    EXPECT_EQ(a.U32(), 0x434F4445u);
    for (uint32_t n = a.U32(); n > 0 && !a.overrun; --n) {
        const uint32_t id = a.U32();
        g.codes[id] = a.String();
    }
    EXPECT_EQ(a.U32(), 0x4F424A5Fu);
    for (uint32_t n = a.U32(); n > 0 && !a.overrun; --n) {
        // The braces matter: a braced initializer evaluates its items from left to right, so the
        // six words and the name are taken in wire order. Ordinary function arguments would have
        // no such guarantee.
        ObjectEntry o{a.U32(), a.U32(), a.U32(), a.U32(), a.U32(), a.U32(), a.String(), {}};
        // All fifteen types are present for every object, and a type without handlers is just a
        // count of 0. The empty list is added before its entries are read, so that the index in
        // `events` stays equal to the type.
        for (int type = 0; type < 15; ++type) {
            o.events.emplace_back();
            for (uint32_t e = a.U32(); e > 0 && !a.overrun; --e) {
                EventEntry entry;
                entry.subtype = a.U32();
                entry.code = ReadRef(a);
                entry.name = a.String();
                o.events.back().push_back(entry);
            }
        }
        g.objects.push_back(o);
    }
    EXPECT_EQ(a.U32(), 0x53435254u);
    for (uint32_t n = a.U32(); n > 0 && !a.overrun; --n) {
        ScriptEntry s;
        s.code.id = a.U32();
        // Without code the entry is only the id and the name; reading the two addresses anyway
        // would take sixteen bytes from what follows.
        s.hasCode = s.code.id != 0xFFFFFFFFu;
        if (s.hasCode) {
            s.code.address = a.U64();
            s.end = a.U64();
        }
        s.name = a.String();
        g.scripts.push_back(s);
    }
    // One tag word covers three counted lists in a row: built-in names, user variables and string
    // table texts. No tag separates them, so a miscount in one shows up only in the next.
    EXPECT_EQ(a.U32(), 0x46554E43u);
    for (uint32_t n = a.U32(); n > 0 && !a.overrun; --n) g.builtins.push_back(a.String());
    for (int32_t n = a.S32(); n > 0 && !a.overrun; --n) {
        // Read into a local first, since the order in which call arguments are evaluated is
        // unspecified and the id must be taken before the name.
        const int32_t id = a.S32();
        g.variables.emplace_back(id, a.String());
    }
    for (uint32_t n = a.U32(); n > 0 && !a.overrun; --n) g.texts.push_back(a.String());
    EXPECT_EQ(a.U32(), 0x43434F44u);
    for (uint32_t n = a.U32(); n > 0 && !a.overrun; --n) {
        RoomEntry r;
        r.name = a.String();
        r.creation.id = a.U32();
        // As with scripts, the address follows only when there is code. The instance count comes
        // in either case.
        r.hasCreation = r.creation.id != 0xFFFFFFFFu;
        if (r.hasCreation) r.creation.address = a.U64();
        for (uint32_t i = a.U32(); i > 0 && !a.overrun; --i) {
            InstanceCode c;
            c.code = ReadRef(a);
            c.name = a.String();
            c.id = a.U32();
            r.instances.push_back(c);
        }
        g.rooms.push_back(r);
    }
    EXPECT_EQ(a.U32(), 0x544D4C4Eu);
    for (uint32_t n = a.U32(); n > 0 && !a.overrun; --n) {
        TimelineEntry t;
        t.name = a.String();
        for (uint32_t m = a.U32(); m > 0 && !a.overrun; --m) {
            Moment moment;
            moment.time = a.U32();
            moment.code = ReadRef(a);
            t.moments.push_back(moment);
        }
        g.timelines.push_back(t);
    }
    // Bytes left over count as failure too, so an extra field or section is noticed as well as a
    // missing one.
    g.complete = !a.overrun && a.Left() == 0;
    return g;
}

// The result is filled through a reference captured by the conversation. If the reading is never
// reached, `complete` keeps its default of false and the caller's check fails.
GameData AskGameData() {
    GameData g;
    dbg::Converse([&](Client& c) {
        Answer a = c.Ask(2);
        g = ReadGameData(a);
    });
    return g;
}

// The name of the code a reference names, checked against the address the link handed out with it:
// the id in the high word and the code's first instruction (offset 0 here) in the low word.
std::string NameOf(const GameData& g, const CodeRef& ref) {
    // For id 3 the address would be 0x0000000300000000. An id missing from the code list gives a
    // placeholder text, so the caller's comparison fails with a readable message.
    EXPECT_EQ(ref.address >> 32, ref.id);
    EXPECT_EQ(ref.address & 0xFFFFFFFFu, 0u);
    auto it = g.codes.find(ref.id);
    return it == g.codes.end() ? "<not listed>" : it->second;
}

// ---- The game ----------------------------------------------------------------------------------------

// A code record of its own, returning a constant.
CCode* NewCode(const char* name, int16_t value = 1) {
    bc::Assembler a;
    a.PushI(value).Ret(vm::kTypeInt32);
    return bc::FillCode(new CCode(-1, 0), name, a);
}

// Longer than the 255 characters the answer keeps, so that the cut can be seen.
std::string LongText() { return std::string(300, 'w'); }

const char* GameString(int32_t index) {
    // Static, because the returned pointer must outlive the call. The index is not checked: it has
    // to stay below the count of 2 given to VM_SetStringSource.
    static const std::string texts[] = {"hello", LongText()};
    return texts[index].c_str();
}

class DebuggerGameData : public vmtest::VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        Object_Init();
        Room_InitGlobals();
        TimeLine_Init();
        Code_Variable_Init(0, 0, 0);
        DebuggerRequests_Install();
        // If this fails, the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(Debugger_StartServer(0));
    }
    void TearDown() override {
        // The server stops before the timelines, rooms and objects that its answer describes are
        // freed.
        Debugger_StopServer();
        TimeLine_FreeAll();
        Room_FreeAll();
        Object_FreeHashTable();
        World_Clear();
        Code_Variable_Init(0, 0, 0);
        VMTest::TearDown();
    }
};

TEST_F(DebuggerGameData, EverySectionOfASmallGame) {
    // Objects: a parent with create and step handlers, a child with an alarm of its own that
    // inherits the parent's step.
    const int32_t parent = Object_Add();
    const int32_t child = Object_Add();
    CObjectResource* p = Object_Find(parent);
    p->name = "obj_parent";
    // Replaces the default flags, so visible is off here while the child keeps it. The
    // collision-tracked bit is set only to show that it stays out of the answer, which gives 5.
    p->flags = kObjectFlagSolid | kObjectFlagPersistent | kObjectFlagCollisionTracked;
    p->spriteIndex = 4;
    p->maskIndex = -1;
    p->depth = -10;
    p->SetOwnEvent(kEventCreate, 0, new CEvent(NewCode("parent_create"), parent));
    // Added before the normal step on purpose: the answer must list the two by subtype, not in the
    // order they were set.
    p->SetOwnEvent(kEventStep, kStepEnd, new CEvent(NewCode("parent_step_end"), parent));
    p->SetOwnEvent(kEventStep, kStepNormal, new CEvent(NewCode("parent_step"), parent));
    p->SetOwnEvent(kEventPreCreate, 0, new CEvent(nullptr, parent));
    CObjectResource* c = Object_Find(child);
    c->name = "obj_child";
    // The parent and its handlers are in place before InheritEvents runs below.
    c->parentIndex = parent;
    c->SetOwnEvent(kEventAlarm, 11, new CEvent(NewCode("child_alarm"), child));
    c->InheritEvents();

    // Scripts: one with bytecode, one without.
    bc::Assembler body;
    body.PushI(5).Ret(vm::kTypeInt32);
    bc::AddScript("scr_move", body);
    Script_AddName("scr_native");

    // Rooms: creation code and an instance's creation code; an empty slot; a room without codes.
    auto* first = new CRoom;
    first->name = "rm_first";
    first->ownsCodes = true;
    first->creationCode = NewCode("rm_first_create");
    // Only the second instance gets code, so the answer should list one instance for this room,
    // with id 100002.
    first->instances.resize(2);
    first->instances[0].id = 100001;
    first->instances[1].id = 100002;
    first->instances[1].creationCode = NewCode("inst_create");
    Room_SetData(0, first);
    auto* last = new CRoom;
    last->name = "rm_last";
    last->instances.resize(1);
    // Index 2 leaves slot 1 vacant. The answer still has three rooms, and the vacant one reads as
    // "<null>" with no code or instances.
    Room_SetData(2, last);

    // Timelines: an event moment and a script moment; an empty one.
    const int32_t timeline = TimeLine_Add();
    TimeLine_Data(timeline)->AppendEventMoment(0, new CEvent(NewCode("tl_moment"), -1));
    // The second argument is a script index: 0 is scr_move, whose code id this moment must carry.
    TimeLine_Data(timeline)->AddMoment(30, 0);
    TimeLine_Add();

    // Names.
    Code_Variable_Add("hp", VARIABLE_SCOPE_SELF, 0);
    // Slot 2 skips slot 1. The ids come back as 100000 plus the slot, here 100002, and the unused
    // slot is not listed.
    Code_Variable_Add("score", VARIABLE_SCOPE_GLOBAL, 2);
    VM_SetStringSource(GameString, 2);

    // Must exist before the request, because the log line checked below is written while the
    // answer is made.
    CapturingConsole console;
    const GameData g = AskGameData();
    ASSERT_TRUE(g.complete);

    // Every code record is listed, the log line says how many.
    EXPECT_EQ(g.codes.size(), static_cast<size_t>(Code_GetListCount()));
    bool logged = false;
    // Only the start of the line is compared; whatever follows the opening bracket is left open.
    for (const std::string& piece : console.Pieces())
        logged |= piece.find(std::to_string(g.codes.size()) + " code buffers added (") == 0;
    EXPECT_TRUE(logged);

    // Objects, with only the handlers each defined, by type and subtype.
    ASSERT_EQ(g.objects.size(), 2u);
    const ObjectEntry& op = g.objects[0];
    EXPECT_EQ(op.number, static_cast<uint32_t>(parent));
    EXPECT_EQ(op.flags, 5u); // solid, persistent; not visible; no engine bits
    EXPECT_EQ(op.sprite, 4u);
    EXPECT_EQ(op.mask, 0xFFFFFFFFu);
    EXPECT_EQ(op.depth, static_cast<uint32_t>(-10));
    EXPECT_EQ(op.parent, 0xFFFFFFFFu);
    EXPECT_EQ(op.name, "obj_parent");
    ASSERT_EQ(op.events.size(), 15u);
    ASSERT_EQ(op.events[kEventCreate].size(), 1u);
    EXPECT_EQ(NameOf(g, op.events[kEventCreate][0].code), "parent_create");
    EXPECT_EQ(op.events[kEventCreate][0].name, "parent_create");
    ASSERT_EQ(op.events[kEventStep].size(), 2u);
    EXPECT_EQ(op.events[kEventStep][0].subtype, static_cast<uint32_t>(kStepNormal));
    EXPECT_EQ(NameOf(g, op.events[kEventStep][0].code), "parent_step");
    EXPECT_EQ(op.events[kEventStep][1].subtype, static_cast<uint32_t>(kStepEnd));
    EXPECT_EQ(NameOf(g, op.events[kEventStep][1].code), "parent_step_end");
    // A handler without code.
    ASSERT_EQ(op.events[kEventPreCreate].size(), 1u);
    EXPECT_EQ(op.events[kEventPreCreate][0].code.id, 0xFFFFFFFFu);
    EXPECT_EQ(op.events[kEventPreCreate][0].code.address, 0u);
    EXPECT_EQ(op.events[kEventPreCreate][0].name, "<null>");
    const ObjectEntry& oc = g.objects[1];
    EXPECT_EQ(oc.name, "obj_child");
    EXPECT_EQ(oc.flags, 2u); // visible by default
    EXPECT_EQ(oc.parent, static_cast<uint32_t>(parent));
    // The inherited step must not appear: the alarm list holds one entry and the other fourteen
    // are empty.
    for (int type = 0; type < 15; ++type) EXPECT_EQ(oc.events[type].size(), type == kEventAlarm ? 1u : 0u) << type;
    EXPECT_EQ(oc.events[kEventAlarm][0].subtype, 11u);
    EXPECT_EQ(NameOf(g, oc.events[kEventAlarm][0].code), "child_alarm");

    // Scripts.
    ASSERT_EQ(g.scripts.size(), 2u);
    EXPECT_TRUE(g.scripts[0].hasCode);
    EXPECT_EQ(NameOf(g, g.scripts[0].code), "scr_move");
    // The push and the return take four bytes each, so the end lies 8 past the start.
    EXPECT_EQ(g.scripts[0].end, g.scripts[0].code.address + 8); // two instructions
    EXPECT_EQ(g.scripts[0].name, "scr_move");
    EXPECT_FALSE(g.scripts[1].hasCode);
    EXPECT_EQ(g.scripts[1].name, "scr_native");

    // Built-ins, user variables, the string table (cut to 255 characters).
    EXPECT_EQ(g.builtins, (std::vector<std::string>{"test_value", "test_count", "test_raise", "test_self",
                                                    "debug_get_callstack", "test_record", "test_first"}));
    EXPECT_EQ(g.variables, (std::vector<std::pair<int32_t, std::string>>{{100000, "hp"}, {100002, "score"}}));
    EXPECT_EQ(g.texts, (std::vector<std::string>{"hello", LongText().substr(0, 255)}));

    // Rooms.
    ASSERT_EQ(g.rooms.size(), 3u);
    EXPECT_EQ(g.rooms[0].name, "rm_first");
    ASSERT_TRUE(g.rooms[0].hasCreation);
    EXPECT_EQ(NameOf(g, g.rooms[0].creation), "rm_first_create");
    ASSERT_EQ(g.rooms[0].instances.size(), 1u);
    EXPECT_EQ(NameOf(g, g.rooms[0].instances[0].code), "inst_create");
    EXPECT_EQ(g.rooms[0].instances[0].name, "inst_create");
    EXPECT_EQ(g.rooms[0].instances[0].id, 100002u);
    EXPECT_EQ(g.rooms[1].name, "<null>");
    EXPECT_FALSE(g.rooms[1].hasCreation);
    EXPECT_TRUE(g.rooms[1].instances.empty());
    EXPECT_EQ(g.rooms[2].name, "rm_last");
    EXPECT_FALSE(g.rooms[2].hasCreation);
    EXPECT_TRUE(g.rooms[2].instances.empty());

    // Timelines: the event's code and the script's.
    ASSERT_EQ(g.timelines.size(), 2u);
    EXPECT_EQ(g.timelines[0].name, TimeLine_Name(0));
    ASSERT_EQ(g.timelines[0].moments.size(), 2u);
    EXPECT_EQ(g.timelines[0].moments[0].time, 0u);
    EXPECT_EQ(NameOf(g, g.timelines[0].moments[0].code), "tl_moment");
    EXPECT_EQ(g.timelines[0].moments[1].time, 30u);
    // A script moment refers to the script's own code record, so both sections give the same id.
    EXPECT_EQ(g.timelines[0].moments[1].code.id, g.scripts[0].code.id);
    EXPECT_TRUE(g.timelines[1].moments.empty());
}

TEST_F(DebuggerGameData, AGameWithoutAnythingEndsWithAnEmptyTimelineSection) {
    // The built-ins seen in the test above were not registered by that test itself, so they have
    // to be removed here for the list to be empty.
    Code_Function_FreeAll();
    VM_SetStringSource(nullptr, 0);
    std::vector<uint8_t> bytes;
    dbg::Converse([&](Client& c) { bytes = c.Ask(2).bytes; });
    Answer a(bytes);
    // An Answer built from the raw bytes is moved past the first twelve, to the tag word where
    // ReadGameData begins.
    a.pos = 12;
    const GameData g = ReadGameData(a);
    EXPECT_TRUE(g.complete);
    EXPECT_TRUE(g.objects.empty() && g.scripts.empty() && g.builtins.empty() && g.texts.empty());
    EXPECT_TRUE(g.rooms.empty() && g.timelines.empty());
    // The last eight bytes: the TMLN tag word and a count of 0.
    ASSERT_GE(bytes.size(), 8u);
    // Compared as bytes, which also fixes the byte order: the tag 0x544D4C4E is sent low byte
    // first, hence the reversed letters.
    const std::vector<uint8_t> tail(bytes.end() - 8, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{'N', 'L', 'M', 'T', 0, 0, 0, 0}));
}

} // namespace
