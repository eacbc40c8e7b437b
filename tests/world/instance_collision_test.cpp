// The collision tests of one instance against a point, a rectangle, an ellipse, a line and another
// instance, over sprites given by hand: plain boxes, a turned rectangle, and a precise sprite whose
// mask (a stand-in installed here) holds only the two leftmost columns of the instance's box; and the
// skeleton branches over stand-in skeleton tests (a box 100..120 x 100..140 whose left half is solid).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/instance.h"
#include "engine/world/collision_tree.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_state.h"
#include "engine/world/object_table.h"
#include "engine/world/rtree.h"
#include "engine/world/sprite_skeleton_hooks.h"
#include "tests/world/instance_test_world.h"

namespace {

constexpr int32_t kBoxSprite = 10, kTurnedSprite = 11, kPreciseSprite = 12, kSkeletonSprite = 13, kNoSprite = -1;

bool Sprites(int32_t sprite, SpriteFacts* out) {
    switch (sprite) {
    case kBoxSprite: *out = SpriteFacts{16, 16, 0, 0, 1, false, 0, 0, 15, 15, false, false}; return true;
    case kTurnedSprite: *out = SpriteFacts{16, 16, 8, 8, 1, false, 0, 0, 15, 15, false, true}; return true;
    case kPreciseSprite: *out = SpriteFacts{16, 16, 0, 0, 1, false, 0, 0, 15, 15, true, false}; return true;
    case kSkeletonSprite: *out = SpriteFacts{16, 16, 0, 0, 2147483647, true, 0, 0, 15, 15, true, false}; return true;
    default: return false;
    }
}

// The stand-in mask: the two leftmost columns of the placed box.
bool LeftColumns(int32_t, int32_t, const InstanceBounds& box, int32_t, int32_t, float, float, float, int32_t px, int32_t) {
    // Only the x of the point counts. With the precise sprite at x 10 the set columns are 10 and
    // 11, so x 11 hits and x 15 does not.
    return px <= box.left + 1;
}
// Takes the smaller of the two sides, so a rectangle given right to left gives the same answer. It
// does not look at the far side or at y; those are left to the box test that comes first.
bool LeftColumnsRect(const SpriteMaskPlacement& p, const InstanceBounds& r) { return std::min(r.left, r.right) <= p.box.left + 1; }
bool LeftColumnsLine(const SpriteMaskPlacement& p, int32_t x1, int32_t, int32_t x2, int32_t) {
    return std::min(x1, x2) <= p.box.left + 1;
}
// Here p is the instance whose mask is asked and o is the other one. For p at x 0 the columns are
// 0 and 1: another box at 10..25 misses them, while one at -10..5 reaches them.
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
    // Writes the fields directly instead of going through the setters, so nothing else marks the
    // box as out of date.
    CInstance* Placed(int32_t sprite, float x, float y, float xscale = 1, float angle = 0) {
        CInstance* i = NewInstance();
        i->spriteIndex = sprite;
        i->x = x;
        i->y = y;
        i->imageXScale = xscale;
        i->imageAngle = angle;
        // Without this flag the collision calls would go on using whatever box the new instance
        // started with.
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
        // Holds the collision call itself, so that one table can mix the four shapes with their
        // different arguments.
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
        // Holds for hits and misses alike, and also for an instance without a sprite.
        EXPECT_FALSE(i->flags & kInstanceFlagBoundsStale) << row.what << ": the test brings the box up to date";
    }
}

// Boxes are inclusive: 0..15 and 15..30 share pixel 15 and meet, while 0..15 and 16..31 do not.
// The squares turned by 90 degrees go through the turned test with upright edges: centred on 50
// and 66 they span 42..58 and 58..74 and share only an edge, which does not count; at 65 the
// second starts at 57 and overlaps.
TEST_F(InstanceCollisionTest, InstancesAgainstEachOther) {
    struct Row {
        const char* what;
        int32_t sprite;
        float x, y, angle;
        int32_t otherSprite;
        float otherX, otherY, otherAngle;
        // `precise` is passed to the call; when it is false, the precise sprite is tested by its
        // box alone.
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
        // An instance overlaps its own box completely, so this result has to come from a check on
        // identity.
        EXPECT_FALSE(Instance_CollideInstance(a, a, row.precise, true)) << row.what << ": never itself";
    }
}

