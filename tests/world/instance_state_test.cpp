// The instance operations: motion recomputations, setters and the stale box, sprites and image index,
// alarms, objects, copies, paths, physics shapes and the saved record.
#include "engine/world/instance_state.h"
#include "engine/world/physics_room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/object_table.h"
#include "engine/world/path_table.h"
#include "engine/world/pending_changes.h"
#include "engine/world/rtree.h"
#include "engine/world/sprite_skeleton_hooks.h"
#include "tests/world/instance_test_world.h"

namespace {

using instance_test::InstanceWorld;

// Exercises the functions that change, copy, place and save one instance, mostly through tables
// whose rows hold a change and the fields expected after it. The shared world supplies the
// instances, the sprite table and the object table. One rule runs through the groups: a setter
// that really changes something marks the bounding box stale, and Instance_ComputeBoundingBox
// clears the mark and may move the instance's collision tree entry. Object changes and
// deactivation have a second stage, in which the instance waits in a pending list. The record
// tests write an instance to a buffer, then check its offsets or read it back into another
// instance.
class InstanceStateTest : public InstanceWorld {};

// ---- Motion ------------------------------------------------------------------------------------------

TEST_F(InstanceStateTest, DirectionSpeedAndComponentsFollowEachOther) {
    // Each row runs `change` on a new instance and then compares all four motion fields, since
    // setting any one of them recomputes the others.
    struct Case {
        const char* name;
        std::function<void(CInstance*)> change;
        float direction, speed, hspeed, vspeed;
    };
    // The y axis points down, so direction 90 gives a negative vspeed and 270 a positive one. For
    // hspeed 3 and vspeed -4 the speed is the root of 9 + 16 = 5 and the angle is atan(4 / 3) =
    // 53.13 degrees.
    const Case cases[] = {
        {"direction -90 wraps to 270, straight down",
         [](CInstance* i) {
             // The speed is set while the direction is still the initial one; the direction set
             // next has to turn the components it left behind.
             Instance_SetSpeed(i, 6);
             Instance_SetDirection(i, -90);
         },
         270, 6, 0, 6},
        {"direction 450 wraps to 90, straight up",
         [](CInstance* i) {
             Instance_SetSpeed(i, 2);
             Instance_SetDirection(i, 450);
         },
         90, 2, 0, -2},
        {"hspeed 3 and vspeed -4 point up and right at speed 5",
         [](CInstance* i) {
             Instance_SetHSpeed(i, 3);
             Instance_SetVSpeed(i, -4);
         },
         53.130102f, 5, 3, -4},
        {"hspeed -2 alone points left",
         [](CInstance* i) { Instance_SetHSpeed(i, -2); }, 180, 2, -2, 0},
        {"both components back to 0 give direction 0 and speed 0",
         [](CInstance* i) {
             Instance_SetHSpeed(i, 3);
             Instance_SetVSpeed(i, 4);
             // After this call the vector is (0, 4) and points down; the next call leaves no
             // vector at all. The direction then has to become 0 instead of keeping 270.
             Instance_SetHSpeed(i, 0);
             Instance_SetVSpeed(i, 0);
         },
         0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* i = NewInstance();
        c.change(i);
        // The angle comes out of an arc tangent, so it is compared with a tolerance, unlike the
        // other three.
        EXPECT_NEAR(i->direction, c.direction, 1e-4);
        EXPECT_EQ(i->speed, c.speed); // snapped exactly
        // The cosine of 270 degrees is not exactly 0 in floating point. This exact comparison with
        // 0 passes only because a component very close to a whole number is set to that number.
        EXPECT_EQ(i->hspeed, c.hspeed);
        EXPECT_EQ(i->vspeed, c.vspeed);
        EXPECT_TRUE(i->flags & kInstanceFlagBoundsStale);
    }
}

// A setter given the value the field already holds changes nothing, so a clean box stays clean; any
// other value makes it stale.
TEST_F(InstanceStateTest, OnlyAChangedValueMakesTheBoxStale) {
    // `same` writes the value the field already has and `other` a different one.
    struct Case {
        const char* name;
        std::function<void(CInstance*)> same, other;
    };
    // The rows for scale, angle, mask and sprite pass literal values as the same ones, so they
    // rely on a new instance starting with scale 1, angle 0, mask -1 and sprite -1.
    const Case cases[] = {
        {"speed", [](CInstance* i) { Instance_SetSpeed(i, i->speed); }, [](CInstance* i) { Instance_SetSpeed(i, 3); }},
        {"hspeed", [](CInstance* i) { Instance_SetHSpeed(i, i->hspeed); }, [](CInstance* i) { Instance_SetHSpeed(i, 1); }},
        {"vspeed", [](CInstance* i) { Instance_SetVSpeed(i, i->vspeed); }, [](CInstance* i) { Instance_SetVSpeed(i, 1); }},
        {"position", [](CInstance* i) { Instance_SetPosition(i, i->x, i->y); },
         [](CInstance* i) { Instance_SetPosition(i, i->x, i->y + 1); }},
        {"xscale", [](CInstance* i) { Instance_SetImageXScale(i, 1); }, [](CInstance* i) { Instance_SetImageXScale(i, 2); }},
        {"yscale", [](CInstance* i) { Instance_SetImageYScale(i, 1); }, [](CInstance* i) { Instance_SetImageYScale(i, -1); }},
        {"angle", [](CInstance* i) { Instance_SetImageAngle(i, 0); }, [](CInstance* i) { Instance_SetImageAngle(i, 45); }},
        {"mask", [](CInstance* i) { Instance_SetMaskIndex(i, -1); }, [](CInstance* i) { Instance_SetMaskIndex(i, 2); }},
        {"sprite", [](CInstance* i) { Instance_SetSpriteIndex(i, -1); }, [](CInstance* i) { Instance_SetSpriteIndex(i, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* i = NewInstance();
        // Clears the stale flag first, otherwise neither of the checks below would say anything
        // about the setters.
        Instance_ComputeBoundingBox(i, true);
        ASSERT_FALSE(i->flags & kInstanceFlagBoundsStale);
        // The unchanged value has to be tried first, while the box is still clean.
        c.same(i);
        EXPECT_FALSE(i->flags & kInstanceFlagBoundsStale);
        c.other(i);
        EXPECT_TRUE(i->flags & kInstanceFlagBoundsStale);
    }
}

// NaN compares unequal to itself, so a setter that skips equal values never skips this one. The
// box is recomputed between the two calls so that the flag seen at the end can only come from the
// second.
TEST_F(InstanceStateTest, ANanSpeedAlwaysCountsAsChanged) {
    CInstance* i = NewInstance();
    Instance_SetSpeed(i, NAN);
    Instance_ComputeBoundingBox(i, true);
    Instance_SetSpeed(i, NAN);
    EXPECT_TRUE(i->flags & kInstanceFlagBoundsStale);
}

// The flag stands for an instance drawn with scale 1 and angle 0. The setters keep it in step in
// both directions: angle 30 clears it, going back to 0 restores it, and a mirrored x scale clears
// it again.
TEST_F(InstanceStateTest, ScaleAndAngleKeepThePlainDrawingFlag) {
    CInstance* i = NewInstance();
    // Puts the flag in its correct starting state; the setters are then expected to maintain it
    // without another call.
    Instance_UpdatePlainDrawing(i);
    ASSERT_TRUE(i->flags & kInstanceFlagSimpleDraw);
    Instance_SetImageAngle(i, 30);
    EXPECT_FALSE(i->flags & kInstanceFlagSimpleDraw);
    Instance_SetImageAngle(i, 0);
    EXPECT_TRUE(i->flags & kInstanceFlagSimpleDraw);
    Instance_SetImageXScale(i, -1);
    EXPECT_FALSE(i->flags & kInstanceFlagSimpleDraw);
}

// ---- Sprites and image index -------------------------------------------------------------------------

TEST_F(InstanceStateTest, ASpriteChangeResetsAnImageIndexPastItsFrames) {
    // The fraction is cut off before the index is compared with the frame count: 2.5 becomes 2,
    // which is not below 2, so the index goes to 0, while 1.9 becomes 1 and stays. With no frames
    // at all 0.5 is reset too, but -1.5 becomes -1, which is below 0, and is kept.
    struct Case {
        float index;
        int32_t sprite;
        float expected;
    };
    const Case cases[] = {
        {2.5f, 0, 0},    // 2 frames: frame 2 does not exist
        {1.9f, 0, 1.9f}, // frame 1 does
        {2.5f, 1, 2.5f}, // 8 frames
        {0.5f, 42, 0},   // no sprite: no frames, so even frame 0 is gone
        {-1.5f, 42, -1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " sprite " << c.sprite);
        CInstance* i = NewInstance();
        // Starts from a sprite that no row uses, so each row is a real change and not the case
        // where the setter returns early.
        i->spriteIndex = 2;
        i->imageIndex = c.index;
        i->lastFrameCount = 5;
        Instance_SetSpriteIndex(i, c.sprite);
        EXPECT_EQ(i->spriteIndex, c.sprite);
        EXPECT_EQ(i->imageIndex, c.expected);
        // -1 means that no animation length has been noted yet, so the next read of the image
        // index does not rescale it against the old sprite.
        EXPECT_EQ(i->lastFrameCount, -1);
    }
}

// Sprite 0 has 2 frames, so an image index of 7 would be reset by a real change. That it survives
// shows that the setter leaves before any frame check.
TEST_F(InstanceStateTest, TheSameSpriteChangesNothing) {
    CInstance* i = NewInstance();
    i->spriteIndex = 0;
    i->imageIndex = 7;
    i->lastFrameCount = 2;
    Instance_SetSpriteIndex(i, 0);
    EXPECT_EQ(i->imageIndex, 7);
    EXPECT_EQ(i->lastFrameCount, 2);
}

TEST_F(InstanceStateTest, ImageNumberAndIndexReadTheSprite) {
    CInstance* i = NewInstance();
    EXPECT_EQ(Instance_GetImageNumber(i), 0);
    Instance_SetSpriteIndex(i, 1);
    EXPECT_EQ(Instance_GetImageNumber(i), 8);
    i->imageIndex = 3.5f;
    EXPECT_EQ(Instance_GetImageIndex(i), 3.5f);
    RValue holder;
    // A plain struct can reach this getter as well as an instance, and then the answer is 0. The
    // holder owns the struct, and its Free below releases it.
    EXPECT_EQ(Instance_GetImageIndex(RValue_NewStruct(&holder)), 0); // no instance
    holder.Free();
}

// A skeleton sprite (index 3) whose animation length the test sets.
float g_skeletonFrames = 30;
// Answers only for sprite 3 and hands the rest to the test world's table, so the ordinary sprites
// keep their facts.
bool SkeletonSprite(int32_t sprite, SpriteFacts* out) {
    if (sprite != 3) return instance_test::SpriteTable(sprite, out);
    *out = SpriteFacts{64, 64, 0, 0, static_cast<int32_t>(g_skeletonFrames), true};
    return true;
}

// When a skeleton animation's length changes between reads, the image index keeps its relative place.
TEST_F(InstanceStateTest, ASkeletonImageIndexFollowsTheAnimationLength) {
    Sprite_SetFactsProvider(SkeletonSprite);
    CInstance* i = NewInstance();
    i->spriteIndex = 3;
    int state = 0;
    // Points at a local variable, which is why the link is set back to null at the end: the
    // instance lives on after this function returns.
    i->skeletonState = &state; // stands for the skeleton animation's state
    i->imageIndex = 10;
    g_skeletonFrames = 30;
    EXPECT_EQ(Instance_GetImageIndex(i), 10); // first read: the length is noted
    g_skeletonFrames = 60;
    // The index is scaled by new length over old: 10 * 60 / 30 = 20, a third of the way through in
    // both cases.
    EXPECT_EQ(Instance_GetImageIndex(i), 20);
    // A second read at the same length must not scale again, or the index would move to 40 by
    // being looked at.
    EXPECT_EQ(Instance_GetImageIndex(i), 20);
    EXPECT_EQ(i->lastFrameCount, 60);
    i->skeletonState = nullptr;
}

// ---- Alarms ------------------------------------------------------------------------------------------

// ---- Bounding box ------------------------------------------------------------------------------------

// Sprite 5: own box (2, 1)-(9, 5), origin (4, 3), precise masks. Sprite 6: own box (0, 0)-(3, 3),
// origin (0, 0), a plain box. Others as the test world's table.
bool BoxedSprites(int32_t sprite, SpriteFacts* out) {
    // The own box is narrower than the 16 x 8 sprite and off its origin, so mixing up the sprite's
    // size, its box and its origin changes the results.
    switch (sprite) {
    case 5: *out = SpriteFacts{16, 8, 4, 3, 1, false, 2, 1, 9, 5, true}; return true;
    case 6: *out = SpriteFacts{4, 4, 0, 0, 1, false, 0, 0, 3, 3, false}; return true;
    default: return instance_test::SpriteTable(sprite, out);
    }
}

// The box is first taken relative to the origin with its far edges one past the last pixel, here x
// -2..6 and y -2..3. It is then scaled, turned and moved to the position, and one is taken off the
// far edges. With x scale 2.5 this gives 100 - 5 = 95 and 100 + 15 - 1 = 114; with -1 the sides
// swap, giving 100 - 6 = 94 and 100 + 2 - 1 = 101. Turned by 90 degrees, the y range -2..3 becomes
// the x range 98..102.
TEST_F(InstanceStateTest, TheBoxCoversTheMaskSpritePlacedByOriginScaleAndAngle) {
    Sprite_SetFactsProvider(BoxedSprites);
    struct Case {
        const char* name;
        int32_t sprite, mask;
        float x, y, xscale, yscale, angle;
        InstanceBounds box;
        bool precise;
    };
    // In the row on halves only the near edge is rounded: left is 99.5 rounded to 100, and right
    // is 100 + 7 = 107. Rounding the right edge 106.5 by itself would give 106 and make the box a
    // pixel narrower.
    const Case cases[] = {
        {"no sprite: the point at the position, truncated", -1, -1, 10.7f, -3.7f, 1, 1, 0, {10, -3, 10, -3}, false},
        {"a mask naming no sprite does not fall back to the sprite", 5, 7, 10.7f, 3.2f, 1, 1, 0, {10, 3, 10, 3}, false},
        {"scale 1: the sprite's box moved by position minus origin", 5, -1, 100, 50, 1, 1, 0, {98, 48, 105, 52}, true},
        {"halves round to even: 99.5 to 100, 48.5 to 48", 5, -1, 101.5f, 50.5f, 1, 1, 0, {100, 48, 107, 52}, true},
        {"negative scales mirror the box about the origin", 5, -1, 100, 50, -1, -2, 0, {94, 44, 101, 53}, true},
        {"fractional scale stretches the box from the origin", 5, -1, 100, 50, 2.5f, 1, 0, {95, 48, 114, 52}, true},
        {"90 degrees turns the box counter-clockwise", 5, -1, 100, 50, 1, 1, 90, {98, 44, 102, 51}, true},
        {"-90 degrees turns it clockwise", 5, -1, 100, 50, 1, 1, -90, {97, 48, 101, 55}, true},
        {"180 degrees turns it half round", 5, -1, 100, 50, 1, 1, 180, {94, 47, 101, 51}, true},
        {"the mask overrides the sprite, its kind too", 5, 6, 100, 50, 1, 1, 0, {100, 50, 103, 53}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* i = NewInstance();
        i->spriteIndex = c.sprite;
        i->maskIndex = c.mask;
        i->x = c.x;
        i->y = c.y;
        i->imageXScale = c.xscale;
        i->imageYScale = c.yscale;
        i->imageAngle = c.angle;
        // The precise flag starts as the opposite of what the row expects, so the check below
        // passes only if the computation really writes it, whether that means setting or clearing.
        i->flags |= kInstanceFlagBoundsStale | (c.precise ? 0 : kInstanceFlagPrecise);
        // The false argument asks for the box alone, without touching the collision tree.
        Instance_ComputeBoundingBox(i, false);
        EXPECT_EQ(i->bbox.left, c.box.left);
        EXPECT_EQ(i->bbox.top, c.box.top);
        EXPECT_EQ(i->bbox.right, c.box.right);
        EXPECT_EQ(i->bbox.bottom, c.box.bottom);
        EXPECT_EQ((i->flags & kInstanceFlagPrecise) != 0, c.precise);
        EXPECT_FALSE(i->flags & kInstanceFlagBoundsStale);
    }
}

// The context points at a pointer to the leaf sought and is set to null when that leaf is met, so
// after a search a null pointer means found.
bool FindLeaf(void* leaf, void* context) {
    if (leaf == *static_cast<void**>(context)) *static_cast<void**>(context) = nullptr;
    return true;
}

// The box computation moves the instance's tree entry only when asked and only for an instance with a
// mask sprite; the entry then lies at the new box.
TEST_F(InstanceStateTest, OnlyAnInstanceWithAMaskSpriteMovesInTheTreeAndOnlyWhenAsked) {
    Sprite_SetFactsProvider(BoxedSprites);
    CObjectResource* object = AddObject();
    // Instances of an object without this flag are not the concern here; the rows are to differ
    // only by sprite and by the argument.
    object->flags |= kObjectFlagCollisions;
    struct Case {
        const char* name;
        int32_t sprite;
        bool updateTree, updated;
    };
    const Case cases[] = {
        {"mask sprite, update asked", 5, true, true},
        {"mask sprite, no update asked", 5, false, false},
        {"no mask sprite, update asked", -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with an empty tree, so an entry from an earlier row cannot be found by
        // this one.
        CollisionTree_Reset();
        CInstance* i = NewInstance(object->index);
        i->spriteIndex = c.sprite;
        i->x = 100;
        i->y = 50;
        // An old box well away from the new one. If the entry were made from it, the search below
        // would find nothing.
        i->bbox = InstanceBounds{1, 2, 3, 4};
        Instance_ComputeBoundingBox(i, c.updateTree);
        EXPECT_EQ((i->flags & kInstanceFlagInCollisionTree) != 0, c.updated);
        void* sought = i;
        // The query is the single point (98, 48), the top-left pixel of sprite 5 placed at (100,
        // 50): 100 - 4 + 2 and 50 - 3 + 1.
        CollisionTree_Get().Search(RTreeRect{98, 48, 98, 48}, FindLeaf, &sought);
        EXPECT_EQ(sought == nullptr, c.updated) << "the entry lies at the new box";
    }
}

// There are 12 alarms, so 0 and 11 are the ends that must work. Reading a bad index gives -1, the
// same value as an alarm that is not set.
TEST_F(InstanceStateTest, AlarmIndicesOutsideZeroToElevenAreIgnored) {
    CInstance* i = NewInstance();
    for (int32_t index : {12, -1, INT32_MIN, 1000}) {
        Instance_SetAlarm(i, index, 5);
        EXPECT_EQ(Instance_GetAlarm(i, index), -1) << index;
    }
    // Goes through the array itself, to catch a bad index that was written to some valid alarm
    // instead of being ignored.
    for (int32_t a : i->alarm) EXPECT_EQ(a, -1);
    Instance_SetAlarm(i, 11, 9);
    Instance_SetAlarm(i, 0, 3);
    EXPECT_EQ(Instance_GetAlarm(i, 11), 9);
    EXPECT_EQ(Instance_GetAlarm(i, 0), 3);
}

// ---- Objects -----------------------------------------------------------------------------------------

TEST_F(InstanceStateTest, AnObjectGivesMaskDepthSpriteAndFlags) {
    CObjectResource* plain = AddObject();
    CObjectResource* solid = AddObject();
    // Assigns the whole set of flags, which drops the visible flag that a new object has.
    solid->flags = kObjectFlagSolid | kObjectFlagPersistent; // not visible
    solid->maskIndex = 2;
    solid->depth = -7;
    solid->spriteIndex = 1;
    CInstance* i = NewInstance(plain->index);
    // The index is checked after the change: sprite 1 has 8 frames, so it must survive the sprite
    // change that comes with the object.
    i->imageIndex = 1.5f;
    Instance_SetObjectIndex(i, solid->index, false);
    EXPECT_EQ(i->objectIndex, solid->index);
    EXPECT_EQ(i->objectResource, solid);
    EXPECT_EQ(i->maskIndex, 2);
    EXPECT_EQ(i->depth, -7);
    EXPECT_EQ(i->spriteIndex, 1);
    EXPECT_EQ(i->imageIndex, 1.5f); // 8 frames
    // The mask includes the visible flag, so the comparison fails if the instance keeps that flag
    // from its first object.
    EXPECT_EQ(i->flags & (kInstanceFlagSolid | kInstanceFlagVisible | kInstanceFlagPersistent | kInstanceFlagBoundsStale),
              kInstanceFlagSolid | kInstanceFlagPersistent | kInstanceFlagBoundsStale);

    // Going back shows that the object's flags replace those of the instance instead of adding to
    // them: solid and persistent have to disappear again.
    Instance_SetObjectIndex(i, plain->index, false);
    EXPECT_EQ(i->flags & (kInstanceFlagSolid | kInstanceFlagVisible | kInstanceFlagPersistent), kInstanceFlagVisible);
}

TEST_F(InstanceStateTest, ANewInstanceTakesItsObject) {
    CObjectResource* object = AddObject();
    object->spriteIndex = 0;
    object->maskIndex = 1;
    object->depth = 4;
    object->flags = kObjectFlagSolid;
    // Calls the constructor directly, because the point is that it applies the object by itself,
    // with no later call to Instance_SetObjectIndex.
    auto* i = new CInstance(5, 6, 100999, object->index, false);
    EXPECT_EQ(i->objectResource, object);
    EXPECT_EQ(i->spriteIndex, 0);
    EXPECT_EQ(i->maskIndex, 1);
    EXPECT_EQ(i->depth, 4);
    EXPECT_EQ(i->flags & (kInstanceFlagSolid | kInstanceFlagVisible), kInstanceFlagSolid);
    EXPECT_EQ(i->lastFrameCount, -1);
}

TEST_F(InstanceStateTest, ObjectIndexMinusOneBecomesZeroAndAMissingObjectLeavesNoLink) {
    CObjectResource* first = AddObject();
    CInstance* i = NewInstance(first->index);
    // Index -1 is stored as 0, and the link then goes to the object in slot 0, which is the first
    // one added.
    Instance_SetObjectIndex(i, -1, false);
    EXPECT_EQ(i->objectIndex, 0);
    EXPECT_EQ(i->objectResource, first);
    // An index without an object is stored as given, and the link becomes null, so code that
    // follows objectResource has to allow for null.
    Instance_SetObjectIndex(i, 55, false);
    EXPECT_EQ(i->objectIndex, 55);
    EXPECT_EQ(i->objectResource, nullptr);
}

TEST_F(InstanceStateTest, AnObjectChangeWaitsInThePendingListUntilLinked) {
    CObjectResource* from = AddObject();
    CObjectResource* to = AddObject();
    to->spriteIndex = 0;
    to->maskIndex = 1;
    // The second argument enters the instance in its object's list; the counts below depend on it.
    CInstance* i = NewInstance(from->index, true);
    i->objectResource = from;
    // The instance itself takes the new index, sprite and mask at once, while the objects' lists
    // stay as they were. Until it is linked, the instance is therefore still counted under the old
    // object.
    Instance_ChangeObject(i, to->index);
    EXPECT_EQ(i->objectIndex, to->index);
    EXPECT_EQ(i->previousObject, from);
    EXPECT_EQ(i->spriteIndex, 0);
    EXPECT_EQ(i->maskIndex, 1);
    EXPECT_TRUE(i->flags & kInstanceFlagObjectChanged);
    EXPECT_TRUE(World_ListContains(InstanceListKind::PendingChange, i));
    EXPECT_EQ(Object_InstanceCount(from->index), 1); // still listed under the old object
    EXPECT_EQ(Object_InstanceCount(to->index), 0);

    // Linking needs previousObject to know which list the instance has to leave, and clears it
    // once the instance has moved to the new one.
    Instance_LinkPendingChange(i);
    EXPECT_EQ(i->previousObject, nullptr);
    EXPECT_EQ(Object_InstanceCount(from->index), 0);
    EXPECT_EQ(Object_InstanceCount(to->index), 1);
}

TEST_F(InstanceStateTest, DeactivationQueuesOnlyAChange) {
    CInstance* i = NewInstance(0, true);
    // A new instance is active already, so this call changes nothing and must not queue it.
    Instance_SetDeactivated(i, false);
    EXPECT_FALSE(World_ListContains(InstanceListKind::PendingActivation, i));
    Instance_SetDeactivated(i, true);
    EXPECT_TRUE(i->flags & kInstanceFlagDeactivated);
    EXPECT_TRUE(World_ListContains(InstanceListKind::PendingActivation, i));
}

// ---- Copies ------------------------------------------------------------------------------------------

TEST_F(InstanceStateTest, ACopyFollowsTheSamePathAndHoldsTheSameVariables) {
    CObjectResource* object = AddObject();
    CInstance* original = NewInstance(object->index);
    original->objectResource = object;
    original->x = 40;
    original->direction = 90;
    original->imageBlend = 0x123456;
    original->flags = kInstanceFlagVisible | kInstanceFlagTimelineRunning | kInstanceFlagBoundsStale;
    original->alarm[4] = 17;
    original->layerId = 3;
    // PathState makes the record on first use; an instance that never needs one keeps a null
    // pathState.
    InstancePathState* path = original->PathState();
    path->pathIndex = 2;
    path->pathPosition = 0.25f;
    path->pathSpeed = 4;
    path->pathScale = 2;
    path->pathOrientation = 30;
    path->pathEndAction = 2;
    path->pathOriginX = 100;
    path->pathOriginY = 50;
    // The timeline fields live in the same record as the path fields and so are copied along with
    // them.
    path->timelineIndex = 1;
    path->timelinePosition = 12;
    RValue_SetString(original->FindOrAddSlot(100001), "hello");
    RefDynamicArrayOfRValue* array = Array_Create();
    // The array cell is put together by hand. It takes over the one reference that comes with the
    // new array, so the count is 1 before the copy.
    RValue* arrayCell = original->FindOrAddSlot(100002);
    arrayCell->arr = array;
    arrayCell->flags = 0;
    arrayCell->kind = VALUE_ARRAY;
    RValue_SetReal(original->FindOrAddSlot(100003), 2.5);

    CInstance* copy = NewInstance();
    Instance_CopyFrom(copy, original, false);

    // The id is copied too, so for the moment two instances carry the same one.
    EXPECT_EQ(copy->id, original->id);
    EXPECT_EQ(copy->x, 40);
    EXPECT_EQ(copy->direction, 90);
    EXPECT_EQ(copy->imageBlend, 0x123456u);
    EXPECT_EQ(copy->flags, original->flags);
    EXPECT_EQ(copy->alarm[4], 17);
    EXPECT_EQ(copy->layerId, 3);
    EXPECT_EQ(copy->objectResource, object);
    // Not copied but reset, so the copy notes the animation length anew on its first read.
    EXPECT_EQ(copy->lastFrameCount, -1);
    ASSERT_NE(copy->pathState, nullptr);
    EXPECT_NE(copy->pathState, original->pathState); // its own record
    // Compares the whole record at once, which also covers the fields this test does not set.
    EXPECT_EQ(std::memcmp(copy->pathState, original->pathState, sizeof(InstancePathState)), 0);

    EXPECT_STREQ(RValue_GetCString(copy->FindSlot(100001)), "hello");
    EXPECT_EQ(copy->FindSlot(100002)->arr, array); // shared, one more reference
    // Arrays are shared, not duplicated: one reference belongs to the original's cell and one to
    // the copy's.
    EXPECT_EQ(array->count, 2);
    EXPECT_EQ(copy->FindSlot(100003)->real, 2.5);

    // Changing the copy's record and reading the original's shows that the two do not share
    // storage.
    copy->pathState->pathPosition = 0.5f;
    EXPECT_EQ(original->pathState->pathPosition, 0.25f);
}

// A copy clears or overwrites the target's variables. When source and target are the same
// instance, doing that first would lose the string before it could be read.
TEST_F(InstanceStateTest, CopyingAnInstanceOntoItselfKeepsItsVariables) {
    CInstance* i = NewInstance();
    RValue_SetString(i->FindOrAddSlot(100001), "kept");
    Instance_CopyFrom(i, i, false);
    EXPECT_STREQ(RValue_GetCString(i->FindSlot(100001)), "kept");
}

TEST_F(InstanceStateTest, ACopyClampsThePathPosition) {
    CInstance* original = NewInstance();
    // Writes the field directly, because Instance_SetPathPosition would already limit it to 1 and
    // leave the copy nothing to clamp.
    original->PathState()->pathPosition = 1.75f;
    CInstance* copy = NewInstance();
    Instance_CopyFrom(copy, original, false);
    EXPECT_EQ(copy->pathState->pathPosition, 1);
    CInstance* pathless = NewInstance();
    CInstance* copy2 = NewInstance();
    Instance_CopyFrom(copy2, pathless, false);
    // Copying from an instance without a record must not create an empty one in the copy.
    EXPECT_EQ(copy2->pathState, nullptr);
}

// ---- Paths -------------------------------------------------------------------------------------------

TEST_F(InstanceStateTest, PathSettersMakeTheRecordAndClampPositions) {
    struct Case {
        const char* name;
        std::function<void(CInstance*)> set;
        // Reads back the one field the row is about, as a float, so that integer and float fields
        // fit in one table.
        std::function<float(const InstancePathState&)> read;
        float expected;
    };
    const Case cases[] = {
        {"position above 1", [](CInstance* i) { Instance_SetPathPosition(i, 1.5f); },
         [](const InstancePathState& p) { return p.pathPosition; }, 1},
        {"position below 0", [](CInstance* i) { Instance_SetPathPosition(i, -0.5f); },
         [](const InstancePathState& p) { return p.pathPosition; }, 0},
        {"previous position above 1", [](CInstance* i) { Instance_SetPathPositionPrevious(i, 3); },
         [](const InstancePathState& p) { return p.pathPositionPrevious; }, 1},
        {"end action", [](CInstance* i) { Instance_SetPathEndAction(i, 3); },
         [](const InstancePathState& p) { return static_cast<float>(p.pathEndAction); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* i = NewInstance();
        c.set(i);
        // None of the rows makes the record beforehand, so it must come from the setter itself.
        ASSERT_NE(i->pathState, nullptr);
        EXPECT_EQ(c.read(*i->pathState), c.expected);
        // These are the starting values of a new record: -1 for no path and no timeline, and a
        // timeline speed of 1. A setter must not disturb them while it fills in its own field.
        EXPECT_EQ(i->pathState->pathIndex, -1);
        EXPECT_EQ(i->pathState->timelineIndex, -1);
        EXPECT_EQ(i->pathState->timelineSpeed, 1);
    }
}

// Path 0: a line from (100, 50) to (200, 50); path 1: a path of length 0. Others: none.
void TwoPaths() {
    Path_ResetSlots(2);
    auto line = std::make_unique<CPath>();
    line->Load(0, false, 4, {{100, 50, 100}, {200, 50, 100}});
    Path_FillSlot(0, std::move(line), "line");
    auto dot = std::make_unique<CPath>();
    // A single point has nothing to run along, which gives the length 0 that Instance_StartPath
    // has to turn down.
    dot->Load(0, false, 4, {{0, 0, 100}});
    Path_FillSlot(1, std::move(dot), "dot");
}

TEST_F(InstanceStateTest, StartingAPath) {
    TwoPaths();
    struct Case {
        const char* name;
        int32_t path;
        float speed, scale;
        bool relative;
        int32_t index;
        float position, originX, originY, x, y;
    };
    // A negative speed starts at position 1, so the instance is put on the last point (200, 50),
    // while the path's origin stays at its first point (100, 50). The orientation of 30 passed
    // below does not turn that end point. In the rows that leave no path, the instance stays at
    // (10, 20).
    const Case cases[] = {
        {"relative: placed where the instance stands", 0, 4, 1, true, 0, 0, 10, 20, 10, 20},
        {"absolute: moved to the start", 0, 4, 1, false, 0, 0, 100, 50, 100, 50},
        {"absolute backwards: moved to the end", 0, -4, 1, false, 0, 1, 100, 50, 200, 50},
        {"a negative scale leaves no path", 0, 4, -1, true, -1, 0, 0, 0, 10, 20},
        {"a path of length 0 leaves no path", 1, 4, 1, false, -1, 0, 0, 0, 10, 20},
        {"a path that does not exist leaves no path", 5, 4, 1, false, -1, 0, 0, 0, 10, 20},
        {"path -1 ends the path", -1, 4, 1, false, -1, 0, 0, 0, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* i = NewInstance();
        i->x = 10;
        i->y = 20;
        Instance_StartPath(i, c.path, c.speed, c.scale, 30, c.relative, 2);
        // The record exists even where no path was started; only its index of -1 tells that none
        // is running.
        ASSERT_NE(i->pathState, nullptr);
        const InstancePathState& p = *i->pathState;
        EXPECT_EQ(p.pathIndex, c.index);
        EXPECT_EQ(p.pathPosition, c.position);
        // The previous position starts equal to the current one, so nothing counts as already
        // travelled.
        EXPECT_EQ(p.pathPositionPrevious, c.position);
        EXPECT_EQ(p.pathOriginX, c.originX);
        EXPECT_EQ(p.pathOriginY, c.originY);
        EXPECT_EQ(i->x, c.x);
        EXPECT_EQ(i->y, c.y);
        // The remaining settings are checked only for a path that was started; the other rows make
        // no promise about them.
        if (c.index >= 0) {
            EXPECT_EQ(p.pathSpeed, c.speed);
            EXPECT_EQ(p.pathScale, c.scale);
            EXPECT_EQ(p.pathOrientation, 30);
            EXPECT_EQ(p.pathEndAction, 2);
        }
    }
}

// ---- Physics shapes ----------------------------------------------------------------------------------

TEST_F(InstanceStateTest, PhysicsShapesFollowTheObjectAndTheScale) {
    // The 0.1 passed below turns pixels into physics units. In the polygon row the point (0, 20)
    // with y scale 2 becomes 20 * 2 * 0.1 = 4.
    CObjectResource* object = AddObject();
    object->name = "obj_ball";
    struct Case {
        const char* name;
        int32_t shape;
        std::vector<std::pair<float, float>> points;
        float xscale, yscale;
        bool made;
        bool error;
        PhysicsBodyShape expected;
    };
    const std::vector<std::pair<float, float>> triangle = {{0, 0}, {10, 0}, {0, 20}};
    // Mirroring one axis would reverse the order in which the corners run round the shape, so the
    // points come out last to first to keep it. The circle's radius is 8 * 2 * 0.1 = 1.6, but its
    // offset of -16 stays in pixels, without the 0.1. Uneven scales raise an error and still give
    // a circle, while a circle of one point raises an error and gives none. Having no points is
    // not an error.
    const Case cases[] = {
        {"polygon", 1, triangle, 1, 2, true, false, {false, 0, {{0, 0}, {1, 0}, {0, 4}}, 0, 0}},
        {"mirrored polygon runs the other way", 2, triangle, -1, 1, true, false,
         {false, 0, {{0, 2}, {-1, 0}, {0, 0}}, 0, 0}},
        {"circle", 0, {{8, 8}, {8, 0}}, 2, 2, true, false, {true, 1.6f, {}, -16, -16}},
        {"circle scaled unevenly uses scale 1", 0, {{8, 8}, {8, 0}}, 2, 3, true, true, {true, 0.8f, {}, -8, -8}},
        {"circle of one point", 0, {{8, 8}}, 1, 1, false, true, {}},
        {"no points", 1, {}, 1, 1, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object->shape = c.shape;
        object->physicsVertices = c.points;
        CInstance* i = NewInstance(object->index);
        i->imageXScale = c.xscale;
        i->imageYScale = c.yscale;
        PhysicsBodyShape shape;
        // Declared inside the loop, so it ends with each row. The rows that provoke an error on
        // purpose rely on it.
        ErrorSuppressionScope quiet;
        // Cleared before the call so that the flag read afterwards belongs to this row, and again
        // after it so that no later code sees it.
        g_ErrorPending = false;
        EXPECT_EQ(Instance_MakePhysicsShape(i, *object, 0.1f, &shape), c.made);
        EXPECT_EQ(g_ErrorPending, c.error);
        g_ErrorPending = false;
        // When nothing was made, the contents of `shape` are not looked at.
        if (!c.made) continue;
        EXPECT_EQ(shape.circle, c.expected.circle);
        EXPECT_FLOAT_EQ(shape.radius, c.expected.radius);
        EXPECT_FLOAT_EQ(shape.offsetX, c.expected.offsetX);
        EXPECT_FLOAT_EQ(shape.offsetY, c.expected.offsetY);
        // Stops here on a different count, because the loop below indexes both lists with the same
        // k.
        ASSERT_EQ(shape.points.size(), c.expected.points.size());
        for (size_t k = 0; k < shape.points.size(); ++k) {
            EXPECT_FLOAT_EQ(shape.points[k].first, c.expected.points[k].first) << k;
            EXPECT_FLOAT_EQ(shape.points[k].second, c.expected.points[k].second) << k;
        }
    }
}

// ---- Saved record ------------------------------------------------------------------------------------

// An instance with every saved field set to a value of its own.
CInstance* FillForSaving(CInstance* i, int32_t object) {
    i->id = 100123;
    i->objectIndex = object;
    // Assigns all flags at once, so whatever a new instance starts with does not end up in the
    // record.
    i->flags = kInstanceFlagVisible | kInstanceFlagSolid | kInstanceFlagPersistent | kInstanceFlagTimelineLoops;
    i->spriteIndex = 1;
    i->imageIndex = 1.5f;
    i->imageSpeed = 0.25f;
    i->imageXScale = -2;
    i->imageYScale = 3;
    i->imageAngle = 45;
    i->imageAlpha = 0.5f;
    i->imageBlend = 0xA0B0C0;
    i->maskIndex = 2;
    i->depth = -12;
    // The order matches the pointers on the next lines and the order in the record: thirteen
    // 4-byte floats from offset 52 (x) to 52 + 12 * 4 = 100 (vspeed).
    const float motion[13] = {10.5f, -20.25f, 1, 2, 3, 4, 135, 7, 0.5f, 260, 0.75f, -6, 8};
    float* fields[13] = {&i->x, &i->y, &i->xstart, &i->ystart, &i->xprevious, &i->yprevious, &i->direction, &i->speed,
                         &i->friction, &i->gravityDirection, &i->gravity, &i->hspeed, &i->vspeed};
    for (int k = 0; k < 13; ++k) *fields[k] = motion[k];
    // Given as left, top, right, bottom. The record stores left, right, top, bottom, which is why
    // 33 is expected at offset 108 and -21 at 112.
    i->bbox = InstanceBounds{10, -21, 33, 4};
    // Gives -1, 9, 19 and so on up to 109, so each alarm has a different value and a shifted one
    // is noticed.
    for (int k = 0; k < 12; ++k) i->alarm[k] = k * 10 - 1;
    InstancePathState* p = i->PathState();
    *p = InstancePathState{4, 0.5f, 0.25f, 3, 2, 90, 1, 64, 32, 6, 7.5f, 8.5f, 0.5f};
    i->layerId = 9;
    // Two variables of different kinds; they account for the count of 2 that the record holds at
    // offset 232.
    RValue_SetString(i->FindOrAddSlot(100005), "saved");
    RValue_SetReal(i->FindOrAddSlot(100006), -4.5);
    return i;
}

TEST_F(InstanceStateTest, TheSavedRecordHasItsFieldsInOrder) {
    CObjectResource* object = AddObject();
    CInstance* i = FillForSaving(NewInstance(), object->index);
    // Starts empty and grows as it is written. With an alignment of 1 the fields follow one
    // another without gaps, and the fixed offsets below depend on that.
    IBuffer buffer(0, eBuffer_Grow, 1);
    Instance_Serialise(i, &buffer);
    struct Field {
        int32_t offset;
        int32_t type;
        double value;
    };
    // A selection of offsets, chiefly where a group of fields starts or ends: alarm 0 lies at 124
    // and alarm 11 at 124 + 11 * 4 = 168. Saved games depend on these places, so a field added in
    // the middle would move all that follow it.
    const Field fields[] = {
        {0, eBuffer_S32, 100123},  {8, eBuffer_S32, static_cast<double>(object->index)}, {12, eBuffer_S32, 1},
        {16, eBuffer_F32, 1.5},    {36, eBuffer_F32, 0.5},          {40, eBuffer_U32, 0xA0B0C0},
        {44, eBuffer_S32, 2},      {48, eBuffer_F32, -12},          {52, eBuffer_F32, 10.5},
        {100, eBuffer_F32, 8},     {104, eBuffer_S32, 10},          {108, eBuffer_S32, 33},
        {112, eBuffer_S32, -21},   {116, eBuffer_S32, 4},           {120, eBuffer_S32, 1},
        {124, eBuffer_S32, -1},    {168, eBuffer_S32, 109},         {172, eBuffer_S32, 1},
        {176, eBuffer_S32, 4},     {200, eBuffer_S32, 1},           {204, eBuffer_F32, 64},
        {212, eBuffer_S32, 6},     {216, eBuffer_F32, 7.5},         {224, eBuffer_F32, 0.5},
        {228, eBuffer_S32, 9},     {232, eBuffer_S32, 2},
    };
    for (const Field& f : fields) {
        RValue v = RValue_MakeUndefined();
        // Peek reads at a given offset without using the buffer's read position, so the fields can
        // be checked in any order.
        buffer.Peek(f.offset, f.type, &v);
        // Which member of the value is filled depends on the type read, so each kind is brought to
        // double. Here 32-bit integers and floats both fit in one exactly.
        double got = v.Kind() == VALUE_REAL ? v.real : v.Kind() == VALUE_INT32 ? v.i32 : static_cast<double>(v.i64);
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
}

TEST_F(InstanceStateTest, ASavedRecordReadsBackEveryField) {
    CObjectResource* object = AddObject();
    CInstance* saved = FillForSaving(NewInstance(), object->index);
    IBuffer buffer(0, eBuffer_Grow, 1);
    Instance_Serialise(saved, &buffer);
    // Writing leaves the position at the end of the record, so it has to go back before anything
    // can be read.
    buffer.Seek(eBuffer_SeekStart, 0);

    CInstance* loaded = NewInstance();
    // This flag is not taken from the record. It describes where the receiving instance stands, so
    // the load has to merge the saved flags with it instead of replacing them all.
    loaded->flags = kInstanceFlagOnLayer; // kept across the load
    // Some value other than -1, so that the reset done by the load can be seen.
    loaded->lastFrameCount = 3;
    Instance_Deserialise(loaded, &buffer, false);

    EXPECT_EQ(loaded->id, saved->id);
    EXPECT_EQ(loaded->flags, saved->flags | kInstanceFlagOnLayer);
    EXPECT_EQ(loaded->objectIndex, saved->objectIndex);
    // The record holds only the object's index; the link has to be looked up again while loading.
    EXPECT_EQ(loaded->objectResource, object);
    EXPECT_EQ(loaded->spriteIndex, saved->spriteIndex);
    EXPECT_EQ(loaded->lastFrameCount, -1);
    // Pointers to members let one loop compare all the float fields; a new saved float has to be
    // added to this list by hand.
    const float CInstance::*floats[] = {
        &CInstance::imageIndex, &CInstance::imageSpeed, &CInstance::imageXScale, &CInstance::imageYScale,
        &CInstance::imageAngle, &CInstance::imageAlpha, &CInstance::depth,      &CInstance::x,
        &CInstance::y,          &CInstance::xstart,     &CInstance::ystart,     &CInstance::xprevious,
        &CInstance::yprevious,  &CInstance::direction,  &CInstance::speed,      &CInstance::friction,
        &CInstance::gravityDirection, &CInstance::gravity, &CInstance::hspeed, &CInstance::vspeed};
    for (size_t k = 0; k < std::size(floats); ++k) EXPECT_EQ(loaded->*floats[k], saved->*floats[k]) << "float " << k;
    EXPECT_EQ(loaded->imageBlend, saved->imageBlend);
    EXPECT_EQ(loaded->maskIndex, saved->maskIndex);
    EXPECT_EQ(std::memcmp(&loaded->bbox, &saved->bbox, sizeof(InstanceBounds)), 0);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(loaded->alarm[k], saved->alarm[k]) << "alarm " << k;
    ASSERT_NE(loaded->pathState, nullptr);
    EXPECT_EQ(std::memcmp(loaded->pathState, saved->pathState, sizeof(InstancePathState)), 0);
    EXPECT_EQ(loaded->layerId, 9);
    EXPECT_STREQ(RValue_GetCString(loaded->FindSlot(100005)), "saved");
    EXPECT_EQ(loaded->FindSlot(100006)->real, -4.5);
    // The read must end exactly where the write did. Reading too little or too much would put
    // whatever follows in the same buffer out of step.
    EXPECT_EQ(buffer.position, buffer.usedSize);
}

TEST_F(InstanceStateTest, ARecordWithoutPathReadsBackWithoutOne) {
    CInstance* saved = NewInstance();
    IBuffer buffer(0, eBuffer_Grow, 1);
    Instance_Serialise(saved, &buffer);
    buffer.Seek(eBuffer_SeekStart, 0);
    CInstance* loaded = NewInstance();
    Instance_Deserialise(loaded, &buffer, false);
    // The record itself says whether path data follows, so the reader must neither make an empty
    // path record nor skip bytes for one.
    EXPECT_EQ(loaded->pathState, nullptr);
    EXPECT_EQ(buffer.position, buffer.usedSize);
}

TEST_F(InstanceStateTest, OnlyAnActiveLoadedInstanceJoinsItsObjectsLists) {
    CObjectResource* object = AddObject();
    // The active case runs first; both load into an instance that already stands in its object's
    // list.
    for (bool deactivated : {false, true}) {
        SCOPED_TRACE(deactivated ? "deactivated" : "active");
        CInstance* loaded = NewInstance(object->index, true);
        ASSERT_EQ(Object_InstanceCount(object->index), 1);
        // Made without being listed, so that it does not add to the count checked below.
        CInstance* saved = NewInstance(object->index);
        saved->id = loaded->id; // the loaded instance keeps its place in the tables
        if (deactivated) saved->flags |= kInstanceFlagDeactivated;
        IBuffer buffer(0, eBuffer_Grow, 1);
        Instance_Serialise(saved, &buffer);
        buffer.Seek(eBuffer_SeekStart, 0);
        Instance_Deserialise(loaded, &buffer, true);
        // The load takes the instance out of the list and puts it back only if the saved flags say
        // it is active. The count must therefore be 1, not 2, in the first case and 0 in the
        // second.
        EXPECT_EQ(Object_InstanceCount(object->index), deactivated ? 0 : 1);
        // Takes the instance out of the tables, so the next round begins with the object's list
        // empty again.
        World_RemoveInstance(loaded);
    }
}

TEST_F(InstanceStateTest, ACorruptVariableCountReadsOnlyWhatTheBufferHolds) {
    CInstance* saved = NewInstance();
    IBuffer buffer(0, eBuffer_Grow, 1);
    Instance_Serialise(saved, &buffer);
    // The saved instance has no variables, so the record ends with their count, a 4-byte integer.
    const int32_t countOffset = buffer.usedSize - 4;
    // Large, but still below the int32_t limit of 2147483647, so it is read back as a positive
    // count and not as a negative one.
    const RValue huge = RValue_MakeReal(2000000000.0);
    buffer.Poke(countOffset, eBuffer_S32, &huge);
    // Cuts off any room the growing buffer holds beyond the record; otherwise those spare bytes
    // could be read as variables.
    ASSERT_TRUE(buffer.Resize(buffer.usedSize)); // nothing after the count
    buffer.Seek(eBuffer_SeekStart, 0);
    CInstance* loaded = NewInstance();
    Instance_Deserialise(loaded, &buffer, false);
    // Both having no property table and having an empty one are accepted; what matters is that no
    // variable was made from bytes that are not there.
    EXPECT_EQ(loaded->properties ? loaded->properties->count : 0, 0);
}

} // namespace
