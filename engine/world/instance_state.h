// Instance state: the operations that keep an instance's built-in variables consistent with each other
// and with the rest of the game — the setters with the recomputations they trigger, giving and
// changing an instance's object, copying an instance, deactivation, paths, the physics body and the
// instance's record in a saved game.
//
// Every change that can move an instance's collision box marks the box stale (flag 0x8) and notifies
// the collision tree (Instance_MarkCollisionDirty). Angles are in degrees, counter-clockwise on a
// screen whose y axis points down; a direction d becomes d x 3.1415927 / 180 in single precision,
// cosine and sine are taken in double precision and rounded to single precision before use, and
// results within 1e-4 of a whole number snap to it.
//
// Sprites, paths, physics worlds and skeleton states are reached through
// engine/world/sprite_skeleton_hooks.h; layers are engine/world/layer.h.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CObjectResource;
class CRoom;
class IBuffer;
class PLObjectBase;
struct PhysicsBodyShape;
struct SpriteFacts;

// Instance flag bits kept here (the others are in engine/core/instance_selection.h).
inline constexpr uint32_t kInstanceFlagBoundsStale = 1u << 3;      // the bounding box must be recomputed
inline constexpr uint32_t kInstanceFlagVisible = 1u << 4;
inline constexpr uint32_t kInstanceFlagSolid = 1u << 5;
inline constexpr uint32_t kInstanceFlagPrecise = 1u << 9;          // precise collision tests apply
inline constexpr uint32_t kInstanceFlagOnLayer = 1u << 10;         // placed on a layer
inline constexpr uint32_t kInstanceFlagInCollisionTree = 1u << 15;
inline constexpr uint32_t kInstanceFlagMadeBySequence = 1u << 16;
inline constexpr uint32_t kInstanceFlagInSequence = 1u << 17;      // the sequence instance field is set
inline constexpr uint32_t kInstanceFlagInDeactivatedList = 1u << 19;

// ---- Motion ------------------------------------------------------------------------------------------
// direction = d mod 360 (in double precision), plus 360 when negative; then the speed components.
void Instance_SetDirection(CInstance* instance, float direction);
// When the value differs (a NaN always differs): store it, then the speed components.
void Instance_SetSpeed(CInstance* instance, float speed);
// When the value differs: store it, then direction and speed.
void Instance_SetHSpeed(CInstance* instance, float hspeed);
void Instance_SetVSpeed(CInstance* instance, float vspeed);
// hspeed = cos(direction) x speed, vspeed = -sin(direction) x speed; bounding box stale.
void Instance_ComputeSpeedComponents(CInstance* instance);
// Direction and speed from hspeed and vspeed (direction 0 when both are 0); bounding box stale.
void Instance_ComputeDirectionAndSpeed(CInstance* instance);
// Stores the position when it changes (or the instance has a skeleton state); bounding box stale.
void Instance_SetPosition(CInstance* instance, float x, float y);

// ---- Appearance --------------------------------------------------------------------------------------
// When the value differs: store it, recompute the plain-drawing flag, bounding box stale.
void Instance_SetImageXScale(CInstance* instance, float scale);
void Instance_SetImageYScale(CInstance* instance, float scale);
void Instance_SetImageAngle(CInstance* instance, float angle);
// The plain-drawing flag (0x4000): set exactly when the scales are 1, the angle 0, the blend 0xFFFFFF
// and the alpha 1.
void Instance_UpdatePlainDrawing(CInstance* instance);
// Nothing when i is the current sprite. Otherwise the last frame count becomes -1 and the sprite i; an
// image index whose whole part is not below the new frame count (0 without a sprite) becomes 0;
// bounding box stale.
void Instance_SetSpriteIndex(CInstance* instance, int32_t sprite);
void Instance_SetImageIndex(CInstance* instance, float index);
// When the value differs: store it, bounding box stale.
void Instance_SetMaskIndex(CInstance* instance, int32_t mask);
// The image index; 0 for an object that is no instance. For a skeleton animation whose length changed
// since the last read, the index keeps its relative place in the animation.
float Instance_GetImageIndex(PLObjectBase* object);
// The frame count of the instance's sprite (a skeleton sprite: its animation length); 0 without one.
float Instance_GetImageNumber(CInstance* instance);
// The skeleton-animation state, made on first use for a skeleton sprite; null for none.
void* Instance_GetSkeletonInstance(CInstance* instance);
// Recomputes the bounding box (inclusive pixels) and clears the stale flag. The mask sprite is the
// sprite of the mask index, or of the sprite index when the mask is negative. Without one the box is
// the single point at the position truncated toward zero, the precise flag is cleared and the tree is
// left alone. Otherwise the sprite's own box is placed by its origin, scale and angle and rounded to the
// nearest pixel (ties to even), the precise flag follows the sprite's collision kind, and with
// `updateTree` the collision tree moves the instance's entry from the old box to the new one.
void Instance_ComputeBoundingBox(CInstance* instance, bool updateTree);
// The mask sprite's index: the mask index, or the sprite index when the mask is negative.
int32_t Instance_MaskSprite(const CInstance* instance);
// The mask sprite's own box about its origin, scaled by the instance (not turned): a0 to a1 across and
// b0 to b1 down, each pair in order of the sprite's box before scaling, the far edges one pixel out.
struct InstanceMaskExtents {
    float a0 = 0, a1 = 0, b0 = 0, b1 = 0;
};
InstanceMaskExtents Instance_MaskExtents(const CInstance* instance, const SpriteFacts& mask);

