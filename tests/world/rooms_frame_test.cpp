// Objects, events, rooms and the frame loop over a two-room game written by the game-data builder,
// with C++ handlers that log what runs.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/game_builtins.h"
#include "engine/app/game_data_file.h"
#include "engine/app/run_state.h"
#include "engine/core/code/builtin_table.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_tables.h"
#include "engine/library/misc_registration.h"
#include "engine/net/debugger_link.h"
#include "engine/world/async_event.h"
#include "engine/world/event_pumps.h"
#include "engine/core/code/code_records.h"
#include "engine/core/profiler.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/value_conversion.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_call_stack.h"
#include "engine/world/event_context.h"
#include "engine/world/events.h"
#include "engine/world/timelines.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_motion.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/core/instance_selection.h"
#include "engine/input/input_state.h"
#include "engine/platform/debug_overlay_state.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_names.h"
#include "engine/world/object_table.h"
#include "engine/world/pending_changes.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/frame_driver.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// The compiled game: every handler logs "<object>@<event>", creation code logs "<object> code", the
// room's creation code logs "room code"; a test may add behaviour through g_hook.

std::vector<std::string> g_log;
std::function<void(CInstance* self, int type, int subtype)> g_hook;

std::string EventText(int type, int subtype) {
    switch (type) {
    case 0: return "create";
    case 1: return "destroy";
    case 2: return "alarm" + std::to_string(subtype);
    case 3: return subtype == 1 ? "begin step" : subtype == 2 ? "end step" : "step";
    case 7: {
        static const char* kOther[] = {"outside", "boundary", "game start", "game end", "room start", "room end"};
        return subtype >= 0 && subtype <= 5 ? kOther[subtype] : "other" + std::to_string(subtype);
    }
    case 8: return "draw";
    case 12: return "clean up";
    case 14: return "pre-create";
    default: return std::to_string(type) + "/" + std::to_string(subtype);
    }
}

std::string NameOf(PLObjectBase* self) { return Object_GetName(Instance_GetObjectIndex(self)); }

RValue& Handler(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    g_log.push_back(NameOf(self) + "@" + EventText(g_CurrentEventType, g_CurrentEventSubtype));
    if (g_hook) g_hook(static_cast<CInstance*>(self), g_CurrentEventType, g_CurrentEventSubtype);
    return result;
}
RValue& InstanceCode(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    g_log.push_back(NameOf(self) + " code");
    return result;
}
RValue& RoomCode(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    g_log.push_back("room code (event type " + std::to_string(g_CurrentEventType) + ")");
    return result;
}

NameIdRef r_handler{"handler", 0}, r_instanceCode{"instance_code", 0}, r_roomCode{"room_code", 0};
ScriptTableEntry g_scripts[] = {
    {"handler", Handler, &r_handler},
    {"instance_code", InstanceCode, &r_instanceCode},
    {"room_code", RoomCode, &r_roomCode},
};
NameIdRef v_score{"score", 100000};
NameIdRef* g_variables[] = {&v_score, nullptr};
NameIdRef* g_functions[] = {nullptr};
ScriptStackFrame* g_stack = nullptr;

GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 1, 1, 3, g_variables, g_functions, g_scripts, &g_stack};
    return link;
}

constexpr int32_t kHandler = 0, kInstanceCode = 1, kRoomCode = 2;
constexpr int32_t kObjA = 0, kObjKeep = 1, kObjChild = 2;
constexpr int32_t kRoomFirst = 0, kRoomSecond = 1;

// obj_a handles most events; obj_keep is persistent; obj_child inherits obj_a's handlers and handles
// animation end. The second room is persistent.
gamedata::GameDataContents TwoRoomGame() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {kRoomFirst, kRoomSecond};
    g.variables = {"score"};
    g.codeNames = {"handler", "instance_code", "room_code"};
    ObjectDef a;
    a.name = "obj_a";
    for (auto [t, s] : std::vector<std::pair<uint32_t, uint32_t>>{
             {14, 0}, {0, 0}, {7, 2}, {7, 4}, {3, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 2}, {8, 0}, {7, 0}, {7, 5}, {7, 3}, {7, 10}, {7, 62}})
        a.events.push_back({t, s, kHandler});
    ObjectDef keep;
    keep.name = "obj_keep";
    keep.persistent = true;
    keep.events = {{0, 0, kHandler}, {7, 4, kHandler}, {3, 0, kHandler}};
    ObjectDef child;
    child.name = "obj_child";
    child.parent = kObjA;
    child.events = {{7, 7, kHandler}}; // animation end
    g.objects = {a, keep, child};
    RoomDef first;
    first.name = "rm_first";
    first.width = 320;
    first.height = 240;
    first.speed = 60;
    first.creationCode = kRoomCode;
    first.instances = {{10, 10, kObjA, 0, kInstanceCode, -1}, {20, 20, kObjKeep, 0, -1, -1}};
    RoomDef second;
    second.name = "rm_second";
    second.persistent = true;
    second.instances = {{30, 30, kObjA, 0, -1, -1}};
    g.rooms = {first, second};
    return g;
}

class RoomsFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_hook = nullptr;
        GameCodeLink_SetFillFunction(Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(Game());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    }
    void TearDown() override {
        g_hook = nullptr;
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
    }

    // The game the fixture loads.
    virtual gamedata::GameDataContents Game() const { return TwoRoomGame(); }
    // Starts the game; the log then holds what the start ran.
    void Start() { Run_Start(); }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(g_log);
        return out;
    }
    static int Count(const std::vector<std::string>& log, const std::string& line) {
        int n = 0;
        for (const std::string& l : log) n += l == line;
        return n;
    }
    static CInstance* First(int32_t object) { return static_cast<CInstance*>(Instance_FindFirst(nullptr, nullptr, object)); }

    FrameDriver driver;
};

TEST_F(RoomsFrameTest, StartAndFramesRunTheEventsInOrder) {
    g_hook = [](CInstance* self, int type, int) {
        if (type == 0 && self->objectIndex == kObjA) self->alarm[0] = 1;
    };
    Start();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "obj_a@pre-create", "obj_a@create", "obj_a code", "obj_keep@create", "obj_a@game start",
                             "room code (event type -2)", "obj_a@room start", "obj_keep@room start"}));
    driver.Step(2);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "obj_a@begin step", "obj_a@alarm0", "obj_a@step", "obj_keep@step", "obj_a@end step",
                             "obj_a@draw",
                             "obj_a@begin step", "obj_a@step", "obj_keep@step", "obj_a@end step", "obj_a@draw"}));
    EXPECT_EQ(Run_GetRoomStepCount(), 2);
}

// Each pass shows its phases as the debug overlay's timing bars, in order and each closed (the overlay
// itself closes "Total" when it draws).
TEST_F(RoomsFrameTest, APassOpensAndClosesTheOverlayBarsOfItsPhases) {
    static int64_t s_tick = 0;
    Overlay_SetClock([] { return ++s_tick; });
    Start();
    Overlay_EndFrame(0);
    driver.Step();
    int32_t count = 0;
    const TimingBar* bars = TimingBars(&count);
    std::vector<std::string> labels;
    for (int32_t i = 0; i < count; ++i) {
        labels.emplace_back(bars[i].label);
        if (i > 0) {
            EXPECT_GT(bars[i].end, bars[i].start) << bars[i].label;
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Total", "TimingWait", "Garbage Collector", "IO&Pellarin", "Update",
                                                "Draw", "Scroll", "Garbage Collector"}));
    Overlay_EndFrame(0);
    Overlay_SetClock(nullptr);
    Overlay_ResetStats();
}

// With the profiler on, each pass times its frame wait and its step as engine stages under the root.
TEST_F(RoomsFrameTest, APassTimesItsWaitAndItsStepAsProfilerStages) {
    Start();
    Profiler_Start(nullptr, 0);
    Profiler_SetEnabled(true);
    driver.Step(3);
    const std::vector<ProfileNode>& nodes = Profiler_Nodes();
    std::vector<std::pair<uint32_t, uint64_t>> stages; // the root's children: key and calls
    for (int32_t c = nodes.empty() ? -1 : nodes[0].firstChild; c >= 0; c = nodes[static_cast<size_t>(c)].nextSibling)
        stages.emplace_back(nodes[static_cast<size_t>(c)].key, nodes[static_cast<size_t>(c)].calls);
    const uint32_t stage = static_cast<uint32_t>(kProfileStage) << 28;
    EXPECT_EQ(stages, (std::vector<std::pair<uint32_t, uint64_t>>{{stage | kProfileFrameWaitStage, 3}, {stage | kProfileStepStage, 3}}));
    Profiler_Free();
}

