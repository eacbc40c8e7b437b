// Whole-pixel rectangles of points and lines, checked against the rasteriser itself: every point and
// line the grid accepts lights exactly the rectangle it names when drawn as a point or a line, and the
// two triangles through the rectangle's placed corners light the same pixels. Positions on or near a
// rule's boundary are refused, as is every state a triangle would not draw alike.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/pixel_rects.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "tests/gpu/gl_test_context.h"

namespace {

constexpr int kSide = 16;
// The batch's primitive types.
constexpr int kPoints = 1, kLines = 2, kTriangles = 4;
constexpr uint32_t kLit = 0xFFFFFFFFu, kBlack = 0xFF000000u;

struct Coloured {
    float x, y, z;
    uint32_t colour;
};

class PixelRectsTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        PlainDrawing();
        Target(kSide, kSide);
    }
    std::vector<uint32_t> Drawn(int type, const std::vector<Coloured>& vertices) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        auto* v = static_cast<Coloured*>(
            VertexBatch_Alloc(type, nullptr, kVertexFormatColoured, static_cast<int>(vertices.size())));
        std::memcpy(v, vertices.data(), vertices.size() * sizeof(Coloured));
        VertexBatch_Flush();
        return Read(kSide, kSide);
    }
    static std::vector<uint32_t> Picture(const PixelRect& r) {
        std::vector<uint32_t> p(static_cast<size_t>(kSide) * kSide, kBlack);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) p[static_cast<size_t>(y) * kSide + x] = kLit;
        return p;
    }
    // The rectangle as two triangles through its placed corners.
    std::vector<uint32_t> Filled(const PixelGrid& grid, const PixelRect& r) {
        Coloured c[4];
        const double xs[4] = {double(r.x0), double(r.x1), double(r.x1), double(r.x0)};
        const double ys[4] = {double(r.y0), double(r.y0), double(r.y1), double(r.y1)};
        for (int k = 0; k < 4; ++k) {
            grid.Place(xs[k], ys[k], &c[k].x, &c[k].y);
            c[k].z = 0.5f, c[k].colour = kLit;
        }
        return Drawn(kTriangles, {c[0], c[1], c[2], c[0], c[2], c[3]});
    }
};

struct View {
    const char* name;
    float x, y, width, height, angle;
    bool onCorners; // whole coordinates land on pixel corners
};

// Views of the target: one object unit a pixel, two pixels, a fraction off the pixel grid, turned.
const View kViews[] = {{"pixels", 0, 0, kSide, kSide, 0, true},
                       {"halved", 0, 0, kSide / 2, kSide / 2, 0, true},
                       {"shifted", 0.3f, -0.2f, kSide, kSide, 0, false},
                       {"turned", 0, 0, kSide, kSide, 90, true}};

// Offsets from whole coordinates: the corners themselves, just off them (the far edges of
// rectangles), near and on pixel centres, and a hair off a corner (refused near a boundary).
const float kOffsets[] = {0.0f, 0.01f, 0.0072f, 0.25f, 0.5f, 0.75f, 0.992f, 0.001f};

TEST_F(PixelRectsTest, AcceptedPointsAndLinesLightTheirRectangleAndItsTrianglesLightTheSame) {
    int accepted[2] = {}, refused[2] = {};
    int acceptedOnCorners = 0;
    for (const View& view : kViews) {
        Graphics_SetOrthoView(view.x, view.y, view.width, view.height, view.angle);
        const float scale = view.width / kSide; // object units a pixel
        for (float ox : kOffsets)
            for (float oy : kOffsets) {
                // A point, a line along a row each way and one along a column each way.
                const float x = 3 * scale + ox, y = 4 * scale + oy, len = 5 * scale + ox;
                struct Case {
                    int type;
                    std::vector<Coloured> vertices;
                } cases[] = {
                    {kPoints, {{x, y, 0.5f, kLit}}},
                    {kLines, {{x, y, 0.5f, kLit}, {x + len, y, 0.5f, kLit}}},
                    {kLines, {{x + len, y, 0.5f, kLit}, {x, y, 0.5f, kLit}}},
                    {kLines, {{x, y, 0.5f, kLit}, {x, y + len, 0.5f, kLit}}},
                    {kLines, {{x, y + len, 0.5f, kLit}, {x, y, 0.5f, kLit}}},
                };
                for (const Case& c : cases) {
                    PixelGrid grid;
                    ASSERT_TRUE(grid.Start()) << view.name;
                    const Coloured& a = c.vertices.front();
                    const Coloured& b = c.vertices.back();
                    PixelRect r;
                    const bool point = c.type == kPoints;
                    const bool ok = point ? grid.Point(a.x, a.y, &r) : grid.Line(a.x, a.y, b.x, b.y, &r);
                    const std::string what = std::string(view.name) + (point ? " point " : " line ") +
                                             std::to_string(a.x) + "," + std::to_string(a.y) + " to " +
                                             std::to_string(b.x) + "," + std::to_string(b.y);
                    if (!ok) {
                        ++refused[point];
                        continue;
                    }
                    ++accepted[point];
                    if (ox == 0.0f && oy == 0.0f && view.onCorners) ++acceptedOnCorners;
                    EXPECT_EQ(Drawn(c.type, c.vertices), Picture(r)) << what;
                    EXPECT_EQ(Filled(grid, r), Picture(r)) << what;
                }
            }
    }
    // Points and lines on whole coordinates are told in every view that keeps pixels square.
    EXPECT_EQ(acceptedOnCorners, 5 * 3);
    EXPECT_GT(refused[0], 0);
    EXPECT_GT(refused[1], 0);
    EXPECT_GT(accepted[0], 50);
    EXPECT_GT(accepted[1], 200);
}

