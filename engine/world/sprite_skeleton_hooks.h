// The hooks of sprites and skeleton animation that the instance operations
// (engine/world/instance_state.h) reach: both live above the world and install their hooks here at
// start-up.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/instance.h"

class CRoom;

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
    // The frame speed: frames per step (type 1) or per second (any other type).
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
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
// Null puts back the default, which finds no pixel set. Returns the test installed before.
SpriteMaskPointTest Sprite_SetMaskPointTest(SpriteMaskPointTest test);
bool Sprite_MaskContainsPoint(int32_t sprite, int32_t frame, const InstanceBounds& box, int32_t x, int32_t y,
                              float xscale, float yscale, float angle, int32_t px, int32_t py);
// The other per-pixel tests of a sprite's masks, placed the same way: against a rectangle, the ellipse
// inside a rectangle and a line (whole pixels), and against another sprite placed as its instance shows
// it. The sprite table installs them with the point test; without them no mask pixel is set.
struct SpriteMaskPlacement {
    int32_t sprite = -1, frame = 0;
    InstanceBounds box;
    int32_t x = 0, y = 0;
    float xscale = 1, yscale = 1, angle = 0;
};
struct SpriteMaskShapeTests {
    bool (*rectangle)(const SpriteMaskPlacement& placed, const InstanceBounds& rect) = nullptr;
    bool (*ellipse)(const SpriteMaskPlacement& placed, const InstanceBounds& rect) = nullptr;
    bool (*line)(const SpriteMaskPlacement& placed, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = nullptr;
    bool (*sprite)(const SpriteMaskPlacement& placed, const SpriteMaskPlacement& other) = nullptr;
};
void Sprite_SetMaskShapeTests(const SpriteMaskShapeTests& tests);
const SpriteMaskShapeTests& Sprite_GetMaskShapeTests();

// ---- Skeleton animation ------------------------------------------------------------------------------
// The skeleton animation (engine/render/skeleton.h) installs the hooks that make the state of a
// skeleton sprite's instance and give its animation length. Without them (or when they give no state)
// no state is made and the length is the sprite's frame count.
using SkeletonStateMaker = void* (*)(CInstance* instance, int32_t sprite);
using SkeletonLengthReader = float (*)(CInstance* instance, const SpriteFacts& sprite);
void Skeleton_SetStateHooks(SkeletonStateMaker maker, SkeletonLengthReader length);
void* Skeleton_CreateState(CInstance* instance, int32_t sprite);
float Skeleton_TrackFrameCount(CInstance* instance, const SpriteFacts& sprite);
// What an instance copy and a change of animation length do to a state, installed beside the maker:
// the copier gives `to` a copy of `from`'s state when `from` has one (and leaves `to` as it is when
// not); the rescaler multiplies the frame at which the instance's state was last posed by `ratio`, as
// the image index was, truncating toward zero. Without them neither does anything.
using SkeletonStateCopier = void (*)(CInstance* to, const CInstance* from);
using SkeletonLastFrameRescaler = void (*)(CInstance* instance, float ratio);
void Skeleton_SetStateCopyHooks(SkeletonStateCopier copier, SkeletonLastFrameRescaler rescaler);
void Skeleton_CopyState(CInstance* to, const CInstance* from);
void Skeleton_RescaleLastFrame(CInstance* instance, float ratio);

// The skeleton tests of an instance whose sprite is a skeleton sprite with a state. Each poses the
// state at the instance's image index, position, scales and angle, with the instance as the skeleton
// code's current instance for the box. The skeleton animation installs them; without them (or a
// member left null) a skeleton gives no box and no hit.
struct SkeletonCollisionHooks {
    // The box of the skeleton's bounding polygons; false when it has none.
    bool (*box)(CInstance* instance, InstanceBounds* out) = nullptr;
    bool (*point)(CInstance* instance, float x, float y) = nullptr;
    bool (*rectangle)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
    // The ellipse inside the whole-pixel rectangle.
    bool (*ellipse)(CInstance* instance, const InstanceBounds& rect) = nullptr;
    bool (*line)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
    // Against the other instance's skeleton.
    bool (*skeleton)(CInstance* instance, CInstance* other) = nullptr;
    // Against a mask sprite placed as the other instance shows it.
    bool (*sprite)(CInstance* instance, const SpriteMaskPlacement& other) = nullptr;
};
void Skeleton_SetCollisionHooks(const SkeletonCollisionHooks& hooks);
const SkeletonCollisionHooks& Skeleton_GetCollisionHooks();