// The profiler's own time (here 100 µs for each section it opens) is left out of the frame's measured
// time while it records, and only then.
TEST_F(RoomsFrameTest, TheMeasuredFrameTimeLeavesOutTheProfilersOwnTime) {
    static int64_t s_clock;
    s_clock = 0;
    Profiler_SetClock([] { return s_clock += 100; });
    Start();
    Profiler_Start(nullptr, 0);
    Profiler_SetEnabled(true);
    driver.Step();
    uint64_t sections = 0;
    for (const ProfileNode& node : Profiler_Nodes()) sections += node.calls;
    ASSERT_GE(sections, 2u); // the frame wait and the step at least
    FrameDriver::Advance(20000);
    driver.Step();
    EXPECT_EQ(Run_GetFpsReal(), 1000000.0f / static_cast<float>(20000 - 100 * static_cast<int64_t>(sections)));
    Profiler_SetEnabled(false);
    driver.Step();
    FrameDriver::Advance(20000);
    driver.Step();
    EXPECT_EQ(Run_GetFpsReal(), 50.0f);
    Profiler_Free();
    Profiler_SetClock(nullptr);
}

TEST_F(RoomsFrameTest, AlarmsCountDownOnlyFromOneUp) {
    g_hook = [](CInstance* self, int type, int) {
        if (type == 0) {
            self->alarm[0] = 3;
            self->alarm[1] = 0;
        }
    };
    Start();
    TakeLog();
    std::vector<int> firedAt;
    for (int frame = 1; frame <= 5; ++frame) {
        driver.Step();
        for (const std::string& l : TakeLog())
            if (l.find("@alarm") != std::string::npos) firedAt.push_back(frame * 10 + (l.back() - '0'));
    }
    EXPECT_EQ(firedAt, (std::vector<int>{30})); // alarm 0 at frame 3; alarm 1 (set to 0) never
    EXPECT_EQ(First(kObjA)->alarm[1], -1);
}

TEST_F(RoomsFrameTest, AnInstanceMadeDuringAStepIsNotSteppedInThatPass) {
    Start();
    bool made = false;
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (type == 3 && subtype == 0 && self->objectIndex == kObjA && !made) {
            made = true;
            Command_InstanceCreateDepth(kObjChild, 5, 5, 0);
        }
    };
    TakeLog();
    driver.Step();
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Count(log, "obj_child@create"), 1);
    EXPECT_EQ(Count(log, "obj_child@step"), 0);     // made during the step pass
    EXPECT_EQ(Count(log, "obj_child@end step"), 1); // the next pass meets it
    driver.Step();
    EXPECT_EQ(Count(TakeLog(), "obj_child@step"), 1);
}

TEST_F(RoomsFrameTest, OutsideEventComesOncePerExit) {
    Start();
    CInstance* a = First(kObjA);
    const float xs[] = {-10, -20, -30, 50, 500, 600};
    std::vector<int> outsideAt;
    TakeLog();
    for (int frame = 0; frame < 6; ++frame) {
        a->x = xs[frame];
        driver.Step();
        if (Count(TakeLog(), "obj_a@outside")) outsideAt.push_back(frame);
    }
    EXPECT_EQ(outsideAt, (std::vector<int>{0, 4}));
}

TEST_F(RoomsFrameTest, RoomGotoInRoomStartSwitchesBeforeAnyFrame) {
    g_hook = [](CInstance* self, int type, int subtype) {
        if (type == 7 && subtype == 4 && self->objectIndex == kObjA && Room_GetCurrentIndex() == kRoomFirst)
            Command_RoomGoto(kRoomSecond);
    };
    Start();
    EXPECT_EQ(Room_GetCurrentIndex(), kRoomSecond);
    EXPECT_EQ(Run_GetRoomStepCount(), 0);
    EXPECT_EQ(Run_GetRoomChangeCode(), kRoomChangeNone);
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Count(log, "obj_a@room end"), 1);
    EXPECT_EQ(Count(log, "obj_a@room start"), 2);
}

TEST_F(RoomsFrameTest, PersistentInstanceIsCarriedWithoutDuplication) {
    Start();
    CInstance* keep = First(kObjKeep);
    ASSERT_NE(keep, nullptr);
    keep->x = 77;
    Command_RoomGoto(kRoomSecond);
    driver.Step();
    EXPECT_EQ(Room_GetCurrentIndex(), kRoomSecond);
    EXPECT_EQ(First(kObjKeep), keep);
    EXPECT_EQ(Instance_Count(kObjKeep), 1);
    Command_RoomGoto(kRoomFirst); // the room's data places obj_keep again, with the carried id
    driver.Step();
    EXPECT_EQ(Room_GetCurrentIndex(), kRoomFirst);
    EXPECT_EQ(Instance_Count(kObjKeep), 1);
    EXPECT_EQ(First(kObjKeep), keep);
    EXPECT_EQ(keep->x, 77);
    EXPECT_EQ(Instance_Count(kObjA), 1);
}

TEST_F(RoomsFrameTest, APersistentRoomKeepsItsInstancesWhenLeft) {
    Start();
    Command_RoomGoto(kRoomSecond);
    driver.Step();
    CInstance* kept = First(kObjA);
    ASSERT_NE(kept, nullptr);
    kept->x = 99;
    Command_RoomGoto(kRoomFirst);
    driver.Step();
    EXPECT_NE(First(kObjA), kept);
    TakeLog();
    Command_RoomGoto(kRoomSecond);
    driver.Step();
    EXPECT_EQ(First(kObjA), kept);
    EXPECT_EQ(kept->x, 99);
    EXPECT_EQ(Instance_Count(kObjA), 1);
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Count(log, "obj_a@create"), 0); // kept, not made again
    EXPECT_EQ(Count(log, "obj_a@room start"), 1);
}

TEST_F(RoomsFrameTest, AFrameThatChangesRoomIsNotPresented) {
    Start();
    g_hook = [](CInstance* self, int type, int subtype) {
        if (type == 3 && subtype == 0 && self->objectIndex == kObjA && Room_GetCurrentIndex() == kRoomFirst)
            Command_RoomGoto(kRoomSecond);
    };
    driver.Step();
    EXPECT_FALSE(Run_LastFramePresented());
    EXPECT_EQ(Room_GetCurrentIndex(), kRoomSecond);
    TakeLog();
    driver.Step();
    EXPECT_TRUE(Run_LastFramePresented());
    // The frame stopped after the step phase: no end step or draw in the first room.
    EXPECT_EQ(Run_GetRoomStepCount(), 1);
}

TEST_F(RoomsFrameTest, GameEndStopsTheLoopAfterAPresentedFrame) {
    Start();
    g_hook = [](CInstance*, int type, int subtype) {
        if (type == 3 && subtype == 0) Command_GameEnd();
    };
    EXPECT_EQ(driver.Step(10), 1);
    EXPECT_TRUE(Run_LastFramePresented());
    EXPECT_FALSE(Program_IsRunning());
    g_hook = nullptr;
    TakeLog();
    Game_EndAll();
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Count(log, "obj_a@room end"), 1);
    EXPECT_EQ(Count(log, "obj_a@game end"), 1);
    EXPECT_EQ(Room_GetCurrent(), nullptr);
}

TEST_F(RoomsFrameTest, ChildRunsItsParentsHandlerAsTheParent) {
    Start();
    CInstance* child = Command_InstanceCreateDepth(kObjChild, 1, 1, 0);
    int owner = -2;
    g_hook = [&](CInstance*, int type, int subtype) {
        if (type == 7 && subtype == 10) owner = g_CurrentObjectIndex;
    };
    const int before = g_CurrentObjectIndex;
    Event_PerformOnInstance(child, child, 7, 10);
    EXPECT_EQ(owner, kObjA);
    EXPECT_EQ(g_CurrentObjectIndex, before); // restored
}

TEST_F(RoomsFrameTest, RecursionStopsAtThirtyTwo) {
    Start();
    CInstance* a = First(kObjA);
    int deepest = 0;
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (type == 7 && subtype == 10) {
            deepest = std::max(deepest, Event_GetDepth());
            PerformEvent(self, self, kObjA, 7, 10);
        }
    };
    try {
        PerformEvent(a, a, kObjA, 7, 10);
        ADD_FAILURE() << "no recursion error";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("PerformEvent recursion depth failure"), std::string::npos) << e.what();
    }
    EXPECT_EQ(deepest, 32);
    EXPECT_EQ(Event_GetDepth(), 0);
}

// An object or room record that points outside the file refuses the load with a message.
TEST(WorldChunks, RecordsOutsideTheFileAreRefused) {
    GameCodeLink_SetFillFunction(Fill);
    for (const char* tag : {"OBJT", "ROOM"}) {
        SCOPED_TRACE(tag);
        std::vector<uint8_t> bytes = gamedata::WriteGameData(TwoRoomGame());
        size_t at = 8;
        while (at + 8 <= bytes.size() && std::memcmp(bytes.data() + at, tag, 4) != 0) {
            uint32_t length;
            std::memcpy(&length, bytes.data() + at + 4, 4);
            at += 8 + length;
        }
        ASSERT_LT(at + 16, bytes.size());
        const uint32_t outside = 0xFFFFFF00u;
        std::memcpy(bytes.data() + at + 12, &outside, 4); // the first record's offset
        std::string error;
        EXPECT_FALSE(GameData_Load(bytes.data(), bytes.size(), &error));
        EXPECT_NE(error.find("lies outside the game data"), std::string::npos) << error;
        GameData_Free();
    }
    GameCodeLink_SetFillFunction(nullptr);
}