// ---- Alarms ------------------------------------------------------------------------------------------
// Alarm i for 0 <= i <= 11; any other index (negative ones included) stores nothing / gives -1.
void Instance_SetAlarm(CInstance* instance, int32_t index, int32_t value);
int32_t Instance_GetAlarm(const CInstance* instance, int32_t index);

// ---- Flags, object and lists -------------------------------------------------------------------------
// Solid sets flags 0x20 and 0x8 and notifies the collision tree; not solid clears 0x20 and, unless the
// tree holds every instance or the object takes part in collisions or is tracked, takes the instance
// out of the tree.
void Instance_SetSolid(CInstance* instance, bool solid);
// Sets or clears the deactivated flag; when it changed, the instance is queued for activation (an
// instance coming back first notifies the collision tree).
void Instance_SetDeactivated(CInstance* instance, bool deactivated);
// Gives the instance its object (construction, saved-game load): the instance leaves its current
// object's lists; -1 becomes 0. With an object: it enters the object's lists when asked, takes its
// mask, depth, solidity, visibility, persistence and sprite. An entered instance that is not to be
// added stays outside every object's lists until its caller enters it.
void Instance_SetObjectIndex(CInstance* instance, int32_t objectIndex, bool addToLists);
// Gives the instance another object during a pass: it joins the pending-create list and stays in the
// old object's lists until the change is applied (Instance_LinkPendingChange). It takes the new
// object's mask, solidity, visibility, persistence and sprite and, outside version-2 mode, its depth
// (re-sorted with the depth changes); its physics body is made again for the new object.
void Instance_ChangeObject(CInstance* instance, int32_t objectIndex);
// Applies a pending object change to the lists: the instance leaves the previous object's lists,
// enters its object's, and is re-inserted by depth into the room's active list unless deactivated.
void Instance_LinkPendingChange(CInstance* instance);
// Makes the instance a copy of `other`: position, motion, appearance, the box, its object (entering
// its lists when asked), alarms, a copy of each variable, every flag, the path and timeline state,
// creation codes and layer. Copying an instance onto itself changes nothing.
void Instance_CopyFrom(CInstance* instance, const CInstance* other, bool addToLists);

// ---- Paths -------------------------------------------------------------------------------------------
// path_start (relative = not absolute) and path_end (path -1). A path that does not exist, has no
// length, or a negative scale leaves the path index at -1.
void Instance_StartPath(CInstance* instance, int32_t path, float speed, float scale, float orientation,
                        bool relative, int32_t endAction);
// The path setters store into the path and timeline state, making it when missing; positions are
// clamped to 0 .. 1.
void Instance_SetPathIndex(CInstance* instance, int32_t path);
void Instance_SetPathPosition(CInstance* instance, float position);
void Instance_SetPathPositionPrevious(CInstance* instance, float position);
void Instance_SetPathEndAction(CInstance* instance, int32_t action);

// ---- Physics -----------------------------------------------------------------------------------------
// The body shape from the object's physics shape at the instance's scale: shape 1 or 2 a polygon
// (points reversed when xscale x yscale < 0), shape 0 a circle of the second point's x as radius,
// offset by minus the first point. False when no body can be made: no points ("Physics data with no
// vertices found, ignoring\n" on the debug console), or a circle of fewer than 2 points ("Corrupt
// shape data for %s\n", a runtime error). A circle scaled differently across the axes raises "Image
// scale for physics object using circle collision should not vary across axes: %s\n" and, when that
// returns, uses scale 1.
bool Instance_MakePhysicsShape(const CInstance* instance, const CObjectResource& object, float metresPerPixel,
                               PhysicsBodyShape* out);
// Nothing unless the object uses physics, the sprite exists and the room has a physics world;
// otherwise the world makes the body.
void Instance_CreatePhysicsBody(CInstance* instance, CRoom* room);
// Destroys an existing body, then makes one when the object uses physics.
void Instance_RecreatePhysicsBody(CInstance* instance, CRoom* room);

// ---- Saved record ------------------------------------------------------------------------------------
// The instance's record at the buffer's position (a stale box is recomputed first):
//   s32 id, u32 flags, s32 object_index, s32 sprite_index;
//   f32 image_index, image_speed, image_xscale, image_yscale, image_angle, image_alpha; u32 image_blend;
//   s32 mask_index; f32 depth;
//   f32 x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravity_direction,
//   gravity, hspeed, vspeed;
//   s32 box left, right, top, bottom; s32 persistent (0 or 1); 12 x s32 alarms;
//   s32 1 and the path and timeline state (s32 path index, f32 position, previous position, speed,
//   scale, orientation, s32 end action, f32 origin x, origin y, s32 timeline index, f32 timeline
//   previous position, position, speed), or s32 0 without one;
//   s32 layer id; s32 variable count, then per variable s32 id and its value (saved_values.h).
void Instance_Serialise(CInstance* instance, IBuffer* buffer);
// Reads the record back: the flags are the record's except 0x400, which keeps its value; the object
// goes through Instance_SetObjectIndex, added to its lists only when asked and the record is not
// deactivated; the last frame count is -1; path positions are clamped to 0 .. 1. A variable count
// larger than the rest of the buffer can hold is corrupt data: only as many variables as fit are read.
void Instance_Deserialise(CInstance* instance, IBuffer* buffer, bool addToLists);
