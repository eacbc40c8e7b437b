// Primitives on a real GL context, read back exactly: the alpha clear fills the target with the
// colour and alpha byte, filled rectangles at whole coordinates cover their corners' pixels
// inclusive, points, lines and outline rectangles light the pixel above and left of each corner they
// sit on (on texture targets and the window alike), filled circles cover the pixels whose centres lie
// inside the polygon of their edge points (pixels within 1e-4 px of an edge are not compared), the
// alpha test drops alpha at its reference and keeps alpha above, equal depths pass the depth test, a
// textured user primitive shows its texture, or the region of the entry its texture handle names, and
// consecutive filled shapes, or outlines, share one draw that shows what they show drawn apart.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "tests/gpu/gl_test_context.h"

namespace {

constexpr int kSide = 12;
constexpr uint32_t kBlack = 0xFF000000u;

class PrimitivePixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        Draw_ResetState();
        PlainDrawing();
        Target(kSide, kSide);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Graphics_SetOrthoView(0, 0, kSide, kSide, 0);
    }
    void TearDown() override {
        Draw_ResetState();
        GlContextTest::TearDown();
    }
    std::vector<uint32_t> Pixels() {
        VertexBatch_Flush();
        return Read(kSide, kSide);
    }
};

TEST_F(PrimitivePixelTest, ClearAlphaFillsTheTargetWithTheAlphaByte) {
    const struct {
        uint32_t colour;
        double alpha;
        uint32_t want;
    } cases[] = {
        {0x0000FFu, 1.0, 0xFF0000FFu}, {0x123456u, 0.5, 0x7F123456u}, {0xFFFFFFu, -1.0, 0x00FFFFFFu}};
    for (const auto& c : cases) {
        Draw_Rectangle(2, 2, 5, 5, false); // drawn first, then cleared away
        Draw_ClearAlpha(c.colour, c.alpha);
        const std::vector<uint32_t> p = Pixels();
        for (size_t i = 0; i < p.size(); ++i)
            ASSERT_EQ(p[i], c.want) << c.alpha << " pixel " << i;
    }
}

TEST_F(PrimitivePixelTest, FilledRectanglesCoverTheirCornerPixelsInclusive) {
    const struct {
        float x1, y1, x2, y2;
        int left, top, right, bottom; // pixels, inclusive
    } cases[] = {{2, 3, 5, 7, 2, 3, 5, 7},
                 {0, 0, 0, 0, 0, 0, 0, 0},
                 {0, 0, 11, 11, 0, 0, 11, 11},
                 {4, 1, 9, 1, 4, 1, 9, 1}};
    Draw_SetColour(0x30C050);
    for (const auto& c : cases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, false);
        const std::vector<uint32_t> p = Pixels();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                EXPECT_EQ(p[static_cast<size_t>(y) * kSide + x], inside ? 0xFF30C050u : kBlack)
                    << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " pixel " << x << "," << y;
            }
    }
}

TEST_F(PrimitivePixelTest, APointAtWholeCoordinatesLightsThePixelItNames) {
    const struct { float x, y; } cases[] = {{3, 4}, {0, 0}, {11, 11}, {0, 11}, {10, 1}};
    Draw_SetColour(0xFFFFFF);
    for (const auto& c : cases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_Point(c.x, c.y);
        const std::vector<uint32_t> p = Pixels();
        const int px = static_cast<int>(c.x), py = static_cast<int>(c.y);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                EXPECT_EQ(p[static_cast<size_t>(y) * kSide + x], x == px && y == py ? 0xFFFFFFFFu : kBlack)
                    << "point " << c.x << "," << c.y << " pixel " << x << "," << y;
    }
}

