// Instance shapes from their mask sprites, and the collision tests against them: a point, a
// rectangle, the ellipse inside a rectangle, a line and another instance.
//
// An instance has a shape when its sprite or its mask names a sprite; its box (inclusive pixels) is
// then the mask sprite's box placed by the instance (engine/world/instance_state.h). A point (px, py)
// lies in the box when left <= px < right + 1 and top <= py < bottom + 1. Each test rejects on the box
// first (a stale box is recomputed, the collision tree told), then applies the mask sprite's
// collision kind: a rotated-rectangle sprite is tested exactly by its turned rectangle (separating
// axes; touching shapes do not meet), and a precise sprite, when precision is asked for, by its mask
// pixels (the mask tests of engine/world/sprite_skeleton_hooks.h). An instance marked for deletion, or
// whose mask sprite is missing or has no frames, meets nothing.
//
// Skeleton sprites answer as bitmap sprites of their record's box here: the skeleton animation's own
// bounds do not take part.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct InstanceBounds;

struct InstanceBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
bool Instance_HasShape(const CInstance* instance);
// The bounding box, recomputed from the instance as it is now (the collision tree is not told).
InstanceBox Instance_GetBox(CInstance* instance);
// The bounding box, recomputed first (the collision tree told) when it is stale.
const InstanceBounds& Instance_GetFreshBox(CInstance* instance);
// An instance with a skeleton state takes its box from the skeleton's bounding polygons when they give
// one (the box is then fresh, and precise tests apply: the skeleton's own); false otherwise. The
// collision tree is not told. Every collision test starts with it.
bool Instance_TakeSkeletonBox(CInstance* instance);

bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise);
// The rectangle from (x1, y1) to (x2, y2), either corner first.
bool Instance_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// The ellipse inside the rectangle; one whose corners round to the same column or row is tested as
// the rectangle.
bool Instance_CollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollisionLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// Whether two instances' shapes meet; with `refresh` their stale boxes are recomputed first (without
// it the boxes are taken as they are). False for the same instance.
bool Instance_CollideInstance(CInstance* instance, CInstance* other, bool precise, bool refresh);

// Whether the point lies in the ellipse inside the rectangle (integer centre and radii, truncated); an
// ellipse less than 2 pixels wide or high holds no point.
bool Ellipse_ContainsPoint(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y);