// ---- skeleton branches --------------------------------------------------------------------------------

// Stand-in skeleton tests: the skeleton's box is (100, 100)-(120, 140) while `g_skeletonBox` holds; a
// shape hits when it reaches the left half (x below 110). The instance-against-instance tests record
// their calls.
bool g_skeletonBox = true;
// Compared as a whole list, so a call too many, one too few or one in another order fails the
// test.
std::vector<std::string> g_skeletonCalls;
// On false, `out` is left untouched and the box has to come from the sprite.
bool StandInBox(CInstance*, InstanceBounds* out) {
    if (g_skeletonBox) *out = InstanceBounds{100, 100, 120, 140};
    return g_skeletonBox;
}
// Ignores y and the left limit of the box. A point at (5, 5) would therefore hit here, and the row
// that expects a miss for it passes only if the skeleton's box is tested first.
bool StandInPoint(CInstance*, float x, float) { return x < 110; }
// Serves as the line test too; the smaller x is used, so the direction of a line does not matter.
bool StandInRectangle(CInstance*, float x1, float, float x2, float) { return std::min(x1, x2) < 110; }
bool StandInEllipse(CInstance*, const InstanceBounds& r) { return r.left < 110; }
// Gives true without looking at the pair, so the tests can tell from the log whether it was asked.
bool StandInSkeleton(CInstance*, CInstance*) {
    g_skeletonCalls.push_back("skeleton");
    return true;
}
// Logs the sprite index it was given, which shows whose placement reached the hook: "sprite 10" is
// the box sprite.
bool StandInSprite(CInstance*, const SpriteMaskPlacement& other) {
    g_skeletonCalls.push_back("sprite " + std::to_string(other.sprite));
    return other.box.left < 110;
}

class SkeletonCollisionTest : public InstanceCollisionTest {
protected:
    void SetUp() override {
        InstanceCollisionTest::SetUp();
        m_savedHooks = Skeleton_GetCollisionHooks();
        SkeletonCollisionHooks hooks;
        hooks.box = StandInBox;
        hooks.point = StandInPoint;
        hooks.rectangle = StandInRectangle;
        hooks.ellipse = StandInEllipse;
        hooks.line = StandInRectangle;
        hooks.skeleton = StandInSkeleton;
        hooks.sprite = StandInSprite;
        Skeleton_SetCollisionHooks(hooks);
        g_skeletonBox = true;
        g_skeletonCalls.clear();
    }
    void TearDown() override {
        Skeleton_SetCollisionHooks(m_savedHooks);
        InstanceCollisionTest::TearDown();
    }
    // An instance of the skeleton sprite with a (stand-in) skeleton state.
    CInstance* Skeleton(float x = 0, float y = 0) {
        CInstance* i = Placed(kSkeletonSprite, x, y);
        i->skeletonState = &m_state;
        return i;
    }

private:
    SkeletonCollisionHooks m_savedHooks;
    int m_state = 0;
};