TEST_F(PrimitivePixelTest, FilledCirclesCoverThePixelsInsideTheirEdgePolygon) {
    const struct {
        float x, y, r;
        int precision;
    } cases[] = {{5, 5, 3, 24}, {5.3f, 4.7f, 3.6f, 24}, {4, 6, 4.5f, 8}, {6, 6, 5, 64}};
    Draw_SetColour(0xFFFFFF);
    for (const auto& c : cases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_SetCirclePrecision(c.precision);
        Draw_Circle(c.x, c.y, c.r, false);
        const std::vector<uint32_t> p = Pixels();
        // The edge points as the circle writes them: about the offset centre, from the same tables.
        const float x1 = c.x - c.r, x2 = c.x + c.r, y1 = c.y - c.r, y2 = c.y + c.r;
        const float rx = std::fabs(x1 - x2) * 0.5f, ry = std::fabs(y1 - y2) * 0.5f;
        const float fcx = (x1 + kDrawOffsetX + x2 + kDrawOffsetX) * 0.5f,
                    fcy = (y1 + kDrawOffsetY + y2 + kDrawOffsetY) * 0.5f;
        std::vector<double> ex, ey;
        for (int i = 0; i < c.precision; ++i) {
            ex.push_back(Draw_CircleCos(i) * rx + fcx);
            ey.push_back(Draw_CircleSin(i) * ry + fcy);
        }
        int compared = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double sx = x + 0.5, sy = y + 0.5;
                bool inside = true, onEdge = false;
                for (size_t i = 0; i < ex.size(); ++i) {
                    const size_t j = (i + 1) % ex.size();
                    const double dx = ex[j] - ex[i], dy = ey[j] - ey[i];
                    // Positive inside: the points run clockwise on the screen (y grows downward).
                    const double d = (dx * (sy - ey[i]) - dy * (sx - ex[i])) / std::hypot(dx, dy);
                    if (std::fabs(d) < 1e-4) onEdge = true;
                    if (d < 0) inside = false;
                }
                if (onEdge) continue;
                ++compared;
                EXPECT_EQ(p[static_cast<size_t>(y) * kSide + x], inside ? 0xFFFFFFFFu : kBlack)
                    << "circle " << c.x << "," << c.y << " r " << c.r << " pixel " << x << "," << y;
            }
        EXPECT_GT(compared, kSide * kSide / 2);
    }
}

// A filled circle or ellipse of one colour lights exactly the pixels of its fan of triangles about the
// centre through its rim points (drawn here as a user triangle list), at whole and fractional centres,
// tiny to large radii and every precision: whichever triangles the shape is cut into, the pixels are
// those of its polygon.
TEST_F(PrimitivePixelTest, FilledEllipsesLightWhatTheirFanAboutTheCentreLights) {
    const struct {
        float x1, y1, x2, y2;
        int precision;
    } cases[] = {{2, 2, 8, 8, 24},        {2.3f, 1.7f, 9.6f, 8.9f, 24}, {0.5f, 0.5f, 11.5f, 11.5f, 64},
                 {5, 5, 6, 6, 24},        {5.2f, 5.9f, 5.7f, 6.1f, 24}, {1, 3, 11, 7, 8},
                 {3.25f, 0, 8.75f, 12, 4}, {-3, -2, 6, 5, 32},         {4, 4, 4, 4, 24},
                 {0.1f, 7.3f, 10.9f, 11.9f, 60}};
    Draw_SetColour(0xFFFFFF);
    for (const auto& c : cases) {
        Draw_SetCirclePrecision(c.precision);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_Ellipse(c.x1, c.y1, c.x2, c.y2, false);
        const std::vector<uint32_t> shape = Pixels();
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        const float cx = (c.x1 + kDrawOffsetX + c.x2 + kDrawOffsetX) * 0.5f;
        const float cy = (c.y1 + kDrawOffsetY + c.y2 + kDrawOffsetY) * 0.5f;
        const float rx = std::fabs(c.x1 - c.x2) * 0.5f, ry = std::fabs(c.y1 - c.y2) * 0.5f;
        const int n = Draw_GetCirclePrecision();
        Draw_PrimitiveBegin(kPrimitiveTriangleList, -1);
        for (int i = 0; i < n; ++i) {
            Draw_Vertex(cx, cy);
            Draw_Vertex(Draw_CircleCos(i) * rx + cx, Draw_CircleSin(i) * ry + cy);
            Draw_Vertex(Draw_CircleCos(i + 1) * rx + cx, Draw_CircleSin(i + 1) * ry + cy);
        }
        Draw_PrimitiveEnd();
        const std::vector<uint32_t> fan = Pixels();
        EXPECT_EQ(shape, fan) << "ellipse " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " precision "
                              << c.precision;
    }
}

