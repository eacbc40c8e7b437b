// Clipping of attachments' triangles by a clipping attachment's world polygon. A concave polygon is
// cut into triangles first (ear clipping), so every triangle is clipped against convex pieces. Clipping
// starts at the clipping attachment's slot and ends after its end slot, or with the skeleton.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/skeleton/skeleton_pose.h"

namespace skel {

class SkeletonClipper {
public:
    // Starts clipping with the attachment's polygon; nothing while already clipping.
    void ClipStart(const Skeleton& skeleton, int32_t slot, const ClippingAttachment& clip);
    // Ends clipping when `slot` is the clip's end slot.
    void ClipEnd(int32_t slot);
    void ClipEnd();
    bool IsClipping() const { return clipping_; }

    // Clips the triangles (x, y and u, v pairs per vertex; index triples) into the outputs below.
    void ClipTriangles(const float* xy, const float* uv, size_t vertices, const uint16_t* triangles,
                       size_t indices);
    std::vector<float> clippedXY, clippedUV;
    std::vector<uint16_t> clippedTriangles;

    // Convex pieces of a simple polygon (x, y pairs), each counter-clockwise: the polygon itself when
    // it is convex, else its ear-clipped triangles.
    static std::vector<std::vector<float>> ConvexPieces(const std::vector<float>& polygon);

private:
    bool clipping_ = false;
    int32_t endSlot_ = -1;
    std::vector<std::vector<float>> pieces_;
    std::vector<float> world_, polygon_, scratch_;
};

} // namespace skel
