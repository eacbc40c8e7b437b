/*
 * Changes an instance's motion, appearance, object, path and physics body while keeping the data
 * derived from them in step. Setters that can move the collision shape store the field, then mark
 * the bounding box stale and the collision entry dirty; Instance_ComputeBoundingBox later rebuilds
 * the box from the mask sprite. Direction with speed, and hspeed with vspeed, are two forms of one
 * velocity, so a change to one pair recomputes the other. Changes of flags and object are also
 * passed to the lookup tables. The saved record is a fixed sequence of fields without tags, so
 * Instance_Serialise and Instance_Deserialise have to change together.
 */
#include "engine/world/instance_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "engine/base/debug_console.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/profiler.h"
#include "engine/core/rvalue.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/storage/buffer_numbers.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/saved_values.h"
#include "engine/world/collision_tree.h"
#include "engine/world/frame_loop.h"
#include "engine/world/object_table.h"
#include "engine/world/path_table.h"
#include "engine/world/pending_changes.h"
#include "engine/physics/physics_world.h"
#include "engine/world/physics_room.h"
#include "engine/world/room.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

constexpr float kPi = 3.1415927f;
// Float trigonometry leaves tiny remainders: the cosine of 90 degrees comes out near -4e-8.
// Anything closer than this to a whole number is taken as that number.
constexpr double kSnap = 1e-4;

// 2.99995 becomes 3, while 2.9998 stays as it is. NaN and infinity fail the comparison and are
// returned unchanged.
float Snap(float v) {
    const double whole = std::nearbyint(static_cast<double>(v));
    return std::fabs(static_cast<double>(v) - whole) < kSnap ? static_cast<float>(whole) : v;
}

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// The box or the collision shape may have moved.
void Moved(CInstance* instance) {
    // Only marks the box; the recomputation waits for Instance_ComputeBoundingBox, so several
    // changes in a row cost one rebuild.
    instance->flags |= kInstanceFlagBoundsStale;
    Instance_MarkCollisionDirty(instance);
}

void SetFlag(CInstance* instance, uint32_t flag, bool on) {
    if (on) {
        instance->flags |= flag;
    } else {
        instance->flags &= ~flag;
    }
}

// Publishes the flags to the lookup tables when the instance is entered there.
void PublishFlags(CInstance* instance) { World_SetInstanceFlags(instance, instance->flags); }

// The lookup goes by id but the pointers are compared, so an instance that merely carries the id
// of an entered one does not count.
bool IsEntered(const CInstance* instance) { return CInstance_Find(instance->id) == instance; }

// Truncation toward zero into int32; NaN and values beyond the range give INT32_MIN.
int32_t Truncate(float v) {
    // The test is negated so that NaN, for which both comparisons are false, also takes the early
    // return. The upper bound is exclusive because INT32_MAX has no exact float; casting a value
    // outside the range would be undefined.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The object flags that keep an instance in the collision tree although it is not solid.
constexpr uint32_t kObjectFlagsKeepInTree = kObjectFlagCollisions | kObjectFlagCollisionTracked;

// Solidity, visibility and persistence of an object (the shared steps of giving and changing an
// object).
void TakeObjectFlags(CInstance* instance, const CObjectResource& object) {
    // Changes only the instance's own flags. Both callers publish them afterwards, so a new caller
    // has to do the same.
    if (object.flags & kObjectFlagSolid) {
        instance->flags |= kInstanceFlagSolid | kInstanceFlagBoundsStale;
        Instance_MarkCollisionDirty(instance);
    } else {
        instance->flags &= ~kInstanceFlagSolid;
        // Losing solidity takes the instance out of the tree only if nothing else needs it there:
        // neither a tree that tracks every instance nor the object's own collision flags.
        if (!Collision_TracksEveryInstance() && !(object.flags & kObjectFlagsKeepInTree))
            Instance_RemoveFromCollisionTree(instance);
    }
    SetFlag(instance, kInstanceFlagVisible, (object.flags & kObjectFlagVisible) != 0);
    SetFlag(instance, kInstanceFlagPersistent, (object.flags & kObjectFlagPersistent) != 0);
}

// New instances take their object through Instance_SetObjectIndex.
[[maybe_unused]] const bool s_objectSetterInstalled = (Instance_SetObjectSetter(Instance_SetObjectIndex), true);

// Rounding to the nearest integer, ties to even, into int32; NaN and values beyond the range give
// INT32_MIN.
int32_t Nearest(float v) { return Truncate(std::nearbyint(v)); }

// One less, wrapping at the bottom of the range like the machine's arithmetic.
int32_t Lower(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) - 1u); }