// Points and lines put their vertices on pixel corners (the draw offset); the pixel above and to the
// left of a corner is the one lit, on texture targets and on the window alike: a point at (x, y)
// lights pixel (x, y), a line along pixel edges lights the row above it or the column left of it,
// from the pixel after its first corner to the pixel before its last. Outline rectangles light those
// edges and, with their corner points, a closed ring round the pixels a filled rectangle covers.
struct Lit {
    int x0, y0, x1, y1; // an inclusive run of pixels along a row, a column or the diagonal
};

std::vector<bool> Expected(std::initializer_list<Lit> runs, int side) {
    std::vector<bool> lit(static_cast<size_t>(side) * side, false);
    for (const Lit& r : runs) {
        const int n = std::max(std::abs(r.x1 - r.x0), std::abs(r.y1 - r.y0));
        for (int i = 0; i <= n; ++i) {
            const int x = r.x0 + (r.x1 > r.x0 ? i : r.x1 < r.x0 ? -i : 0);
            const int y = r.y0 + (r.y1 > r.y0 ? i : r.y1 < r.y0 ? -i : 0);
            lit[static_cast<size_t>(y) * side + x] = true;
        }
    }
    return lit;
}

struct CornerCase {
    const char* name;
    void (*draw)();
    std::vector<bool> lit;
};

std::vector<CornerCase> CornerCases(int side) {
    return {
        {"point 3,4", [] { Draw_Point(3, 4); }, Expected({{3, 4, 3, 4}}, side)},
        {"point 0,0", [] { Draw_Point(0, 0); }, Expected({{0, 0, 0, 0}}, side)},
        {"point 11,11", [] { Draw_Point(11, 11); }, Expected({{11, 11, 11, 11}}, side)},
        // Inside a pixel the corner rounds up: 2.5 + 1 lies in pixel 3.
        {"point 2.5,3.25", [] { Draw_Point(2.5f, 3.25f); }, Expected({{3, 4, 3, 4}}, side)},
        {"line 2,5-8,5", [] { Draw_LineVertices(2, 5, 8, 5); }, Expected({{3, 5, 8, 5}}, side)},
        {"line 8,5-2,5", [] { Draw_LineVertices(8, 5, 2, 5); }, Expected({{3, 5, 8, 5}}, side)},
        {"line 5,2-5,8", [] { Draw_LineVertices(5, 2, 5, 8); }, Expected({{5, 3, 5, 8}}, side)},
        {"line 1,1-7,7", [] { Draw_LineVertices(1, 1, 7, 7); }, Expected({{2, 2, 7, 7}}, side)},
        {"outline 2,2-6,6", [] { Draw_Rectangle(2, 2, 6, 6, true); },
         Expected({{1, 1, 7, 1}, {1, 7, 7, 7}, {1, 1, 1, 7}, {7, 1, 7, 7}}, side)},
        {"outline 1,1-9,9", [] { Draw_Rectangle(1, 1, 9, 9, true); },
         Expected({{0, 0, 10, 0}, {0, 10, 10, 10}, {0, 0, 0, 10}, {10, 0, 10, 10}}, side)},
        // Given far corner first: only the second corner gets the offset, so the box is 4,5-6.01,5.01.
        {"outline 6,5-3,4", [] { Draw_Rectangle(6, 5, 3, 4, true); }, Expected({{3, 4, 6, 4}, {3, 5, 6, 5}}, side)},
    };
}

TEST_F(PrimitivePixelTest, PointsAndLinesLightThePixelAboveAndLeftOfTheirCorners) {
    Draw_SetColour(0xFFFFFF);
    for (const CornerCase& c : CornerCases(kSide)) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        c.draw();
        const std::vector<uint32_t> p = Pixels();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const size_t at = static_cast<size_t>(y) * kSide + x;
                EXPECT_EQ(p[at], c.lit[at] ? 0xFFFFFFFFu : kBlack) << c.name << " pixel " << x << "," << y;
            }
    }
}

