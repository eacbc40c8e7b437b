// The physics world alone: fixture definitions, binding and body types, collision categories, the
// sub-steps of a frame, the contact stack, and the checks that keep the library from aborting.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "tests/physics/physics_test_world.h"
#include "tests/support/error_of.h"

namespace {

using physics_test::PhysicsWorldTest;

// A comparison with NaN is false, so a range check written as "too large" would let it through.
// The refusal rows at the end use it as a point, an instance position, a body position, a velocity
// and a gravity.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- Fixture definitions ----------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, FixtureIdsStartAtOneAndAreNotReused) {
    // The first id can be expected to be 1 because TearDown frees all fixtures, which also
    // restarts the numbering.
    const int32_t first = PhysicsFixture_Create()->id;
    const int32_t second = PhysicsFixture_Create()->id;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_TRUE(PhysicsFixture_Delete(second));
    EXPECT_FALSE(PhysicsFixture_Delete(second));
    // The id 2 was just deleted, yet the next one is 3: a script still holding a deleted id finds
    // nothing, not someone else's fixture.
    EXPECT_EQ(PhysicsFixture_Create()->id, 3);
    EXPECT_EQ(PhysicsFixture_Find(second), nullptr);
}

TEST_F(PhysicsWorldTest, PolygonPointsMustRunClockwiseOnScreen) {
    struct Case {
        std::vector<std::pair<float, float>> points;
        std::string error; // of the last point
    };
    // With y pointing down, going right and then down is clockwise, so the first row passes and
    // the second, its mirror, fails. In the third, the points up to (1, 0.2) turn one way and the
    // last point makes the corner there turn the other way, so the shape is concave.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}}, "<no error>"},
        {{{0, 0}, {1, 1}, {1, 0}}, "ERROR: The polygon shape for fixture 1 is concave or ordered anti-clockwise"},
        {{{0, 0}, {2, 0}, {1, 0.2f}, {2, 2}}, "ERROR: The polygon shape for fixture 1 is concave or ordered anti-clockwise"},
    };
    for (const Case& c : cases) {
        // Restarts the ids, so each row's fixture is number 1, the number the expected messages
        // carry.
        PhysicsFixture_FreeAll();
        PhysicsFixtureDef* f = PhysicsFixture_Create();
        f->SetPolygonShape();
        // The points before the last are added outside ErrorOf, so an error raised too early fails
        // the test instead of being taken for the expected one.
        for (size_t k = 0; k + 1 < c.points.size(); ++k) f->AddPoint(c.points[k].first, c.points[k].second);
        EXPECT_EQ(ErrorOf([&] { f->AddPoint(c.points.back().first, c.points.back().second); }), c.error);
        EXPECT_EQ(f->Points().size(), c.points.size()) << "the failing point stays in the list";
    }
}