// A finished asynchronous request is delivered in the frame's asynchronous phase, after the step and
// before the end step, with async_load naming its map while the handler runs.
TEST_F(RoomsFrameTest, AsynchronousEventsArriveInTheirPhase) {
    Start();
    Run_SetAsyncDrain(AsyncRequest_RunEvents);
    AsyncRequest_SetEventPerformer(Event_PerformOther);
    const int32_t map = DsMap_NewIndex();
    int32_t seen = -2;
    g_hook = [&](CInstance*, int type, int subtype) {
        if (type == 7 && subtype == 62) seen = AsyncLoadMapIndex;
    };
    AsyncRequest_CreateEvent(map, 62);
    TakeLog();
    driver.Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"obj_a@begin step", "obj_a@step", "obj_keep@step", "obj_a@other62",
                                                   "obj_a@end step", "obj_a@draw"}));
    EXPECT_EQ(seen, map);
    EXPECT_EQ(AsyncLoadMapIndex, -1);
    AsyncRequest_SetEventPerformer(nullptr);
    Run_SetAsyncDrain(nullptr);
    AsyncRequest_FreeAll();
}

// Inherited handlers: the nearest ancestor's wins and an own handler always wins; a parent cycle in
// the data ends the inheritance instead of looping.
TEST(ObjectInheritance, NearestAncestorWinsAndCyclesEnd) {
    using namespace gamedata;
    GameCodeLink_SetFillFunction(Fill);
    GameDataContents g;
    g.variables = {"score"};
    g.codeNames = {"handler", "instance_code", "room_code"};
    ObjectDef grand{"grand", -1, -1, -1, 0, true, false, false, {{7, 10, kHandler}, {3, 0, kHandler}}};
    ObjectDef parent{"parent", -1, -1, 0, 0, true, false, false, {{7, 10, kHandler}}};
    ObjectDef child{"child", -1, -1, 1, 0, true, false, false, {}};
    ObjectDef loopA{"loop_a", -1, -1, 4, 0, true, false, false, {{3, 1, kHandler}}};
    ObjectDef loopB{"loop_b", -1, -1, 3, 0, true, false, false, {}};
    g.objects = {grand, parent, child, loopA, loopB};
    const std::vector<uint8_t> bytes = WriteGameData(g);
    std::string error;
    ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    ASSERT_NE(Object_Find(2)->GetEvent(7, 10), nullptr);
    EXPECT_EQ(Object_Find(2)->GetEvent(7, 10)->owner, 1); // the parent's, not the grandparent's
    EXPECT_EQ(Object_Find(2)->GetEvent(3, 0)->owner, 0);
    EXPECT_EQ(Object_Find(1)->GetEvent(7, 10)->owner, 1);
    EXPECT_EQ(Object_Find(0)->GetEvent(3, 1), nullptr);
    ASSERT_NE(Object_Find(3)->GetEvent(3, 1), nullptr); // the cycle ended; own handlers stay
    EXPECT_EQ(Object_Find(3)->GetEvent(3, 1)->owner, 3);
    EXPECT_EQ(g_InternalObjectIndex, 5);
    GameData_Free();
    GameCodeLink_SetFillFunction(nullptr);
}

// A collision handler against an object also answers its descendants, down to a descendant the
// handler's object has a handler of its own for; children take the spread handlers of their parent.
TEST(ObjectInheritance, CollisionHandlersSpreadToDescendants) {
    using namespace gamedata;
    GameCodeLink_SetFillFunction(Fill);
    GameDataContents g;
    g.variables = {"score"};
    g.codeNames = {"handler", "instance_code", "room_code"};
    constexpr int32_t A = 0, B = 1, C = 2, D = 3, E = 4, F = 5, G = 6;
    auto object = [](const char* name, int32_t parent, std::vector<ObjectEvent> events) {
        ObjectDef o;
        o.name = name;
        o.parent = parent;
        o.events = std::move(events);
        return o;
    };
    g.objects = {object("a", -1, {{4, B, kHandler}}), object("b", -1, {}), object("c", B, {}), object("d", B, {}),
                 object("e", C, {}), object("f", -1, {{4, B, kHandler}, {4, C, kHandler}}), object("g", A, {})};
    const std::vector<uint8_t> bytes = WriteGameData(g);
    std::string error;
    ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    const struct {
        int32_t object, other;
        CEvent* handler;
    } cases[] = {
        {A, C, Object_Find(A)->GetEvent(4, B)}, {A, D, Object_Find(A)->GetEvent(4, B)}, {A, E, Object_Find(A)->GetEvent(4, B)},
        {F, C, Object_Find(F)->GetEvent(4, C)}, {F, D, Object_Find(F)->GetEvent(4, B)}, {F, E, Object_Find(F)->GetEvent(4, C)},
        {G, B, Object_Find(A)->GetEvent(4, B)}, {G, E, Object_Find(A)->GetEvent(4, B)},
        {B, A, nullptr}, {A, F, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(Object_Find(c.object)->GetEvent(4, c.other), c.handler) << c.object << " against " << c.other;
    EXPECT_NE(Object_Find(F)->GetEvent(4, C), Object_Find(F)->GetEvent(4, B));
    GameData_Free();
    GameCodeLink_SetFillFunction(nullptr);
}

TEST_F(RoomsFrameTest, EmptyRoomOrderFailsWithoutReadingOutOfRange) {
    Room_SetOrder({});
    EXPECT_EQ(Room_GetFirst(), -1);
    EXPECT_EQ(Room_GetLast(), -1);
    Game_StartFirstRoom();
    EXPECT_EQ(Room_GetCurrent(), nullptr);
}

// A room order naming a room the game does not have starts no room, and the table of running rooms is
// not grown to the index on the way (for the largest index that would be 16 GiB). The cases stop at
// the first that grows the process, before a larger one could.
TEST_F(RoomsFrameTest, AnOrderNamingNoRoomStartsNoneWithoutGrowingTheRoomTable) {
    const auto peakKiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    for (const int32_t first : {Room_Count(), int32_t{1} << 26, INT32_MAX}) {
        SCOPED_TRACE(first);
        Room_SetOrder({first});
        const long before = peakKiB();
        Game_StartFirstRoom();
        EXPECT_EQ(Room_GetCurrent(), nullptr);
        ASSERT_LT(peakKiB() - before, 64 * 1024) << "KiB more at the peak";
    }
}

// Calls a built-in through the built-in table by name.
// ---- Queued instance changes, applied between phases ----------------------------------------------

std::vector<PLObjectBase*> ListOf(InstanceListKind kind) {
    std::vector<PLObjectBase*> items;
    for (int32_t k = 0; k < InstanceList_Count(kind); ++k) items.push_back(InstanceList_At(kind, k));
    return items;
}

TEST_F(RoomsFrameTest, DeactivationMovesBetweenListsOnlyWhenApplied) {
    Start();
    CInstance* a = First(kObjA);
    int objectListDuringStep = -1;
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (self == a && type == 3 && subtype == 1) Instance_SetDeactivated(a, true);
        // obj_keep's step sees obj_a's list as the begin-step phase left it.
        if (self->objectIndex == kObjKeep && type == 3 && subtype == 0) objectListDuringStep = Object_InstanceCount(kObjA);
    };
    TakeLog();
    driver.Step();
    std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Count(log, "obj_a@begin step"), 1);
    EXPECT_EQ(Count(log, "obj_a@step"), 0);
    EXPECT_EQ(objectListDuringStep, 0);
    EXPECT_EQ(ListOf(InstanceListKind::RoomDeactivated), (std::vector<PLObjectBase*>{a}));
    EXPECT_EQ(InstanceList_Count(InstanceListKind::PendingActivation), 0);
    EXPECT_EQ(Instance_FindFirst(nullptr, nullptr, kObjA), nullptr);

    g_hook = nullptr;
    Instance_SetDeactivated(a, false);
    driver.Step();
    EXPECT_EQ(Count(TakeLog(), "obj_a@step"), 1);
    EXPECT_EQ(InstanceList_Count(InstanceListKind::RoomDeactivated), 0);
    EXPECT_EQ(Object_InstanceCount(kObjA), 1);
}

TEST_F(RoomsFrameTest, DeactivatedAndReactivatedInOnePhaseStaysActive) {
    Start();
    CInstance* a = First(kObjA);
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (self == a && type == 3 && subtype == 1) {
            Instance_SetDeactivated(a, true);
            Instance_SetDeactivated(a, false);
        }
    };
    const std::vector<PLObjectBase*> before = ListOf(InstanceListKind::RoomActive);
    TakeLog();
    driver.Step();
    EXPECT_EQ(Count(TakeLog(), "obj_a@step"), 1);
    EXPECT_EQ(ListOf(InstanceListKind::RoomActive), before);
    EXPECT_EQ(Object_InstanceCount(kObjA), 1);
}