TEST_F(PrimitivePixelTest, PointsAndLinesOnTheWindowLightTheSamePixels) {
    // The window's framebuffer counts its rows from the bottom; what is drawn must not move.
    RenderTarget_PopLevel();
    GR_SetViewportScissor(0, 0, kWindowSize, kWindowSize);
    Graphics_SetOrthoView(0, 0, kWindowSize, kWindowSize, 0);
    Draw_SetColour(0xFFFFFF);
    for (const CornerCase& c : CornerCases(kWindowSize)) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        c.draw();
        VertexBatch_Flush();
        const std::vector<uint32_t> p = Read(kWindowSize, kWindowSize);
        for (int y = 0; y < kWindowSize; ++y)
            for (int x = 0; x < kWindowSize; ++x) {
                const size_t at = static_cast<size_t>(y) * kWindowSize + x;
                EXPECT_EQ(p[at], c.lit[at] ? 0xFFFFFFFFu : kBlack) << c.name << " pixel " << x << "," << y;
            }
    }
}

// The alpha test with reference 128 drops alpha up to 128/255 and keeps alpha above it; so too with
// blending on, as a game draws a translucent cover over its picture: alpha one half (the byte 127) is
// dropped, a little above it blends the colour in.
// Consecutive filled shapes of every kind share one draw, and so do consecutive outlines and lines of
// one vertex size; each run shows exactly what its shapes show drawn one draw each: half transparent
// and overlapping, so that the order of their triangles and lines counts, with colour gradients.
TEST_F(PrimitivePixelTest, ShapesJoinOneDrawAndShowWhatTheyShowDrawnApart) {
    const struct {
        const char* name;
        std::vector<void (*)()> shapes;
    } runs[] = {
        {"filled shapes",
         {
             [] { Draw_Rectangle(1, 1, 6, 5, false); },
             [] { Draw_CircleColour(5.3f, 5.6f, 4.2f, 0x00FF00, 0x0000FF, false); },
             [] { Draw_RectangleColours(3, 2, 9, 8, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, false); },
             [] { Draw_EllipseColour(0, 6, 11, 11, 0x808080, 0xFF00FF, false); },
             [] { Draw_LineWidthColour(0, 11, 11, 0, 2.5f, 0xFFFF00, 0x00FFFF); },
             [] { Draw_RoundRectColour(2, 3, 10, 10, 4, 4, 0x102030, 0xF0E0D0, false); },
             [] { Draw_TriangleColour(0, 0, 11, 2, 4, 11, 0x00FF00, 0xFF0000, 0x0000FF, false); },
             [] { Draw_Healthbar(1, 8, 10, 10, 70, 0, 0x0000FF, 0x00FFFF, 0x00FF00, 0, false, false); },
         }},
        {"outline circles and lines",
         {
             [] { Draw_CircleColour(5.3f, 5.6f, 4.2f, 0x00FF00, 0x0000FF, true); },
             [] { Draw_LineColour(0, 2, 11, 9, 0xFF0000, 0x00FFFF); },
             [] { Draw_Circle(6, 6, 5, true); },
             [] { Draw_EllipseColour(0, 3, 11, 8, 0x808080, 0xFF00FF, true); },
             [] { Draw_LineVertices(2, 11, 9, 0); },
         }},
        {"outline triangles and rounded rectangles",
         {
             [] { Draw_TriangleColour(0, 0, 11, 2, 4, 11, 0x00FF00, 0xFF0000, 0x0000FF, true); },
             [] { Draw_RoundRectColour(2, 3, 10, 10, 4, 4, 0x102030, 0xF0E0D0, true); },
             [] { Draw_Triangle(11, 0, 1, 5, 9, 11, true); },
             [] { Draw_RoundRect(0, 0, 8, 6, 3, 5, true); },
         }},
    };
    GPU_State().SetRenderState(12, 1); // blending on
    Draw_SetAlpha(0.5);
    Draw_SetColour(0xC08040);
    // Room in the batch for a whole run, so that only the shapes decide where a draw ends.
    VertexBatch_Alloc(kPrimitiveTriangleList, Texture_White(), kVertexFormatTextured, 1024);
    VertexBatch_Unreserve(1024);
    VertexBatch_Flush();
    for (const auto& run : runs) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        for (auto shape : run.shapes) {
            shape();
            VertexBatch_Flush();
        }
        const std::vector<uint32_t> apart = Pixels();
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        VertexBatch_Flush();
        VertexBatch_ResetFrameCounts();
        for (auto shape : run.shapes) shape();
        const std::vector<uint32_t> joined = Pixels();
        EXPECT_EQ(VertexBatch_Stats().drawCalls, 1) << run.name;
        EXPECT_EQ(joined, apart) << run.name;
        EXPECT_NE(std::count(apart.begin(), apart.end(), kBlack), static_cast<long>(apart.size())) << run.name;
    }
}

