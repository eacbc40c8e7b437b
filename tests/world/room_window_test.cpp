// What the rooms tell the window layer: whether a room is current, its size and which of its eight
// views are visible, from room start until the room ends, the game ends or the rooms are freed.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/platform/window_sources.h"
#include "engine/world/room.h"
#include "tests/support/frame_driver.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

using Views = std::array<bool, kWindowRoomViews>;

// Room 0: 320 x 200 with views 0 and 2 of the three it lists visible; room 1: 100 x 50 without views;
// room 2: like room 0, with only view 1 of the two it lists visible.
gamedata::GameDataContents ViewGame() {
    gamedata::GameDataContents g;
    g.header.roomOrder = {0, 1, 2};
    gamedata::ObjectDef thing;
    thing.name = "obj_thing";
    g.objects = {thing};
    gamedata::RoomViewDef on, off;
    off.enabled = false;
    gamedata::RoomDef viewed;
    viewed.name = "rm_viewed";
    viewed.width = 320;
    viewed.height = 200;
    viewed.enableViews = true;
    viewed.views = {on, off, on};
    viewed.instances = {{10, 10, 0}};
    gamedata::RoomDef plain;
    plain.name = "rm_plain";
    plain.width = 100;
    plain.height = 50;
    gamedata::RoomDef third = viewed;
    third.name = "rm_third";
    third.views = {off, on};
    g.rooms = {viewed, plain, third};
    return g;
}

class RoomWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(ViewGame());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    }
    void TearDown() override {
        Game_EndAll();
        GameData_Free();
    }
    static Views Visible() {
        Views v{};
        for (int k = 0; k < kWindowRoomViews; ++k) v[static_cast<size_t>(k)] = g_WindowSources.roomViewVisible[k];
        return v;
    }
    FrameDriver driver;
};

TEST_F(RoomWindowTest, RoomStartPublishesTheRoomAndItsVisibleViewsAndEndsClearThem) {
    const Views none{};
    const Views viewed{true, false, true, false, false, false, false, false};
    const Views third{false, true, false, false, false, false, false, false};
    struct Step {
        const char* what;
        void (*act)();
        bool current;
        int width, height;
        Views views;
    };
    const Step steps[] = {
        {"first room started", [] { Run_Start(); }, true, 320, 200, viewed},
        {"to the room without views", [] { Room_Goto(1); }, true, 100, 50, none},
        {"to a room with views again", [] { Room_Goto(2); }, true, 320, 200, third},
        {"room ended", [] { Room_End(false); }, false, 0, 0, none},
        {"back to the first room", [] { Room_Start(0, false); }, true, 320, 200, viewed},
        {"game ended", [] { Game_EndAll(); }, false, 0, 0, none},
        {"started again", [] { Game_StartFirstRoom(); }, true, 320, 200, viewed},
        {"rooms freed at shutdown", [] { Room_Shutdown(); }, false, 0, 0, none},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(g_WindowSources.roomCurrent, s.current);
        EXPECT_EQ(g_WindowSources.roomWidth, s.width);
        EXPECT_EQ(g_WindowSources.roomHeight, s.height);
        EXPECT_EQ(Visible(), s.views);
    }
}

} // namespace