// The box comes from the skeleton's polygons (not the sprite's 16 x 16 box at the position), and the
// precise tests are the skeleton's; without a skeleton box the sprite box is used.
TEST_F(SkeletonCollisionTest, ShapesMeetASkeletonThroughItsBoundsAndTests) {
    // `plain` is the answer of the skeleton's box alone, `precise` the answer once the skeleton's
    // own test has its say. They differ where a shape touches only x 110..120.
    struct Row {
        const char* what;
        std::function<bool(CInstance*, bool)> test;
        bool plain, precise;
    } rows[] = {
        {"point in the solid half", [](CInstance* i, bool p) { return Instance_CollisionPoint(i, 105, 120, p); }, true, true},
        {"point in the box's clear half", [](CInstance* i, bool p) { return Instance_CollisionPoint(i, 115, 120, p); }, true, false},
        {"point in the sprite box only", [](CInstance* i, bool p) { return Instance_CollisionPoint(i, 5, 5, p); }, false, false},
        {"rectangle over the clear half", [](CInstance* i, bool p) { return Instance_CollisionRectangle(i, 112, 90, 130, 150, p); }, true, false},
        {"rectangle over the solid half", [](CInstance* i, bool p) { return Instance_CollisionRectangle(i, 90, 90, 105, 150, p); }, true, true},
        {"ellipse over the clear half", [](CInstance* i, bool p) { return Instance_CollisionEllipse(i, 112, 100, 130, 140, p); }, true, false},
        {"ellipse over the solid half", [](CInstance* i, bool p) { return Instance_CollisionEllipse(i, 95, 100, 115, 140, p); }, true, true},
        {"line over the clear half", [](CInstance* i, bool p) { return Instance_CollisionLine(i, 112, 90, 118, 150, p); }, true, false},
        {"line across", [](CInstance* i, bool p) { return Instance_CollisionLine(i, 90, 120, 130, 120, p); }, true, true},
    };
    for (const Row& r : rows) {
        CInstance* i = Skeleton();
        // Both questions go to the same instance; the first call refreshes the box and the second
        // finds it clean.
        EXPECT_EQ(r.test(i, false), r.plain) << r.what;
        EXPECT_EQ(r.test(i, true), r.precise) << r.what << " (precise)";
        // The sprite box at position (0, 0) would give left 0 and bottom 15.
        EXPECT_EQ(i->bbox.left, 100) << r.what;
        EXPECT_EQ(i->bbox.bottom, 140) << r.what;
        EXPECT_TRUE(i->flags & kInstanceFlagPrecise);
        EXPECT_FALSE(i->flags & kInstanceFlagBoundsStale);
    }
    // A new instance is needed after the switch, because the earlier ones keep the box already
    // computed for them.
    g_skeletonBox = false;
    CInstance* fallback = Skeleton();
    EXPECT_TRUE(Instance_CollisionPoint(fallback, 5, 5, false)) << "no skeleton box: the sprite's";
    EXPECT_EQ(fallback->bbox.right, 15);
    // An instance of the skeleton sprite without a state is an ordinary sprite instance.
    CInstance* stateless = Placed(kSkeletonSprite, 0, 0);
    EXPECT_TRUE(Instance_CollisionPoint(stateless, 5, 5, false));
}

// A skeleton instance without a mask index meets others through its skeleton, whichever side asks:
// against a sprite its sprite test, against another skeleton its skeleton test; precise tests only
// when asked.
TEST_F(SkeletonCollisionTest, InstancesMeetASkeletonThroughItsTests) {
    CInstance* skeleton = Skeleton();
    CInstance* solidSide = Placed(kBoxSprite, 95, 110);
    CInstance* clearSide = Placed(kBoxSprite, 112, 110);
    CInstance* far = Placed(kBoxSprite, 300, 300);
    EXPECT_TRUE(Instance_CollideInstance(skeleton, solidSide, true, true));
    EXPECT_FALSE(Instance_CollideInstance(skeleton, clearSide, true, true));
    EXPECT_FALSE(Instance_CollideInstance(clearSide, skeleton, true, true)) << "the other side asks";
    EXPECT_TRUE(Instance_CollideInstance(clearSide, skeleton, false, true)) << "boxes only without precision";
    EXPECT_FALSE(Instance_CollideInstance(skeleton, far, true, true));
    // The three entries come from the first three calls. The call without precision stops at the
    // boxes, and the far instance is rejected by its box before any hook is asked.
    EXPECT_EQ(g_skeletonCalls, (std::vector<std::string>{"sprite 10", "sprite 10", "sprite 10"}));
    g_skeletonCalls.clear();
    CInstance* other = Skeleton(5, 5);
    EXPECT_TRUE(Instance_CollideInstance(skeleton, other, true, true));
    EXPECT_EQ(g_skeletonCalls, (std::vector<std::string>{"skeleton"}));
    // With a mask index the instance is tested by its mask sprite.
    g_skeletonCalls.clear();
    // The mask gives the instance the box 0..15 at its position (0, 0), far from 112..127, so the
    // pair misses without asking a hook. The field is written directly, hence the flag on the next
    // line.
    skeleton->maskIndex = kBoxSprite;
    skeleton->flags |= kInstanceFlagBoundsStale;
    EXPECT_FALSE(Instance_CollideInstance(skeleton, clearSide, true, true));
    EXPECT_TRUE(g_skeletonCalls.empty());
}

