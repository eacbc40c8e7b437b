// The nearest and furthest instance searches of instance_nearest and instance_furthest: among the live
// instances an object index (with descendants) or -3 names, the first whose squared distance from
// (x, y) is strictly below (nearest) or above (furthest) the best so far; null for none, for an
// instance id as target and without a current room. They belong with the collision queries.
//
// Main thread only.
#pragma once

#include <cstdint>

class PLObjectBase;

PLObjectBase* Command_InstanceNearest(float x, float y, int32_t object);
PLObjectBase* Command_InstanceFurthest(float x, float y, int32_t object);
