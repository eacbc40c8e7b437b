// Physics rooms driven frame by frame: a small game whose room gets a world (physics_world_create),
// bodies bound with the fixture built-ins, the frames run headless; handlers log the collision events
// with what the phy_ variables read inside them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/physics_builtins.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/world/event_context.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/app/builtin_variable_families.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_names.h"
#include "engine/world/physics_room.h"
#include "engine/world/room.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/error_of.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tests/support/physics_room.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

using testsupport::Phy;

struct Hit {
    std::string who, with;
    int32_t selfId, otherId;
    double points, x0, x1, x2, nx, ny;
};
std::vector<Hit> g_hits;

RValue& Handler(PLObjectBase* self, PLObjectBase* other, RValue& result, int, RValue**) {
    if (g_CurrentEventType != 4) return result;
    g_hits.push_back(Hit{Object_GetName(Instance_GetObjectIndex(self)), Object_GetName(Instance_GetObjectIndex(other)),
                         static_cast<CInstance*>(self)->id, static_cast<CInstance*>(other)->id,
                         Phy(self, "phy_collision_points"), Phy(self, "phy_collision_x", 0),
                         Phy(self, "phy_collision_x", 1), Phy(self, "phy_collision_x", 2),
                         Phy(self, "phy_col_normal_x", 0), Phy(self, "phy_col_normal_y", 0)});
    return result;
}

constexpr int32_t kA = testsupport::kPhysicsA, kB = testsupport::kPhysicsB, kPlain = testsupport::kPhysicsPlain,
                  kGround = testsupport::kPhysicsGround;

class PhysicsFrameTest : public testsupport::PhysicsRoomTest<Handler> {
protected:
    void SetUp() override {
        g_hits.clear();
        PhysicsRoomTest::SetUp();
    }
};

TEST_F(PhysicsFrameTest, ABoxFallsOntoTheGroundAndRestsThereWithItsVariables) {
    CInstance* ground = Make(kGround, 320, 400, BoxFixture(300, 10, 0));
    CInstance* box = Make(kA, 320, 100, BoxFixture(10, 10, 1));
    driver.Step();
    EXPECT_GT(box->y, 100);
    EXPECT_FLOAT_EQ(static_cast<float>(Phy(box, "phy_position_y")), box->y);
    EXPECT_GT(Phy(box, "phy_linear_velocity_y"), 0);
    EXPECT_NEAR(Phy(box, "phy_speed_y"), Phy(box, "phy_linear_velocity_y") / 60, 1e-4);
    EXPECT_EQ(Phy(box, "phy_dynamic"), 1);
    EXPECT_EQ(Phy(ground, "phy_dynamic"), 0);
    driver.Step(300);
    // Resting: the box's bottom (y + 10) on the ground's top (400 - 10), within the library's slop.
    EXPECT_NEAR(box->y, 380, 1);
    EXPECT_NEAR(Phy(box, "phy_linear_velocity_y"), 0, 0.5);
    EXPECT_EQ(Phy(box, "phy_sleeping"), 1);
    EXPECT_NEAR(Phy(box, "phy_position_yprevious"), box->y, 0.01);
    // Written variables move the body.
    const RValue fifty = RValue_MakeReal(50);
    Variable_BuiltIn_Set(box, Variable_BuiltIn_Find("phy_position_x"), kNoIndex, &fifty);
    EXPECT_NEAR(Phy(box, "phy_position_x"), 50, 1e-4);
    driver.Step();
    EXPECT_NEAR(box->x, 50, 0.5);
}

TEST_F(PhysicsFrameTest, LinkedTypesCollideWhicheverBindsFirstAndOthersPassThrough) {
    struct Case {
        int32_t lower, upper;
        bool stops;
    };
    const Case cases[] = {{kB, kA, true}, {kA, kB, true}, {kB, kPlain, false}, {kPlain, kB, false}};
    for (const Case& c : cases) {
        const int32_t still = BoxFixture(100, 10, 0);
        CInstance* lower = Make(c.lower, 320, 400, still);
        CInstance* upper = Make(c.upper, 320, 300, BoxFixture(10, 10, 1));
        driver.Step(120);
        EXPECT_EQ(upper->y < 400, c.stops) << c.lower << " under " << c.upper << " at " << upper->y;
        Command_InstanceDestroy(lower);
        Command_InstanceDestroy(upper);
        driver.Step();
    }
}