// The mask sprite's box placed by its origin and scaled, without rotation. A negative scale mirrors the
// box about the origin: its ends swap.
InstanceBounds UnrotatedBox(const CInstance* instance, const SpriteFacts& sprite) {
    // Example across x: box 0 to 15, origin 8, scale 2, x 100. The width is 16, left is -8 * 2 +
    // 100 = 84, right is 84 + 32 = 116, lowered to 115. With scale -2 the ends come out as 116 and
    // 84, are swapped, and give 84 to 115 again.
    const float sx = instance->imageXScale, sy = instance->imageYScale;
    const float w = static_cast<float>(sprite.boxRight - sprite.boxLeft + 1);
    const float h = static_cast<float>(sprite.boxBottom - sprite.boxTop + 1);
    InstanceBounds box;
    box.left = Nearest(static_cast<float>(sprite.boxLeft - sprite.xOrigin) * sx + instance->x);
    // Measured from the rounded left edge rather than from x, so a whole scaled width stays the
    // same while x passes through fractions.
    box.right = Nearest(w * sx + static_cast<float>(box.left));
    if (box.left > box.right) std::swap(box.left, box.right);
    box.top = Nearest(static_cast<float>(sprite.boxTop - sprite.yOrigin) * sy + instance->y);
    box.bottom = Nearest(h * sy + static_cast<float>(box.top));
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    // Up to here right and bottom are exclusive ends. They are lowered after the swap, because
    // before it a mirrored box would have the wrong end shortened.
    box.right = Lower(box.right);
    box.bottom = Lower(box.bottom);
    return box;
}

// The axis-aligned cover of the mask sprite's scaled box turned by the angle (counter-clockwise on
// screen): a point (px, py) relative to the origin maps to (x + px C + py S, y - px S + py C).
InstanceBounds RotatedBox(const CInstance* instance, const SpriteFacts& sprite) {
    // The horizontal and vertical extents contribute independently, so taking the smaller or
    // larger product of each finds the extreme corner without visiting all four. Example: extents
    // 0 to 16 and 0 to 4 at (100, 100), angle 90, so C is about 0 and S is 1. Left is 100, right
    // 100 + 4 - 1 = 103, top 100 - 16 = 84 and bottom 100 - 0 - 1 = 99.
    const auto [a0, a1, b0, b1] = Instance_MaskExtents(instance, sprite);
    const float r = Radians(instance->imageAngle);
    const float c = static_cast<float>(std::cos(static_cast<double>(r)));
    const float s = static_cast<float>(std::sin(static_cast<double>(r)));
    const float x = instance->x, y = instance->y;
    InstanceBounds box;
    box.left = Nearest(x + std::min(c * a0, c * a1) + std::min(s * b0, s * b1));
    box.right = Lower(Nearest(x + std::max(c * a0, c * a1) + std::max(s * b0, s * b1)));
    box.top = Nearest(y + std::min(c * b0, c * b1) - std::max(s * a0, s * a1));
    box.bottom = Lower(Nearest(y + std::max(c * b0, c * b1) - std::min(s * a0, s * a1)));
    return box;
}

// The order of the arguments matters for NaN: std::max returns its first argument when the
// comparison fails, so NaN becomes 0.
float Clamp01(float p) { return std::min(1.0f, std::max(0.0f, p)); }

// ---- Saved-record fields ----


} // namespace

// ---- Motion ------------------------------------------------------------------------------------------

void Instance_SetDirection(CInstance* instance, float direction) {
    // fmod keeps the sign of its input, hence the correction: 450 becomes 90, and -90 stays -90
    // until 360 is added, giving 270.
    double d = std::fmod(static_cast<double>(direction), 360.0);
    if (d < 0) d += 360.0;
    instance->direction = static_cast<float>(d);
    Instance_ComputeSpeedComponents(instance);
}

// Speed 0 clears both components but leaves the direction alone, so a later speed resumes the old
// heading. Clearing hspeed and vspeed instead resets the direction to 0.
void Instance_SetSpeed(CInstance* instance, float speed) {
    if (speed == instance->speed) return;
    instance->speed = speed;
    Instance_ComputeSpeedComponents(instance);
}

// The recomputed speed is never negative. With direction 0 and speed -3, setting hspeed to -4
// gives direction 180 and speed 4.
void Instance_SetHSpeed(CInstance* instance, float hspeed) {
    if (hspeed == instance->hspeed) return;
    instance->hspeed = hspeed;
    Instance_ComputeDirectionAndSpeed(instance);
}

void Instance_SetVSpeed(CInstance* instance, float vspeed) {
    if (vspeed == instance->vspeed) return;
    instance->vspeed = vspeed;
    Instance_ComputeDirectionAndSpeed(instance);
}

void Instance_ComputeSpeedComponents(CInstance* instance) {
    const float r = Radians(instance->direction);
    const float c = static_cast<float>(std::cos(static_cast<double>(r)));
    const float s = static_cast<float>(std::sin(static_cast<double>(r)));
    instance->hspeed = Snap(c * instance->speed);
    // The sine is negated because y grows downward while directions turn counter-clockwise:
    // direction 90 at speed 4 gives hspeed 0 and vspeed -4.
    instance->vspeed = Snap(-s * instance->speed);
    Moved(instance);
}

