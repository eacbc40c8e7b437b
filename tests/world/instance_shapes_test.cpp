// Instance shapes from their sprites, through the frame loop of a game written by the game-data
// builder: position_destroy and position_change called from a step event act on the instances whose
// shape holds the point (a plain box, a precise mask, a turned rectangle; an instance without a sprite
// has no shape), and the intersect-boundary event follows an instance's box, not its position.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/game_builtins.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/world/event_context.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_commands.h"
#include "engine/world/object_names.h"
#include "engine/world/room.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

std::vector<std::string> g_log;
std::function<void(CInstance* self)> g_step; // what the caller's step event does

RValue& Handler(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    g_log.push_back(std::string(Object_GetName(Instance_GetObjectIndex(self))) + "@" +
                    std::to_string(g_CurrentEventType) + "/" + std::to_string(g_CurrentEventSubtype));
    if (g_step && g_CurrentEventType == 3) g_step(static_cast<CInstance*>(self));
    return result;
}

constexpr int32_t kCaller = 0, kBox = 1, kDot = 2, kTurned = 3, kPlain = 4, kChanged = 5, kEdge = 6;

// obj_box shows an 8 x 8 box sprite at (10, 10); obj_dot an 8 x 8 precise sprite whose mask holds only
// its top-left 2 x 2 pixels, at (40, 10); obj_turned an 8 x 8 rotated-rectangle sprite with its origin
// in the middle, turned by 45 degrees, at (70, 40); obj_plain has no sprite, at (100, 10); obj_edge's
// box sprite, origin in the middle, crosses the room's left edge while its position (2, 150) lies
// inside. obj_caller (no sprite) runs g_step in its step event.
gamedata::GameDataContents ShapesGame() {
    using namespace gamedata;
    using namespace buildersprites;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.codeNames = {"handler"};
    const int32_t box = AddSprite(g, "spr_box", 8, 8, 0, 0);
    const int32_t dot = AddSprite(g, "spr_dot", 8, 8, 0, 0, kPrecise, {"xx", "xx"});
    const int32_t turned = AddSprite(g, "spr_turned", 8, 8, 4, 4, kRotatedRectangle);
    const int32_t middle = AddSprite(g, "spr_middle", 8, 8, 4, 4);
    const auto object = [](const char* name, int32_t sprite) {
        ObjectDef o;
        o.name = name;
        o.sprite = sprite;
        return o;
    };
    g.objects = {object("obj_caller", -1), object("obj_box", box),         object("obj_dot", dot),
                 object("obj_turned", turned), object("obj_plain", -1),    object("obj_changed", -1),
                 object("obj_edge", middle)};
    g.objects[kCaller].events = {{3, 0, 0}};
    g.objects[kEdge].events = {{7, 0, 0}, {7, 1, 0}};
    RoomDef room;
    room.name = "rm_shapes";
    room.width = 200;
    room.height = 200;
    room.speed = 60;
    RoomInstanceDef turnedInstance{70, 40, kTurned};
    turnedInstance.angle = 45;
    room.instances = {{150, 150, kCaller}, {10, 10, kBox},    {40, 10, kDot},
                      turnedInstance,      {100, 10, kPlain}, {2, 150, kEdge}};
    g.rooms = {room};
    return g;
}

void CallBuiltin(const char* name, PLObjectBase* self, std::vector<double> args) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<RValue> values;
    for (double a : args) values.push_back(RValue_MakeReal(a));
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    RValue result = RValue_MakeUndefined();
    Builtin_CallByIndex(self, self, result, static_cast<int>(pointers.size()), id, pointers.data());
    result.Free();
}

class InstanceShapesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_step = nullptr;
        std::string error;
        ASSERT_TRUE(testsupport::StartHandlerGame<Handler>(gamedata::WriteGameData(ShapesGame()), &error)) << error;
    }
    void TearDown() override {
        g_step = nullptr;
        testsupport::EndHandlerGame();
        Run_SetVersionTwoMode(false);
    }
    // How many instances of each shaped object and of obj_plain are left: box, dot, turned, plain.
    static std::vector<int32_t> Left() {
        return {Instance_Count(kBox), Instance_Count(kDot), Instance_Count(kTurned), Instance_Count(kPlain)};
    }

    FrameDriver driver;
};

// One point per frame, in this order; misses first, so that each hit is the first on its instance.
TEST_F(InstanceShapesTest, PositionDestroyTakesTheInstancesWhoseShapeHoldsThePoint) {
    const struct {
        float x, y;
        std::vector<int32_t> left; // box, dot, turned, plain
        const char* what;
    } rows[] = {
        {18, 12, {1, 1, 1, 1}, "one past the box's right edge"},
        {45, 15, {1, 1, 1, 1}, "inside the precise sprite's box, on a clear mask pixel"},
        {65, 35, {1, 1, 1, 1}, "inside the turned sprite's box, outside its turned rectangle"},
        {100, 10, {1, 1, 1, 1}, "on the position of an instance without a sprite"},
        {17.5f, 17.5f, {0, 1, 1, 1}, "the box's last pixel"},
        {41, 11, {0, 0, 1, 1}, "a set mask pixel"},
        {70, 40, {0, 0, 0, 1}, "the turned rectangle's middle"},
    };
    for (const auto& row : rows) {
        g_step = [&](CInstance* self) { CallBuiltin("position_destroy", self, {row.x, row.y}); };
        driver.Step();
        EXPECT_EQ(Left(), row.left) << row.what;
    }
}

TEST_F(InstanceShapesTest, PositionChangeTurnsTheInstancesAtThePointIntoTheObject) {
    g_step = [](CInstance* self) { CallBuiltin("position_change", self, {12, 12, kChanged, 0}); };
    driver.Step();
    EXPECT_EQ(Instance_Count(kBox), 0);
    EXPECT_EQ(Instance_Count(kChanged), 1);
    EXPECT_EQ(Left(), (std::vector<int32_t>{0, 1, 1, 1}));
}

TEST_F(InstanceShapesTest, TheBoundaryEventFollowsTheBoxNotThePosition) {
    g_log.clear();
    driver.Step(2);
    int boundary = 0, outside = 0;
    for (const std::string& line : g_log) {
        boundary += line == "obj_edge@7/1";
        outside += line == "obj_edge@7/0";
    }
    EXPECT_EQ(boundary, 2) << "every step while the box crosses the edge";
    EXPECT_EQ(outside, 0);
}

} // namespace
