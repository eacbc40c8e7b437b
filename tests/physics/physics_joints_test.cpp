// Joints: each kind's creation, every value kind read and written (units converted, the rope and
// the spring settings), the gear's refusal, and the wrappers going with their bodies and worlds.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/physics_test_world.h"

namespace {

using physics_test::PhysicsWorldTest;

// Checks each joint kind through the calls a script reaches: a joint is created from two bodies,
// the id that comes back is looked up with PhysicsJoint_Find, and values are read or written by
// kind. The tests share one static body and two dynamic ones set 100 pixels apart on a line, so
// expected lengths and anchors can be worked out by hand. Creation takes room pixels, while the
// solver runs in world units at scale 0.1, and the later tests step the world to see a limit hold
// or a spring give.
class PhysicsJointsTest : public PhysicsWorldTest {
protected:
    // The base SetUp has to run first, because Body binds its fixture into the world made there.
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        // The fourth argument is the density: 0 makes this body static, so it holds its place
        // while joints pull on it. The other two take the default density of 1 and can move.
        ground = Body(0, 0, 0, 0);
        a = Body(0, 100, 0);
        b = Body(0, 200, 0);
    }
    PhysicsObject* ground = nullptr;
    PhysicsObject* a = nullptr;
    PhysicsObject* b = nullptr;
};

TEST_F(PhysicsJointsTest, IdsCountFromOneAndEachKindIsMade) {
    // A braced list is evaluated from left to right, so the calls run in the order written and the
    // ids must come out as 1 to 8. The kinds array below follows the same order, and a new row
    // belongs at the same place in both.
    const int32_t ids[] = {
        PhysicsJoints::CreateDistance(a, b, 100, 0, 200, 0, false),
        PhysicsJoints::CreateRope(a, b, 100, 0, 200, 0, 150, false),
        PhysicsJoints::CreateRevolute(ground, a, 100, 0, -1, 1, true, 10, 1, true, false),
        PhysicsJoints::CreatePrismatic(ground, b, 200, 0, 1, 0, -10, 10, true, 10, 1, true, false),
        PhysicsJoints::CreatePulley(a, b, 100, -100, 200, -100, 0, 0, 0, 0, 1, false),
        PhysicsJoints::CreateWeld(a, b, 150, 0, 0, 0, 0, false),
        PhysicsJoints::CreateWheel(ground, a, 100, 0, 0, 1, true, 10, 1, 4, 0.7f, false),
        PhysicsJoints::CreateFriction(a, b, 150, 0, 5, 6, false),
    };
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(ids)); ++k) EXPECT_EQ(ids[k], k + 1);
    const PhysicsJointKind kinds[] = {PhysicsJointKind::Distance, PhysicsJointKind::Rope,  PhysicsJointKind::Revolute,
                                      PhysicsJointKind::Prismatic, PhysicsJointKind::Pulley, PhysicsJointKind::Weld,
                                      PhysicsJointKind::Wheel,    PhysicsJointKind::Friction};
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(ids)); ++k) EXPECT_EQ(PhysicsJoint_Find(ids[k])->Kind(), kinds[k]);
    // A gear over a revolute and a prismatic joint is made; over two distance joints it is refused.
    EXPECT_EQ(PhysicsJoints::CreateGear(a, b, PhysicsJoint_Find(ids[2]), PhysicsJoint_Find(ids[3]), 2), 9);
    // The refusal is a return value of -1, not an error, since no assert handler is installed in
    // this test.
    EXPECT_EQ(PhysicsJoints::CreateGear(a, b, PhysicsJoint_Find(ids[0]), PhysicsJoint_Find(ids[0]), 2), -1);
}