void Instance_ComputeDirectionAndSpeed(CInstance* instance) {
    const float h = instance->hspeed, v = instance->vspeed;
    float direction;
    // Vertical motion gets exact angles without atan2: down is 270, up is 90, and standing still
    // is 0.
    if (h == 0) {
        direction = v > 0 ? 270.0f : v < 0 ? 90.0f : 0.0f;
    } else {
        // atan2 measures the angle with y downward, so its sign is turned. For h 3 and v 4 it
        // gives about 53.13, hence direction 306.87, and the speed below is 5.
        const float d = static_cast<float>(std::atan2(static_cast<double>(v), static_cast<double>(h)) * 180.0 / std::numbers::pi);
        direction = d <= 0 ? -d : 360.0f - d;
    }
    direction = Snap(direction);
    // Snapping can round a value just below 360 up to 360; the fmod after it folds that to 0 and
    // keeps the direction below 360.
    instance->direction = static_cast<float>(std::fmod(static_cast<double>(direction), 360.0));
    const float sum = h * h + v * v;
    instance->speed = Snap(static_cast<float>(std::sqrt(static_cast<double>(sum))));
    Moved(instance);
}

void Instance_SetPosition(CInstance* instance, float x, float y) {
    // An unchanged position leaves the collision entry alone, except for an instance with a
    // skeleton state, which is marked as moved on each call. The test also creates that state when
    // the sprite has a skeleton and none exists yet.
    if (!Instance_GetSkeletonInstance(instance) && x == instance->x && y == instance->y) return;
    instance->x = x;
    instance->y = y;
    Moved(instance);
}

// ---- Appearance --------------------------------------------------------------------------------------

void Instance_UpdatePlainDrawing(CInstance* instance) {
    // The flag holds only while all five values are at their defaults. SetTransform refreshes it
    // for scale and angle; code that writes the blend or alpha field directly has to call this
    // itself, or the flag goes out of date.
    const bool plain = instance->imageXScale == 1 && instance->imageYScale == 1 && instance->imageAngle == 0 &&
                       instance->imageBlend == 0xFFFFFF && instance->imageAlpha == 1;
    SetFlag(instance, kInstanceFlagSimpleDraw, plain);
}

namespace {

// Shared by the two scales and the angle. The field is stored first because the plain-drawing test
// reads it back from the instance.
void SetTransform(CInstance* instance, float* field, float value) {
    if (value == *field) return;
    *field = value;
    Instance_UpdatePlainDrawing(instance);
    Moved(instance);
}

} // namespace

void Instance_SetImageXScale(CInstance* instance, float scale) { SetTransform(instance, &instance->imageXScale, scale); }
void Instance_SetImageYScale(CInstance* instance, float scale) { SetTransform(instance, &instance->imageYScale, scale); }
void Instance_SetImageAngle(CInstance* instance, float angle) { SetTransform(instance, &instance->imageAngle, angle); }

void Instance_SetSpriteIndex(CInstance* instance, int32_t sprite) {
    if (sprite == instance->spriteIndex) return;
    // Forgets the frame count of the old sprite, so that the next Instance_GetImageIndex records a
    // new base instead of rescaling the index by the ratio of two unrelated sprites.
    instance->lastFrameCount = -1;
    instance->spriteIndex = sprite;
    float frames = 0;
    SpriteFacts facts;
    if (Sprite_GetFacts(sprite, &facts)) {
        // A new sprite gets a new skeleton state (none for a sprite without skeleton).
        instance->skeletonState = nullptr;
        // Called for its side effect: with the old state cleared, it creates the one for the new
        // sprite.
        Instance_GetSkeletonInstance(instance);
        frames = Instance_GetImageNumber(instance);
    }
    // The whole part is compared: with 4 frames, index 3.7 stays and 4.0 goes back to 0. If the
    // sprite has no facts, frames is still 0 and an index of 0 or more is reset.
    if (std::trunc(instance->imageIndex) >= frames) Instance_SetImageIndex(instance, 0);
    Moved(instance);
}

void Instance_SetImageIndex(CInstance* instance, float index) {
    // For a sprite whose frames a sequence times, the next animation step moves the sequence position
    // to this index (engine/world/instance_sequence_head.h).
    instance->imageIndex = index;
}

void Instance_SetMaskIndex(CInstance* instance, int32_t mask) {
    if (mask == instance->maskIndex) return;
    instance->maskIndex = mask;
    Moved(instance);
}

// Reading can write: for an instance with a skeleton state, the index is rescaled here when the
// frame count has changed since the last read. Null and objects that are not instances give 0.
float Instance_GetImageIndex(PLObjectBase* object) {
    auto* instance = object && object->objectType == OBJECT_TYPE_INSTANCE ? dynamic_cast<CInstance*>(object) : nullptr;
    if (!instance) return 0;
    if (!instance->skeletonState) return instance->imageIndex;
    const float n = Instance_GetImageNumber(instance);
    // Without a usable frame count the recorded base stays untouched, which also keeps the
    // division below from producing a zero or NaN ratio.
    if (!(n > 0)) return instance->imageIndex;
    const float k = instance->lastFrameCount;
    // First read since the base was reset: there is no earlier count to compare with, so the
    // present one is only recorded.
    if (k <= 0) {
        instance->lastFrameCount = n;
        return instance->imageIndex;
    }
    if (n == k) return instance->imageIndex;
    // The image index keeps its place in the animation, and so does the frame the state was last posed
    // at, so that the next pose moves on from there.
    const float ratio = n / k;
    // Example: index 5 of 10 frames becomes 10 when the count grows to 20. Recording the new count
    // below keeps the next read from scaling again.
    instance->imageIndex *= ratio;
    Skeleton_RescaleLastFrame(instance, ratio);
    instance->lastFrameCount = n;
    return instance->imageIndex;
}

