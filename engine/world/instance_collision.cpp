/*
 * Decides whether an instance's shape meets a point, rectangle, ellipse, line or another instance.
 * The tests run from cheap to costly: refresh the box, reject against it, fetch the mask sprite's
 * facts, try a turned mask by separating axes, and last, when precision is asked for, compare
 * pixels or ask the skeleton. The stages share instance->bbox and the stale and precise flags, so
 * the refresh comes first; Instance_CollideInstance alone can be told to take sprite boxes as they
 * are. Skeleton and mask shape tests are reached through hooks, and an unset hook means no
 * collision.
 */
#include "engine/world/instance_collision.h"

#include <algorithm>
#include <cmath>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/number_conversion.h"
#include "engine/core/profiler.h"
#include "engine/world/instance_state.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

// Rounding to the nearest integer, ties to even.
int32_t Nearest(float v) { return Real_TruncateToInt32(std::nearbyint(v)); }

// The instance's mask box turned by its angle, on pixel centres: corners P0 to P3 (top-left,
// top-right, bottom-right, bottom-left of the unturned box).
struct OrientedBox {
    double x[4], y[4];
};

// The mask extents are offsets from the instance's position, turned first and then moved. The
// angle is negated because y grows downwards: at image_angle 90, c is 0 and s is -1, so an offset
// of (10, 0) lands at (cx, cy - 10), above the origin. EdgeNormal relies on the corner order,
// taking neighbouring entries as edges.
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

OrientedBox RectangleBox(float x1, float y1, float x2, float y2) {
    return OrientedBox{{x1, x2, x2, x1}, {y1, y1, y2, y2}};
}

struct Axis {
    double nx, ny;
};

// The unit normal of the edge from corner k to corner k + 1.
Axis EdgeNormal(const OrientedBox& box, int k) {
    // Corner k + 1 is read, so k must stay below 3. An edge from (0, 0) to (10, 0) gives the
    // normal (0, 1). A zero-length edge divides to NaN, and since comparisons with NaN are false,
    // Apart reports no gap on that axis.
    const float dx = static_cast<float>(box.x[k + 1] - box.x[k]);
    const float dy = static_cast<float>(box.y[k + 1] - box.y[k]);
    const float length = std::sqrt(dx * dx + dy * dy);
    return Axis{static_cast<double>(-dy / length), static_cast<double>(dx / length)};
}

float Project(const Axis& a, double x, double y) { return static_cast<float>(x * a.nx + y * a.ny); }

struct Span {
    float low, high;
};

Span ProjectBox(const OrientedBox& box, const Axis& a) {
    Span s{Project(a, box.x[0], box.y[0]), 0};
    s.high = s.low;
    for (int k = 1; k < 4; ++k) {
        const float p = Project(a, box.x[k], box.y[k]);
        s.low = std::min(s.low, p);
        s.high = std::max(s.high, p);
    }
    return s;
}

// Equal ends count as a gap, which keeps touching shapes from meeting: spans 0 to 10 and 10 to 20
// are apart, 0 to 10 and 9 to 20 are not.
bool Apart(const Span& a, const Span& b) { return a.high <= b.low || a.low >= b.high; }

// The point lies strictly inside the box on both of its edge normals.
bool OrientedBoxContainsPoint(const OrientedBox& box, double px, double py) {
    for (int edge = 0; edge < 2; ++edge) {
        const Axis axis = EdgeNormal(box, edge);
        const Span s = ProjectBox(box, axis);
        const float p = Project(axis, px, py);
        if (!(s.low < p && p < s.high)) return false;
    }
    return true;
}

// Separating axes: each box's two edge normals. Touching boxes do not overlap.
bool OrientedBoxesOverlap(const OrientedBox& a, const OrientedBox& b) {
    for (const OrientedBox* owner : {&a, &b}) {
        for (int edge = 0; edge < 2; ++edge) {
            const Axis axis = EdgeNormal(*owner, edge);
            if (Apart(ProjectBox(a, axis), ProjectBox(b, axis))) return false;
        }
    }
    return true;
}

bool OrientedBoxOverlapsLine(const OrientedBox& box, float x1, float y1, float x2, float y2) {
    // The line becomes a box folded flat: corners 0 and 3 are its start, 1 and 2 its end. Only its
    // edge 0 is used, as edge 1 has no length; that normal and the box's two are all the axes a
    // rectangle and a segment need.
    const OrientedBox line{{x1, x2, x2, x1}, {y1, y2, y2, y1}};
    const Axis axes[3] = {EdgeNormal(box, 0), EdgeNormal(box, 1), EdgeNormal(line, 0)};
    for (const Axis& axis : axes)
        if (Apart(ProjectBox(box, axis), ProjectBox(line, axis))) return false;
    return true;
}