TEST_F(RoomsFrameTest, DepthChangesMoveInstancesBetweenLayersBetweenPhases) {
    // The game data is version 2: instances are drawn by their layers, so a depth change moves the
    // instance to the automatic layer of its new depth and the active list keeps its order.
    ASSERT_TRUE(Run_IsVersionTwoMode());
    Start();
    CRoom* room = Room_GetCurrent();
    CInstance* a = First(kObjA);
    CInstance* keep = First(kObjKeep);
    CInstance* c1 = Command_InstanceCreateDepth(kObjChild, 0, 0, 10);
    CInstance* c2 = Command_InstanceCreateDepth(kObjChild, 0, 0, 20);
    CInstance* c3 = Command_InstanceCreateDepth(kObjChild, 0, 0, 30);
    EXPECT_EQ(ListOf(InstanceListKind::RoomActive), (std::vector<PLObjectBase*>{a, keep, c1, c2, c3}));
    auto depthOfLayer = [&](CInstance* i) {
        const CLayer* layer = Layer_FindById(room, i->layerId);
        return layer && layer->automatic && (i->flags & kInstanceFlagOnLayer) ? layer->depth : -99999;
    };
    EXPECT_EQ(depthOfLayer(c1), 10);
    EXPECT_EQ(depthOfLayer(c3), 30);
    // In one step: c3 and c1 change depth; c2 is deactivated and given a depth too.
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (self != a || type != 3 || subtype != 1) return;
        Instance_SetDepth(c3, -5);
        Instance_SetDepth(c1, 50);
        Instance_SetDeactivated(c2, true);
        Instance_SetDepth(c2, -10);
        EXPECT_EQ(depthOfLayer(c3), 30);
    };
    driver.Step();
    EXPECT_EQ(ListOf(InstanceListKind::RoomActive), (std::vector<PLObjectBase*>{a, keep, c1, c3}));
    EXPECT_EQ(ListOf(InstanceListKind::RoomDeactivated), (std::vector<PLObjectBase*>{c2}));
    EXPECT_EQ(depthOfLayer(c1), 50);
    EXPECT_EQ(depthOfLayer(c2), -10);
    EXPECT_EQ(depthOfLayer(c3), -5);
    // The emptied automatic layers are gone.
    EXPECT_EQ(Layer_FindAtDepth(room, 10, false), nullptr);
    EXPECT_EQ(Layer_FindAtDepth(room, 20, false), nullptr);
    EXPECT_EQ(Layer_FindAtDepth(room, 30, false), nullptr);
    g_hook = nullptr;
    // Reactivated, it comes back by the depth it was given while deactivated.
    Instance_SetDeactivated(c2, false);
    driver.Step();
    EXPECT_EQ(ListOf(InstanceListKind::RoomActive), (std::vector<PLObjectBase*>{c2, a, keep, c1, c3}));
    EXPECT_EQ(depthOfLayer(c2), -10);
}

TEST_F(RoomsFrameTest, APurgedInstanceLeavesItsLayer) {
    ASSERT_TRUE(Run_IsVersionTwoMode());
    Start();
    CRoom* room = Room_GetCurrent();
    CInstance* gone = Command_InstanceCreateDepth(kObjChild, 0, 0, 40);
    CInstance* stays = Command_InstanceCreateDepth(kObjChild, 0, 0, 41);
    const int32_t goneLayer = gone->layerId, goneId = gone->id;
    const int32_t entries = room->instanceElementMap.Count(); // the room's own instances have entries too
    ASSERT_NE(Layer_FindById(room, goneLayer), nullptr);
    Command_InstanceDestroy(gone);
    EXPECT_NE(Layer_FindById(room, goneLayer), nullptr); // until the purge
    Room_PurgeDeleted();
    EXPECT_EQ(Layer_FindById(room, goneLayer), nullptr);
    EXPECT_EQ(Layer_FindInstanceLayerId(room, goneId), -1);
    EXPECT_EQ(Layer_FindInstanceLayerId(room, stays->id), stays->layerId);
    EXPECT_EQ(room->instanceElementMap.Count(), entries - 1);
}

TEST_F(RoomsFrameTest, ObjectChangeKeepsTheOldListsUntilApplied) {
    Start();
    CInstance* a = First(kObjA);
    CInstance* keep = First(kObjKeep);
    int ownDuringPhase = -1;
    uint32_t flagsDuringPhase = 0;
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (self != a || type != 3 || subtype != 1) return;
        Instance_ChangeObject(a, kObjKeep);
        Instance_SetDepth(keep, -1); // after the change: a stays behind the re-sorted keep
        ownDuringPhase = Object_OwnInstanceCount(kObjA);
        flagsDuringPhase = a->flags;
    };
    TakeLog();
    driver.Step();
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(ownDuringPhase, 1);
    EXPECT_TRUE(flagsDuringPhase & kInstanceFlagObjectChanged);
    EXPECT_FALSE(a->flags & kInstanceFlagObjectChanged);
    EXPECT_EQ(InstanceList_Count(InstanceListKind::PendingChange), 0);
    EXPECT_EQ(Object_OwnInstanceCount(kObjA), 0);
    EXPECT_EQ(Object_OwnInstanceCount(kObjKeep), 2);
    EXPECT_EQ(Object_InstanceCount(kObjA), 0);
    EXPECT_EQ(Instance_GetObjectIndex(a), kObjKeep);
    EXPECT_EQ(Count(log, "obj_keep@step"), 2); // the change is applied before the step phase
    EXPECT_EQ(Count(log, "obj_a@step"), 0);
    EXPECT_EQ(ListOf(InstanceListKind::RoomActive), (std::vector<PLObjectBase*>{keep, a}));
}

TEST_F(RoomsFrameTest, AnInstanceDestroyedAfterItsObjectChangedLeavesEveryList) {
    Start();
    CInstance* a = First(kObjA);
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (self != a || type != 3 || subtype != 1) return;
        Instance_SetDepth(a, 3);
        Instance_ChangeObject(a, kObjChild);
        Command_InstanceDestroy(a);
    };
    driver.Step();
    g_hook = nullptr;
    driver.Step();
    EXPECT_EQ(InstanceList_Count(InstanceListKind::PendingChange), 0);
    EXPECT_EQ(Object_InstanceCount(kObjChild), 0);
    EXPECT_EQ(Object_InstanceCount(kObjA), 0);
    EXPECT_EQ(Instance_FindFirst(nullptr, nullptr, kObjChild), nullptr);
}

// ---- Per-step animation ------------------------------------------------------------------------------

// Without a sprite the frame count is 0: every index wraps (by 0) each step, below 0 as well as from 0
// up, so the animation-end event comes every step, before the begin step.
TEST_F(RoomsFrameTest, AnimationEndComesEveryStepWithoutASprite) {
    Start();
    CInstance* c = Command_InstanceCreateDepth(kObjChild, 0, 0, 0);
    std::vector<std::string> seen;
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (self != c) return;
        if (type == 7 && subtype == 7) seen.push_back("animation end at " + std::to_string(self->imageIndex));
        if (type == 3 && subtype == 1) seen.push_back("begin step");
    };
    const struct {
        float index, speed, after;
    } cases[] = {{0, 1, 1}, {0.5f, -1, -0.5f}, {-3, 1, -2}, {2.5f, 0, 2.5f}};
    for (const auto& k : cases) {
        c->imageIndex = k.index;
        c->imageSpeed = k.speed;
        seen.clear();
        driver.Step();
        EXPECT_EQ(seen, (std::vector<std::string>{"animation end at " + std::to_string(k.after), "begin step"}))
            << k.index << " " << k.speed;
        EXPECT_FLOAT_EQ(c->imageIndex, k.after);
    }
}

// Four-frame sprites timed by their own speed: 15 frames a second (0.25 a step in this 60-step game)
// and half a frame a step.
class SpriteSpeedTest : public RoomsFrameTest {
protected:
    gamedata::GameDataContents Game() const override {
        gamedata::GameDataContents g = TwoRoomGame();
        g.header.gameSpeed = 60;
        const struct {
            const char* name;
            float speed;
            int32_t type;
        } sprites[] = {{"spr_per_second", 15, 0}, {"spr_per_step", 0.5f, 1}};
        for (const auto& s : sprites) {
            const int32_t index = buildersprites::AddSprite(g, s.name, 2, 2, 0, 0);
            gamedata::SpriteDef& sprite = *g.sprites[static_cast<size_t>(index)];
            sprite.frames.assign(4, sprite.frames[0]);
            sprite.playbackSpeed = s.speed;
            sprite.playbackSpeedType = s.type;
        }
        return g;
    }
    static constexpr int32_t kPerSecond = 0, kPerStep = 1;
};