// 0 means that the sprite has no facts. For a skeleton sprite the count belongs to the track being
// played, not to the sprite's own frames, so it can change while the sprite stays the same.
float Instance_GetImageNumber(CInstance* instance) {
    SpriteFacts facts;
    if (!Sprite_GetFacts(instance->spriteIndex, &facts)) return 0;
    if (facts.skeleton) {
        Instance_GetSkeletonInstance(instance);
        return Skeleton_TrackFrameCount(instance, facts);
    }
    return static_cast<float>(facts.frameCount);
}

// Creates the state on first use and then keeps returning it without looking at the sprite again,
// so a change of sprite must clear the field first. A null result is not remembered; the next call
// tries again.
void* Instance_GetSkeletonInstance(CInstance* instance) {
    if (instance->skeletonState) return instance->skeletonState;
    SpriteFacts facts;
    if (Sprite_GetFacts(instance->spriteIndex, &facts) && facts.skeleton)
        instance->skeletonState = Skeleton_CreateState(instance, instance->spriteIndex);
    return instance->skeletonState;
}

int32_t Instance_MaskSprite(const CInstance* instance) {
    // A negative mask index means that the instance collides with the sprite it draws.
    return instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex;
}

// Distances from the origin, scaled but not turned; the +1 makes the far end exclusive. A negative
// scale is not put in order here: box 0 to 15 with origin 8 and scale -2 gives a0 = 16 and a1 =
// -16, so users have to take the minimum and maximum themselves.
InstanceMaskExtents Instance_MaskExtents(const CInstance* instance, const SpriteFacts& mask) {
    const float sx = instance->imageXScale, sy = instance->imageYScale;
    InstanceMaskExtents e;
    e.a0 = static_cast<float>(std::min(mask.boxLeft, mask.boxRight) - mask.xOrigin) * sx;
    e.a1 = static_cast<float>(std::max(mask.boxLeft, mask.boxRight) - mask.xOrigin + 1) * sx;
    e.b0 = static_cast<float>(std::min(mask.boxTop, mask.boxBottom) - mask.yOrigin) * sy;
    e.b1 = static_cast<float>(std::max(mask.boxTop, mask.boxBottom) - mask.yOrigin + 1) * sy;
    return e;
}

void Instance_ComputeBoundingBox(CInstance* instance, bool updateTree) {
    const ProfileScope profile(kProfileStage, kProfileBoundingBoxStage);
    SpriteFacts sprite;
    if (!Sprite_GetFacts(Instance_MaskSprite(instance), &sprite)) {
        // Without a mask sprite the box shrinks to one point, cut toward zero: x 10.9 gives 10 for
        // both left and right.
        const int32_t x = Truncate(instance->x), y = Truncate(instance->y);
        instance->bbox = InstanceBounds{x, y, x, y};
        instance->flags &= ~(kInstanceFlagPrecise | kInstanceFlagBoundsStale);
        return;
    }
    // Kept before it is overwritten, since the tree update needs the previous box as well as the
    // new one.
    const InstanceBounds old = instance->bbox;
    // Only an angle of exactly 0 takes the simple path. An angle of 360 goes through RotatedBox,
    // which rounds each edge on its own.
    instance->bbox = instance->imageAngle == 0 ? UnrotatedBox(instance, sprite) : RotatedBox(instance, sprite);
    SetFlag(instance, kInstanceFlagPrecise, sprite.precise);
    instance->flags &= ~kInstanceFlagBoundsStale;
    if (updateTree) Instance_UpdateInCollisionTree(instance, old);
}

// ---- Alarms ------------------------------------------------------------------------------------------

void Instance_SetAlarm(CInstance* instance, int32_t index, int32_t value) {
    // The unsigned cast turns negative indices into huge ones, so one comparison rejects both
    // sides. Valid alarms are 0 to 11; a write elsewhere is ignored, and a read elsewhere gives
    // -1.
    if (static_cast<uint32_t>(index) <= 11) instance->alarm[index] = value;
}

int32_t Instance_GetAlarm(const CInstance* instance, int32_t index) {
    return static_cast<uint32_t>(index) <= 11 ? instance->alarm[index] : -1;
}

// ---- Flags, object and lists -------------------------------------------------------------------------

void Instance_SetSolid(CInstance* instance, bool solid) {
    if (solid) {
        instance->flags |= kInstanceFlagSolid | kInstanceFlagBoundsStale;
        Instance_MarkCollisionDirty(instance);
    } else {
        instance->flags &= ~kInstanceFlagSolid;
        const CObjectResource* object = Object_Find(instance->objectIndex);
        // An instance whose object cannot be found has no collision flags to keep it in the tree.
        const bool kept = object && (object->flags & kObjectFlagsKeepInTree);
        if (!Collision_TracksEveryInstance() && !kept) Instance_RemoveFromCollisionTree(instance);
    }
    PublishFlags(instance);
}

