// The cameras of rooms through a game written by the game-data builder: every view of the game data
// gets a camera when the rooms are read, a running room works on copies of them, and the copies go
// with the room unless the room is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/world/camera.h"
#include "engine/world/event_context.h"
#include "engine/world/room.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

// The game's one script records who runs it and under which event object.
std::vector<std::pair<PLObjectBase*, int>> g_runs;

// Notes the caller and the object index at the moment of the call, since the index may be put back
// afterwards. The result is handed back untouched.
RValue& CameraScript(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    g_runs.emplace_back(self, g_CurrentObjectIndex);
    return result;
}

// The id is the script index that the end-script test below gives to a camera to make this script
// run.
NameIdRef r_cameraScript{"cam_script", 100000};
ScriptTableEntry g_scripts[] = {{"cam_script", CameraScript, &r_cameraScript}};
NameIdRef* g_variables[] = {nullptr};
NameIdRef* g_functions[] = {nullptr};
ScriptStackFrame* g_stack = nullptr;

// Overwrites the whole link with pointers to the file-level tables above, which outlive every
// test's use of them.
GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 1, g_variables, g_functions, g_scripts, &g_stack};
    return link;
}

// The fixed speed 3 and border 40 are what the tests expect back in speedX and borderX. The object
// becomes the camera's target, -1 meaning none.
gamedata::RoomViewDef View(int32_t x, int32_t y, int32_t w, int32_t h, int32_t object = -1) {
    gamedata::RoomViewDef v;
    v.x = x;
    v.y = y;
    v.width = w;
    v.height = h;
    v.hspeed = 3;
    v.borderH = 40;
    v.object = object;
    return v;
}

// Room 0 has two views, room 1 (persistent) one.
gamedata::GameDataContents TwoRoomsWithViews() {
    gamedata::GameDataContents g;
    g.header.roomOrder = {0, 1};
    gamedata::RoomDef first;
    first.name = "rm_views";
    first.width = 2000;
    first.height = 1000;
    first.enableViews = true;
    // Only the first view follows an object, so the tests see both a set target and an absent one.
    first.views = {View(0, 0, 320, 240, 2), View(100, 50, 160, 120)};
    gamedata::RoomDef second;
    second.name = "rm_kept";
    second.persistent = true;
    second.enableViews = true;
    second.views = {View(8, 16, 64, 32)};
    g.rooms = {first, second};
    g.codeNames = {"cam_script"};
    g.scripts = {{"cam_script", 0}};
    return g;
}

class CameraRoomsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The camera manager is shared by all tests. It is emptied before the game data is loaded
        // because the first test expects exact camera ids, counted from 0.
        CameraManager().Reset();
        GameCodeLink_SetFillFunction(Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(TwoRoomsWithViews());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        ASSERT_TRUE(Script_Prepare());
    }
    // Undoes SetUp from the far end: the game ends while its data is still loaded, then the data
    // goes, then the link function and the cameras.
    void TearDown() override {
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        CameraManager().Reset();
    }
    // Gathers the settings into one vector so that a single comparison covers them. Exact equality
    // holds because the test values are small whole numbers, which a float stores exactly.
    static std::vector<float> Rect(const CCamera* c) {
        return {c->viewX, c->viewY, c->viewWidth, c->viewHeight, c->speedX, c->borderX};
    }
};

TEST_F(CameraRoomsTest, EveryViewOfTheGameDataGetsACamera) {
    struct Row {
        int32_t room, view;
        std::vector<float> rect;
        int32_t target;
    };
    // The rows go by room and then by view, the order in which the cameras are expected to be
    // numbered: 1 and 2 for room 0, 3 for room 1.
    const Row rows[] = {{0, 0, {0, 0, 320, 240, 3, 40}, 2},
                        {0, 1, {100, 50, 160, 120, 3, 40}, -1},
                        {1, 0, {8, 16, 64, 32, 3, 40}, -1}};
    std::vector<int32_t> ids;
    for (const Row& r : rows) {
        const int32_t id = Room_Data(r.room)->views[r.view].cameraId;
        const CCamera* c = CameraManager().Find(id);
        ASSERT_NE(c, nullptr) << r.room << "/" << r.view;
        EXPECT_EQ(Rect(c), r.rect);
        EXPECT_EQ(c->target, r.target);
        EXPECT_FALSE(c->forRoomInstance);
        ids.push_back(id);
    }
    // The default camera, made before the rooms are read, holds slot 0.
    EXPECT_EQ(Camera_GetDefaultId(), 0);
    ASSERT_NE(CameraManager().Find(0), nullptr);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    // Searches for free slots start at the last of them.
    EXPECT_EQ(CameraManager().GetFirstSearchIndex(), 3);
}