// Rectangle outlines of one colour in a row drawn as sides and corners (culling on, which would cull
// their pixel rectangles' triangles) make a draw of lines and one of points between them in turn (each
// outline's corners go first when points are pending), and show what they show drawn apart, each
// outline's sides before its corners; an outline whose corners differ in colour keeps that order.
TEST_F(PrimitivePixelTest, RectangleOutlinesInARowShowWhatTheyShowDrawnApart) {
    const struct {
        float x1, y1, x2, y2;
        uint32_t colours[4];
    } outlines[] = {
        {1, 1, 7, 6, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}},
        {3, 2, 10, 9, {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00}},
        {0, 4, 6, 11, {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}},
        {2, 0, 9, 7, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
        {1, 3, 11, 10, {0xFFFF00, 0xFFFF00, 0xFFFF00, 0xFFFF00}},
    };
    GPU_State().SetRenderState(12, 1); // blending on
    GPU_State().SetRenderState(8, 1);  // culling on
    Draw_SetAlpha(0.5);
    auto draw = [&](const auto& o) {
        Draw_RectangleColours(o.x1, o.y1, o.x2, o.y2, o.colours[0], o.colours[1], o.colours[2], o.colours[3], true);
    };
    for (const auto& o : outlines) {
        draw(o);
        VertexBatch_Flush();
    }
    const std::vector<uint32_t> apart = Pixels();
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    VertexBatch_Flush();
    VertexBatch_ResetFrameCounts();
    for (const auto& o : outlines) draw(o);
    const std::vector<uint32_t> inARow = Pixels();
    EXPECT_EQ(inARow, apart);
    // Sides of 1; corners of 1 and 2; sides of 2 and 3; corners of 3; sides of 4; corners of 4 and 5;
    // sides of 5 (ten draws with each outline's sides first).
    EXPECT_EQ(VertexBatch_Stats().drawCalls, 7);
    EXPECT_NE(std::count(apart.begin(), apart.end(), kBlack), static_cast<long>(apart.size()));
}