TEST_F(PhysicsJointsTest, ValuesAreReadInRoomUnitsAndDegreesWhereTheyApply) {
    const int32_t distance = PhysicsJoints::CreateDistance(a, b, 100, 0, 200, 0, false);
    const int32_t rope = PhysicsJoints::CreateRope(a, b, 100, 0, 200, 0, 150, false);
    // Limits are passed in radians but read back in degrees, so the table expects -45 and 45. The
    // torque (10) comes before the speed (2) in the arguments; their different values would expose
    // a swap.
    const int32_t revolute = PhysicsJoints::CreateRevolute(ground, a, 100, 0, -45 * kPhysicsPi / 180,
                                                           45 * kPhysicsPi / 180, true, 10, 2, true, false);
    const int32_t prismatic = PhysicsJoints::CreatePrismatic(ground, b, 200, 0, 1, 0, -10, 10, true, 7, 3, true, false);
    // The two upper anchors sit 100 and 50 pixels above bodies at y 0, which gives the two
    // segments the different lengths 100 and 50.
    const int32_t pulley = PhysicsJoints::CreatePulley(a, b, 100, -100, 200, -50, 0, 0, 0, 0, 1, false);
    // The reference angle goes in as 90 degrees and is read back through kJointAngle as minus half
    // pi: negated, and in radians, unlike the limits of the revolute joint.
    const int32_t weld = PhysicsJoints::CreateWeld(a, b, 150, 0, 90, 2, 0.5f, false);
    const int32_t wheel = PhysicsJoints::CreateWheel(ground, a, 100, 0, 0, 1, true, 11, 4, 3, 0.25f, false);
    const int32_t friction = PhysicsJoints::CreateFriction(a, b, 150, 0, 5, 6, false);
    struct Case {
        int32_t joint;
        int32_t kind;
        double value;
    };
    // Rows that expect 0 for a kind the joint has no value for, such as the motor speed of a
    // distance joint or the unknown kind 99, fix the rule that such a read gives 0 and raises
    // nothing.
    const Case cases[] = {
        {distance, kJointAnchor1X, 100}, {distance, kJointAnchor2X, 200}, {distance, kJointLength1, 100},
        {distance, kJointMotorSpeed, 0}, {distance, kJointFrequency, 0}, {rope, kJointRopeMaxLength, 150},
        {rope, kJointLength1, 0},        {revolute, kJointLowerAngle, -45}, {revolute, kJointUpperAngle, 45},
        {revolute, kJointLimitEnabled, 1}, {revolute, kJointMotorSpeed, 2}, {revolute, kJointMaxMotorTorque, 10},
        {revolute, kJointAngle, 0},      {prismatic, kJointMaxMotorForce, 7}, {prismatic, kJointMotorSpeed, 3},
        {prismatic, kJointTranslation, 0}, {pulley, kJointLength1, 100}, {pulley, kJointLength2, 50},
        {weld, kJointAngle, -kPhysicsPi / 2}, {weld, kJointFrequency, 2}, {weld, kJointDampingRatio, 0.5},
        {wheel, kJointMaxMotorTorque, 11}, {wheel, kJointFrequency, 3}, {wheel, kJointDampingRatio, 0.25},
        {friction, kJointMaxForce, 5},   {friction, kJointMaxTorque, 6}, {friction, kJointLowerAngle, 0},
        {friction, 99, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PhysicsJoint_Find(c.joint)->GetValue(c.kind), c.value, 1e-4) << c.joint << " kind " << c.kind;
}

TEST_F(PhysicsJointsTest, WrittenValuesReadBack) {
    const int32_t distance = PhysicsJoints::CreateDistance(a, b, 100, 0, 200, 0, false);
    const int32_t rope = PhysicsJoints::CreateRope(a, b, 100, 0, 200, 0, 150, false);
    // The limits start at -1 and 1 radians, about -57.3 and 57.3 degrees. Writing -30 to the lower
    // one and then 60 to the upper one therefore keeps lower below upper after each write. The
    // limit itself starts switched off, so the later write of 0.51 has something to change.
    const int32_t revolute = PhysicsJoints::CreateRevolute(ground, a, 100, 0, -1, 1, false, 0, 0, false, false);
    const int32_t weld = PhysicsJoints::CreateWeld(a, b, 150, 0, 0, 0, 0, false);
    const int32_t friction = PhysicsJoints::CreateFriction(a, b, 150, 0, 5, 6, false);
    struct Case {
        int32_t joint;
        int32_t kind;
        float written;
        double read;
    };
    // Writing and reading a length are not symmetric: 100 written is taken as world units, and the
    // read divides by the scale, 100 / 0.1 = 1000. Frequencies, damping and forces come back as
    // written.
    const Case cases[] = {
        // Lengths are written in world units and read in room units (scale 0.1).
        {distance, kJointLength1, 100, 1000},
        {rope, kJointRopeMaxLength, 30, 300},
        {distance, kJointFrequency, 4, 4},
        {distance, kJointDampingRatio, 0.5f, 0.5},
        {weld, kJointFrequency, 5, 5},
        {revolute, kJointLowerAngle, -30, -30},
        {revolute, kJointUpperAngle, 60, 60},
        {revolute, kJointLimitEnabled, 0.51f, 1},
        {revolute, kJointMotorSpeed, 3, 3},
        {friction, kJointMaxForce, 8, 8},
        // Kinds that do not apply change nothing.
        {distance, kJointMotorSpeed, 3, 0},
        {rope, kJointLength1, 10, 0},
    };
    for (const Case& c : cases) {
        // Each value is read straight after its own write. The rows share joints, so an earlier
        // row's write is still in force when a later one runs.
        PhysicsJoint_Find(c.joint)->SetValue(c.kind, c.written);
        EXPECT_NEAR(PhysicsJoint_Find(c.joint)->GetValue(c.kind), c.read, 1e-3) << c.joint << " kind " << c.kind;
    }
}

TEST_F(PhysicsJointsTest, ARopeHoldsAtItsLengthButLetsTheBodiesCloser) {
    // The bodies start 100 pixels apart with a maximum length of 150, which leaves 50 pixels of
    // slack before the rope pulls.
    PhysicsJoints::CreateRope(ground, a, 0, 0, 100, 0, 150, false);
    world->SetGravity(10, 0); // pulls a away from the ground body
    // The slack is 5 world units, covered in about one second at an acceleration of 10. Two
    // seconds of frames leave time for the body to reach the end of the rope and settle there.
    for (int k = 0; k < 120; ++k) world->StepFrame(60);
    EXPECT_NEAR(a->Read().x / world->scale, 150, 2);
    world->SetGravity(-10, 0); // and back towards it: a rope does not push
    // Half a second at 10 covers about 1.25 units, or 12.5 pixels, which brings the body from 150
    // to roughly 137. That is below the bound of 140, but only with this many frames.
    for (int k = 0; k < 30; ++k) world->StepFrame(60);
    EXPECT_LT(a->Read().x / world->scale, 140);
}

TEST_F(PhysicsJointsTest, ASpringDistanceJointStretchesWhereARodDoesNot) {
    // A frequency of 0 makes the joint a rigid rod; 0.3 makes it a soft spring. Each pass builds
    // its own pair of bodies, so the second does not start from the motion of the first.
    for (float frequency : {0.0f, 0.3f}) {
        PhysicsObject* anchor = Body(0, 0, 0, 0);
        PhysicsObject* bob = Body(0, 0, 100);
        // The bob hangs 100 pixels straight below a static anchor, so the world's starting gravity
        // pulls along the joint and any give shows up in y alone.
        const int32_t id = PhysicsJoints::CreateDistance(anchor, bob, 0, 0, 0, 100, false);
        PhysicsJoint_Find(id)->SetValue(kJointFrequency, frequency);
        PhysicsJoint_Find(id)->SetValue(kJointDampingRatio, 0.1f);
        float farthest = 0;
        for (int k = 0; k < 60; ++k) {
            world->StepFrame(60);
            // The largest distance is kept because a lightly damped spring swings back, and its
            // place on the last frame could be short of the full stretch.
            farthest = std::max(farthest, bob->Read().y / world->scale);
        }
        if (frequency == 0) {
            EXPECT_NEAR(farthest, 100, 1);
        } else {
            EXPECT_GT(farthest, 110);
        }
    }
}

TEST_F(PhysicsJointsTest, FreeingABodyOrItsWorldForgetsItsJoints) {
    // This joint touches neither a nor the gear, so it shows that freeing a removes only what
    // depends on it.
    const int32_t kept = PhysicsJoints::CreateDistance(ground, b, 0, 0, 200, 0, false);
    const int32_t revolute = PhysicsJoints::CreateRevolute(ground, a, 100, 0, 0, 0, false, 0, 0, false, false);
    const int32_t prismatic = PhysicsJoints::CreatePrismatic(ground, b, 200, 0, 1, 0, 0, 0, false, 0, 0, false, false);
    const int32_t gear = PhysicsJoints::CreateGear(a, b, PhysicsJoint_Find(revolute), PhysicsJoint_Find(prismatic), 1);
    // Stops the test if the gear was refused: looking up -1 could also give null, and the check
    // after a->Free() would then prove nothing.
    ASSERT_GT(gear, 0);
    // The revolute joint hangs on a directly. The gear is attached to a and also couples that
    // revolute joint, so both must be gone before the next step.
    a->Free();
    EXPECT_EQ(PhysicsJoint_Find(revolute), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(gear), nullptr) << "a gear goes with a joint it couples";
    EXPECT_NE(PhysicsJoint_Find(kept), nullptr);
    // Stepping after the removal would bring out a joint left in the solver with one of its bodies
    // gone.
    world->StepFrame(60);
    // The world goes before the objects here, the reverse of TearDown. The object b outlives it
    // and has to report that its body is gone, since TearDown still deletes it later.
    world.reset();
    EXPECT_EQ(PhysicsJoint_Find(kept), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(prismatic), nullptr);
    EXPECT_FALSE(b->HasBody());
}

} // namespace