// The image index moves by the image speed times the sprite's speed, per step or over the game speed,
// and the animation-end event comes in the step the index wraps.
TEST_F(SpriteSpeedTest, TheSpritesSpeedTimesTheAnimation) {
    Start();
    struct Row {
        const char* what;
        int32_t sprite;
        float imageSpeed;
        float afterOneStep;
        std::vector<int> endSteps; // in the first 20 steps
    };
    const Row rows[] = {
        {"15 frames a second", kPerSecond, 1, 0.25f, {16}},
        {"15 frames a second at image speed 2", kPerSecond, 2, 0.5f, {8, 16}},
        {"15 frames a second backwards", kPerSecond, -1, 3.75f, {1, 17}},
        {"half a frame a step", kPerStep, 1, 0.5f, {8, 16}},
    };
    std::vector<CInstance*> instances;
    for (const Row& row : rows) {
        CInstance* c = Command_InstanceCreateDepth(kObjChild, 0, 0, 0);
        ASSERT_NE(c, nullptr);
        Instance_SetSpriteIndex(c, row.sprite);
        c->imageIndex = 0;
        c->imageSpeed = row.imageSpeed;
        instances.push_back(c);
    }
    std::vector<std::vector<int>> ends(instances.size());
    int step = 0;
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (type != 7 || subtype != 7) return;
        for (size_t k = 0; k < instances.size(); ++k)
            if (self == instances[k]) ends[k].push_back(step);
    };
    for (step = 1; step <= 20; ++step) {
        driver.Step();
        if (step != 1) continue;
        for (size_t k = 0; k < instances.size(); ++k)
            EXPECT_FLOAT_EQ(instances[k]->imageIndex, rows[k].afterOneStep) << rows[k].what;
    }
    for (size_t k = 0; k < instances.size(); ++k) EXPECT_EQ(ends[k], rows[k].endSteps) << rows[k].what;
}

RValue CallBuiltin(const char* name, PLObjectBase* self, std::vector<double> args) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<RValue> values;
    for (double a : args) values.push_back(RValue_MakeReal(a));
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    RValue result = RValue_MakeUndefined();
    Builtin_CallByIndex(self, self, result, static_cast<int>(pointers.size()), id, pointers.data());
    return result;
}

class RoomsBuiltinsTest : public RoomsFrameTest {
protected:
    void SetUp() override {
        RoomsFrameTest::SetUp();
        Code_Function_FreeAll();
        Misc_RegisterFunctions();
        Game_RegisterFunctions();
    }
    void TearDown() override {
        RoomsFrameTest::TearDown();
        Code_Function_FreeAll();
    }
};

TEST_F(RoomsBuiltinsTest, EventAndAlarmBuiltins) {
    Start();
    CInstance* a = First(kObjA);
    TakeLog();
    CallBuiltin("event_user", a, {0});
    CallBuiltin("event_perform", a, {7, 4});
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"obj_a@other10", "obj_a@room start"}));
    CallBuiltin("alarm_set", a, {2, 5});
    CallBuiltin("alarm_set", a, {-1, 9}); // ignored
    const RValue set = CallBuiltin("alarm_get", a, {2});
    const RValue outside = CallBuiltin("alarm_get", a, {12});
    EXPECT_EQ(RValue_ToReal(&set), 5);
    EXPECT_EQ(RValue_ToReal(&outside), -1);
}

TEST_F(RoomsBuiltinsTest, GameSpeedBuiltins) {
    CallBuiltin("game_set_speed", nullptr, {30, 0});
    RValue perFrame = CallBuiltin("game_get_speed", nullptr, {1});
    EXPECT_NEAR(RValue_ToReal(&perFrame), 33333.333, 0.001);
    CallBuiltin("game_set_speed", nullptr, {0, 1});
    RValue fps = CallBuiltin("game_get_speed", nullptr, {0});
    EXPECT_EQ(RValue_ToReal(&fps), 0);
    CallBuiltin("game_set_speed", nullptr, {60, 0});
}

TEST_F(RoomsBuiltinsTest, GameEndWithACodeEndsTheLoopWithThatExitStatus) {
    Start();
    g_ExitCode = 0;
    g_hook = [](CInstance* self, int type, int subtype) {
        if (type == 3 && subtype == 0) CallBuiltin("game_end", self, {3});
    };
    driver.Step(5);
    EXPECT_FALSE(Program_IsRunning());
    EXPECT_EQ(g_ExitCode, 3);
    g_ExitCode = 0;
}

// ---- Instance and room commands -------------------------------------------------------------------

// instance_change with events: the old object's destroy and clean-up, then the new object's pre-create
// and create, run as the new object; the lists follow between phases, and instance_number counts the
// instance once, under its new object only.
TEST_F(RoomsBuiltinsTest, InstanceChangeRunsTheEventsAndCountsOnce) {
    Start();
    CInstance* a = First(kObjA);
    TakeLog();
    CallBuiltin("instance_change", a, {kObjKeep, 1});
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"obj_keep@create"}));
    EXPECT_EQ(Instance_GetObjectIndex(a), kObjKeep);
    EXPECT_TRUE(a->flags & kInstanceFlagPersistent); // the new object is persistent
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const RValue keep = CallBuiltin("instance_number", nullptr, {kObjKeep});
        const RValue old = CallBuiltin("instance_number", nullptr, {kObjA});
        EXPECT_EQ(RValue_ToReal(&keep), 2);
        EXPECT_EQ(RValue_ToReal(&old), 0);
        driver.Step();
    }
    TakeLog();
    CallBuiltin("instance_change", a, {kObjKeep, 1}); // its own object: nothing
    EXPECT_TRUE(TakeLog().empty());
    try {
        CallBuiltin("instance_change", a, {42, 0});
        ADD_FAILURE() << "no error";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find("Asking to change into non-existing object: 42"), std::string::npos) << e.what();
    }
}

// instance_number while changes wait between phases.
TEST_F(RoomsFrameTest, InstanceCountDuringAStep) {
    Start();
    CInstance* a = First(kObjA);
    struct Case {
        const char* what;
        std::function<void()> change;
        int32_t target, expected;
    };
    const Case cases[] = {
        {"created during the step", [] { Command_InstanceCreateDepth(kObjChild, 0, 0, 0); }, kObjChild, 1},
        {"created, counted under the parent", [] { Command_InstanceCreateDepth(kObjChild, 0, 0, 0); }, kObjA, 2},
        {"deactivated", [&] { Instance_SetDeactivated(a, true); }, kObjA, 0},
        {"deactivated and reactivated", [&] { Instance_SetDeactivated(a, true); Instance_SetDeactivated(a, false); }, kObjA, 1},
        {"changed into another object", [&] { Instance_ChangeObject(a, kObjChild); }, kObjChild, 1},
        {"changed away", [&] { Instance_ChangeObject(a, kObjChild); }, kObjA, 0},
        {"all", [] { Command_InstanceCreateDepth(kObjChild, 0, 0, 0); }, -3, 3},
        {"an id", [] {}, 100001, 1},
        {"noone", [] {}, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t during = -1;
        bool done = false;
        g_hook = [&](CInstance* self, int type, int subtype) {
            if (done || self != a || type != 3 || subtype != 1) return;
            done = true;
            c.change();
            during = Instance_Count(c.target);
        };
        driver.Step();
        EXPECT_EQ(during, c.expected);
        g_hook = nullptr;
        // Back to one obj_a and one obj_keep for the next case.
        if (a->flags & kInstanceFlagDeactivated) Instance_SetDeactivated(a, false);
        if (a->objectIndex != kObjA) Instance_ChangeObject(a, kObjA);
        for (PLObjectBase* i : Room_ActiveSnapshot())
            if (Instance_GetObjectIndex(i) == kObjChild) Command_InstanceDestroy(i);
        driver.Step();
    }
}

TEST_F(RoomsBuiltinsTest, RoomNextAndPreviousStopAtTheEndsOfTheOrder) {
    const struct {
        const char* name;
        double room, expected;
    } cases[] = {{"room_next", kRoomFirst, kRoomSecond}, {"room_next", kRoomSecond, -1}, {"room_next", 7, -1},
                 {"room_previous", kRoomSecond, kRoomFirst}, {"room_previous", kRoomFirst, -1}, {"room_previous", -1, -1}};
    for (const auto& c : cases) {
        const RValue r = CallBuiltin(c.name, nullptr, {c.room});
        EXPECT_EQ(RValue_ToReal(&r), c.expected) << c.name << "(" << c.room << ")";
    }
}

TEST(PositiveFmod, RemaindersArePositive) {
    const struct {
        float a, b, expected;
    } cases[] = {{-1, 4, 3}, {5, 0, 5}, {5, -2, 5}, {7.5f, 2, 1.5f}, {-0.5f, 1, 0.5f}, {8, 4, 0}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(PositiveFmod(c.a, c.b), c.expected) << c.a << " by " << c.b;
}

// The debugger gets debug_event's text and the room switches as event messages.
std::vector<std::string> g_debuggerEvents;

TEST_F(RoomsBuiltinsTest, DebuggerEventsAreSent) {
    g_debuggerEvents.clear();
    Debugger_SetEventSink([](const char* text) { g_debuggerEvents.push_back(text); });
    Start();
    CallBuiltin("room_goto", nullptr, {kRoomSecond});
    driver.Step();
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "VMTraceOn please");
    RValue* args[] = {&text};
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("debug_event", &id));
    RValue result = RValue_MakeUndefined();
    Builtin_CallByIndex(nullptr, nullptr, result, 1, id, args);
    RValue_FreeToUndefined(&text);
    Debugger_SetEventSink(nullptr);
    EXPECT_EQ(g_debuggerEvents, (std::vector<std::string>{"SwitchRoom to rm_second", "VMTraceOn please"}));
}

