// Virtual keys in a running game: a touch (the left mouse button) on a key is seen through the frame
// loop's input step, and leaving the room frees every key.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/gpu/gui_settings.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/input/virtual_keys.h"
#include "engine/world/frame_loop.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"
#include "tests/support/frame_driver.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

NameIdRef* g_variables[] = {nullptr};
NameIdRef* g_functions[] = {nullptr};
ScriptStackFrame* g_stack = nullptr;

// The link points at this test's own static tables, so the pointers stay valid after the call. The
// variable and function tables hold nothing but a null entry.
GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 0, g_variables, g_functions, nullptr, &g_stack};
    return link;
}

// The room order is the two indices 0 and 1, so the change to room 1 later in the test has a room
// to land in.
gamedata::GameDataContents TwoRooms() {
    gamedata::GameDataContents g;
    g.header.roomOrder = {0, 1};
    gamedata::RoomDef first;
    first.name = "rm_pad";
    gamedata::RoomDef second;
    second.name = "rm_next";
    g.rooms = {first, second};
    return g;
}

class VirtualKeysRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameCodeLink_SetFillFunction(Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(TwoRooms());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        IO_ResetRecording();
        IO_ResetState();
        IO_Init();
        // No window here: with drawing off the window-to-GUI mapping stays the identity it starts as.
        Run_SetDrawEnabled(false);
        Gui_ResetSettings();
    }
    void TearDown() override {
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        IO_Shutdown();
        IO_ResetState();
        Run_SetDrawEnabled(true);
        Gui_ResetSettings();
    }
    FrameDriver driver;
};

TEST_F(VirtualKeysRoomTest, AKeyWorksThroughTheFramesAndGoesWithTheRoom) {
    Run_Start();
    VirtualKey* key = IO_AddVirtualKey();
    ASSERT_NE(key, nullptr);
    VirtualKey_SetRect(*key, 0, 0, 10, 10);
    key->key = 'A';
    key->flags = kVirtualKeyInUse | kVirtualKeyShown;

    // The point (5, 5) lies inside the key's 10 x 10 rectangle. The events come before the step,
    // because the step is what turns them into key state: pressed in the first frame, held from
    // the second.
    IO_OnMouseMove(5, 5);
    IO_OnMouseDown(1, 5, 5);
    driver.Step(1);
    EXPECT_TRUE(IO_KeyPressed('A'));
    EXPECT_FALSE(IO_KeyHeld('A'));
    driver.Step(1);
    EXPECT_TRUE(IO_KeyHeld('A'));
    EXPECT_FALSE(IO_KeyPressed('A'));

    Run_SetRoomChangeCode(1);
    driver.Step(1);
    ASSERT_EQ(Room_GetCurrentIndex(), 1);
    EXPECT_EQ(IO_GetVirtualKey(0)->flags, 0) << "the room took its keys with it";
    // The mouse button was never released, so a key that survived the room change would still
    // report 'A' as held here.
    driver.Step(2);
    EXPECT_FALSE(IO_KeyHeld('A') || IO_KeyPressed('A'));
}

} // namespace