TEST_F(PhysicsWorldTest, PointsGoOnlyWhereTheShapeHasRoomForThem) {
    PhysicsFixtureDef* f = PhysicsFixture_Create();
    EXPECT_EQ(ErrorOf([&] { f->AddPoint(0, 0); }), "physics_fixture_add_point called without shape having been set");

    // A polygon takes 8 points (a regular octagon, clockwise on screen) and refuses the ninth.
    f->SetPolygonShape();
    // Growing angles run clockwise because y points down: step 0 is at (1, 0) on the right and
    // step 2 at (0, 1) below.
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 2.0f * kPhysicsPi / 8.0f;
        EXPECT_TRUE(f->AddPoint(std::cos(a), std::sin(a))) << k;
    }
    // Too many points give false, not an error, and leave the eight already there untouched.
    EXPECT_FALSE(f->AddPoint(0, 0));
    EXPECT_EQ(f->Points().size(), 8u);

    // A fresh polygon shape starts from no points.
    f->SetPolygonShape();
    EXPECT_TRUE(f->Points().empty());

    // A chain takes any number, its room growing by half each time.
    f->SetChainShape(false);
    std::vector<size_t> capacities;
    // The 28th point is the first that does not fit in 27, so this count is the smallest that
    // shows the growth to 40.
    for (int k = 0; k < 28; ++k) {
        EXPECT_TRUE(f->AddPoint(static_cast<float>(k), 0));
        // Records a capacity only when it changes. The empty test must come first, since back()
        // needs at least one element.
        if (capacities.empty() || capacities.back() != f->PointCapacity()) capacities.push_back(f->PointCapacity());
    }
    // The half is rounded down: 8 + 4, 12 + 6, 18 + 9 and 27 + 13 = 40.
    EXPECT_EQ(capacities, (std::vector<size_t>{8, 12, 18, 27, 40}));

    // Circles, edges and boxes take none.
    for (auto set : {+[](PhysicsFixtureDef* d) { d->SetCircleShape(1); },
                     +[](PhysicsFixtureDef* d) { d->SetEdgeShape(0, 0, 1, 1); },
                     +[](PhysicsFixtureDef* d) { d->SetBoxShape(1, 1); }}) {
        set(f);
        // The count is compared with its value just before the call, so the test holds whether or
        // not a shape's setter stores points of its own.
        const size_t before = f->Points().size();
        EXPECT_FALSE(f->AddPoint(5, 5));
        EXPECT_EQ(f->Points().size(), before);
    }
}

// ---- Binding ----------------------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, TheBodyTypeFollowsDensityThenTheKinematicFlag) {
    struct Case {
        float density;
        bool kinematic;
        PhysicsBodyType type;
    };
    // The kinematic flag counts only at density 0: the last row sets it together with a density
    // and still gets a dynamic body.
    const Case cases[] = {
        {0, false, PhysicsBodyType::Static},
        {0, true, PhysicsBodyType::Kinematic},
        {0.5f, false, PhysicsBodyType::Dynamic},
        {0.5f, true, PhysicsBodyType::Dynamic},
    };
    for (const Case& c : cases) {
        PhysicsFixtureDef* f = Box(4, 4, c.density);
        f->kinematic = c.kinematic;
        // Each row needs a new instance, because a body already made for an instance would carry
        // the fixture and index of an earlier row.
        CInstance* i = Make(0, 10, 10);
        EXPECT_EQ(world->BindFixture(*f, i, 0, 0, false), 0);
        EXPECT_EQ(Physics_ObjectOf(i)->Read().type, c.type) << c.density << " " << c.kinematic;
    }
}

TEST_F(PhysicsWorldTest, TheBodyTakesTheInstancePlaceAndTurnsAgainstItsAngle) {
    // At scale 0.1 the place (30, 40) becomes (3, 4) in the world. Instance angles are in degrees
    // and turn the other way, so 90 becomes minus half pi.
    CInstance* i = Make(0, 30, 40, 90);
    world->BindFixture(*Box(4, 4, 1), i, 0, 0, false);
    const PhysicsObject::State s = Physics_ObjectOf(i)->Read();
    EXPECT_FLOAT_EQ(s.x, 3.0f);
    EXPECT_FLOAT_EQ(s.y, 4.0f);
    EXPECT_FLOAT_EQ(s.angle, -kPhysicsPi / 2);
}

TEST_F(PhysicsWorldTest, FixtureIndicesCountPerInstanceAndAreNeverReused) {
    PhysicsFixtureDef* f = Box(4, 4, 1);
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(0, 100, 0);
    EXPECT_EQ(world->BindFixture(*f, a, 0, 0, false), 0);
    // One definition can be bound repeatedly; each call makes a separate fixture on the same body,
    // here 10 pixels along.
    EXPECT_EQ(world->BindFixture(*f, a, 10, 0, false), 1);
    EXPECT_EQ(world->BindFixture(*f, b, 0, 0, false), 0);
    EXPECT_NE(Physics_ObjectOf(a), Physics_ObjectOf(b));
    EXPECT_EQ(Physics_ObjectOf(a)->FixtureCount(), 2);
    EXPECT_TRUE(Physics_ObjectOf(a)->RemoveFixture(0));
    EXPECT_FALSE(Physics_ObjectOf(a)->RemoveFixture(0));
    // Only one fixture is left on the body, yet the new index is 2. It comes from a running number
    // and not from the count, so an index kept by a script cannot come to mean another fixture.
    EXPECT_EQ(world->BindFixture(*f, a, 0, 0, false), 2);
}