// game_restart ends the game (room end, game end) and starts it again from the first room after the
// frame; the persistent instance of the old game does not survive into the new one.
TEST_F(RoomsBuiltinsTest, GameRestartStartsAgainFromTheFirstRoom) {
    Start();
    Command_RoomGoto(kRoomSecond);
    driver.Step(2);
    bool asked = false;
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (!asked && type == 3 && subtype == 0) {
            asked = true;
            CallBuiltin("game_restart", self, {});
        }
    };
    TakeLog();
    driver.Step();
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Count(log, "obj_a@game end"), 1);
    EXPECT_EQ(Count(log, "obj_a@game start"), 1);
    EXPECT_EQ(Count(log, "obj_keep@create"), 1);
    EXPECT_EQ(Room_GetCurrentIndex(), kRoomFirst);
    EXPECT_EQ(Run_GetRoomStepCount(), 0);
    EXPECT_EQ(Instance_Count(kObjKeep), 1);
    EXPECT_EQ(Instance_Count(kObjA), 1);
    EXPECT_TRUE(Program_IsRunning());
}

TEST(FramePacing, VsyncShortcutAndBudget) {
    struct Case {
        const char* what;
        int32_t target;
        double refresh;
        bool shortcut;
        int64_t budget;
        int32_t interval;
    };
    const Case cases[] = {
        {"60 on 60 Hz", 60, 60, true, 0, 1},
        {"30 on 60 Hz", 30, 60, true, 0, 2},
        {"30 on 144 Hz (ratio 4.8)", 30, 144, true, 33333, 1},
        {"no shortcut", 60, 60, false, 16666, 1},
        {"speed below 1 raised to 1", 0, 60, false, 1000000, 1},
    };
    for (const Case& c : cases) {
        const FramePacing p = Run_ComputePacing(c.target, 0, c.refresh, true, c.shortcut);
        EXPECT_EQ(p.budget, c.budget) << c.what;
        EXPECT_EQ(p.swapInterval, c.interval) << c.what;
    }
    EXPECT_EQ(Run_ComputePacing(60, 20000, 60, true, false).budget, 0) << "a long frame waits nothing";
}

// While the debugger holds the game, or the game freezes in the background (a headless run never has
// the focus), iterations run no events and count no frame; afterwards frames run again.
TEST_F(RoomsFrameTest, HeldFramesRunNoEvents) {
    Start();
    const struct {
        const char* what;
        void (*hold)(bool);
    } cases[] = {{"debugger pause", Run_SetDebuggerPaused}, {"freeze when inactive", Run_SetFreezeWhenInactive}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TakeLog();
        const int32_t steps = Run_GetRoomStepCount();
        c.hold(true);
        driver.Step(3);
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_EQ(Run_GetRoomStepCount(), steps);
        c.hold(false);
        driver.Step();
        EXPECT_EQ(Count(TakeLog(), "obj_a@step"), 1);
        EXPECT_EQ(Run_GetRoomStepCount(), steps + 1);
    }
}

// The step count a saved game sets may be any number; a step past the largest goes on from the
// smallest (it overflowed a signed integer).
TEST_F(RoomsFrameTest, TheStepCountGoesOnPastTheLargestNumber) {
    Start();
    Run_SetRoomStepCount(std::numeric_limits<int32_t>::max());
    driver.Step();
    EXPECT_EQ(Run_GetRoomStepCount(), std::numeric_limits<int32_t>::min());
    driver.Step();
    EXPECT_EQ(Run_GetRoomStepCount(), std::numeric_limits<int32_t>::min() + 1);
}

// Every iteration starts with an empty script call stack.
TEST_F(RoomsFrameTest, IterationsStartWithNoScriptFrame) {
    Start();
    ScriptStackFrame stale{nullptr, "left behind", 3};
    ScriptStack_RestoreHead(&stale);
    const ScriptStackFrame* seen = &stale;
    g_hook = [&](CInstance*, int, int) { seen = ScriptStack_Head(); };
    driver.Step();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(ScriptStack_Head(), nullptr);
}

// ---- Motion ----------------------------------------------------------------------------------------

// One step of friction and gravity on an instance at rest at (100, 100), then the move by its speeds.
TEST_F(RoomsFrameTest, FrictionGravityAndTheMovePass) {
    Start();
    CInstance* a = First(kObjA);
    struct Case {
        const char* what;
        float direction, speed, friction, gravityDirection, gravity;
        float speedAfter, hspeedAfter, vspeedAfter, directionAfter;
    };
    const Case cases[] = {
        {"friction past 0 stops", 0, 0.3f, 0.5f, 270, 0, 0, 0, 0, 0},
        {"friction on a negative speed", 0, -2, 0.5f, 270, 0, -1.5f, -1.5f, 0, 0},
        {"friction at rest changes nothing", 90, 0, 1, 270, 0, 0, 0, 0, 90},
        {"negative friction speeds up", 0, 2, -1, 270, 0, 3, 3, 0, 0},
        {"gravity down", 0, 0, 0, 270, 1, 1, 0, 1, 270},
        {"gravity right on a rising instance", 90, 2, 0, 0, 2, 2.828427f, 2, -2, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->x = a->y = 100;
        a->direction = c.direction;
        a->speed = c.speed;
        Instance_ComputeSpeedComponents(a);
        a->friction = c.friction;
        a->gravityDirection = c.gravityDirection;
        a->gravity = c.gravity;
        EXPECT_FALSE(Run_MoveInstances(false));
        EXPECT_NEAR(a->speed, c.speedAfter, 1e-5);
        EXPECT_NEAR(a->hspeed, c.hspeedAfter, 1e-5);
        EXPECT_NEAR(a->vspeed, c.vspeedAfter, 1e-5);
        EXPECT_NEAR(a->direction, c.directionAfter, 1e-4);
        EXPECT_EQ(a->x, 100 + a->hspeed);
        EXPECT_EQ(a->y, 100 + a->vspeed);
    }
}

TEST_F(RoomsFrameTest, DirectionAndSpeedFromTheComponents) {
    Start();
    CInstance* a = First(kObjA);
    const struct {
        float h, v, direction, speed;
    } cases[] = {{3, -4, 53.130104f, 5}, {0, 0, 0, 0}, {0, 2, 270, 2}, {0, -2, 90, 2}, {-1, 0, 180, 1}, {1, 1, 315, 1.4142135f}};
    for (const auto& c : cases) {
        a->hspeed = c.h;
        a->vspeed = c.v;
        Instance_ComputeDirectionAndSpeed(a);
        EXPECT_NEAR(a->direction, c.direction, 1e-4) << c.h << ", " << c.v;
        EXPECT_FLOAT_EQ(a->speed, c.speed) << c.h << ", " << c.v;
    }
    a->direction = 270;
    a->speed = 3;
    Instance_ComputeSpeedComponents(a);
    EXPECT_EQ(a->hspeed, 0); // cos 270 snaps to 0
    EXPECT_EQ(a->vspeed, 3);
}

// Previous x and y are taken at the start of every step, before any event; the move comes after the
// step event and before the end step.
TEST_F(RoomsFrameTest, InstancesMoveAfterTheStepAndKeepTheirPreviousPosition) {
    Start();
    CInstance* a = First(kObjA);
    a->hspeed = 2;
    a->vspeed = -1;
    std::vector<std::string> seen;
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (self != a || type != 3) return;
        seen.push_back(std::to_string(subtype) + ": " + std::to_string(static_cast<int>(self->x)) + "," +
                       std::to_string(static_cast<int>(self->y)) + " from " + std::to_string(static_cast<int>(self->xprevious)) +
                       "," + std::to_string(static_cast<int>(self->yprevious)));
    };
    driver.Step(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"1: 10,10 from 10,10", "0: 10,10 from 10,10", "2: 12,9 from 10,10",
                                              "1: 12,9 from 12,9", "0: 12,9 from 12,9", "2: 14,8 from 12,9"}));
}

// ---- Room records onto instances, purging -----------------------------------------------------------