TEST_F(PhysicsFrameTest, EventsFireOnBothSidesWithOneNormalAndIndexedPoints) {
    Make(kB, 320, 400, BoxFixture(100, 10, 0));
    CInstance* a = Make(kA, 320, 300, BoxFixture(10, 10, 1));
    while (g_hits.empty() && a->y < 400) driver.Step();
    ASSERT_EQ(g_hits.size(), 2u);
    const Hit& first = g_hits[0];
    const Hit& second = g_hits[1];
    EXPECT_NE(first.who, second.who);
    EXPECT_EQ(first.with, second.who);
    EXPECT_EQ(first.points, second.points);
    EXPECT_EQ(first.nx, second.nx);
    EXPECT_EQ(first.ny, second.ny);
    EXPECT_NEAR(std::fabs(first.ny), 1, 1e-4);
    // Box on box: two points, read by index; the third is none.
    EXPECT_EQ(first.points, 2);
    EXPECT_FALSE(std::isnan(first.x0));
    EXPECT_FALSE(std::isnan(first.x1));
    EXPECT_NE(first.x0, first.x1);
    EXPECT_TRUE(std::isnan(first.x2));
    // Outside an event nothing is read.
    EXPECT_TRUE(std::isnan(Phy(a, "phy_collision_x", 0)));
    EXPECT_EQ(Phy(a, "phy_collision_points"), 0);
}

TEST_F(PhysicsFrameTest, ARecordingPerSubStepEndsInOneEventWithEveryPoint) {
    struct Case {
        int32_t updateSpeed, roomSpeed;
        int manifolds;
    };
    // Nine sub-steps record nine times; an entry keeps eight manifolds and drops the ninth.
    const Case cases[] = {{60, 60, 1}, {60, 30, 2}, {45, 30, 2}, {30, 60, 1}, {540, 60, 8}};
    for (const Case& c : cases) {
        // The frame rate: the game speed in version-2 mode, else the room's speed.
        Room_GetCurrent()->speed = c.roomSpeed;
        const double speedBefore = GameSpeed_GetSpeed();
        if (Run_IsVersionTwoMode()) GameSpeed_Set(c.roomSpeed, FrameDriver::Now());
        Call("physics_world_update_speed", nullptr, {static_cast<double>(c.updateSpeed)});
        CInstance* ground = Make(kB, 320, 400, BoxFixture(100, 10, 0));
        CInstance* a = Make(kA, 320, 380, BoxFixture(10, 10, 1)); // resting on the ground
        g_hits.clear();
        driver.Step(3);
        ASSERT_FALSE(g_hits.empty()) << c.updateSpeed << "@" << c.roomSpeed;
        EXPECT_EQ(g_hits.back().points, 2 * c.manifolds) << c.updateSpeed << "@" << c.roomSpeed;
        EXPECT_EQ(g_hits.size() % 2, 0u);
        Command_InstanceDestroy(ground);
        Command_InstanceDestroy(a);
        driver.Step();
        if (Run_IsVersionTwoMode()) GameSpeed_Set(speedBefore, FrameDriver::Now());
    }
}

TEST_F(PhysicsFrameTest, NewestPairsAreHandledFirst) {
    // Two pairs touch in every step. The library solves the pair of the bodies made last first, so
    // that pair's contact is recorded first and handled last.
    CInstance* earlyGround = Make(kB, 100, 400, BoxFixture(30, 10, 0));
    CInstance* early = Make(kA, 100, 380, BoxFixture(10, 10, 1));
    CInstance* lateGround = Make(kB, 500, 400, BoxFixture(30, 10, 0));
    CInstance* late = Make(kA, 500, 380, BoxFixture(10, 10, 1));
    driver.Step();
    ASSERT_EQ(g_hits.size(), 4u);
    // Each pair's two events run back to back, each side with the other as other.
    EXPECT_EQ(g_hits[0].selfId, g_hits[1].otherId);
    EXPECT_EQ(g_hits[1].selfId, g_hits[0].otherId);
    EXPECT_EQ(g_hits[2].selfId, g_hits[3].otherId);
    const std::vector<int32_t> firstPair = {g_hits[0].selfId, g_hits[0].otherId};
    EXPECT_TRUE(firstPair == (std::vector<int32_t>{early->id, earlyGround->id}) ||
                firstPair == (std::vector<int32_t>{earlyGround->id, early->id}));
    const std::vector<int32_t> lastPair = {g_hits[2].selfId, g_hits[2].otherId};
    EXPECT_TRUE(lastPair == (std::vector<int32_t>{late->id, lateGround->id}) ||
                lastPair == (std::vector<int32_t>{lateGround->id, late->id}));
}

TEST_F(PhysicsFrameTest, ASensorRaisesOneEventEachSideWhenTheOverlapBegins) {
    CInstance* sensor = Make(kB, 320, 300, BoxFixture(50, 50, 0, true));
    CInstance* a = Make(kA, 320, 150, BoxFixture(10, 10, 1));
    int frames = 0;
    while (g_hits.empty() && frames++ < 120) driver.Step();
    ASSERT_EQ(g_hits.size(), 2u);
    EXPECT_EQ(g_hits[0].points, 0);
    EXPECT_TRUE(std::isnan(g_hits[0].x0));
    driver.Step(10);
    EXPECT_EQ(g_hits.size(), 2u) << "no more events while the overlap lasts";
    EXPECT_GT(a->y, sensor->y - 50) << "a sensor stops nothing";
}

