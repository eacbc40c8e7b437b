// Gesture events in a running game: a game written by the game-data builder, the mouse driven through
// the window's message side, frames run by the frame loop, and handlers that log what ran and what the
// event-data map (event_data) held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/gesture_hookup.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/input/gestures.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/world/async_event.h"
#include "engine/world/event_context.h"
#include "engine/world/frame_loop.h"
#include "engine/world/object_names.h"
#include "engine/world/room.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

std::vector<std::string> g_log;

// "<object>@<subtype>", then for a tap its "tapcount" and for every event the size of its map.
RValue& Handler(PLObjectBase* self, PLObjectBase* other, RValue& result, int, RValue**) {
    std::string line = std::string(Object_GetName(Instance_GetObjectIndex(self))) + "@" +
                       std::to_string(g_CurrentEventType) + "/" + std::to_string(g_CurrentEventSubtype);
    if (other != self) line += " (other is not self)";
    if (CDS_Map* map = DsMap_Get(EventDataMapIndex)) {
        line += " keys " + std::to_string(map->Size());
        RValue key = RValue_MakeUndefined();
        RValue_SetString(&key, "tapcount");
        if (const DsMapEntry* entry = map->Find(&key)) line += " tapcount " + std::to_string(static_cast<int>(entry->value.real));
        key.Free();
    } else {
        line += " no map";
    }
    g_log.push_back(line);
    return result;
}

constexpr int kPadX = 100, kPadY = 100;

// obj_pad stands at (100, 100) and handles the local tap, double tap and drag events; obj_far stands
// away from it and handles the local tap and the global tap and drag start.
gamedata::GameDataContents GestureGame() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.codeNames = {"handler"};
    ObjectDef pad;
    pad.name = "obj_pad";
    for (uint32_t s : {0u, 1u, 2u, 3u, 4u}) pad.events.push_back({13, s, 0});
    ObjectDef far;
    far.name = "obj_far";
    for (uint32_t s : {0u, 64u, 66u}) far.events.push_back({13, s, 0});
    // A 17 x 17 square about each instance's position is its shape.
    const int32_t square = buildersprites::AddSprite(g, "spr_square", 17, 17, 8, 8);
    for (ObjectDef* o : {&pad, &far}) o->sprite = square;
    g.objects = {pad, far};
    RoomDef room;
    room.name = "rm_touch";
    room.width = 320;
    room.height = 240;
    room.speed = 60;
    room.instances = {{kPadX, kPadY, 0, 0, -1, -1}, {250, 200, 1, 0, -1, -1}};
    g.rooms = {room};
    return g;
}

int64_t DriverClock() { return FrameDriver::Now(); }

class GestureEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        IO_ResetRecording();
        IO_ResetState();
        IO_CopyMessageState(); // the first transfer only seeds the message side
        Gesture_Reset();
        GameCodeLink_SetFillFunction(testsupport::HandlerLink<Handler>::Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(GestureGame());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        GameHeader_SetVersionTwoMode(true);
        Run_SetVersionTwoMode(true);
        Gesture_ConnectHost();
        Gesture_SetClock(DriverClock);
        Run_Start();
        g_log.clear();
    }
    void TearDown() override {
        Gesture_Reset();
        Gesture_SetHost(GestureHost{});
        Gesture_SetClock(nullptr);
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        GameHeader_SetVersionTwoMode(false);
        Run_SetVersionTwoMode(false);
        IO_ResetState();
    }

    // Runs one frame; the gesture events it logged.
    std::vector<std::string> Frame() {
        driver.Step();
        std::vector<std::string> out;
        for (const std::string& line : g_log)
            if (line.find("@13/") != std::string::npos) out.push_back(line);
        g_log.clear();
        return out;
    }
    void Click(int x, int y) {
        IO_OnMouseMove(x, y);
        IO_OnMouseDown(1, x, y);
        Frame();
        IO_OnMouseUp(1, x, y);
    }

    FrameDriver driver;
};

// A click on obj_pad: the local tap goes to obj_pad only (obj_far handles it but is not under the
// point), then the global tap to obj_far; both read the tap's map (21 keys) through event_data, which
// names no map after the event.
TEST_F(GestureEventsTest, AClickIsALocalTapUnderThePointAndAGlobalTapForAll) {
    Click(kPadX + 3, kPadY - 2);
    const std::vector<std::string> expected = {"obj_pad@13/0 keys 21 tapcount 1", "obj_far@13/64 keys 21 tapcount 1"};
    EXPECT_EQ(Frame(), expected);
    EXPECT_EQ(EventDataMapIndex, -1);
    // A quick second click: the second tap, then the double tap.
    Click(kPadX + 3, kPadY - 2);
    const std::vector<std::string> second = {"obj_pad@13/0 keys 21 tapcount 2", "obj_far@13/64 keys 21 tapcount 2",
                                             "obj_pad@13/1 keys 20"};
    EXPECT_EQ(Frame(), second);
}

// A click away from every instance: only the global tap.
TEST_F(GestureEventsTest, AClickOnNothingIsOnlyTheGlobalTap) {
    Click(10, 10);
    EXPECT_EQ(Frame(), std::vector<std::string>{"obj_far@13/64 keys 21 tapcount 1"});
}

// A drag that starts on obj_pad keeps its instances wherever it goes; its maps are destroyed with the
// next gesture step.
TEST_F(GestureEventsTest, ADragKeepsTheInstancesUnderItsStart) {
    IO_OnMouseMove(kPadX, kPadY);
    IO_OnMouseDown(1, kPadX, kPadY);
    Frame();
    IO_OnMouseMove(kPadX + 40, kPadY);
    const std::vector<std::string> start = {"obj_pad@13/2 keys 20", "obj_far@13/66 keys 20"};
    EXPECT_EQ(Frame(), start);
    const int32_t maps = DsMap_LiveCount();
    IO_OnMouseMove(kPadX + 80, kPadY + 50);
    EXPECT_EQ(Frame(), std::vector<std::string>{"obj_pad@13/3 keys 20"});
    EXPECT_EQ(DsMap_LiveCount(), maps); // the drag start's map went, the dragging event's came
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(DsMap_LiveCount(), maps - 1);
    IO_OnMouseUp(1, kPadX + 80, kPadY + 50);
    const std::vector<std::string> end = Frame();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0], "obj_pad@13/4 keys 21");
}

} // namespace
