// The collision tests of one instance against a point, a rectangle, an ellipse, a line and another
// instance, over sprites given by hand: plain boxes, a turned rectangle, and a precise sprite whose
// mask (a stand-in installed here) holds only the two leftmost columns of the instance's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "engine/core/instance.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_state.h"
#include "engine/world/sprite_skeleton_hooks.h"
#include "tests/world/instance_test_world.h"

namespace {

constexpr int32_t kBoxSprite = 10, kTurnedSprite = 11, kPreciseSprite = 12, kNoSprite = -1;

bool Sprites(int32_t sprite, SpriteFacts* out) {
    switch (sprite) {
    case kBoxSprite: *out = SpriteFacts{16, 16, 0, 0, 1, false, 0, 0, 15, 15, false, false}; return true;
    case kTurnedSprite: *out = SpriteFacts{16, 16, 8, 8, 1, false, 0, 0, 15, 15, false, true}; return true;
    case kPreciseSprite: *out = SpriteFacts{16, 16, 0, 0, 1, false, 0, 0, 15, 15, true, false}; return true;
    default: return false;
    }
}

// The stand-in mask: the two leftmost columns of the placed box.
bool LeftColumns(int32_t, int32_t, const InstanceBounds& box, int32_t, int32_t, float, float, float, int32_t px, int32_t) {
    return px <= box.left + 1;
}
bool LeftColumnsRect(const SpriteMaskPlacement& p, const InstanceBounds& r) { return std::min(r.left, r.right) <= p.box.left + 1; }
bool LeftColumnsLine(const SpriteMaskPlacement& p, int32_t x1, int32_t, int32_t x2, int32_t) {
    return std::min(x1, x2) <= p.box.left + 1;
}
bool LeftColumnsSprite(const SpriteMaskPlacement& p, const SpriteMaskPlacement& o) {
    return o.box.left <= p.box.left + 1 && o.box.right >= p.box.left;
}

class InstanceCollisionTest : public instance_test::InstanceWorld {
protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        Sprite_SetFactsProvider(Sprites);
        m_savedPoint = Sprite_SetMaskPointTest(LeftColumns);
        m_saved = Sprite_GetMaskShapeTests();
        Sprite_SetMaskShapeTests({LeftColumnsRect, LeftColumnsRect, LeftColumnsLine, LeftColumnsSprite});
    }
    void TearDown() override {
        Sprite_SetMaskShapeTests(m_saved);
        Sprite_SetMaskPointTest(m_savedPoint); // the program's mask test again
        InstanceWorld::TearDown();
    }
    CInstance* Placed(int32_t sprite, float x, float y, float xscale = 1, float angle = 0) {
        CInstance* i = NewInstance();
        i->spriteIndex = sprite;
        i->x = x;
        i->y = y;
        i->imageXScale = xscale;
        i->imageAngle = angle;
        i->flags |= kInstanceFlagBoundsStale;
        return i;
    }

private:
    SpriteMaskPointTest m_savedPoint = nullptr;
    SpriteMaskShapeTests m_saved;
};