// Follows the cameras through a whole visit: room 0 starts and is left, then the persistent room 1
// is entered, left and entered again.
TEST_F(CameraRoomsTest, ARunningRoomWorksOnCopiesThatLeaveWithIt) {
    Run_Start();
    CRoom* running = Room_GetCurrent();
    ASSERT_NE(running, nullptr);
    ASSERT_NE(running, Room_Data(0));
    ASSERT_NE(CameraManager().GetScriptInstance(), nullptr);
    // Ids are remembered rather than pointers, because the cameras are looked up again after the
    // room has ended.
    std::vector<int32_t> clones;
    for (int v = 0; v < 2; ++v) {
        const int32_t resourceId = Room_Data(0)->views[v].cameraId;
        const int32_t id = running->views[v].cameraId;
        EXPECT_NE(id, resourceId) << v;
        const CCamera* clone = CameraManager().Find(id);
        ASSERT_NE(clone, nullptr);
        EXPECT_TRUE(clone->forRoomInstance);
        EXPECT_EQ(Rect(clone), Rect(CameraManager().Find(resourceId)));
        // The manager counts view cameras from 1 here, so view 0 of the room is asked for as 1.
        EXPECT_EQ(CameraManager().GetViewCamera(1 + v), clone) << v;
        clones.push_back(id);
    }
    EXPECT_EQ(running->views[2].cameraId, -1) << "a view without a camera keeps none";

    // The room is ended by itself, and its copies are looked up before room 1 starts, so that no
    // camera made for the next room can turn up under an old id.
    Room_End(false);
    for (int32_t id : clones)
        EXPECT_EQ(CameraManager().Find(id), nullptr) << "the left room's copy " << id;
    EXPECT_EQ(CameraManager().GetScriptInstance(), nullptr);
    Room_Start(1, false);
    ASSERT_EQ(Room_GetCurrent()->name, "rm_kept");
    // Taken while room 1 is current; once room 0 runs, Room_GetCurrent no longer leads to this
    // view.
    const int32_t keptId = Room_GetCurrent()->views[0].cameraId;
    ASSERT_NE(CameraManager().Find(keptId), nullptr);
    for (int32_t resource = 0; resource < 3; ++resource)
        EXPECT_NE(CameraManager().Find(resource), nullptr) << "the game data's camera " << resource;

    // A kept room keeps its copy while away and finds it again.
    Room_Goto(0);
    ASSERT_EQ(Room_GetCurrent()->name, "rm_views");
    EXPECT_NE(CameraManager().Find(keptId), nullptr);
    EXPECT_TRUE(CameraManager().Find(keptId)->keepWithRoom);
    Room_Goto(1);
    // The same id shows that the room came back with its old copy instead of a fresh one, and the
    // next check that view 0 uses it again.
    EXPECT_EQ(Room_GetCurrent()->views[0].cameraId, keptId);
    EXPECT_EQ(CameraManager().GetViewCamera(1), CameraManager().Find(keptId));
}

// Runs a camera's end script for three kinds of index and checks who runs it, under which object
// index, and what the call reports.
TEST_F(CameraRoomsTest, AScriptIndexRunsOnTheCameraScriptInstance) {
    Run_Start();
    CCamera* camera = CameraManager().Find(Room_GetCurrent()->views[0].cameraId);
    ASSERT_NE(camera, nullptr);
    struct Row {
        double script;
        bool runs, result;
    };
    // An index in the script table runs and gives true, and -1 means no script and gives false.
    // 100007 names no script of this game, yet the call gives true with nothing run.
    const Row rows[] = {{100000, true, true}, {-1, false, false}, {100007, false, true}};
    for (const Row& r : rows) {
        // The record is file-level and would otherwise carry runs over from the row before.
        g_runs.clear();
        camera->SetEndScript(RValue_MakeReal(r.script));
        // Any value unlike the camera's id would do: the script must see the camera's id as the
        // object index, and the 5 must be back after the call.
        g_CurrentObjectIndex = 5;
        EXPECT_EQ(camera->RunEndScript(), r.result) << r.script;
        EXPECT_EQ(g_CurrentObjectIndex, 5);
        // Must stop the test on a mismatch, because the lines below read the first entry.
        ASSERT_EQ(g_runs.size(), r.runs ? 1u : 0u) << r.script;
        if (!r.runs) continue;
        EXPECT_EQ(g_runs[0].first, CameraManager().GetScriptInstance());
        EXPECT_EQ(g_runs[0].second, camera->GetID());
    }
}

// Sets the room-copy flag on the source cameras by hand, then duplicates the room. A false flag on
// the new cameras thus shows that it was cleared, not merely that it was never set.
TEST_F(CameraRoomsTest, ADuplicatedRoomTakesItsViewsCamerasAsNoRoomCopies) {
    for (int v = 0; v < 2; ++v)
        CameraManager().Find(Room_Data(0)->views[v].cameraId)->forRoomInstance = true;
    // Works on the loaded game data alone; no room is running. A negative index would mean that no
    // room was made, so it is ruled out before Room_Data is asked for it.
    const int32_t copy = Room_Duplicate(0);
    ASSERT_GE(copy, 0);
    for (int v = 0; v < 2; ++v) {
        const CCamera* c = CameraManager().Find(Room_Data(copy)->views[v].cameraId);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->forRoomInstance);
    }
}

} // namespace