void Instance_SetDeactivated(CInstance* instance, bool deactivated) {
    const bool was = (instance->flags & kInstanceFlagDeactivated) != 0;
    if (was == deactivated) return;
    if (!deactivated) Instance_MarkCollisionDirty(instance);
    // The early return above guarantees that the bit differs from the request, so flipping it sets
    // the right value.
    instance->flags ^= kInstanceFlagDeactivated;
    PublishFlags(instance);
    // Only the flag and the queue entry change here; the active list is left as it is, so it is
    // not altered under a loop that is walking it.
    World_AppendOnce(instance, InstanceListKind::PendingActivation);
}

void Instance_SetObjectIndex(CInstance* instance, int32_t objectIndex, bool addToLists) {
    instance->objectIndex = objectIndex;
    // Out of the current object's lists (the lookup tables keep them for entered instances).
    const bool entered = IsEntered(instance);
    if (entered) World_ChangeObjectLists(instance, -1);
    instance->objectResource = nullptr;
    // The index -1 stands for object 0 from here on, including in the lookup tables.
    if (instance->objectIndex == -1) instance->objectIndex = 0;
    CObjectResource* object = Object_Find(instance->objectIndex);
    if (!object) {
        // With an unknown object an entered instance is still listed under that index, whatever
        // addToLists says, while its mask, depth, flags and sprite keep their old values.
        if (entered) World_ChangeObjectLists(instance, instance->objectIndex);
        return;
    }
    instance->objectResource = object;
    if (addToLists && entered) World_ChangeObjectLists(instance, instance->objectIndex);
    instance->maskIndex = object->maskIndex;
    instance->depth = static_cast<float>(object->depth);
    TakeObjectFlags(instance, *object);
    Instance_SetSpriteIndex(instance, object->spriteIndex);
    Moved(instance);
    // Published last, because the object flags and the stale mark set above changed only the
    // instance's own copy.
    PublishFlags(instance);
}

// Takes on the new object at once but leaves the instance in the lookup lists of the old one;
// Instance_LinkPendingChange moves it later.
void Instance_ChangeObject(CInstance* instance, int32_t objectIndex) {
    World_AppendOnce(instance, InstanceListKind::PendingChange);
    instance->flags |= kInstanceFlagObjectChanged;
    PublishFlags(instance);
    // Only the first change is recorded. Going from A to B to C before the lists are updated
    // leaves A here, which is where the lists still hold the instance.
    if (!instance->previousObject) instance->previousObject = instance->objectResource;
    instance->objectIndex = objectIndex;
    CObjectResource* object = Object_Find(objectIndex);
    if (!object) return;
    instance->objectResource = object;
    instance->maskIndex = object->maskIndex;
    TakeObjectFlags(instance, *object);
    PublishFlags(instance);
    Instance_SetSpriteIndex(instance, object->spriteIndex);
    // Outside version-2 mode the instance takes the object's depth and is re-sorted by it.
    if (!Run_IsVersionTwoMode()) Instance_SetDepth(instance, static_cast<float>(object->depth));
    CRoom* room = Room_GetCurrent();
    // The old body goes even if the new object uses no physics. The new one is made after the
    // sprite change, because Instance_CreatePhysicsBody needs the facts of the current sprite.
    if (instance->physicsObject) Physics_DestroyBody(room, instance);
    if (object->usesPhysics) Instance_CreatePhysicsBody(instance, room);
    Moved(instance);
}

void Instance_LinkPendingChange(CInstance* instance) {
    // The lookup tables still list the instance under its previous object: move it to its object's.
    instance->previousObject = nullptr;
    World_ChangeObjectLists(instance, instance->objectIndex);
    // Unlinking comes last in the condition because it has an effect: tested earlier, it could
    // drop an instance from the active list without the insertion that follows. An instance that
    // was not in that list is not added.
    if (!(instance->flags & kInstanceFlagDeactivated) && Room_GetCurrent() && World_UnlinkActive(instance))
        World_InsertActive(instance, instance->depth);
}

