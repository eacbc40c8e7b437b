// Skeleton bounds (the world polygons of bounding-box attachments, their box, point and segment
// tests) and clipping (the range of slots a clipping attachment clips, convex and concave polygons,
// texture coordinates carried into the clipped triangles).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton_animation.h"
#include "engine/skeleton/skeleton_bounds.h"
#include "engine/skeleton/skeleton_clipper.h"
#include "tests/skeleton/skeleton_fixtures.h"

namespace {

using skeltest::Load;
using skeltest::Loaded;

constexpr float kTol = 1e-3f;

// The 4.x fixture's hitbox (0,-10) (50,-10) (50,10) (0,10) on the body (world axes X (0,1), Y (-1,0)
// at (100, 0)): (x, y) -> (100 - y, x): (110, 0) (110, 50) (90, 50) (90, 0); box (90, 0)-(110, 50).
// In y-down at skeleton position (0, 200) every y becomes 200 - y.
TEST(SkeletonBounds, BoundingBoxPolygonsInTheWorld) {
    Loaded l = Load(skeltest::kSkeleton4);
    ASSERT_TRUE(l.data) << l.error;
    skel::Skeleton sk(*l.data);
    sk.UpdateWorldTransform();
    skel::SkeletonBounds bounds;
    bounds.Update(sk);
    ASSERT_EQ(bounds.Count(), 1u);
    EXPECT_EQ(bounds.Attachment(0)->name, "hitbox");
    const std::vector<float> expected = {110, 0, 110, 50, 90, 50, 90, 0};
    ASSERT_EQ(bounds.Polygon(0).size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(bounds.Polygon(0)[i], expected[i], kTol) << i;
    EXPECT_NEAR(bounds.minX, 90, kTol);
    EXPECT_NEAR(bounds.minY, 0, kTol);
    EXPECT_NEAR(bounds.maxX, 110, kTol);
    EXPECT_NEAR(bounds.maxY, 50, kTol);
    sk.yDown = true;
    sk.y = 200;
    sk.UpdateWorldTransform();
    bounds.Update(sk);
    EXPECT_NEAR(bounds.minY, 150, kTol);
    EXPECT_NEAR(bounds.maxY, 200, kTol);
    // A slot without a bounding box, or an emptied slot, gives no polygon.
    sk.SetAttachment(4, nullptr);
    bounds.Update(sk);
    EXPECT_EQ(bounds.Count(), 0u);
}

// Point (even-odd) and segment tests on an L-shaped polygon: the notch is outside; a segment wholly
// inside crosses no edge; one from inside to outside does; one along an edge touches it.
TEST(SkeletonBounds, PointAndSegmentTests) {
    const std::vector<float> l = {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20};
    const struct {
        float x, y;
        bool inside;
    } points[] = {{5, 5, true}, {15, 5, true}, {5, 15, true}, {15, 15, false}, {-1, 5, false}, {25, 5, false}};
    for (const auto& p : points)
        EXPECT_EQ(skel::SkeletonBounds::PolygonContainsPoint(l.data(), 6, p.x, p.y), p.inside) << p.x << "," << p.y;
    const struct {
        float x1, y1, x2, y2;
        bool crosses;
    } segments[] = {
        {2, 2, 8, 8, false},      {5, 5, 15, 15, true},   {15, 15, 30, 30, false}, {-5, 5, 25, 5, true},
        {0, -5, 0, 30, true},     {12, 12, 18, 18, false}, {20, 5, 30, 5, true},
    };
    for (const auto& s : segments)
        EXPECT_EQ(skel::SkeletonBounds::PolygonIntersectsSegment(l.data(), 6, s.x1, s.y1, s.x2, s.y2), s.crosses)
            << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
}

// Total area of clipped triangles.
double Area(const skel::SkeletonClipper& c) {
    double area = 0;
    for (size_t t = 0; t + 2 < c.clippedTriangles.size(); t += 3) {
        const float* a = &c.clippedXY[c.clippedTriangles[t] * 2u];
        const float* b = &c.clippedXY[c.clippedTriangles[t + 1] * 2u];
        const float* d = &c.clippedXY[c.clippedTriangles[t + 2] * 2u];
        area += std::fabs((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0])) / 2;
    }
    return area;
}

// A 10 x 10 square (two triangles, u = x / 10, v = y / 10) clipped by convex and concave polygons:
// the clipped area is the overlap, and every clipped vertex keeps u = x / 10, v = y / 10.
TEST(SkeletonClipper, ClipsTrianglesAgainstConvexAndConcavePolygons) {
    const float xy[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint16_t triangles[] = {0, 1, 2, 2, 3, 0};
    const struct {
        const char* name;
        std::vector<float> polygon;
        double area;
    } rows[] = {
        {"half plane square", {5, -5, 15, -5, 15, 15, 5, 15}, 50},
        {"clockwise square", {5, -5, 5, 15, 15, 15, 15, -5}, 50},
        {"diamond inside", {5, 1, 9, 5, 5, 9, 1, 5}, 32},
        // An L over the square's lower left: a 20 x 20 square less its 10 x 10 upper right quarter,
        // placed so that its notch covers (5..10, 5..10): overlap 100 - 25.
        {"concave L", {-5, -5, 10, -5, 10, 5, 5, 5, 5, 15, -5, 15}, 75},
        {"outside", {20, 20, 30, 20, 30, 30}, 0},
    };
    for (const auto& r : rows) {
        const auto pieces = skel::SkeletonClipper::ConvexPieces(r.polygon);
        skel::SkeletonClipper clipper;
        // Drive the clipper directly through its pieces: build a clipping attachment around them.
        skel::ClippingAttachment clip;
        clip.vertices = r.polygon;
        clip.worldVerticesLength = static_cast<int32_t>(r.polygon.size());
        Loaded l = Load(skeltest::OneBone("4.1.0", "", ""));
        ASSERT_TRUE(l.data);
        skel::Skeleton sk(*l.data);
        sk.UpdateWorldTransform();
        clipper.ClipStart(sk, 0, clip);
        ASSERT_TRUE(clipper.IsClipping()) << r.name;
        clipper.ClipTriangles(xy, uv, 4, triangles, 6);
        EXPECT_NEAR(Area(clipper), r.area, 1e-3) << r.name;
        for (size_t i = 0; i + 1 < clipper.clippedXY.size(); i += 2) {
            EXPECT_NEAR(clipper.clippedUV[i], clipper.clippedXY[i] / 10, 1e-4) << r.name;
            EXPECT_NEAR(clipper.clippedUV[i + 1], clipper.clippedXY[i + 1] / 10, 1e-4) << r.name;
            EXPECT_LT(clipper.clippedTriangles.empty() ? 0 : *std::max_element(clipper.clippedTriangles.begin(), clipper.clippedTriangles.end()),
                      clipper.clippedXY.size() / 2);
        }
        EXPECT_FALSE(pieces.empty()) << r.name;
    }
}

// The range of a clip: with draw order A (clip, end C) B C D, B and C are clipped and D is not; with
// the clip's end at its own slot, it runs to the end of the draw order. Slots are ended in draw order
// as the draw path does.
TEST(SkeletonClipper, AClipRunsFromItsSlotThroughItsEndSlot) {
    for (const char* end : {"C", "A"}) {
        const std::string json = std::string(R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}],
          "slots": [{"name": "A", "bone": "r", "attachment": "c"}, {"name": "B", "bone": "r"}, {"name": "C", "bone": "r"},
                    {"name": "D", "bone": "r"}],
          "skins": [{"name": "default", "attachments": {"A": {"c": {"type": "clipping", "end": ")") + end +
                                 R"(", "vertexCount": 3, "vertices": [0, 0, 1, 0, 0, 1]}}}}]})";
        Loaded l = Load(json);
        ASSERT_TRUE(l.data) << l.error;
        skel::Skeleton sk(*l.data);
        sk.UpdateWorldTransform();
        skel::SkeletonClipper clipper;
        std::string clipped;
        for (int32_t slot : sk.drawOrder) {
            const skel::Attachment* a = sk.slots[static_cast<size_t>(slot)].attachment;
            if (a && a->type == skel::AttachmentType::kClipping) {
                clipper.ClipStart(sk, slot, *static_cast<const skel::ClippingAttachment*>(a));
                continue;
            }
            if (clipper.IsClipping()) clipped += sk.slots[static_cast<size_t>(slot)].data->name;
            clipper.ClipEnd(slot);
        }
        clipper.ClipEnd();
        EXPECT_EQ(clipped, std::string(end) == "C" ? "BC" : "BCD") << end;
    }
}

} // namespace