// The context points at a pointer to the leaf sought, which is set to null once that leaf turns
// up. True is returned for each leaf, match or not.
bool FindInTree(void* leaf, void* context) {
    if (leaf == *static_cast<void**>(context)) *static_cast<void**>(context) = nullptr;
    return true;
}

// The collision tree's refresh gives a skeleton instance the skeleton's box.
TEST_F(SkeletonCollisionTest, TheCollisionTreeHoldsTheSkeletonBox) {
    CollisionTree_Reset();
    CObjectResource* object = AddObject();
    // The object has to take part in collisions for its instances to be entered in the tree.
    object->flags |= kObjectFlagCollisions;
    CInstance* i = NewInstance(object->index);
    i->spriteIndex = kSkeletonSprite;
    i->skeletonState = &g_skeletonBox; // any state
    i->flags |= kInstanceFlagBoundsStale;
    // Marking only queues the instance; the refresh that follows computes the box and places the
    // entry.
    Instance_MarkCollisionDirty(i);
    CollisionTree_RefreshDirty();
    EXPECT_EQ(i->bbox.left, 100);
    void* sought = i;
    // The point (110, 120) lies inside the skeleton's box and far outside the sprite's box 0..15,
    // so only an entry made from the skeleton's box can answer.
    CollisionTree_Get().Search(RTreeRect{110, 120, 110, 120}, FindInTree, &sought);
    EXPECT_EQ(sought, nullptr) << "found at the skeleton's box";
    // The tree is global and would otherwise keep a pointer to this test's instance.
    CollisionTree_Reset();
}

// The corners 0, 0 - 10, 10 give the centre (5, 5) and radii of 5. Points on the curve count as
// inside: (10, 5) gives exactly 1. The point (9, 9) gives 0.64 + 0.64 = 1.28 and is outside,
// though it lies within the rectangle.
TEST(EllipseContainsPoint, CentreRadiiAndThinEllipses) {
    EXPECT_TRUE(Ellipse_ContainsPoint(0, 0, 10, 10, 5, 5));
    EXPECT_TRUE(Ellipse_ContainsPoint(0, 0, 10, 10, 10, 5));
    EXPECT_TRUE(Ellipse_ContainsPoint(0, 0, 10, 10, 5, 0));
    EXPECT_FALSE(Ellipse_ContainsPoint(0, 0, 10, 10, 10, 10));
    EXPECT_FALSE(Ellipse_ContainsPoint(0, 0, 10, 10, 9, 9));
    EXPECT_FALSE(Ellipse_ContainsPoint(0, 0, 1, 10, 0, 5)) << "less than 2 wide: no point";
    // The width here is 4294967295, more than an int32_t holds, so the arithmetic has to be done
    // in a wider type.
    EXPECT_TRUE(Ellipse_ContainsPoint(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0))
        << "the sums of extreme corners do not overflow";
}

} // namespace