TEST_F(PhysicsWorldTest, BindingNeedsAUsableShape) {
    // Object 3 has no other part in the test than to appear as obj3 in both messages.
    CInstance* i = Make(3, 0, 0);
    PhysicsFixtureDef* none = PhysicsFixture_Create();
    EXPECT_EQ(ErrorOf([&] { world->BindFixture(*none, i, 0, 0, false); }), "No fixture shape data present for obj3\n");
    PhysicsFixtureDef* two = PhysicsFixture_Create();
    two->SetPolygonShape();
    two->AddPoint(0, 0);
    two->AddPoint(1, 0);
    EXPECT_EQ(ErrorOf([&] { world->BindFixture(*two, i, 0, 0, false); }),
              "Too few vertices in polygon shape fixture for obj3");
    // A refused bind must leave the instance as it was, with no half-made physics object attached.
    EXPECT_EQ(i->physicsObject, nullptr);
}

// ---- Categories -------------------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, LinkedTypesShareBitsWhicheverBindsFirst) {
    physics_test::CurrentTypes().pairs = {{0, 1}, {2, 2}};
    for (bool zeroFirst : {true, false}) {
        // Categories belong to the world, so a new one is needed for the second order to start
        // with none assigned.
        world = std::make_unique<PhysicsWorld>(0.1f, 60);
        const int32_t first = world->AssignCategory(zeroFirst ? 0 : 1);
        const int32_t second = world->AssignCategory(zeroFirst ? 1 : 0);
        const PhysicsCategory& a = world->Category(first);
        const PhysicsCategory& b = world->Category(second);
        // Both directions are checked: whichever type came first was given its entry before the
        // other had a bit, so its mask has to be completed afterwards.
        EXPECT_EQ(a.mask & b.bit, b.bit);
        EXPECT_EQ(b.mask & a.bit, a.bit);
    }
    // A type linked with itself collides with itself; an unlinked type gets no category.
    const int32_t self = world->AssignCategory(2);
    EXPECT_EQ(world->Category(self).mask, world->Category(self).bit);
    // Type 7 stands in no pair, so it gets -1 and uses up none of the limited categories.
    EXPECT_EQ(world->AssignCategory(7), -1);
}

TEST_F(PhysicsWorldTest, AChildWithItsParentsPairsSharesItsCategory) {
    physics_test::CurrentTypes().pairs = {{0, 1}, {2, 1}};
    // Type 2 has type 0 as its parent, and both collide only with type 1, so one entry can serve
    // the two. The language does not fix which of the two calls below runs first, and the result
    // must not depend on it.
    physics_test::CurrentTypes().parents = {-1, -1, 0};
    EXPECT_EQ(world->AssignCategory(2), world->AssignCategory(0));
}

TEST_F(PhysicsWorldTest, TheThirtyThirdOwnerFindsNoCategory) {
    // Pairing each type only with itself, and giving none a parent, keeps the types from sharing,
    // so 32 of them fill the table and the 33rd finds it full.
    for (int32_t o = 0; o < 33; ++o) physics_test::CurrentTypes().pairs.emplace_back(o, o);
    for (int32_t o = 0; o < 32; ++o) EXPECT_EQ(world->AssignCategory(o), o);
    EXPECT_EQ(ErrorOf([&] { world->AssignCategory(32); }),
              "Unable to assign a collision category for object obj32.\nConsider using parenting to reduce collision "
              "overheads where possible.");
    // An owner already known still finds its entry.
    EXPECT_EQ(world->AssignCategory(5), 5);
}

