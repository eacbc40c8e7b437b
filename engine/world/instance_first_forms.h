// The parts of other subsystems that the instance operations (engine/world/instance_state.h) reach.
// Sprites and skeleton animation live above the world and install their hooks here at start-up. Paths,
// physics and the collision tree are not built yet: each of their groups answers "none" until its
// subsystem fills it in.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class CInstance;
class CRoom;
struct InstanceBounds;

// ---- Sprites -----------------------------------------------------------------------------------------
// The facts of a sprite that instances use. Sprites live above the world: the sprite table
// (engine/render/sprite_table.cpp) installs the provider and the mask test when the program starts;
// without them no sprite index names a sprite and no mask pixel is set.
struct SpriteFacts {
    int32_t width = 0, height = 0;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t frameCount = 0;
    bool skeleton = false; // a skeleton-animation sprite
    // The sprite's own bounding box in image pixels (inclusive) and its collision kind: precise masks
    // (the instance's precise flag follows it), a rotated rectangle, or neither (a plain box).
    int32_t boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    bool precise = false;
    bool rotatedRectangle = false;
};
// Fills `out` and returns true when `sprite` names a sprite; false (out untouched) otherwise.
using SpriteFactsProvider = bool (*)(int32_t sprite, SpriteFacts* out);
// Null puts back the default, which knows no sprite. Returns the provider installed before.
SpriteFactsProvider Sprite_SetFactsProvider(SpriteFactsProvider provider);
bool Sprite_GetFacts(int32_t sprite, SpriteFacts* out);
// Whether the pixel (px, py) is set in the masks of frame `frame` of the sprite placed as an instance
// shows it: its box, its position in whole pixels, its scales and angle.
using SpriteMaskPointTest = bool (*)(int32_t sprite, int32_t frame, const InstanceBounds& box, int32_t x, int32_t y,
                                     float xscale, float yscale, float angle, int32_t px, int32_t py);
// Null puts back the default, which finds no pixel set.
void Sprite_SetMaskPointTest(SpriteMaskPointTest test);
bool Sprite_MaskContainsPoint(int32_t sprite, int32_t frame, const InstanceBounds& box, int32_t x, int32_t y,
                              float xscale, float yscale, float angle, int32_t px, int32_t py);

// ---- Skeleton animation ------------------------------------------------------------------------------
// The skeleton animation (engine/render/skeleton.h) installs the hooks that make the state of a
// skeleton sprite's instance and give its animation length. Without them (or when they give no state)
// no state is made and the length is the sprite's frame count.
using SkeletonStateMaker = void* (*)(CInstance* instance, int32_t sprite);
using SkeletonLengthReader = float (*)(CInstance* instance, const SpriteFacts& sprite);
void Skeleton_SetStateHooks(SkeletonStateMaker maker, SkeletonLengthReader length);
void* Skeleton_CreateState(CInstance* instance, int32_t sprite);
float Skeleton_TrackFrameCount(CInstance* instance, const SpriteFacts& sprite);

// ---- Paths -------------------------------------------------------------------------------------------
// The path table completes this: until it exists no path index names a path, unless a provider is
// installed (Path_SetShapeProvider).
// A path's total length and its point at a position 0 .. 1; false when the index names no path.
using PathShapeProvider = bool (*)(int32_t path, float position, float* length, float* x, float* y);
// Null puts back the default, which knows no path.
void Path_SetShapeProvider(PathShapeProvider provider);
bool Path_Exists(int32_t path);
float Path_GetLength(int32_t path);
// The path's point at position p (0 .. 1); (0, 0) for no path.
void Path_GetPoint(int32_t path, float p, float* x, float* y);

// ---- Physics -----------------------------------------------------------------------------------------
// The physics subsystem completes this. No room has a physics world yet: no body is made or destroyed.
// The shape of the fixture an instance's body is made with: a circle of a radius, or a polygon of
// points (both in metres), and the body's offset from the instance in pixels.
struct PhysicsBodyShape {
    bool circle = false;
    float radius = 0;
    std::vector<std::pair<float, float>> points;
    float offsetX = 0, offsetY = 0;
};
bool Physics_RoomHasWorld(CRoom* room);
// The world makes the instance's body with the object's fixture settings and the shape given (points
// and radius in metres at the room's pixel-to-metre scale).
void Physics_CreateBodyForInstance(CRoom* room, CInstance* instance, const PhysicsBodyShape& shape);
void Physics_DestroyBody(CRoom* room, CInstance* instance);

// ---- Collision tree ----------------------------------------------------------------------------------
// The collision tree completes this: whether the tree holds every instance, and taking an instance's
// box out of the tree and its refresh list. Until then the tree holds nothing.
bool Collision_TracksEveryInstance();
void Instance_RemoveFromCollisionTree(CInstance* instance);
// Moves the instance's tree entry from its old box to its current one. Until the tree exists this does
// nothing; tests may stand in an updater of their own (null puts the empty one back).
using CollisionTreeUpdater = void (*)(CInstance* instance, const InstanceBounds& oldBox);
void Collision_SetTreeUpdater(CollisionTreeUpdater updater);
void Instance_UpdateInCollisionTree(CInstance* instance, const InstanceBounds& oldBox);