void Instance_CopyFrom(CInstance* instance, const CInstance* other, bool addToLists) {
    // An instance is already a copy of itself (copying its variables onto themselves would release
    // them first).
    if (instance == other) return;
    // Has to be asked before the id is copied below, since the lookup goes by the instance's
    // present id.
    const bool entered = IsEntered(instance);
    if (entered) World_ChangeObjectLists(instance, -1);
    instance->lastFrameCount = -1;

    instance->id = other->id;
    instance->spriteIndex = other->spriteIndex;
    instance->sequenceFramePosition = other->sequenceFramePosition;
    instance->previousSequenceFramePosition = other->previousSequenceFramePosition;
    instance->sequenceDirection = other->sequenceDirection;
    instance->imageIndex = other->imageIndex;
    instance->imageSpeed = other->imageSpeed;
    instance->imageXScale = other->imageXScale;
    instance->imageYScale = other->imageYScale;
    instance->imageAngle = other->imageAngle;
    instance->imageAlpha = other->imageAlpha;
    instance->imageBlend = other->imageBlend;
    instance->maskIndex = other->maskIndex;
    instance->depth = other->depth;
    instance->x = other->x;
    instance->y = other->y;
    instance->xstart = other->xstart;
    instance->ystart = other->ystart;
    instance->xprevious = other->xprevious;
    instance->yprevious = other->yprevious;
    instance->direction = other->direction;
    instance->speed = other->speed;
    instance->friction = other->friction;
    instance->gravityDirection = other->gravityDirection;
    instance->gravity = other->gravity;
    instance->hspeed = other->hspeed;
    instance->vspeed = other->vspeed;
    // The flags copied further down carry the stale bit, but not the dirty mark of the collision
    // entry, which Moved sets.
    if (other->flags & kInstanceFlagBoundsStale) Moved(instance);
    instance->bbox = other->bbox;
    instance->objectIndex = other->objectIndex;
    instance->objectResource = other->objectResource;
    // Listing waits until the new object index is in place; -1 keeps the instance out of the
    // lists.
    if (entered) World_ChangeObjectLists(instance, addToLists ? instance->objectIndex : -1);
    std::copy(std::begin(other->alarm), std::end(other->alarm), std::begin(instance->alarm));

    // Each variable under the same id, strings and arrays shared by reference, structs and methods
    // shared under the write barrier.
    if (other->properties && other->properties->count > 0) {
        GCRootScope root(instance);
        int32_t cursor = 0, key = 0;
        while (IntHashMap::Entry* entry = other->properties->Next(&cursor, &key)) {
            // Variables are added or replaced, never removed: one that only the target has
            // survives the copy.
            RValue* cell = instance->FindOrAddSlot(key);
            // Releases the old value first; copying over it would lose its reference.
            cell->Free();
            RValue_Copy(cell, entry->value);
            // The barriers follow the copy because they are given the pointer that the cell now
            // holds.
            if (cell->Kind() == VALUE_OBJECT) GC_WriteBarrier(instance, cell->obj);
            if (cell->Kind() == VALUE_ARRAY) GC_WriteBarrier(instance, cell->arr);
        }
    }

    instance->flags = other->flags;
    PublishFlags(instance);
    if (other->pathState) {
        *instance->PathState() = *other->pathState;
        instance->pathState->pathPosition = Clamp01(instance->pathState->pathPosition);
    }
    instance->creationCode = other->creationCode;
    instance->preCreateCode = other->preCreateCode;
    instance->layerId = other->layerId;
    Skeleton_CopyState(instance, other);
}

// ---- Paths -------------------------------------------------------------------------------------------

void Instance_StartPath(CInstance* instance, int32_t path, float speed, float scale, float orientation,
                        bool relative, int32_t endAction) {
    InstancePathState* state = instance->PathState();
    state->pathIndex = path;
    // A negative path only stops the following; position, speed and the other settings keep their
    // values.
    if (path < 0) return;
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!Path_Exists(path) || !(Path_GetLength(path) > 0)) {
        state->pathIndex = -1;
        return;
    }
    state->pathSpeed = speed;
    // A negative speed runs the path backwards, so it starts at the far end, position 1.
    state->pathPosition = speed >= 0 ? 0.0f : 1.0f;
    state->pathPositionPrevious = state->pathPosition;
    state->pathScale = scale;
    if (scale < 0) {
        state->pathIndex = -1;
        return;
    }
    state->pathOrientation = orientation;
    state->pathEndAction = endAction;
    if (relative) {
        // A relative path starts where the instance stands, so the instance does not jump.
        state->pathOriginX = instance->x;
        state->pathOriginY = instance->y;
        return;
    }
    float px = 0, py = 0;
    // An absolute path moves the instance to the end it starts from, which is position 1 for a
    // negative speed. The origin below is the point at position 0 in either case.
    Path_GetPoint(path, state->pathSpeed < 0 ? 1.0f : 0.0f, &px, &py);
    Instance_SetPosition(instance, px, py);
    Path_GetPoint(path, 0.0f, &state->pathOriginX, &state->pathOriginY);
}

// Stores the index as given, without the checks and the new start position of Instance_StartPath.
void Instance_SetPathIndex(CInstance* instance, int32_t path) { instance->PathState()->pathIndex = path; }
void Instance_SetPathPosition(CInstance* instance, float position) {
    instance->PathState()->pathPosition = Clamp01(position);
}
void Instance_SetPathPositionPrevious(CInstance* instance, float position) {
    instance->PathState()->pathPositionPrevious = Clamp01(position);
}
void Instance_SetPathEndAction(CInstance* instance, int32_t action) { instance->PathState()->pathEndAction = action; }

// ---- Physics -----------------------------------------------------------------------------------------