// ---- Stepping ---------------------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, AFrameIsSplitIntoSubStepsOfTheUpdateSpeed) {
    // A frame takes `whole` steps of 1 / update speed, then one of `part` / update speed when part > 0.
    struct Case {
        int32_t updateSpeed, roomSpeed;
        size_t whole;
        float part;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // The number of steps is the update speed over the room speed: 45 / 30 = 1.5 gives one whole
    // step and one of half length, and 30 / 60 gives a half step alone. A speed of 0 on either
    // side gives none. At 60030 / 60 = 1000.5 the bound has already been met, so the half step is
    // dropped as well.
    const Case cases[] = {
        {60, 60, 1, 0},
        {60, 30, 2, 0},
        {45, 30, 1, 0.5f},
        {30, 60, 0, 0.5f},
        {60, 0, 0, 0},
        {0, 60, 0, 0},
        // Update speeds far past the room speed stop at the bound instead of hanging the frame.
        {60000, 60, PhysicsWorld::kMaxSubSteps, 0},
        {60030, 60, PhysicsWorld::kMaxSubSteps, 0},
        {kMax, 1, PhysicsWorld::kMaxSubSteps, 0},
    };
    for (const Case& c : cases) {
        world->updateSpeed = c.updateSpeed;
        const std::vector<float> steps = world->SubSteps(c.roomSpeed);
        // Ends the test on a wrong size, before the loop below compares the single steps.
        ASSERT_EQ(steps.size(), c.whole + (c.part > 0 ? 1 : 0)) << c.updateSpeed << "@" << c.roomSpeed;
        // For an update speed of 0 this is infinite, but the list of steps is then empty and the
        // value goes unused.
        const float dt = 1.0f / static_cast<float>(c.updateSpeed);
        for (size_t k = 0; k < steps.size(); ++k)
            EXPECT_FLOAT_EQ(steps[k], k < c.whole ? dt : c.part * dt) << c.updateSpeed << "@" << c.roomSpeed << " #" << k;
    }
    // The bounded frame still steps the world: a body dropped at the largest update speed moves.
    PhysicsObject* body = Body(0, 0, 0);
    // One step now lasts about 5e-10 seconds. The body starts at y 0, where a float can still hold
    // so tiny a move; farther out it would be rounded away.
    world->updateSpeed = kMax;
    world->StepFrame(1);
    EXPECT_GT(body->Read().y, 0.0f);
}

TEST_F(PhysicsWorldTest, AForceActsOnEverySubStepOfItsFrameAndThenGoes) {
    // A force of 10 x the mass along x, applied before one frame: the speed it gives is 10 x the
    // frame's stepped time, and the next frame adds nothing.
    struct Case {
        int32_t updateSpeed, roomSpeed;
        float steppedTime;
    };
    // With two steps of 1/120 the speed must be 10 * 2 / 120, about 0.167. Dropping the force
    // after the first sub-step would give half of that. The row for 45 and 30 shows that the
    // shortened last step counts in proportion.
    const Case cases[] = {
        {60, 60, 1.0f / 60},
        {120, 60, 2.0f / 120},
        {180, 60, 3.0f / 180},
        {45, 30, 1.5f / 45},
        {0, 60, 0}, // no sub-step: the force is still cleared
    };
    world->SetGravity(0, 0);
    for (const Case& c : cases) {
        PhysicsObject* body = Body(0, 0, 0);
        // Scaling the force by the mass makes the acceleration 10 whatever the box weighs.
        const float mass = body->Read().mass;
        world->updateSpeed = c.updateSpeed;
        body->ApplyForce(0, 0, 10 * mass, 0);
        world->StepFrame(c.roomSpeed);
        EXPECT_NEAR(body->Read().vx, 10 * c.steppedTime, 1e-5f) << c.updateSpeed << "@" << c.roomSpeed;
        // The second frame runs at one full step for all rows, including the one with update speed
        // 0. A force left over would add 10 / 60 to the speed there.
        world->updateSpeed = 60;
        world->StepFrame(60);
        EXPECT_NEAR(body->Read().vx, 10 * c.steppedTime, 1e-5f) << c.updateSpeed << "@" << c.roomSpeed << " next";
        // Takes the body away before the next row places its own at the same spot.
        world->DestroyBody(body);
    }
}

