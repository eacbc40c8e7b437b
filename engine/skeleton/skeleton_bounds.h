// Skeleton bounds: the world polygons of the bounding-box attachments the slots show, the box around
// them all, and the hit tests on them (a point in a polygon by the even-odd rule, a segment crossing
// a polygon's edges).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton_pose.h"

namespace skel {

class SkeletonBounds {
public:
    // Collects the polygons from the skeleton's current world transforms (slots in slot order).
    void Update(const Skeleton& skeleton);

    size_t Count() const { return count_; }
    const BoundingBoxAttachment* Attachment(size_t i) const { return boxes_[i]; }
    const std::vector<float>& Polygon(size_t i) const { return polygons_[i]; }
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    // The first polygon holding the point, or -1.
    int32_t ContainsPoint(float x, float y) const;
    // The first polygon with an edge the segment crosses, or -1.
    int32_t IntersectsSegment(float x1, float y1, float x2, float y2) const;

    static bool PolygonContainsPoint(const float* xy, size_t vertices, float x, float y);
    static bool PolygonIntersectsSegment(const float* xy, size_t vertices, float x1, float y1, float x2, float y2);

private:
    std::vector<const BoundingBoxAttachment*> boxes_;
    std::vector<std::vector<float>> polygons_; // reused between updates
    size_t count_ = 0;
};

} // namespace skel