// An outline of one colour that lands on whole pixels is drawn as the pixel rectangles of its sides
// and corners: it shows what its sides and corners drawn as lines and points show (with culling on,
// which triangles would be subject to, the outline is drawn so), blended or not, in views that keep
// pixels square or not, placed on whole or fractional coordinates, given either corner first, and
// reaching past the target's edge; in a row with filled rectangles it shares their one draw.
TEST_F(PrimitivePixelTest, OutlinesOnWholePixelsShowWhatTheirSidesAndCornersShow) {
    const struct {
        float x1, y1, x2, y2;
    } outlines[] = {{1, 1, 7, 6},       {3, 2, 10, 9},   {6, 5, 3, 4},          {4, 4, 4, 8},    {2, 6, 9, 6},
                    {0, 0, 10, 10},     {-2, 3, 5, 13},  {2.5f, 3.25f, 8, 9.75f}, {1.2f, 1.9f, 5.99f, 7.01f}};
    const struct {
        const char* name;
        float x, y, width, height;
    } views[] = {{"pixels", 0, 0, kSide, kSide}, {"halved", 0, 0, kSide / 2, kSide / 2},
                 {"shifted", 0.5f, 0.25f, kSide, kSide}, {"stretched", 0, 0, kSide * 0.75f, kSide}};
    Draw_SetColour(0x40C0FF);
    int shown = 0; // cases that light anything on the target
    for (const bool blended : {false, true}) {
        GPU_State().SetRenderState(12, blended ? 1 : 0);
        Draw_SetAlpha(blended ? 0.5 : 1.0);
        for (const auto& v : views) {
            Graphics_SetOrthoView(v.x, v.y, v.width, v.height, 0);
            for (const auto& o : outlines) {
                Graphics_Clear(kBlack, 1.0f, 0, 7);
                Draw_Rectangle(o.x1, o.y1, o.x2, o.y2, true);
                const std::vector<uint32_t> drawn = Pixels();
                Graphics_Clear(kBlack, 1.0f, 0, 7);
                GPU_State().SetRenderState(8, 1); // culling on
                Draw_Rectangle(o.x1, o.y1, o.x2, o.y2, true);
                const std::vector<uint32_t> sidesAndCorners = Pixels();
                GPU_State().SetRenderState(8, 0);
                EXPECT_EQ(drawn, sidesAndCorners)
                    << v.name << (blended ? " blended " : " ") << o.x1 << "," << o.y1 << "-" << o.x2 << "," << o.y2;
                if (std::count(drawn.begin(), drawn.end(), kBlack) != static_cast<long>(drawn.size())) ++shown;
            }
        }
    }
    EXPECT_GT(shown, 60);
    GPU_State().SetRenderState(12, 0);
    Draw_SetAlpha(1.0);
    Graphics_SetOrthoView(0, 0, kSide, kSide, 0);
    // Counted the second time round: the first sends the state above and grows the batch's array.
    for (int round = 0; round < 2; ++round) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        VertexBatch_Flush();
        VertexBatch_ResetFrameCounts();
        for (int i = 0; i < 4; ++i) {
            Draw_Rectangle(i + 1, i + 1, i + 6, i + 4, true);
            Draw_Rectangle(i + 1, i + 1, i + 2, i + 1, false);
        }
        Pixels();
    }
    EXPECT_EQ(VertexBatch_Stats().drawCalls, 1);
}

// An outline circle is written as the segments of its strip: it lights exactly the pixels that a line
// strip through its edge points lights, a user primitive's strip drawn as one.
TEST_F(PrimitivePixelTest, OutlineCirclesLightWhatAStripThroughTheirPointsLights) {
    const struct {
        float x, y, r;
        int precision;
    } cases[] = {{5, 5, 3, 24}, {5.3f, 4.7f, 3.6f, 24}, {4, 6, 4.5f, 8}, {6, 6, 5, 64}, {5.5f, 5.5f, 5.5f, 4}};
    Draw_SetColour(0xFFFFFF);
    for (const auto& c : cases) {
        Draw_SetCirclePrecision(c.precision);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_Circle(c.x, c.y, c.r, true);
        const std::vector<uint32_t> outline = Pixels();
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        const float cx = c.x + kDrawOffsetX, cy = c.y + kDrawOffsetY;
        Draw_PrimitiveBegin(kPrimitiveLineStrip, -1);
        for (int i = 0; i <= c.precision; ++i)
            Draw_Vertex(Draw_CircleCos(i) * c.r + cx, Draw_CircleSin(i) * c.r + cy);
        Draw_PrimitiveEnd();
        const std::vector<uint32_t> strip = Pixels();
        EXPECT_EQ(outline, strip) << "circle " << c.x << "," << c.y << " r " << c.r << " precision " << c.precision;
        EXPECT_NE(std::count(strip.begin(), strip.end(), kBlack), static_cast<long>(strip.size()));
    }
}

TEST_F(PrimitivePixelTest, TheAlphaTestDropsAlphaAtTheReferenceAndKeepsAlphaAbove) {
    GPU_State().SetRenderState(5, 1);   // alpha test on
    GPU_State().SetRenderState(10, 128); // reference
    const struct {
        double alpha;
        bool blend;
        bool kept;
    } cases[] = {{128.0 / 255.0, false, false}, {129.0 / 255.0, false, true}, {1.0, false, true},
                 {0.0, false, false},           {0.5, true, false},           {0.52, true, true}};
    for (const auto& c : cases) {
        GPU_State().SetRenderState(12, c.blend ? 1 : 0);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_SetAlpha(c.alpha);
        Draw_SetColour(0xFFFFFF);
        Draw_Rectangle(2, 2, 5, 5, false);
        const uint32_t pixel = Pixels()[3 * kSide + 3];
        const uint32_t alphaByte = Draw_GetAlphaByte();
        if (!c.kept) {
            EXPECT_EQ(pixel, kBlack) << "alpha " << c.alpha;
        } else if (!c.blend) {
            EXPECT_EQ(pixel, alphaByte << 24 | 0xFFFFFFu) << "alpha " << c.alpha;
        } else {
            // White over black by the source alpha, within the blend's rounding.
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(static_cast<double>(pixel >> shift & 0xFF), alphaByte, 1.0) << "alpha " << c.alpha;
        }
    }
    GPU_State().SetRenderState(5, 0);
    GPU_State().SetRenderState(10, 0);
}