TEST_F(PhysicsWorldTest, NonZeroGravityWakesSleepingBodies) {
    PhysicsObject* body = Body(0, 0, 0);
    body->SetLinearVelocity(0, 0);
    // Zero gravity is set again before each frame on purpose: if that call woke the body, its rest
    // time would start over and it would not fall asleep within the 200 frames.
    for (int k = 0; k < 200; ++k) {
        world->SetGravity(0, 0);
        world->StepFrame(60);
    }
    // The body has to be asleep here, or the wake-up at the end would show nothing.
    ASSERT_FALSE(body->Read().awake);
    world->SetGravity(0, 0);
    EXPECT_FALSE(body->Read().awake);
    world->SetGravity(0, 10);
    EXPECT_TRUE(body->Read().awake);
}

// ---- Contacts ---------------------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, EachTouchingPairIsOneEntryWithARecordingPerSubStep) {
    // Hundreds of boxes resting apart on one floor, two sub-steps a frame: the pair table grows while
    // the frame's entries are live, and the second sub-step still finds every pair's entry.
    constexpr int kBoxes = 300;
    // The type must be linked with itself, since the floor and the boxes share it and an unlinked
    // type has no collision category.
    physics_test::CurrentTypes().pairs = {{0, 0}};
    CInstance* floor = Make(0, 0, 100);
    // The half width of 3020 pixels covers the box centres, which run from -3000 to 2980.
    world->BindFixture(*Box(kBoxes * 10 + 20, 8, 0), floor, 0, 0, false);
    std::set<const CInstance*> boxes;
    // Boxes are 16 pixels wide and set 20 apart, so they do not touch each other even though their
    // type allows it. At y 84 their lower edge is at 92, just where the floor's top is.
    for (int k = 0; k < kBoxes; ++k)
        boxes.insert(Body(0, static_cast<float>(k * 20 - kBoxes * 10), 84)->Instance()); // 4 pixels apart
    // Twice the room speed gives two sub-steps a frame, which is where the expected count of two
    // recordings for each pair comes from.
    world->updateSpeed = 120;
    // The second frame shows that recordings start over: counts carried across would reach 4.
    for (int frame = 0; frame < 2; ++frame) {
        world->StepFrame(60);
        std::set<const CInstance*> seen;
        // Popping until null empties the frame's entries.
        while (const PhysicsContact* entry = world->PopContact()) {
            const CInstance* a = PhysicsWorld::FixtureInstance(entry->fixtureA);
            const CInstance* b = PhysicsWorld::FixtureInstance(entry->fixtureB);
            // The order of the two fixtures in an entry is not fixed, so the floor may be on
            // either side.
            ASSERT_TRUE(a == floor || b == floor) << "frame " << frame;
            // The insert reports false for a box already seen, which would mean a pair had been
            // given two entries.
            EXPECT_TRUE(seen.insert(a == floor ? b : a).second) << "frame " << frame;
            EXPECT_EQ(entry->manifoldCount, 2) << "frame " << frame;
        }
        // Comparing the whole sets catches a missing box, which the checks inside the loop cannot.
        EXPECT_EQ(seen, boxes) << "frame " << frame;
    }
}

// ---- The checks before library calls ------------------------------------------------------------------