TEST_F(PixelRectsTest, StatesTrianglesWouldNotDrawAlikeAreRefused) {
    Graphics_SetOrthoView(0, 0, kSide, kSide, 0);
    const struct {
        int state;
        uint32_t value;
    } cases[] = {{2, 2} /* wireframe */, {2, 1} /* points */, {8, 1} /* culling */, {8, 2},
                 {13, 1} /* fog */,      {21, 1} /* lighting */};
    for (const auto& c : cases) {
        const uint32_t was = GPU_State().GetRenderState(c.state);
        GPU_State().SetRenderState(c.state, c.value);
        PixelGrid grid;
        EXPECT_FALSE(grid.Start()) << "state " << c.state << " = " << c.value;
        PixelRect r;
        EXPECT_FALSE(grid.Point(3, 4, &r));
        GPU_State().SetRenderState(c.state, was);
    }
    PixelGrid grid;
    EXPECT_TRUE(grid.Start());
    // Outside the viewport, and a line that lights nothing.
    PixelRect r;
    EXPECT_FALSE(grid.Point(-1, 4, &r));
    EXPECT_FALSE(grid.Line(2, 4, kSide + 2, 4, &r));
    EXPECT_FALSE(grid.Line(2.6f, 4, 3.3f, 4, &r)); // between two pixel centres
    EXPECT_FALSE(grid.Line(2, 4, 5, 7, &r)); // neither a row nor a column
}

TEST(PixelRectsMerge, RectanglesTouchingAlongAWholeSideBecomeOne) {
    const struct {
        const char* name;
        std::vector<PixelRect> in, out;
    } cases[] = {
        // An outline's sides and corners: rows with their corners, then the two columns.
        {"ring",
         {{2, 1, 7, 2}, {7, 2, 8, 7}, {2, 7, 7, 8}, {1, 2, 2, 7}, {1, 1, 2, 2}, {7, 1, 8, 2}, {7, 7, 8, 8}, {1, 7, 2, 8}},
         {{1, 1, 8, 2}, {7, 2, 8, 7}, {1, 7, 8, 8}, {1, 2, 2, 7}}},
        {"column pieces", {{3, 0, 4, 2}, {3, 2, 4, 5}}, {{3, 0, 4, 5}}},
        {"overlapping stay apart", {{0, 0, 4, 1}, {2, 0, 6, 1}}, {{0, 0, 4, 1}, {2, 0, 6, 1}}},
        {"a gap stays", {{0, 0, 2, 1}, {3, 0, 5, 1}}, {{0, 0, 2, 1}, {3, 0, 5, 1}}},
        {"rows of other heights stay", {{0, 0, 2, 1}, {2, 0, 4, 2}}, {{0, 0, 2, 1}, {2, 0, 4, 2}}},
    };
    for (const auto& c : cases) {
        std::vector<PixelRect> rects = c.in;
        rects.resize(PixelRects_Merge(rects.data(), static_cast<int>(rects.size())));
        ASSERT_EQ(rects.size(), c.out.size()) << c.name;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].x0, c.out[i].x0) << c.name << " " << i;
            EXPECT_EQ(rects[i].y0, c.out[i].y0) << c.name << " " << i;
            EXPECT_EQ(rects[i].x1, c.out[i].x1) << c.name << " " << i;
            EXPECT_EQ(rects[i].y1, c.out[i].y1) << c.name << " " << i;
        }
    }
}

} // namespace