bool Instance_MakePhysicsShape(const CInstance* instance, const CObjectResource& object, float metresPerPixel,
                               PhysicsBodyShape* out) {
    const auto& points = object.physicsVertices;
    if (points.empty()) {
        DebugConsole->Output("Physics data with no vertices found, ignoring\n");
        return false;
    }
    *out = PhysicsBodyShape{};
    const float sx = instance->imageXScale, sy = instance->imageYScale;
    if (object.shape == 1 || object.shape == 2) {
        // One negative scale mirrors the outline and so reverses its winding; reading the points
        // backwards restores it. Two negative scales amount to a half turn, which keeps the
        // winding.
        const bool mirrored = sx * sy < 0;
        for (size_t k = 0; k < points.size(); ++k) {
            const auto& [vx, vy] = points[mirrored ? points.size() - 1 - k : k];
            out->points.emplace_back(vx * metresPerPixel * sx, vy * metresPerPixel * sy);
        }
        return true;
    }
    if (object.shape != 0) return false;
    // A circle takes two points: the first gives its offset, and the x of the second its radius.
    if (points.size() < 2) {
        Error_Runtime("Corrupt shape data for %s\n", object.name.c_str());
        return false;
    }
    float scale = sx;
    // A circle has a single radius, so differing scales are reported and replaced by 1. Scales of
    // 2 and 2.00005 still count as equal, and the x scale is used.
    if (std::fabs(sx - sy) >= 1e-4f) {
        Error_Runtime("Image scale for physics object using circle collision should not vary across axes: %s\n",
                      object.name.c_str());
        scale = 1;
    }
    out->circle = true;
    // Example with scale 2, 0.1 metres per pixel and points (16, 16) and (12, 0): the radius is 12
    // * 0.1 * 2 = 2.4. The offsets are -32 each, without the metres factor.
    out->radius = points[1].first * metresPerPixel * scale;
    out->offsetX = -points[0].first * scale;
    out->offsetY = -points[0].second * scale;
    return true;
}

// Returns quietly without a body unless the object uses physics, the sprite has facts, the room
// has a world and the shape can be built.
void Instance_CreatePhysicsBody(CInstance* instance, CRoom* room) {
    const CObjectResource* object = Object_Find(instance->objectIndex);
    if (!object || !object->usesPhysics || !room) return;
    SpriteFacts facts;
    if (!Sprite_GetFacts(instance->spriteIndex, &facts) || !Physics_RoomHasWorld(room)) return;
    PhysicsBodyShape shape;
    if (!Instance_MakePhysicsShape(instance, *object, Physics_RoomWorld(room)->scale, &shape)) return;
    Physics_CreateBodyForInstance(room, instance, shape);
}

void Instance_RecreatePhysicsBody(CInstance* instance, CRoom* room) {
    // Destroyed before anything else is checked, so an instance whose object does not use physics
    // ends up without a body.
    if (instance->physicsObject) Physics_DestroyBody(room, instance);
    const CObjectResource* object = Object_Find(instance->objectIndex);
    if (object && object->usesPhysics) Instance_CreatePhysicsBody(instance, room);
}

// ---- Saved record ------------------------------------------------------------------------------------

void Instance_Serialise(CInstance* instance, IBuffer* buffer) {
    // Brings the box up to date before the flags are written, so the record holds a box and flags
    // that agree.
    if (instance->flags & kInstanceFlagBoundsStale) Instance_ComputeBoundingBox(instance, true);
    Buffer_WriteS32(buffer, instance->id);
    Buffer_WriteU32(buffer, instance->flags);
    Buffer_WriteS32(buffer, instance->objectIndex);
    Buffer_WriteS32(buffer, instance->spriteIndex);
    for (float f : {instance->imageIndex, instance->imageSpeed, instance->imageXScale, instance->imageYScale,
                    instance->imageAngle, instance->imageAlpha})
        Buffer_WriteF32(buffer, f);
    Buffer_WriteU32(buffer, instance->imageBlend);
    Buffer_WriteS32(buffer, instance->maskIndex);
    Buffer_WriteF32(buffer, instance->depth);
    for (float f : {instance->x, instance->y, instance->xstart, instance->ystart, instance->xprevious,
                    instance->yprevious, instance->direction, instance->speed, instance->friction,
                    instance->gravityDirection, instance->gravity, instance->hspeed, instance->vspeed})
        Buffer_WriteF32(buffer, f);
    for (int32_t n : {instance->bbox.left, instance->bbox.right, instance->bbox.top, instance->bbox.bottom})
        Buffer_WriteS32(buffer, n);
    // Repeats a bit already in the flags. The reader discards it but still has to consume it, so
    // the word is part of the layout.
    Buffer_WriteS32(buffer, (instance->flags & kInstanceFlagPersistent) ? 1 : 0);
    for (int32_t a : instance->alarm) Buffer_WriteS32(buffer, a);
    // A leading 1 or 0 tells the reader whether the path fields follow.
    if (const InstancePathState* p = instance->pathState) {
        Buffer_WriteS32(buffer, 1);
        Buffer_WriteS32(buffer, p->pathIndex);
        for (float f : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation})
            Buffer_WriteF32(buffer, f);
        Buffer_WriteS32(buffer, p->pathEndAction);
        Buffer_WriteF32(buffer, p->pathOriginX);
        Buffer_WriteF32(buffer, p->pathOriginY);
        Buffer_WriteS32(buffer, p->timelineIndex);
        for (float f : {p->timelinePrevious, p->timelinePosition, p->timelineSpeed}) Buffer_WriteF32(buffer, f);
    } else {
        Buffer_WriteS32(buffer, 0);
    }
    Buffer_WriteS32(buffer, instance->layerId);
    // Map() is tested before the count is read; an instance without a variable table writes a
    // count of 0.
    const int32_t count = instance->Map() ? instance->properties->count : 0;
    Buffer_WriteS32(buffer, count);
    if (count > 0) {
        int32_t cursor = 0, key = 0;
        while (IntHashMap::Entry* entry = instance->properties->Next(&cursor, &key)) {
            Buffer_WriteS32(buffer, key);
            RValue_WriteToBuffer(entry->value, buffer);
        }
    }
}