// Each row makes a call that the library would abort on. Without the handler the call is skipped;
// with it, it raises the failed condition's text.
TEST_F(PhysicsWorldTest, CallsTheLibraryWouldAbortOnAreRefused) {
    struct Case {
        const char* name;
        // Each call is run twice, once without and once with the handler, so it builds its own
        // bodies and fixtures and keeps nothing between runs.
        std::function<void(PhysicsWorldTest&)> call;
    };
    const auto polygon = [](PhysicsWorldTest& t, std::vector<std::pair<float, float>> points) {
        PhysicsFixtureDef* f = PhysicsFixture_Create();
        f->SetPolygonShape();
        for (auto [x, y] : points) {
            // AddPoint may raise its own ordering error, but the point stays in the list.
            // Swallowing the error lets the bad polygon reach BindFixture, whose check is the one
            // under test.
            try {
                f->AddPoint(x, y);
            } catch (const ScriptRuntimeError&) {
            }
        }
        f->density = 1;
        t.world->BindFixture(*f, t.Make(0, 0, 0), 0, 0, false);
    };
    const Case cases[] = {
        {"collinear polygon", [&](PhysicsWorldTest& t) { polygon(t, {{0, 0}, {1, 0}, {2, 0}}); }},
        {"repeated points", [&](PhysicsWorldTest& t) { polygon(t, {{0, 0}, {0, 0}, {0.001f, 0}, {0, 0.001f}}); }},
        {"non-finite point", [&](PhysicsWorldTest& t) { polygon(t, {{0, 0}, {kNaN, 0}, {1, 1}}); }},
        {"flat box", [](PhysicsWorldTest& t) { t.world->BindFixture(*t.Box(0, 4, 1), t.Make(0, 0, 0), 0, 0, false); }},
        {"negative density",
         [](PhysicsWorldTest& t) { t.world->BindFixture(*t.Box(4, 4, -1), t.Make(0, 0, 0), 0, 0, false); }},
        {"position out of reach",
         [](PhysicsWorldTest& t) { t.world->BindFixture(*t.Box(4, 4, 1), t.Make(0, kNaN, 0), 0, 0, false); }},
        {"short chain",
         [](PhysicsWorldTest& t) {
             PhysicsFixtureDef* f = PhysicsFixture_Create();
             // The flag asks for a closed chain, and two points cannot enclose anything.
             f->SetChainShape(true);
             f->AddPoint(0, 0);
             f->AddPoint(1, 0);
             t.world->BindFixture(*f, t.Make(0, 0, 0), 0, 0, false);
         }},
        {"negative circle",
         [](PhysicsWorldTest& t) {
             PhysicsFixtureDef* f = PhysicsFixture_Create();
             f->SetCircleShape(-1);
             t.world->BindFixture(*f, t.Make(0, 0, 0), 0, 0, false);
         }},
        {"joint on one body",
         [](PhysicsWorldTest& t) {
             // The same body is passed for both ends, which a joint cannot connect.
             PhysicsObject* a = t.Body(0, 0, 0);
             PhysicsJoints::CreateDistance(a, a, 0, 0, 10, 10, false);
         }},
        {"lower above upper",
         [](PhysicsWorldTest& t) {
             PhysicsJoints::CreateRevolute(t.Body(0, 0, 0), t.Body(0, 50, 0), 0, 0, 1, -1, true, 0, 0, false, false);
         }},
        {"pulley ratio 0",
         [](PhysicsWorldTest& t) {
             // The ratio is the last number before the flag; the anchors and bodies are otherwise
             // ordinary, so only the 0 is at fault.
             PhysicsJoints::CreatePulley(t.Body(0, 0, 0), t.Body(0, 50, 0), 0, -50, 50, -50, 0, 0, 0, 0, 0, false);
         }},
        {"gear over a revolute and a distance joint",
         [](PhysicsWorldTest& t) {
             PhysicsObject* ground = t.Body(0, 0, 100, 0);
             PhysicsObject* a = t.Body(0, 0, 0);
             PhysicsObject* b = t.Body(0, 50, 0);
             PhysicsJoint* r = PhysicsJoint_Find(
                 PhysicsJoints::CreateRevolute(ground, a, 0, 0, 0, 0, false, 0, 0, false, false));
             // A gear couples revolute and prismatic joints only, so one distance joint among the
             // two is enough for a refusal.
             PhysicsJoint* d = PhysicsJoint_Find(PhysicsJoints::CreateDistance(ground, b, 0, 100, 50, 0, false));
             PhysicsJoints::CreateGear(a, b, r, d, 1);
         }},
        {"negative friction force",
         [](PhysicsWorldTest& t) {
             PhysicsJoints::CreateFriction(t.Body(0, 0, 0), t.Body(0, 50, 0), 0, 0, -1, 1, false);
         }},
        {"negative friction force written",
         [](PhysicsWorldTest& t) {
             // The joint is created with valid limits, so the refusal comes from the write and not
             // from creation as in the row before.
             const int32_t id = PhysicsJoints::CreateFriction(t.Body(0, 0, 0), t.Body(0, 50, 0), 0, 0, 1, 1, false);
             PhysicsJoint_Find(id)->SetValue(kJointMaxForce, -1);
         }},
        {"limits crossed by a write",
         [](PhysicsWorldTest& t) {
             const int32_t id =
                 PhysicsJoints::CreateRevolute(t.Body(0, 0, 0), t.Body(0, 50, 0), 0, 0, -1, 1, true, 0, 0, false, false);
             // The upper limit is 1 radian, about 57.3 degrees, and the write is in degrees, so 90
             // puts the lower limit above it.
             PhysicsJoint_Find(id)->SetValue(kJointLowerAngle, 90);
         }},
        {"negative fixture density",
         [](PhysicsWorldTest& t) { t.Body(0, 0, 0)->SetFixtureDensity(0, -2); }},
        {"inertia below the centre's share",
         [](PhysicsWorldTest& t) { t.Body(0, 0, 0)->SetMassProperties(1, 5, 5, 0.5f); }},
        {"non-finite velocity", [](PhysicsWorldTest& t) { t.Body(0, 0, 0)->SetLinearVelocity(kNaN, 0); }},
        {"non-finite position", [](PhysicsWorldTest& t) { t.Body(0, 0, 0)->SetPosition(0, kNaN); }},
        {"non-finite gravity", [](PhysicsWorldTest& t) { t.world->SetGravity(kNaN, 1); }},
    };
    for (const Case& c : cases) {
        // Quietly skipped, and the world still steps.
        c.call(*this);
        // A skipped call must leave the world usable, including any bodies and joints made before
        // the refusal.
        world->StepFrame(60);
        // The joints are dropped while their world still exists; the new world then gives the
        // second run the same start as the first.
        PhysicsJoint_FreeAll();
        world = std::make_unique<PhysicsWorld>(0.1f, 60);
        // In debug mode a runtime error that names the failed condition.
        Physics_InstallAssertHandler();
        // The same call now has to raise, so a row whose call is merely harmless fails on "<no
        // error>".
        const std::string error = ErrorOf([&] { c.call(*this); });
        EXPECT_NE(error, "<no error>") << c.name;
        // The text of a failed condition ends in a space. This tells it from other script errors,
        // such as the polygon ordering message, which ends in a letter.
        EXPECT_EQ(error.back(), ' ') << c.name << ": " << error;
        // Must come before the next row, whose first run expects its call to be skipped without an
        // error.
        Physics_RemoveAssertHandler();
        // The error left the call half way, so stepping shows that the world was not left in a
        // broken state.
        world->StepFrame(60);
        PhysicsJoint_FreeAll();
        world = std::make_unique<PhysicsWorld>(0.1f, 60);
    }
}

} // namespace
