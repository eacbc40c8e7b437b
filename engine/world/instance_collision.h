// Instance shapes from their mask sprites, and the point test against them.
//
// An instance has a shape when its sprite or its mask names a sprite; its box (inclusive pixels) is
// then the mask sprite's box placed by the instance (engine/world/instance_state.h). A point (px, py)
// lies in the box when left <= px < right + 1 and top <= py < bottom + 1. The point test then applies
// the mask sprite's collision kind: a rotated-rectangle sprite needs the point strictly inside the
// instance's turned rectangle, and a precise sprite, when precision is asked for, needs the mask pixel
// under the point (Sprite_MaskContainsPoint). Sprites are reached through the facts the sprite table
// provides (engine/world/instance_first_forms.h).
//
// Skeleton sprites answer as bitmap sprites of their record's box here: the skeleton animation's own
// bounds do not take part.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

struct InstanceBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
bool Instance_HasShape(const CInstance* instance);
// The bounding box, recomputed from the instance as it is now (the collision tree is not told).
InstanceBox Instance_GetBox(CInstance* instance);
// Whether the point lies in the instance's collision shape. False for an instance marked for deletion
// and for one whose mask sprite is missing or has no frames.
bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise);