TEST_F(InstanceCollisionTest, ShapesAgainstPointsRectanglesEllipsesAndLines) {
    struct Row {
        const char* what;
        int32_t sprite;
        float x, y, xscale, angle;
        std::function<bool(CInstance*)> test;
        bool expected;
    };
    // The box sprite at (10.4, 20.6) has the box 10, 21 - 25, 36; with xscale -1 it is -6 - 9.
    const Row rows[] = {
        {"right + 0.5 is inside", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, 25.5f, 30, false); }, true},
        {"right + 1 is outside", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, 26, 30, false); }, false},
        {"rounded top: 20.6 gives 21", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, 12, 20.9f, false); }, false},
        {"mirrored: right 9 + 0.5 inside", kBoxSprite, 10.4f, 20.6f, -1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, 9.5f, 25, false); }, true},
        {"mirrored: left -6 inside", kBoxSprite, 10.4f, 20.6f, -1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, -6, 25, false); }, true},
        {"mirrored: 10 outside", kBoxSprite, 10.4f, 20.6f, -1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, 10, 25, false); }, false},
        {"turned 45: the middle", kTurnedSprite, 50, 50, 1, 45, [](CInstance* i) { return Instance_CollisionPoint(i, 50, 50, false); }, true},
        {"turned 45: a corner of its box is outside the turned square", kTurnedSprite, 50, 50, 1, 45,
         [](CInstance* i) { return Instance_CollisionPoint(i, static_cast<float>(i->bbox.left) + 1, static_cast<float>(i->bbox.top) + 1, false); }, false},
        {"turned 45: a rectangle in its box's corner misses", kTurnedSprite, 50, 50, 1, 45,
         [](CInstance* i) { return Instance_CollisionRectangle(i, 39, 39, 41, 41, false); }, false},
        {"a rectangle reaching the box", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionRectangle(i, 0, 0, 10, 21, false); }, true},
        {"a rectangle ending before it", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionRectangle(i, 0, 0, 9.9f, 40, false); }, false},
        {"an ellipse whose curve passes the box's corner", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionEllipse(i, 0, 0, 11, 22, false); }, false},
        {"a degenerate ellipse is tested as its rectangle", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionEllipse(i, 0, 21.2f, 11, 20.9f, false); }, true},
        {"an ellipse round the box", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionEllipse(i, 5, 15, 30, 40, false); }, true},
        {"a line above the box over its columns", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionLine(i, 0, 15, 40, 20, false); }, false},
        {"a line crossing the box", kBoxSprite, 10.4f, 20.6f, 1, 0, [](CInstance* i) { return Instance_CollisionLine(i, 0, 15, 40, 40, false); }, true},
        {"precise: a clear mask pixel", kPreciseSprite, 10, 20, 1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, 15, 25, true); }, false},
        {"precise: a set mask pixel", kPreciseSprite, 10, 20, 1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, 11, 25, true); }, true},
        {"precise asked of no precision: the box", kPreciseSprite, 10, 20, 1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, 15, 25, false); }, true},
        {"precise rectangle off the mask", kPreciseSprite, 10, 20, 1, 0, [](CInstance* i) { return Instance_CollisionRectangle(i, 14, 20, 30, 30, true); }, false},
        {"precise line over the mask", kPreciseSprite, 10, 20, 1, 0, [](CInstance* i) { return Instance_CollisionLine(i, 0, 25, 30, 25, true); }, true},
        {"no sprite: not even its own position", kNoSprite, 5, 5, 1, 0, [](CInstance* i) { return Instance_CollisionPoint(i, 5, 5, false); }, false},
        {"no sprite: not a rectangle round it", kNoSprite, 5, 5, 1, 0, [](CInstance* i) { return Instance_CollisionRectangle(i, 0, 0, 10, 10, false); }, false},
    };
    for (const Row& row : rows) {
        CInstance* i = Placed(row.sprite, row.x, row.y, row.xscale, row.angle);
        EXPECT_EQ(row.test(i), row.expected) << row.what;
        EXPECT_FALSE(i->flags & kInstanceFlagBoundsStale) << row.what << ": the test brings the box up to date";
    }
}

TEST_F(InstanceCollisionTest, InstancesAgainstEachOther) {
    struct Row {
        const char* what;
        int32_t sprite;
        float x, y, angle;
        int32_t otherSprite;
        float otherX, otherY, otherAngle;
        bool precise, expected;
    };
    const Row rows[] = {
        {"overlapping boxes", kBoxSprite, 0, 0, 0, kBoxSprite, 15, 15, 0, false, true},
        {"boxes side by side", kBoxSprite, 0, 0, 0, kBoxSprite, 16, 0, 0, false, false},
        {"turned squares touching along an edge", kTurnedSprite, 50, 50, 90, kTurnedSprite, 66, 50, 90, false, false},
        {"turned squares overlapping by a pixel", kTurnedSprite, 50, 50, 90, kTurnedSprite, 65, 50, 90, false, true},
        {"precise: the other meets only the clear part", kPreciseSprite, 0, 0, 0, kBoxSprite, 10, 0, 0, true, false},
        {"precise: the other reaches the mask", kPreciseSprite, 0, 0, 0, kBoxSprite, -10, 0, 0, true, true},
        {"precise sprites tested without precision", kPreciseSprite, 0, 0, 0, kBoxSprite, 10, 0, 0, false, true},
        {"an instance without a sprite meets nothing", kNoSprite, 5, 5, 0, kBoxSprite, 0, 0, 0, false, false},
    };
    for (const Row& row : rows) {
        CInstance* a = Placed(row.sprite, row.x, row.y, 1, row.angle);
        CInstance* b = Placed(row.otherSprite, row.otherX, row.otherY, 1, row.otherAngle);
        EXPECT_EQ(Instance_CollideInstance(a, b, row.precise, true), row.expected) << row.what;
        EXPECT_FALSE(Instance_CollideInstance(a, a, row.precise, true)) << row.what << ": never itself";
    }
}

TEST(EllipseContainsPoint, CentreRadiiAndThinEllipses) {
    EXPECT_TRUE(Ellipse_ContainsPoint(0, 0, 10, 10, 5, 5));
    EXPECT_TRUE(Ellipse_ContainsPoint(0, 0, 10, 10, 10, 5));
    EXPECT_TRUE(Ellipse_ContainsPoint(0, 0, 10, 10, 5, 0));
    EXPECT_FALSE(Ellipse_ContainsPoint(0, 0, 10, 10, 10, 10));
    EXPECT_FALSE(Ellipse_ContainsPoint(0, 0, 10, 10, 9, 9));
    EXPECT_FALSE(Ellipse_ContainsPoint(0, 0, 1, 10, 0, 5)) << "less than 2 wide: no point";
    EXPECT_TRUE(Ellipse_ContainsPoint(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0))
        << "the sums of extreme corners do not overflow";
}

} // namespace