class RoomsDetailTest : public RoomsFrameTest {
protected:
    // Legacy mode: a view shows its rectangle (in version-2 mode a view needs a camera).
    void SetUp() override {
        RoomsFrameTest::SetUp();
        Run_SetVersionTwoMode(false);
    }
    // The first room's obj_a record is drawn scaled, turned and translucent, and the room shows view 0
    // (the room's top-left 100 x 100) and view 1 (disabled); obj_a handles outside view 0 and 1, the
    // keyboard events for key 65 and "any"/"none", and a collision with obj_keep, which handles a
    // collision with obj_a.
    gamedata::GameDataContents Game() const override {
        gamedata::GameDataContents g = TwoRoomGame();
        gamedata::RoomInstanceDef& r = g.rooms[kRoomFirst].instances[0];
        r.xscale = 2;
        r.yscale = -1;
        r.imageSpeed = 0.5f;
        r.imageIndex = 3;
        r.colour = 0x80123456u;
        r.angle = 45;
        g.rooms[kRoomFirst].enableViews = true;
        gamedata::RoomViewDef view0;
        view0.width = view0.height = 100;
        gamedata::RoomViewDef view1;
        view1.enabled = false;
        g.rooms[kRoomFirst].views = {view0, view1};
        gamedata::RoomTileDef tile;
        tile.x = 5;
        tile.y = 6;
        tile.background = 2;
        tile.sourceLeft = 16;
        tile.depth = 1000;
        tile.id = 10000001;
        tile.xscale = 2;
        tile.colour = 0x40ABCDEFu;
        g.rooms[kRoomFirst].tiles = {tile};
        for (auto [t, s] : std::vector<std::pair<uint32_t, uint32_t>>{
                 {7, 40}, {7, 41}, {5, 65}, {9, 65}, {10, 65}, {5, 0}, {5, 1}, {9, 0}, {9, 1}, {10, 0}, {10, 1}, {4, kObjKeep}})
            g.objects[kObjA].events.push_back({t, s, kHandler});
        g.objects[kObjKeep].events.push_back({4, kObjA, kHandler});
        g.header.functionClassifications = uint64_t{1} << 57;
        return g;
    }
};

TEST_F(RoomsDetailTest, RoomRecordsGiveNewInstancesTheirDrawingFields) {
    Start();
    CInstance* a = First(kObjA);
    EXPECT_EQ(a->imageXScale, 2);
    EXPECT_EQ(a->imageYScale, -1);
    EXPECT_EQ(a->imageAngle, 45);
    EXPECT_EQ(a->imageBlend, 0x123456u);
    EXPECT_FLOAT_EQ(a->imageAlpha, 128.0f / 255.0f);
    EXPECT_EQ(a->imageSpeed, 0.5f);
    EXPECT_EQ(a->imageIndex, 3);
    EXPECT_FALSE(a->flags & kInstanceFlagSimpleDraw);
    CInstance* keep = First(kObjKeep); // a record with the defaults
    EXPECT_EQ(keep->imageXScale, 1);
    EXPECT_EQ(keep->imageAlpha, 1);
    EXPECT_EQ(keep->imageBlend, 0xFFFFFFu);
    EXPECT_TRUE(keep->flags & kInstanceFlagSimpleDraw);
    EXPECT_EQ(a->xstart, 10);
    EXPECT_EQ(a->xprevious, 10);
}

TEST_F(RoomsDetailTest, TheRunningRoomHasTheDataTilesAndViews) {
    Start();
    const CRoom* room = Room_GetCurrent();
    ASSERT_EQ(room->tiles.size(), 1u);
    const RoomTile& t = room->tiles[0];
    EXPECT_EQ(t.x, 5);
    EXPECT_EQ(t.y, 6);
    EXPECT_EQ(t.background, 2);
    EXPECT_EQ(t.sourceLeft, 16);
    EXPECT_EQ(t.width, 16);
    EXPECT_EQ(t.depth, 1000);
    EXPECT_EQ(t.id, 10000001);
    EXPECT_EQ(t.xscale, 2);
    EXPECT_EQ(t.yscale, 1);
    EXPECT_EQ(t.blend, 0xABCDEF);
    EXPECT_FLOAT_EQ(t.alpha, 64.0f / 255.0f);
    EXPECT_TRUE(t.visible);
    EXPECT_TRUE(room->enableViews);
    EXPECT_TRUE(room->views[0].enabled);
    EXPECT_EQ(room->views[0].viewWidth, 100);
    EXPECT_EQ(room->views[0].portWidth, 640);
    EXPECT_EQ(room->views[0].borderH, 32);
    EXPECT_EQ(room->views[0].object, -1);
    EXPECT_FALSE(room->views[1].enabled);
    EXPECT_FALSE(room->views[2].enabled);
}

// The object's physics block as the data builder writes it (format 9 and up).
TEST_F(RoomsFrameTest, ObjectsKeepTheirPhysicsBlock) {
    const CObjectResource* a = Object_Find(kObjA);
    EXPECT_FALSE(a->usesPhysics);
    EXPECT_FALSE(a->sensor);
    EXPECT_EQ(a->shape, 1);
    EXPECT_FLOAT_EQ(a->density, 0.5f);
    EXPECT_FLOAT_EQ(a->restitution, 0.1f);
    EXPECT_EQ(a->collisionGroup, 0);
    EXPECT_FLOAT_EQ(a->linearDamping, 0.1f);
    EXPECT_FLOAT_EQ(a->angularDamping, 0.1f);
    EXPECT_FLOAT_EQ(a->friction, 0.2f);
    EXPECT_TRUE(a->awake);
    EXPECT_FALSE(a->kinematic);
    EXPECT_TRUE(a->physicsVertices.empty());
}

// Own handlers against inherited ones; dropping the inherited ones and taking them again; deleting an
// object leaves its heirs' handlers usable.
TEST_F(RoomsFrameTest, OwnAndInheritedHandlersOfTheObjectTable) {
    CObjectResource* child = Object_Find(kObjChild);
    CObjectResource* parent = Object_Find(kObjA);
    EXPECT_EQ(child->GetOwnEvent(3, 0), nullptr);
    EXPECT_EQ(child->GetEvent(3, 0), parent->GetEvent(3, 0));
    EXPECT_NE(child->GetOwnEvent(7, 7), nullptr);
    child->RemoveInheritedEvents();
    EXPECT_EQ(child->GetEvent(3, 0), nullptr);
    EXPECT_NE(child->GetEvent(7, 7), nullptr);
    child->InheritEvents();
    EXPECT_EQ(child->GetEvent(3, 0), parent->GetEvent(3, 0));

    Start();
    Object_Delete(kObjA);
    EXPECT_FALSE(Object_Exists(kObjA));
    EXPECT_STREQ(Object_GetName(kObjA), "<undefined>");
    CInstance* c = Command_InstanceCreateDepth(kObjChild, 0, 0, 0);
    TakeLog();
    Event_PerformOnInstance(c, c, 3, 0); // the inherited handler of the deleted parent still runs
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"obj_child@step"}));
}

// Collision tracking: an object whose ancestor takes part in collisions is tracked once it gets an
// instance; marking descends to the children that have neither flag.
TEST_F(RoomsFrameTest, CollisionTrackingOfObjects) {
    Start();
    constexpr uint32_t kEither = kObjectFlagCollisions | kObjectFlagCollisionTracked;
    Object_Find(kObjA)->flags |= kObjectFlagCollisions;
    EXPECT_FALSE(Object_Find(kObjChild)->flags & kEither);
    Command_InstanceCreateDepth(kObjChild, 0, 0, 0);
    EXPECT_TRUE(Object_Find(kObjChild)->flags & kObjectFlagCollisionTracked);
    Command_InstanceCreateDepth(kObjKeep, 0, 0, 0); // no ancestor: unchanged
    EXPECT_FALSE(Object_Find(kObjKeep)->flags & kEither);

    Object_Find(kObjA)->flags &= ~kEither;
    Object_Find(kObjChild)->flags &= ~kEither;
    Object_Find(kObjA)->MarkCollisionTracked();
    EXPECT_TRUE(Object_Find(kObjA)->flags & kObjectFlagCollisionTracked);
    EXPECT_TRUE(Object_Find(kObjChild)->flags & kObjectFlagCollisionTracked);
    EXPECT_FALSE(Object_Find(kObjKeep)->flags & kEither);
}

// The room table at run time: added rooms are empty, a duplicate carries the source's settings and
// records with codes of its own (it starts and runs them), an assigned room takes the source's contents
// under its own name.
TEST_F(RoomsFrameTest, RoomsAddedDuplicatedAndAssigned) {
    const int32_t added = Room_Add();
    EXPECT_EQ(added, 2);
    EXPECT_STREQ(Room_Name(added), "__newroom2");
    EXPECT_EQ(Room_Data(added)->speed, 30);
    EXPECT_TRUE(Room_Data(added)->instances.empty());

    const int32_t copy = Room_Duplicate(kRoomFirst);
    EXPECT_EQ(copy, 3);
    EXPECT_STREQ(Room_Name(copy), "__newroom3");
    const CRoom* source = Room_Data(kRoomFirst);
    const CRoom* duplicate = Room_Data(copy);
    EXPECT_EQ(duplicate->width, 320);
    ASSERT_EQ(duplicate->instances.size(), source->instances.size());
    EXPECT_NE(duplicate->instances[0].creationCode, source->instances[0].creationCode);
    EXPECT_NE(duplicate->creationCode, source->creationCode);
    EXPECT_EQ(Room_Duplicate(9), -1);

    EXPECT_TRUE(Room_Assign(added, kRoomSecond));
    EXPECT_STREQ(Room_Name(added), "__newroom2");
    EXPECT_TRUE(Room_Data(added)->persistent);
    EXPECT_EQ(Room_Data(added)->instances.size(), 1u);
    EXPECT_FALSE(Room_Assign(added, 9));
    EXPECT_FALSE(Room_Assign(9, added));

    const int32_t id = Room_AddInstanceRecord(copy, 7.9f, 8, kObjChild);
    EXPECT_GT(id, 100000);
    EXPECT_EQ(Room_AddInstanceRecord(9, 0, 0, kObjChild), -1);

    Start();
    Command_RoomGoto(copy);
    TakeLog();
    driver.Step();
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Count(log, "obj_a code"), 1); // the duplicate's own copy of the creation code
    EXPECT_EQ(Count(log, "room code (event type -2)"), 1);
    CInstance* added_instance = static_cast<CInstance*>(CInstance_Find(id));
    ASSERT_NE(added_instance, nullptr);
    EXPECT_EQ(added_instance->x, 7);
    EXPECT_EQ(Instance_GetObjectIndex(added_instance), kObjChild);
}