// The ellipse is made a circle of radius |ry| by scaling x by |ry / rx|; only the box's two normals
// are tested.
bool OrientedBoxOverlapsEllipse(OrientedBox box, double cx, double cy, double rx, double ry) {
    // rx must not be 0; Instance_CollisionEllipse first sends ellipses that round to no width to
    // the rectangle test. With rx 20 and ry 10, k is 0.5 and all x values halve, leaving a circle
    // of radius 10. The box is a copy, so the caller's stays unscaled.
    const double k = std::fabs(ry / rx);
    for (double& x : box.x) x *= k;
    cx *= k;
    const float r = static_cast<float>(std::fabs(ry));
    for (int edge = 0; edge < 2; ++edge) {
        const Axis axis = EdgeNormal(box, edge);
        const Span s = ProjectBox(box, axis);
        const float c = Project(axis, cx, cy);
        if (c - r >= s.high || c + r <= s.low) return false;
    }
    return true;
}

// The rectangle lies entirely beside the box (or the instance is going away).
bool OutsideBox(const CInstance* instance, float minX, float minY, float maxX, float maxY) {
    const InstanceBounds& box = instance->bbox;
    // Pixels are inclusive, so the far edge is right + 1: with left 10 and right 19, x = 19.9 is
    // inside while 20 and 9.9 are outside. Testing the deleted flag here spares each shape test a
    // check of its own.
    return minX >= static_cast<float>(box.right) + 1 || maxX < static_cast<float>(box.left) ||
           minY >= static_cast<float>(box.bottom) + 1 || maxY < static_cast<float>(box.top) ||
           (instance->flags & kInstanceFlagDeleted);
}

bool MaskWithFrames(const CInstance* instance, SpriteFacts* mask) {
    return Sprite_GetFacts(Instance_MaskSprite(instance), mask) && mask->frameCount > 0;
}

// Copies instance->bbox as it stands, so the box must be up to date before the call. The frame
// drops the fraction of image_index (2.9 gives frame 2), while the position is rounded.
SpriteMaskPlacement Placement(const CInstance* instance) {
    SpriteMaskPlacement p;
    p.sprite = Instance_MaskSprite(instance);
    p.frame = Real_TruncateToInt32(instance->imageIndex);
    p.box = instance->bbox;
    p.x = Nearest(instance->x);
    p.y = Nearest(instance->y);
    p.xscale = instance->imageXScale;
    p.yscale = instance->imageYScale;
    p.angle = instance->imageAngle;
    return p;
}

// Reads the instance's flag rather than the mask's facts: Instance_TakeSkeletonBox sets that flag,
// which turns on the skeleton's own tests whatever the sprite says.
bool PixelTestsApply(const CInstance* instance, bool precise) {
    return precise && (instance->flags & kInstanceFlagPrecise);
}

InstanceBounds WholeRect(float x1, float y1, float x2, float y2) {
    return InstanceBounds{Nearest(x1), Nearest(y1), Nearest(x2), Nearest(y2)};
}

// The box every test starts from: the skeleton's, else the sprite box (recomputed when stale).
const InstanceBounds& TestBox(CInstance* instance) {
    // The skeleton goes first: when it supplies a box it also clears the stale flag, so the next
    // call leaves that box alone instead of replacing it with the sprite's.
    Instance_TakeSkeletonBox(instance);
    return Instance_GetFreshBox(instance);
}

// Skeleton against another instance: both boxes, their overlap, the other's mask sprite, then the
// skeleton tests when precise tests apply.
bool CollideSkeleton(CInstance* instance, CInstance* other, bool precise) {
    // `instance` must be the one with the skeleton; Instance_CollideInstance swaps the pair when
    // needed. Both boxes are brought up to date here, whatever that caller's refresh argument
    // says.
    TestBox(instance);
    TestBox(other);
    const InstanceBounds& a = instance->bbox;
    const InstanceBounds& b = other->bbox;
    // Inclusive boxes meet when they share even one column and one row: with a.right 19, a b.left
    // of 19 passes and 20 does not. The sums are in 64 bits because right + 1 would overflow at
    // the largest int32_t.
    if (!(int64_t{b.left} < int64_t{a.right} + 1 && b.right >= a.left && int64_t{b.top} < int64_t{a.bottom} + 1 &&
          b.bottom >= a.top))
        return false;
    SpriteFacts own, otherMask;
    if (!MaskWithFrames(other, &otherMask)) return false;
    const bool ownPrecise = Sprite_GetFacts(instance->spriteIndex, &own) && own.precise;
    if (!precise || !(ownPrecise || otherMask.precise)) return true;
    const SkeletonCollisionHooks& hooks = Skeleton_GetCollisionHooks();
    if (Instance_GetSkeletonInstance(other)) return hooks.skeleton && hooks.skeleton(instance, other);
    return hooks.sprite && hooks.sprite(instance, Placement(other));
}

} // namespace

