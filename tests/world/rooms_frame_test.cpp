// Objects, events, rooms and the frame loop over a two-room game written by the game-data builder,
// with C++ handlers that log what runs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/game_builtins.h"
#include "engine/app/game_data_file.h"
#include "engine/app/run_state.h"
#include "engine/code/builtin_table.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_tables.h"
#include "engine/library/misc_registration.h"
#include "engine/world/async_event.h"
#include "engine/world/event_pumps.h"
#include "engine/code/game_code_link.h"
#include "engine/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/value_conversion.h"
#include "engine/core/runtime_error.h"
#include "engine/world/event_context.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_selection.h"
#include "engine/world/object_names.h"
#include "engine/world/object_table.h"
#include "engine/world/pending_changes.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"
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
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(TwoRoomGame());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    }
    void TearDown() override {
        g_hook = nullptr;
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
    }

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

TEST_F(RoomsFrameTest, EmptyRoomOrderFailsWithoutReadingOutOfRange) {
    Room_SetOrder({});
    EXPECT_EQ(Room_GetFirst(), -1);
    EXPECT_EQ(Room_GetLast(), -1);
    Game_StartFirstRoom();
    EXPECT_EQ(Room_GetCurrent(), nullptr);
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

TEST_F(RoomsFrameTest, DepthChangesResortTheActiveListBetweenPhases) {
    Start();
    CInstance* a = First(kObjA);
    CInstance* keep = First(kObjKeep);
    CInstance* c1 = Command_InstanceCreateDepth(kObjChild, 0, 0, 10);
    CInstance* c2 = Command_InstanceCreateDepth(kObjChild, 0, 0, 20);
    CInstance* c3 = Command_InstanceCreateDepth(kObjChild, 0, 0, 30);
    EXPECT_EQ(ListOf(InstanceListKind::RoomActive), (std::vector<PLObjectBase*>{a, keep, c1, c2, c3}));
    // In one step: c3 and c1 go to the front and the back; c2 is deactivated and given a depth too.
    g_hook = [&](CInstance* self, int type, int subtype) {
        if (self != a || type != 3 || subtype != 1) return;
        Instance_SetDepth(c3, -5);
        Instance_SetDepth(c1, 50);
        Instance_SetDeactivated(c2, true);
        Instance_SetDepth(c2, -10);
        EXPECT_EQ(ListOf(InstanceListKind::RoomActive), (std::vector<PLObjectBase*>{a, keep, c1, c2, c3}));
    };
    driver.Step();
    EXPECT_EQ(ListOf(InstanceListKind::RoomActive), (std::vector<PLObjectBase*>{c3, a, keep, c1}));
    EXPECT_EQ(ListOf(InstanceListKind::RoomDeactivated), (std::vector<PLObjectBase*>{c2}));
    g_hook = nullptr;
    // Reactivated, it comes back at the depth it was given while deactivated.
    Instance_SetDeactivated(c2, false);
    driver.Step();
    EXPECT_EQ(ListOf(InstanceListKind::RoomActive), (std::vector<PLObjectBase*>{c2, c3, a, keep, c1}));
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

} // namespace