TEST_F(PrimitivePixelTest, EqualDepthDrawsPassTheDepthTest) {
    // A target with a depth buffer; depth test and writes on with the default comparison.
    Texture_SetSurfaceDepth(true);
    RenderTarget_PopLevel();
    Target(kSide, kSide);
    Texture_SetSurfaceDepth(false);
    GPU_State().SetRenderState(1, 1);
    GPU_State().SetRenderState(4, 1);
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    const struct {
        float depth;
        uint32_t colour;
        uint32_t want; // pixel (3, 3) after this draw
    } steps[] = {{0.5f, 0x0000FF, 0xFF0000FFu},   // nearer than the cleared depth: drawn
                 {0.5f, 0x00FF00, 0xFF00FF00u},   // equal: drawn
                 {0.75f, 0xFF0000, 0xFF00FF00u},  // farther: dropped
                 {0.25f, 0xFFFFFF, 0xFFFFFFFFu}}; // nearer: drawn
    for (const auto& s : steps) {
        Draw_SetDepthValue(s.depth);
        Draw_SetColour(s.colour);
        Draw_Rectangle(2, 2, 5, 5, false);
        EXPECT_EQ(Pixels()[3 * kSide + 3], s.want) << "depth " << s.depth << " colour " << std::hex << s.colour;
    }
    Draw_SetDepthValue(0.0f);
    GPU_State().SetRenderState(1, 0);
}

// A 4 x 4 page drawn by a textured user primitive as a 4 x 4 pixel quad at (2, 3) with texture
// coordinates 0 to 1, with point filtering: a texture id shows the whole page texel for texel; a
// handle shows its entry's 2 x 2 texels at (1, 1), each over 2 x 2 pixels.
TEST_F(PrimitivePixelTest, TexturedUserPrimitivesShowTheirTextureOrEntry) {
    const auto texel = [](int c, int r) {
        return static_cast<uint32_t>(64 * c + 10) | static_cast<uint32_t>(64 * r + 20) << 8 | 0xFF5A0000u;
    };
    uint32_t pixels[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) pixels[r * 4 + c] = texel(c, r);
    const int page = Texture_CreateFromPixels(4, 4, pixels, sizeof pixels);
    ASSERT_GE(page, 0);
    GPU_SetTextureInterpolation(false);
    const TexturePageEntry entry = {1, 1, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(page)};
    const int64_t handle = TextureHandle_Of(&entry);

    const struct {
        int64_t value;
        int sx, sy, scale; // texel (sx, sy) at the quad's corner, each over scale x scale pixels
        const char* what;
    } cases[] = {{page, 0, 0, 1, "texture id"}, {handle, 1, 1, 2, "handle"}};
    for (const auto& c : cases) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_PrimitiveBegin(kPrimitiveTriangleStrip, c.value);
        Draw_VertexTextureColour(2, 3, 0, 0, 0xFFFFFF, 1);
        Draw_VertexTextureColour(6, 3, 1, 0, 0xFFFFFF, 1);
        Draw_VertexTextureColour(2, 7, 0, 1, 0xFFFFFF, 1);
        Draw_VertexTextureColour(6, 7, 1, 1, 0xFFFFFF, 1);
        Draw_PrimitiveEnd();
        const std::vector<uint32_t> p = Pixels();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
                const uint32_t want =
                    inside ? texel(c.sx + (x - 2) / c.scale, c.sy + (y - 3) / c.scale) : kBlack;
                EXPECT_EQ(p[static_cast<size_t>(y) * kSide + x], want) << c.what << " pixel " << x << "," << y;
            }
    }
    TextureHandle_Forget(&entry);
}

} // namespace