bool Instance_TakeSkeletonBox(CInstance* instance) {
    if (!Instance_GetSkeletonInstance(instance)) return false;
    const auto box = Skeleton_GetCollisionHooks().box;
    InstanceBounds b;
    if (!box || !box(instance, &b)) return false;
    instance->bbox = b;
    instance->flags = (instance->flags & ~kInstanceFlagBoundsStale) | kInstanceFlagPrecise;
    return true;
}

bool Instance_HasShape(const CInstance* instance) {
    SpriteFacts facts;
    return Sprite_GetFacts(instance->spriteIndex, &facts) || Sprite_GetFacts(instance->maskIndex, &facts);
}

InstanceBox Instance_GetBox(CInstance* instance) {
    Instance_ComputeBoundingBox(instance, false);
    const InstanceBounds& box = instance->bbox;
    return InstanceBox{box.left, box.top, box.right, box.bottom};
}

const InstanceBounds& Instance_GetFreshBox(CInstance* instance) {
    if (instance->flags & kInstanceFlagBoundsStale) Instance_ComputeBoundingBox(instance, true);
    return instance->bbox;
}

bool Ellipse_ContainsPoint(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y) {
    // In 64 bits: the sums of extreme coordinates must not overflow.
    const int64_t cx = (int64_t{left} + right) / 2, cy = (int64_t{top} + bottom) / 2;
    // For 0 to 9 the centre and radius are both 4, so on the centre row 8 is the last column
    // inside. A radius of 0 divides to infinity or NaN, and neither passes the final comparison.
    const int64_t rx = (int64_t{right} - left) / 2, ry = (int64_t{bottom} - top) / 2;
    const double ex = static_cast<double>(x - cx) / static_cast<double>(rx);
    const double ey = static_cast<double>(y - cy) / static_cast<double>(ry);
    return ex * ex + ey * ey <= 1;
}

bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise) {
    TestBox(instance);
    if (OutsideBox(instance, x, y, x, y)) return false;
    SpriteFacts mask;
    if (!MaskWithFrames(instance, &mask)) return false;
    if (mask.rotatedRectangle && !OrientedBoxContainsPoint(GetOrientedBox(instance, mask), x, y)) return false;
    if (!precise || !mask.precise) return true;
    if (Instance_GetSkeletonInstance(instance)) {
        const auto test = Skeleton_GetCollisionHooks().point;
        return test && test(instance, x, y);
    }
    const SpriteMaskPlacement p = Placement(instance);
    return Sprite_MaskContainsPoint(p.sprite, p.frame, p.box, p.x, p.y, p.xscale, p.yscale, p.angle, Nearest(x),
                                    Nearest(y));
}