void Instance_Deserialise(CInstance* instance, IBuffer* buffer, bool addToLists) {
    instance->id = Buffer_ReadS32(buffer);
    // Being on a layer is a fact about the live instance, not the record, so that one bit is kept
    // from the instance and all others come from the buffer.
    const uint32_t flags = (Buffer_ReadU32(buffer) & ~kInstanceFlagOnLayer) | (instance->flags & kInstanceFlagOnLayer);
    const int32_t objectIndex = Buffer_ReadS32(buffer);
    // Must come before the other fields are read: it fills in mask, depth, flags and sprite from
    // the object, and the recorded values then replace them. A deactivated instance is not entered
    // in the object lists.
    Instance_SetObjectIndex(instance, objectIndex, addToLists && !(flags & kInstanceFlagDeactivated));
    instance->flags = flags;
    // Written directly, since Instance_SetSpriteIndex could reset the image index. The frame count
    // it would have cleared is reset on the next line instead.
    instance->spriteIndex = Buffer_ReadS32(buffer);
    instance->lastFrameCount = -1;
    for (float* f : {&instance->imageIndex, &instance->imageSpeed, &instance->imageXScale, &instance->imageYScale,
                     &instance->imageAngle, &instance->imageAlpha})
        *f = Buffer_ReadF32(buffer);
    instance->imageBlend = Buffer_ReadU32(buffer);
    instance->maskIndex = Buffer_ReadS32(buffer);
    instance->depth = Buffer_ReadF32(buffer);
    for (float* f : {&instance->x, &instance->y, &instance->xstart, &instance->ystart, &instance->xprevious,
                     &instance->yprevious, &instance->direction, &instance->speed, &instance->friction,
                     &instance->gravityDirection, &instance->gravity, &instance->hspeed, &instance->vspeed})
        *f = Buffer_ReadF32(buffer);
    for (int32_t* n : {&instance->bbox.left, &instance->bbox.right, &instance->bbox.top, &instance->bbox.bottom})
        *n = Buffer_ReadS32(buffer);
    Buffer_ReadS32(buffer); // persistent: the flags carry it
    for (int32_t& a : instance->alarm) a = Buffer_ReadS32(buffer);
    if (Buffer_ReadS32(buffer) != 0) {
        InstancePathState* p = instance->PathState();
        p->pathIndex = Buffer_ReadS32(buffer);
        // Both positions are clamped as in the setters, so a damaged record cannot put the
        // instance outside the path.
        p->pathPosition = Clamp01(Buffer_ReadF32(buffer));
        p->pathPositionPrevious = Clamp01(Buffer_ReadF32(buffer));
        for (float* f : {&p->pathSpeed, &p->pathScale, &p->pathOrientation}) *f = Buffer_ReadF32(buffer);
        p->pathEndAction = Buffer_ReadS32(buffer);
        p->pathOriginX = Buffer_ReadF32(buffer);
        p->pathOriginY = Buffer_ReadF32(buffer);
        p->timelineIndex = Buffer_ReadS32(buffer);
        for (float* f : {&p->timelinePrevious, &p->timelinePosition, &p->timelineSpeed}) *f = Buffer_ReadF32(buffer);
    }
    instance->layerId = Buffer_ReadS32(buffer);
    int32_t count = Buffer_ReadS32(buffer);
    // Each variable takes at least its id and its kind word.
    const int64_t room = std::max<int64_t>(0, static_cast<int64_t>(buffer->size) - buffer->position) / 8;
    // Bounds the loop by what the buffer can hold: with 80 bytes left, a count of 1000000 becomes
    // 10, and a negative count becomes 0.
    count = static_cast<int32_t>(std::clamp<int64_t>(count, 0, room));
    GCRootScope root(instance);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t id = Buffer_ReadS32(buffer);
        RValue* cell = instance->FindOrAddSlot(id);
        // The slot may already hold a value from before the load, which has to be released before
        // it is overwritten.
        cell->Free();
        RValue_ReadFromBuffer(cell, buffer);
        if (cell->Kind() == VALUE_ARRAY) GC_WriteBarrier(instance, cell->arr);
    }
    // Instance_SetObjectIndex published the object's flags earlier; this replaces them with the
    // recorded ones.
    PublishFlags(instance);
}
