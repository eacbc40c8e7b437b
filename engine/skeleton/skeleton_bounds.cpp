/*
 * Gathers the world polygons of a skeleton's bounding-box attachments and answers point and
 * segment queries on them. Update fills the polygons, their count and the enclosing box; both
 * queries read that snapshot, so Update must run again after the pose changes. A query first
 * rejects against the enclosing box, then walks the polygons in slot order and returns the index
 * of the first hit.
 */
#include "engine/skeleton/skeleton_bounds.h"

#include <algorithm>
#include <cfloat>

namespace skel {

void SkeletonBounds::Update(const Skeleton& skeleton) {
    count_ = 0;
    boxes_.clear();
    minX = minY = FLT_MAX;
    maxX = maxY = -FLT_MAX;
    for (const Slot& slot : skeleton.slots) {
        if (!slot.attachment || slot.attachment->type != AttachmentType::kBoundingBox) continue;
        if (!skeleton.bones[static_cast<size_t>(slot.bone)].active) continue;
        const auto& box = *static_cast<const BoundingBoxAttachment*>(slot.attachment);
        // The outer vector does not shrink, so its buffers get reused. Entries from count_ on are
        // leftovers of an earlier update, and readers must stop at count_.
        if (polygons_.size() <= count_) polygons_.emplace_back();
        std::vector<float>& polygon = polygons_[count_];
        polygon.resize(static_cast<size_t>(box.worldVerticesLength));
        skeleton.ComputeWorldVertices(slot, box, 0, polygon.size(), polygon.data());
        for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
            // std::min and std::max keep their first argument when the second is NaN, so such a
            // coordinate leaves the box unchanged.
            minX = std::min(minX, polygon[i]);
            maxX = std::max(maxX, polygon[i]);
            minY = std::min(minY, polygon[i + 1]);
            maxY = std::max(maxY, polygon[i + 1]);
        }
        boxes_.push_back(&box);
        ++count_;
    }
    // No polygon, or none with a point (no vertices, or none that is a number): an empty box at 0.
    if (count_ == 0 || !(minX <= maxX && minY <= maxY)) minX = minY = maxX = maxY = 0;
}

bool SkeletonBounds::PolygonContainsPoint(const float* xy, size_t n, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = xy[i * 2], yi = xy[i * 2 + 1], xj = xy[j * 2], yj = xy[j * 2 + 1];
        // One end is tested strictly and the other not, so a ray through a shared corner counts it
        // once. Horizontal edges fail both tests, which keeps the division below from being by
        // zero.
        if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
            if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
        }
    }
    return n >= 3 && inside;
}

bool SkeletonBounds::PolygonIntersectsSegment(const float* xy, size_t n, float x1, float y1, float x2, float y2) {
    if (n < 2) return false;
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const double ax = xy[i * 2], ay = xy[i * 2 + 1], bx = xy[j * 2], by = xy[j * 2 + 1];
        const double ex = bx - ax, ey = by - ay;
        // Solves start + t * d = a + u * e by cross products. Segment (0,0)-(4,0) and edge
        // (1,-1)-(1,1) give denom 8, t 0.25 and u 0.5: a hit.
        const double denom = dx * ey - dy * ex;
        const double fx = ax - x1, fy = ay - y1;
        if (denom == 0) {
            // Parallel: a hit only when they lie on one line and overlap.
            if (fx * dy - fy * dx != 0) continue;
            const double len = dx * dx + dy * dy;
            // A segment of zero length has no direction to measure along, so it hits nothing.
            if (len == 0) continue;
            // Both edge ends in units of the segment's length: 1.25 and 2 lie past its end, so
            // there is no overlap.
            const double t0 = (fx * dx + fy * dy) / len, t1 = ((bx - x1) * dx + (by - y1) * dy) / len;
            if (std::max(t0, t1) >= 0 && std::min(t0, t1) <= 1) return true;
            continue;
        }
        const double t = (fx * ey - fy * ex) / denom; // along the segment
        const double u = (fx * dy - fy * dx) / denom; // along the edge
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
    }
    return false;
}

int32_t SkeletonBounds::ContainsPoint(float x, float y) const {
    if (count_ == 0 || x < minX || x > maxX || y < minY || y > maxY) return -1;
    for (size_t i = 0; i < count_; ++i)
        if (PolygonContainsPoint(polygons_[i].data(), polygons_[i].size() / 2, x, y)) return static_cast<int32_t>(i);
    return -1;
}

int32_t SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    if (count_ == 0) return -1;
    // Rejects only when both ends lie beyond the same side; a diagonal passing a corner of the box
    // still goes to the exact test.
    if (std::max(x1, x2) < minX || std::min(x1, x2) > maxX || std::max(y1, y2) < minY || std::min(y1, y2) > maxY)
        return -1;
    for (size_t i = 0; i < count_; ++i)
        if (PolygonIntersectsSegment(polygons_[i].data(), polygons_[i].size() / 2, x1, y1, x2, y2))
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace skel