TEST_F(PhysicsFrameTest, APausedWorldStillMovesPathFollowersBodies) {
    CInstance* follower = Make(kPlain, 100, 100, BoxFixture(10, 10, 0)); // static
    CInstance* falling = Make(kPlain, 300, 100, BoxFixture(10, 10, 1));
    Call("physics_pause_enable", nullptr, {1});
    follower->PathState()->pathIndex = 0; // on a path: its body follows where the instance goes
    follower->x = 140;
    driver.Step(5);
    EXPECT_NEAR(Physics_ObjectOf(follower)->Read().x / World().scale, 140, 1e-3);
    EXPECT_EQ(falling->y, 100);
    EXPECT_EQ(Physics_ObjectOf(falling)->Read().y, 10.0f);
    EXPECT_TRUE(g_hits.empty());
    Call("physics_pause_enable", nullptr, {0});
    driver.Step();
    EXPECT_GT(falling->y, 100);
}

TEST_F(PhysicsFrameTest, DestroyedInstancesTakeTheirJointsAlong) {
    CInstance* a = Make(kPlain, 100, 100, BoxFixture(10, 10, 1));
    CInstance* b = Make(kPlain, 200, 100, BoxFixture(10, 10, 1));
    const double joint = Call("physics_joint_distance_create", a,
                              {-1, static_cast<double>(b->id), 100, 100, 200, 100, 0});
    ASSERT_GT(joint, 0);
    EXPECT_NEAR(Call("physics_joint_get_value", nullptr, {joint, 15}), 100, 1e-3);
    Command_InstanceDestroy(a);
    driver.Step();
    EXPECT_EQ(ErrorOf([&] { Call("physics_joint_get_value", nullptr, {joint, 15}); }), "A joint does not exist");
}

// A copy is a new instance of the same object where the source is, with the source's variables but
// no physics body of its own: the source's body stays the source's alone.
TEST_F(PhysicsFrameTest, ACopyOfAPhysicsInstanceHasNoBody) {
    CInstance* source = Make(kA, 100, 100, BoxFixture(8, 8, 1));
    driver.Step();
    const float copiedY = source->y;
    const int32_t id = Command_InstanceCopy(source, true);
    auto* copy = static_cast<CInstance*>(CInstance_Find(id));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->physicsObject, nullptr);
    EXPECT_EQ(copy->y, copiedY);

    driver.Step(5);
    EXPECT_EQ(copy->y, copiedY) << "no body moves the copy";
    EXPECT_GT(source->y, copiedY) << "the source still falls with its body";
    Command_InstanceDestroy(copy);
    driver.Step();
    const float before = source->y;
    ASSERT_TRUE(Physics_ObjectOf(source) && Physics_ObjectOf(source)->HasBody());
    driver.Step();
    EXPECT_GT(source->y, before) << "the copy's end leaves the source's body alone";
}

// Deactivated instances keep their bodies when their persistent room ends; the kept room's world can
// then be destroyed while another room is current. Its joints go with it, and the instances keep
// physics objects without a body until they are freed.
TEST_F(PhysicsFrameTest, AKeptRoomsWorldIsDestroyedWhileAnotherRoomIsCurrent) {
    CInstance* a = Make(kPlain, 100, 100, BoxFixture(10, 10, 1));
    CInstance* b = Make(kPlain, 200, 100, BoxFixture(10, 10, 1));
    const double joint = Call("physics_joint_distance_create", a,
                              {-1, static_cast<double>(b->id), 100, 100, 200, 100, 0});
    ASSERT_GT(joint, 0);
    Instance_SetDeactivated(a, true);
    Instance_SetDeactivated(b, true);
    driver.Step();
    CRoom* kept = Room_GetCurrent();
    Room_Goto(1);
    ASSERT_NE(Room_GetCurrent(), kept);
    ASSERT_NE(Physics_RoomWorld(kept), nullptr);
    ASSERT_TRUE(Physics_ObjectOf(a)->HasBody()) << "a deactivated instance keeps its body over the room end";

    Physics_DestroyRoomWorld(kept);
    EXPECT_EQ(Physics_RoomWorld(kept), nullptr);
    EXPECT_EQ(ErrorOf([&] { Call("physics_joint_get_value", nullptr, {joint, 15}); }), "A joint does not exist");
    for (CInstance* i : {a, b}) {
        ASSERT_NE(Physics_ObjectOf(i), nullptr);
        EXPECT_FALSE(Physics_ObjectOf(i)->HasBody());
    }
    // The current room goes on; freeing the instances later touches no world.
    driver.Step();
    Physics_FreeInstanceObject(a);
    EXPECT_EQ(a->physicsObject, nullptr);
}

} // namespace