TEST(RoomTiles, AddedTilesTakeNewIdsAndSortDeepestFirst) {
    CRoom room;
    Room_SetLastTileId(10000000);
    const float depths[] = {5, 20, 5, -3, 20};
    for (float d : depths) {
        RoomTile t;
        t.depth = d;
        const auto position = static_cast<int32_t>(room.tiles.size());
        t.x = static_cast<float>(position);
        EXPECT_EQ(Room_AddTile(&room, t), position);
    }
    EXPECT_EQ(room.tiles[0].id, 10000001);
    EXPECT_EQ(room.tiles[4].id, 10000005);
    Room_SortTiles(&room);
    std::vector<float> order;
    for (const RoomTile& t : room.tiles) order.push_back(t.x);
    EXPECT_EQ(order, (std::vector<float>{1, 4, 0, 2, 3})); // deepest first, equal depths in their order
}

TEST_F(RoomsFrameTest, InstancesDestroyedWhileDeactivatedAreFreedByTheNextPurge) {
    Start();
    struct Case {
        const char* what;
        int active, deactivated; // destroyed instances of each list
    };
    const Case cases[] = {{"one deactivated", 0, 1}, {"active and deactivated", 3, 2}, {"more than 250", 200, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> ids;
        std::vector<CInstance*> asleep;
        for (int k = 0; k < c.active + c.deactivated; ++k) {
            CInstance* i = Command_InstanceCreateDepth(kObjChild, 1, 1, 0);
            ids.push_back(i->id);
            if (k >= c.active) {
                Instance_SetDeactivated(i, true);
                asleep.push_back(i);
            }
        }
        driver.Step();
        ASSERT_EQ(InstanceList_Count(InstanceListKind::RoomDeactivated), c.deactivated);
        for (int32_t id : ids) Command_InstanceDestroy(static_cast<CInstance*>(CInstance_Find(id)));
        driver.Step();
        EXPECT_EQ(InstanceList_Count(InstanceListKind::RoomDeactivated), 0);
        for (int32_t id : ids) EXPECT_EQ(CInstance_Find(id), nullptr);
        EXPECT_EQ(Instance_GetDestroyedCount(), 0);
        EXPECT_EQ(Instance_Count(kObjA), 1);
    }
}

// Collision pairs: obj_a and obj_keep handle each other (one pair, lower index first); obj_keep's
// handler against obj_a also answers obj_a's child, and obj_child inherits obj_a's handler against
// obj_keep: one more pair, listed from obj_keep, which is visited first. The pair list is kept only when
// the header says the game uses the collision built-ins, the flags always.
TEST_F(RoomsDetailTest, CollisionPairsAreListedOncePerPair) {
    for (bool used : {true, false}) {
        SCOPED_TRACE(used);
        ObjectLists_SetCollisionFunctionsUsed(used);
        ObjectLists_Rebuild();
        const std::vector<CollisionPair>& pairs = ObjectLists_GetCollisionPairs();
        ASSERT_EQ(pairs.size(), used ? 2u : 0u);
        if (used) {
            EXPECT_EQ(pairs[0].first, kObjA);
            EXPECT_EQ(pairs[0].second, kObjKeep);
            EXPECT_TRUE(pairs[0].active);
            EXPECT_EQ(pairs[1].first, kObjKeep);
            EXPECT_EQ(pairs[1].second, kObjChild);
        }
        for (int32_t o : {kObjA, kObjKeep, kObjChild}) EXPECT_TRUE(Object_Find(o)->flags & kObjectFlagCollisions) << o;
    }
}

// The keyboard pump runs after the alarms and before the step: per key the keyboard event and then the
// press, releases, and last the "any key" (1) or "no key" (0) subtype of each of the three events.
TEST_F(RoomsDetailTest, KeyEventsComeBetweenAlarmsAndStep) {
    Start();
    First(kObjA)->alarm[0] = 1;
    IO_ResetState();
    IO_CopyMessageState(); // the first transfer seeds the message side: done before the keys come
    IO_OnKeyDown(66, false);
    IO_CopyMessageState(); // 66 is down from a frame before
    IO_OnKeyDown(65, false);
    IO_OnKeyUp(66);            // no handler for 66, but it counts for "any release" (and "any key")
    IO_OnKeyDown(3, false);    // below 8: never an event, never "any"
    TakeLog();
    driver.Step();
    std::vector<std::string> log = TakeLog();
    EXPECT_EQ(log, (std::vector<std::string>{"obj_a@begin step", "obj_a@alarm0", "obj_a@5/65", "obj_a@9/65", "obj_a@5/1",
                                             "obj_a@9/1", "obj_a@10/1", "obj_a@step", "obj_keep@step", "obj_a@end step",
                                             "obj_a@draw"}));
    IO_ClearKeys();
    driver.Step();
    log = TakeLog();
    EXPECT_EQ(Count(log, "obj_a@5/0"), 1);
    EXPECT_EQ(Count(log, "obj_a@9/0"), 1);
    EXPECT_EQ(Count(log, "obj_a@10/0"), 1);
    EXPECT_EQ(Count(log, "obj_a@5/65"), 0);
}

// Outside view 0 comes every step while the instance is outside the view's rectangle; view 1 is not
// enabled and tests nothing.
TEST_F(RoomsDetailTest, OutsideViewComesEveryStepWhileOutside) {
    Start();
    CInstance* a = First(kObjA);
    const struct {
        float x, y;
        bool outside;
    } cases[] = {{50, 50, false}, {100, 100, false}, {101, 50, true}, {101, 50, true}, {-1, 0, true}, {0, 0, false}};
    TakeLog();
    for (const auto& c : cases) {
        a->x = c.x;
        a->y = c.y;
        driver.Step();
        const std::vector<std::string> log = TakeLog();
        EXPECT_EQ(Count(log, "obj_a@other40"), c.outside ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(Count(log, "obj_a@other41"), 0);
    }
}

// A timeline at speed 1 with moments at 0 and 5, looping: the moments run at steps 1 and 6, then the
// position wraps and moment 0 runs again at step 7. Moments run after the begin step and before the
// alarms, with the timeline as the event object and 100000 as the event type.
TEST_F(RoomsDetailTest, TimelineMomentsRunInTheirPhaseAndLoop) {
    Start();
    CInstance* a = First(kObjA);
    std::vector<TimelineMoment> moments(2);
    moments[0].time = 0;
    moments[0].event = new CEvent(new CCode(kHandler, 0), 7);
    moments[1].time = 5;
    moments[1].event = new CEvent(new CCode(kHandler, 0), 7);
    TimeLine_SetMoments(7, &moments);
    a->PathState()->timelineIndex = 7;
    a->PathState()->timelineSpeed = 1;
    a->PathState()->timelinePosition = 0;
    a->flags |= kInstanceFlagTimelineRunning | kInstanceFlagTimelineLoops;
    a->alarm[0] = 1;
    int eventObject = -2;
    g_hook = [&](CInstance*, int type, int) {
        if (type == kEventTypeTimelineMoment) eventObject = g_CurrentObjectIndex;
    };
    TakeLog();
    std::vector<std::string> ran;
    for (int step = 1; step <= 8; ++step) {
        driver.Step();
        for (const std::string& l : TakeLog())
            if (l.find("100000/") != std::string::npos) ran.push_back(std::to_string(step) + ": " + l);
        if (step == 1) {
            EXPECT_EQ(eventObject, 7);
        }
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"1: obj_a@100000/0", "6: obj_a@100000/5", "7: obj_a@100000/0"}));

    // Order within a frame, and a moment that moves the position keeps it.
    a->PathState()->timelinePosition = 0;
    g_hook = [&](CInstance* self, int type, int) {
        if (type == kEventTypeTimelineMoment) self->PathState()->timelinePosition = 3;
    };
    a->alarm[0] = 1;
    driver.Step();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"obj_a@begin step", "obj_a@100000/0", "obj_a@alarm0", "obj_a@5/0",
                                                   "obj_a@9/0", "obj_a@10/0", "obj_a@step", "obj_keep@step",
                                                   "obj_a@end step", "obj_a@draw"}));
    EXPECT_EQ(a->PathState()->timelinePosition, 3);
    TimeLine_SetMoments(7, nullptr);
    for (TimelineMoment& m : moments) delete m.event;
}

} // namespace
