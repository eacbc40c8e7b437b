#include "engine/world/instance_collision.h"

#include <algorithm>
#include <cmath>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/number_conversion.h"
#include "engine/world/instance_first_forms.h"
#include "engine/world/instance_state.h"

namespace {

// Rounding to the nearest integer, ties to even.
int32_t Nearest(float v) { return Real_TruncateToInt32(std::nearbyint(v)); }

// The instance's mask box turned by its angle, on pixel centres: corners P0 to P3 (top-left,
// top-right, bottom-right, bottom-left of the unturned box).
struct OrientedBox {
    double x[4], y[4];
};

OrientedBox GetOrientedBox(const CInstance* instance, const SpriteFacts& mask) {
    const auto [a0, a1, b0, b1] = Instance_MaskExtents(instance, mask);
    const float phi = instance->imageAngle * -3.1415927f / 180.0f;
    const float c = std::cos(phi), s = std::sin(phi);
    const float cx = instance->x - 0.5f, cy = instance->y - 0.5f;
    const float corners[4][2] = {{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}};
    OrientedBox box{};
    for (int k = 0; k < 4; ++k) {
        const float a = corners[k][0], b = corners[k][1];
        box.x[k] = static_cast<double>(cx + c * a - s * b);
        box.y[k] = static_cast<double>(cy + c * b + s * a);
    }
    return box;
}

// The point lies strictly inside the box on both of its edge normals (edges P0->P1 and P1->P2).
bool OrientedBoxContainsPoint(const OrientedBox& box, double px, double py) {
    for (int edge = 0; edge < 2; ++edge) {
        const float dx = static_cast<float>(box.x[edge + 1] - box.x[edge]);
        const float dy = static_cast<float>(box.y[edge + 1] - box.y[edge]);
        const float length = std::sqrt(dx * dx + dy * dy);
        const double nx = static_cast<double>(-dy / length), ny = static_cast<double>(dx / length);
        float low = 0, high = 0;
        for (int k = 0; k < 4; ++k) {
            const auto p = static_cast<float>(box.x[k] * nx + box.y[k] * ny);
            low = k == 0 ? p : std::min(low, p);
            high = k == 0 ? p : std::max(high, p);
        }
        const auto p = static_cast<float>(px * nx + py * ny);
        if (!(low < p && p < high)) return false;
    }
    return true;
}

} // namespace

bool Instance_HasShape(const CInstance* instance) {
    SpriteFacts facts;
    return Sprite_GetFacts(instance->spriteIndex, &facts) || Sprite_GetFacts(instance->maskIndex, &facts);
}

InstanceBox Instance_GetBox(CInstance* instance) {
    Instance_ComputeBoundingBox(instance, false);
    const InstanceBounds& box = instance->bbox;
    return InstanceBox{box.left, box.top, box.right, box.bottom};
}

bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise) {
    if (instance->flags & kInstanceFlagBoundsStale) Instance_ComputeBoundingBox(instance, true);
    const InstanceBounds& box = instance->bbox;
    if (x >= static_cast<float>(box.right) + 1 || x < static_cast<float>(box.left) ||
        y >= static_cast<float>(box.bottom) + 1 || y < static_cast<float>(box.top))
        return false;
    if (instance->flags & kInstanceFlagDeleted) return false;
    const int32_t maskSprite = Instance_MaskSprite(instance);
    SpriteFacts mask;
    if (!Sprite_GetFacts(maskSprite, &mask) || mask.frameCount <= 0) return false;
    if (mask.rotatedRectangle && !OrientedBoxContainsPoint(GetOrientedBox(instance, mask), x, y)) return false;
    if (!precise || !mask.precise) return true;
    return Sprite_MaskContainsPoint(maskSprite, Real_TruncateToInt32(instance->imageIndex), box, Nearest(instance->x),
                                    Nearest(instance->y), instance->imageXScale, instance->imageYScale,
                                    instance->imageAngle, Nearest(x), Nearest(y));
}