bool Instance_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise) {
    TestBox(instance);
    if (OutsideBox(instance, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    SpriteFacts mask;
    if (!MaskWithFrames(instance, &mask)) return false;
    if (mask.rotatedRectangle &&
        !OrientedBoxesOverlap(GetOrientedBox(instance, mask), RectangleBox(x1, y1, x2, y2)))
        return false;
    if (!PixelTestsApply(instance, precise)) return true;
    if (Instance_GetSkeletonInstance(instance)) {
        const auto skeleton = Skeleton_GetCollisionHooks().rectangle;
        return skeleton && skeleton(instance, x1, y1, x2, y2);
    }
    const auto test = Sprite_GetMaskShapeTests().rectangle;
    return test && test(Placement(instance), WholeRect(x1, y1, x2, y2));
}

bool Instance_CollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise) {
    TestBox(instance);
    if (OutsideBox(instance, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    const InstanceBounds e = WholeRect(x1, y1, x2, y2);
    if (e.left == e.right || e.top == e.bottom) return Instance_CollisionRectangle(instance, x1, y1, x2, y2, precise);
    const InstanceBounds& box = instance->bbox;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const bool besideX = cx < static_cast<float>(box.left) || cx > static_cast<float>(box.right);
    const bool besideY = cy < static_cast<float>(box.top) || cy > static_cast<float>(box.bottom);
    // With the centre diagonally off the box, the box's nearest point is a corner, so the ellipse
    // must hold one. For a box 0 to 10 and centre (20, 20), radius 12 gives corner (10, 10) 0.69 +
    // 0.69, over 1, and is rejected; radius 15 gives 0.44 + 0.44 and goes on. Beside on one axis
    // only, the box test was enough.
    if (besideX && besideY) {
        const int32_t xs[2] = {box.left, box.right}, ys[2] = {box.top, box.bottom};
        bool corner = false;
        for (int32_t cornerX : xs)
            for (int32_t cornerY : ys) corner = corner || Ellipse_ContainsPoint(e.left, e.top, e.right, e.bottom, cornerX, cornerY);
        if (!corner) return false;
    }
    SpriteFacts mask;
    if (!MaskWithFrames(instance, &mask)) return false;
    if (mask.rotatedRectangle &&
        !OrientedBoxOverlapsEllipse(GetOrientedBox(instance, mask), cx, cy, std::fabs(x1 - x2) / 2,
                                    std::fabs(y2 - y1) / 2))
        return false;
    if (!PixelTestsApply(instance, precise)) return true;
    if (Instance_GetSkeletonInstance(instance)) {
        const auto skeleton = Skeleton_GetCollisionHooks().ellipse;
        return skeleton && skeleton(instance, e);
    }
    const auto test = Sprite_GetMaskShapeTests().ellipse;
    return test && test(Placement(instance), e);
}

bool Instance_CollisionLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise) {
    TestBox(instance);
    if (OutsideBox(instance, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    // Clipped to the box's columns.
    if (x1 > x2) {
        // With the ends in left to right order, x2 - x1 + 1 is at least 1, so the divisions below
        // cannot hit zero, even for a vertical line.
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const InstanceBounds& box = instance->bbox;
    const float left = static_cast<float>(box.left), right = static_cast<float>(box.right);
    if (left > x1) {
        // A line from (0, 0) to (9, 9) against left 5 starts at (5, 5) afterwards. y1 must move
        // before x1, whose old value the formula reads.
        y1 += (y2 - y1 + 1) / (x2 - x1 + 1) * (left - x1);
        x1 = left;
    }
    if (right + 1 < x2) {
        y2 += (y2 - y1 + 1) / (x2 - x1 + 1) * (right + 1 - x2);
        x2 = right + 1;
    }
    const float top = static_cast<float>(box.top), bottom = static_cast<float>(box.bottom);
    // The whole line passed the box test, but the part within the box's columns may still run
    // above or below it. Ends on opposite sides cross the box and go on. The later tests all get
    // the clipped segment.
    if ((y1 < top && y2 < top) || (y1 >= bottom + 1 && y2 >= bottom + 1)) return false;
    SpriteFacts mask;
    if (!MaskWithFrames(instance, &mask)) return false;
    if (mask.rotatedRectangle && !OrientedBoxOverlapsLine(GetOrientedBox(instance, mask), x1, y1, x2, y2))
        return false;
    if (!PixelTestsApply(instance, precise)) return true;
    if (Instance_GetSkeletonInstance(instance)) {
        const auto skeleton = Skeleton_GetCollisionHooks().line;
        return skeleton && skeleton(instance, x1, y1, x2, y2);
    }
    const auto test = Sprite_GetMaskShapeTests().line;
    return test && test(Placement(instance), Nearest(x1), Nearest(y1), Nearest(x2), Nearest(y2));
}

bool Instance_CollideInstance(CInstance* instance, CInstance* other, bool precise, bool refresh) {
    const ProfileScope profile(kProfileStage, kProfileInstanceCollisionStage);
    if (instance == other || ((instance->flags | other->flags) & kInstanceFlagDeleted)) return false;
    // A skeleton takes part only when its instance names no mask of its own. Its owner goes first
    // in the call; when both have one, `instance` leads.
    if (instance->maskIndex < 0 && Instance_GetSkeletonInstance(instance)) return CollideSkeleton(instance, other, precise);
    if (other->maskIndex < 0 && Instance_GetSkeletonInstance(other)) return CollideSkeleton(other, instance, precise);
    if (refresh) {
        Instance_GetFreshBox(instance);
        Instance_GetFreshBox(other);
    }
    const InstanceBounds& a = instance->bbox;
    const InstanceBounds& b = other->bbox;
    if (!(int64_t{b.left} < int64_t{a.right} + 1 && b.right >= a.left && int64_t{b.top} < int64_t{a.bottom} + 1 &&
          b.bottom >= a.top))
        return false;
    SpriteFacts mask, otherMask;
    if (!MaskWithFrames(instance, &mask) || !MaskWithFrames(other, &otherMask)) return false;
    const bool pixels = precise && (mask.precise || otherMask.precise);
    // Pairs due for pixel tests take the turned-box test too, as a filter before the mask test. If
    // neither mask is a rotated rectangle and no pixels are wanted, the box overlap is the answer.
    if ((mask.rotatedRectangle || otherMask.rotatedRectangle || pixels) &&
        !OrientedBoxesOverlap(GetOrientedBox(instance, mask), GetOrientedBox(other, otherMask)))
        return false;
    if (!pixels) return true;
    const auto test = Sprite_GetMaskShapeTests().sprite;
    return test && test(Placement(instance), Placement(other));
}
