// The particle layer: particles and groups (slot reuse, joins, removal clearing the slot), region
// deletes, the simulation against fixtures, and the debug drawing of the world into a recording
// canvas for each flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/physics_debug_canvas.h"
#include "tests/physics/physics_test_world.h"

namespace {

using physics_test::PhysicsWorldTest;

class PhysicsParticlesTest : public PhysicsWorldTest {
protected:
    PhysicsParticles& parts() { return world->Particles(); }
    // A group of the box of half extents (metres) at (x, y).
    int32_t BoxGroup(float x, float y, float half = 2) {
        parts().groupDef = PhysicsParticleGroupDef{};
        parts().groupDef.x = x;
        parts().groupDef.y = y;
        parts().SetGroupBox(half, half);
        return parts().EndGroup();
    }
};

TEST_F(PhysicsParticlesTest, GroupIdsReuseTheLowestFreeSlot) {
    EXPECT_EQ(BoxGroup(0, 0), 0);
    EXPECT_EQ(BoxGroup(10, 0), 1);
    EXPECT_EQ(BoxGroup(20, 0), 2);
    parts().DeleteGroup(1);
    EXPECT_EQ(parts().Group(1), nullptr);
    EXPECT_EQ(BoxGroup(30, 0), 1);
    // The table grew 0, 1, 3, 6 slots: the fourth group takes slot 3 of 6.
    EXPECT_EQ(BoxGroup(40, 0), 3);
    EXPECT_EQ(parts().GroupSlotCount(), 6);
}

TEST_F(PhysicsParticlesTest, TwoEndsOfOneDefinitionMakeEqualGroups) {
    const int32_t a = BoxGroup(0, 0);
    const int32_t b = parts().EndGroup();
    EXPECT_NE(a, b);
    ASSERT_NE(parts().Group(b), nullptr);
    EXPECT_GT(parts().Group(a)->count, 0);
    EXPECT_EQ(parts().Group(a)->count, parts().Group(b)->count);
}

TEST_F(PhysicsParticlesTest, JoiningMovesTheParticlesAndEmptiesTheSlot) {
    const int32_t a = BoxGroup(0, 0);
    parts().Create(0, 50, 50, 0, 0, 0, 0); // a loose particle between the groups
    const int32_t b = BoxGroup(10, 0);
    const int32_t total = parts().Group(a)->count + parts().Group(b)->count;
    parts().JoinGroups(a, b);
    EXPECT_EQ(parts().Group(b), nullptr);
    EXPECT_EQ(parts().Group(a)->count, total);
    for (int32_t i = parts().Group(a)->first; i < parts().Group(a)->first + total; ++i) EXPECT_EQ(parts().At(i).group, a);
}

TEST_F(PhysicsParticlesTest, AGroupWhoseParticlesAllGoLeavesItsSlot) {
    const int32_t a = BoxGroup(0, 0, 1);
    const int32_t b = BoxGroup(100, 0, 1);
    EXPECT_GT(parts().DestroyInBox(0, 0, 1.5f, 1.5f), 0);
    world->StepFrame(60);
    EXPECT_EQ(parts().Group(a), nullptr);
    EXPECT_EQ(parts().GroupMass(a), 0);
    ASSERT_NE(parts().Group(b), nullptr);
    EXPECT_EQ(parts().Group(b)->first, 0) << "the remaining group's range moved down";
}

TEST_F(PhysicsParticlesTest, RegionDeletesTakeWhatLiesInside) {
    struct Case {
        const char* name;
        int32_t (*erase)(PhysicsParticles&);
        int32_t left; // of the particles at x = 0, 1, ..., 9 on y = 0
    };
    const Case cases[] = {
        {"box", [](PhysicsParticles& p) { return p.DestroyInBox(2, 0, 1.5f, 1); }, 7},
        {"circle", [](PhysicsParticles& p) { return p.DestroyInCircle(9, 0, 2.5f); }, 7},
        {"polygon",
         [](PhysicsParticles& p) { return p.DestroyInPolygon({{-0.5f, -1}, {4.5f, -1}, {4.5f, 1}, {-0.5f, 1}}); }, 5},
        {"polygon of two points", [](PhysicsParticles& p) { return p.DestroyInPolygon({{0, 0}, {9, 0}}); }, 10},
    };
    for (const Case& c : cases) {
        world = std::make_unique<PhysicsWorld>(0.1f, 60);
        world->SetGravity(0, 0);
        for (int k = 0; k < 10; ++k) parts().Create(0, static_cast<float>(k), 0, 0, 0, 0, 0);
        EXPECT_EQ(c.erase(parts()), 10 - c.left) << c.name;
        parts().Compact();
        EXPECT_EQ(parts().Count(), c.left) << c.name;
    }
}

TEST_F(PhysicsParticlesTest, ParticlesFallOntoFixturesAndStayAbove) {
    CInstance* floor = Make(0, 0, 100);
    world->BindFixture(*Box(200, 5, 0), floor, 0, 0, false);
    parts().radius = 0.2f; // apart from each other: no pressure between them
    for (int k = 0; k < 20; ++k) parts().Create(0, -5.0f + 0.5f * static_cast<float>(k), 0, 0, 0, 0, 0);
    for (int k = 0; k < 180; ++k) world->StepFrame(60);
    for (int32_t i = 0; i < parts().Count(); ++i) {
        EXPECT_LE(parts().At(i).y, 9.5f + 0.01f) << i; // the floor's top is at 10 - 0.5 metres
        EXPECT_GT(parts().At(i).y, 8.0f) << i;
    }
}

// ---- Debug drawing ----------------------------------------------------------------------------------

class RecordingCanvas : public PhysicsDebugCanvas {
public:
    void SetColour(uint32_t) override {}
    void Line(float, float, float, float) override { calls.push_back("line"); }
    void Rectangle(float x1, float y1, float x2, float y2, bool outline) override {
        calls.push_back(std::string(outline ? "box " : "fill ") + std::to_string(static_cast<int>(x2 - x1 + 0.5f)) +
                        "x" + std::to_string(static_cast<int>(y2 - y1 + 0.5f)));
    }
    void Triangle(float, float, float, float, float, float) override { calls.push_back("triangle"); }
    int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
    std::vector<std::string> calls;
};

TEST_F(PhysicsParticlesTest, DebugDrawingFollowsTheFlags) {
    PhysicsFixtureDef* circle = PhysicsFixture_Create();
    circle->SetCircleShape(1); // 1 metre: 20 pixels across at scale 0.1
    circle->density = 1;
    CInstance* ball = Make(0, 0, 0);
    world->BindFixture(*circle, ball, 0, 0, false);
    PhysicsObject* box = Body(0, 100, 0);
    PhysicsJoints::CreateDistance(Physics_ObjectOf(ball), box, 0, 0, 100, 0, false);
    parts().radius = 0.5f;
    parts().Create(0, 0, 50, 0, 0, 0xFF0000FF, 0);

    struct Case {
        uint32_t flags;
        int fills20, triangles, lines, particles;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},  // nothing
        {16, 0, 0, 0, 0}, // oriented boxes: no effect
        {32, 0, 0, 0, 0}, // core shapes: no effect
        {1, 1, 2, 0, 1},  // shapes: the filled square of the circle (its axis line), the box's two triangles, the particle
        {2, 0, 0, 1, 0},  // joints: the distance joint's segment
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        world->DrawDebug(c.flags, canvas);
        EXPECT_EQ(canvas.Count("fill 20x20"), c.fills20) << c.flags;
        EXPECT_EQ(canvas.Count("triangle"), c.triangles) << c.flags;
        EXPECT_GE(canvas.Count("line"), c.lines) << c.flags;
        EXPECT_EQ(canvas.Count("box 10x10"), c.particles) << c.flags;
        if (c.flags == 0 || c.flags == 16 || c.flags == 32) {
            EXPECT_TRUE(canvas.calls.empty()) << c.flags;
        }
    }

    // One body's drawing: its fixtures, then its joints.
    RecordingCanvas canvas;
    box->DrawDebug(canvas);
    EXPECT_EQ(canvas.Count("line"), 5) << "four sides of the box and the distance joint";
    RecordingCanvas ballCanvas;
    Physics_ObjectOf(ball)->DrawDebug(ballCanvas);
    EXPECT_EQ(ballCanvas.Count("box 20x20"), 1);
}

} // namespace
