// The 2D primitives against the recording back end: what each writes into the batch (primitive
// type, vertex size, vertex count), the positions and colours of its vertices, and the user
// primitives' limits, types and textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "tests/render/recorded_drawing.h"

namespace {

// One vertex as drawn, of either size (u and v are 0 for 16-byte vertices).
struct V {
    // A 16-byte vertex has no texture coordinates, so u and v are filled with 0 and the tests can
    // compare both sizes through one type.
    float x, y, z, u, v;
    uint32_t colour;
};

// One primitive as the batch drew it. Fans reach the back end as triangle lists (0, i, i + 1);
// Unfan gives back the fan's own vertices.
struct Drawn {
    // The back end's own topology number. The tests below meet 1 for points, 2 for line lists and
    // 4 for triangle lists.
    int topology;
    int stride;
    std::vector<V> v;
};

// Turns the bytes the back end recorded back into vertices, and undoes the expansion of fans and
// strips so that tests can count the vertices a primitive was made from. Draws empties the record
// as it reads, so each look sees only what was drawn since the one before.
class PrimitivesTest : public RecordedDrawingTest {
  protected:
    // Flushes first, because primitives still waiting in the batch have not reached the back end.
    // The result holds one element per recorded draw, in drawing order, and a draw can hold
    // several primitives if the batch joined them.
    std::vector<Drawn> Draws() {
        VertexBatch_Flush();
        std::vector<Drawn> out;
        for (const auto& d : backend.draws) {
            Drawn p{static_cast<int>(d.topology), d.stride, {}};
            // The vertex count comes from the byte count: 96 bytes at a stride of 16 are 6
            // vertices. A stride of 0 gives no vertices instead of a division by zero.
            const size_t n = d.stride > 0 ? d.vertices.size() / static_cast<size_t>(d.stride) : 0;
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* at = d.vertices.data() + i * static_cast<size_t>(d.stride);
                // The stride alone tells the two layouts apart: 16 is read as ColourVertex,
                // anything else as QuadVertex. Copying with memcpy avoids reading a struct through
                // a byte pointer that may not be aligned for it.
                if (d.stride == 16) {
                    ColourVertex c;
                    std::memcpy(&c, at, sizeof c);
                    p.v.push_back({c.x, c.y, c.z, 0.0f, 0.0f, c.colour});
                } else {
                    QuadVertex q;
                    std::memcpy(&q, at, sizeof q);
                    p.v.push_back({q.x, q.y, q.z, q.u, q.v, q.colour});
                }
            }
            out.push_back(std::move(p));
        }
        // Without this the next call would return these draws again, and One would fail on the
        // second primitive of a test.
        backend.draws.clear();
        return out;
    }
    // The only primitive drawn since the last look.
    Drawn One() {
        // EXPECT is used because gtest's ASSERT macros return without a value and so fit only void
        // functions. With nothing drawn the caller gets an empty Drawn, which is why callers check
        // the vertex count before indexing.
        std::vector<Drawn> d = Draws();
        EXPECT_EQ(d.size(), 1u);
        return d.empty() ? Drawn{} : d[0];
    }
    // Exact comparison, with no tolerance: a shared vertex in an expanded fan or strip should be a
    // copy of the same vertex, so even a rounding difference counts as a break.
    static bool Same(const V& a, const V& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v && a.colour == b.colour;
    }
    // The fan behind a triangle list made from one: vertex 0 starts every triangle, and each triangle
    // begins where the last one ended.
    static std::vector<V> Unfan(const Drawn& d) {
        // A fan of n vertices arrives as 3 * (n - 2): the list 0 1 2, 0 2 3 has 6 vertices and
        // gives back the fan 0 1 2 3. A list too short for one triangle gives an empty fan.
        std::vector<V> fan;
        EXPECT_EQ(d.topology, 4);
        EXPECT_EQ(d.v.size() % 3, 0u);
        if (d.v.size() < 3) return fan;
        fan = {d.v[0], d.v[1], d.v[2]};
        // The first triangle supplied three fan vertices. Each later one adds only its third,
        // since its first two must repeat the centre and the latest rim point.
        for (size_t t = 3; t + 2 < d.v.size(); t += 3) {
            EXPECT_TRUE(Same(d.v[t], d.v[0])) << "triangle " << t / 3 << " leaves the fan's centre";
            EXPECT_TRUE(Same(d.v[t + 1], fan.back())) << "triangle " << t / 3 << " does not follow on";
            fan.push_back(d.v[t + 2]);
        }
        return fan;
    }
    // The strip behind a line list made from one: each segment begins where the last one ended.
    static std::vector<V> Unstrip(const Drawn& d) {
        // A strip of n vertices arrives as 2 * (n - 1): the list 0 1, 1 2, 2 3 has 6 vertices and
        // gives back the strip 0 1 2 3. Fewer than two vertices give an empty strip.
        std::vector<V> strip;
        EXPECT_EQ(d.topology, 2);
        EXPECT_EQ(d.v.size() % 2, 0u);
        if (d.v.size() < 2) return strip;
        strip = {d.v[0], d.v[1]};
        for (size_t s = 2; s + 1 < d.v.size(); s += 2) {
            EXPECT_TRUE(Same(d.v[s], strip.back())) << "segment " << s / 2 << " does not follow on";
            strip.push_back(d.v[s + 1]);
        }
        return strip;
    }
    // The tolerance of 1e-4 absorbs float rounding yet is far below 0.01, so it still shows
    // whether an edge was grown by that amount.
    static void ExpectAt(const V& v, float x, float y, const std::string& what) {
        EXPECT_NEAR(v.x, x, 1e-4f) << what;
        EXPECT_NEAR(v.y, y, 1e-4f) << what;
    }
};

// type 6 is a fan of n vertices, written as its triangle list, type 3 a strip of n vertices, written as
// its line list; the others are drawn as they are.
struct Expected {
    // The stride is the one expected without a game shader, and n counts the vertices after a fan
    // or strip has been rebuilt, not those in the list the back end received.
    int type, stride, n;
    bool widened = false; // takes the 24-byte vertex while a game shader is set (as filled shapes do)
};

// Runs the whole table twice, without and then with a game shader, and compares the number of
// draws, their strides, topologies and vertex counts, and the depth of each vertex.
TEST_F(PrimitivesTest, EachPrimitiveWritesItsTypeSizeAndCountAtTheDrawDepth) {
    // An empty want list means the call must draw nothing, as for a line or arrow of length 0. The
    // round shapes are counted at the precision in force when the test starts: the outline
    // circle's 25 points are 24 steps and a closing point, and the filled circle's 72 vertices are
    // 24 triangles.
    const struct {
        const char* name;
        std::function<void()> draw;
        std::vector<Expected> want;
    } cases[] = {
        {"point", [] { Draw_Point(1, 2); }, {{1, 16, 1}}},
        {"point colour", [] { Draw_PointColour(1, 2, 0xFF); }, {{1, 16, 1}}},
        {"line", [] { Draw_LineVertices(1, 2, 3, 4); }, {{2, 16, 2}}},
        {"line colour", [] { Draw_LineColour(1, 2, 3, 4, 1, 2); }, {{2, 16, 2}}},
        {"line of a width", [] { Draw_LineWidth(1, 2, 3, 4, 2); }, {{6, 16, 4}}},
        {"line of a width, length 0", [] { Draw_LineWidthColour(3, 4, 3, 4, 2, 1, 2); }, {}},
        {"rectangle", [] { Draw_Rectangle(1, 2, 30, 40, false); }, {{6, 16, 4}}},
        {"outline rectangle", [] { Draw_Rectangle(1, 2, 30, 40, true); }, {{3, 16, 5, true}, {1, 16, 4, true}}},
        {"round rectangle", [] { Draw_RoundRect(1, 2, 30, 40, 10, 10, false); }, {{6, 16, 30}}},
        {"outline round rectangle",
         [] { Draw_RoundRectColour(1, 2, 30, 40, 5, 5, 1, 2, true); },
         {{3, 24, 30}}},
        // One colour: 22 triangles about the first rim point; two colours: 24 about the centre.
        {"ellipse", [] { Draw_Ellipse(1, 2, 30, 40, false); }, {{4, 16, 66}}},
        {"outline ellipse", [] { Draw_EllipseColour(1, 2, 30, 40, 1, 2, true); }, {{3, 16, 25}}},
        {"circle", [] { Draw_CircleColour(10, 10, 5, 1, 2, false); }, {{4, 16, 72}}},
        {"outline circle", [] { Draw_Circle(10, 10, 5, true); }, {{3, 16, 25}}},
        {"triangle", [] { Draw_Triangle(1, 2, 30, 4, 5, 60, false); }, {{4, 16, 3}}},
        {"outline triangle", [] { Draw_TriangleColour(1, 2, 30, 4, 5, 60, 1, 2, 3, true); }, {{3, 24, 4}}},
        {"arrow", [] { Draw_Arrow(1, 2, 30, 40, 8); }, {{2, 16, 2}, {4, 16, 3}}},
        {"arrow of length 0", [] { Draw_Arrow(5, 5, 5, 5, 8); }, {}},
        {"health bar with back and borders",
         [] { Draw_Healthbar(1, 2, 30, 40, 50, 1, 2, 3, 4, 0, true, true); },
         {{6, 16, 4}, {3, 16, 5, true}, {1, 16, 4, true}, {6, 16, 4}, {3, 16, 5, true}, {1, 16, 4, true}}},
        {"health bar at 0 without back",
         [] { Draw_Healthbar(1, 2, 30, 40, 0, 1, 2, 3, 4, 0, false, true); },
         {}},
        {"health bar at 0 with back",
         [] { Draw_Healthbar(1, 2, 30, 40, -5, 1, 2, 3, 4, 0, true, false); },
         {{6, 16, 4}}},
    };
    // A depth other than 0, so that a primitive which left its z at 0 would fail the check on each
    // vertex.
    Draw_SetDepthValue(7.0f);
    // With a game shader set, the filled shapes (triangles and fans) and rectangle outlines take the
    // 24-byte vertex.
    for (const bool gameShader : {false, true}) {
        if (gameShader) CurrentShader_Set(0, 0, 0);
        for (const auto& c : cases) {
            VertexBatch_EndFrame(); // each case starts a pass
            c.draw();
            const std::vector<Drawn> got = Draws();
            // An assertion rather than an expectation, because the loop below indexes the wanted
            // list by the position of each recorded draw.
            ASSERT_EQ(got.size(), c.want.size()) << c.name;
            for (size_t i = 0; i < got.size(); ++i) {
                const Expected& w = c.want[i];
                // The shader changes only part of the table. A filled rectangle goes from 16 to 24
                // bytes and so does its outline, marked widened, while a plain line stays at 16
                // and the outline round rectangle has 24 either way.
                const int stride = gameShader && (w.type == 4 || w.type == 6 || w.widened) ? 24 : w.stride;
                EXPECT_EQ(got[i].stride, stride)
                    << c.name << " primitive " << i << (gameShader ? " with a game shader" : "");
                const std::vector<V> vertices = w.type == 6   ? Unfan(got[i])
                                                : w.type == 3 ? Unstrip(got[i])
                                                              : got[i].v;
                // Unfan and Unstrip have already checked the topology of types 6 and 3, which
                // arrive as 4 and 2 and would never equal the type in the table.
                if (w.type != 6 && w.type != 3) {
                    EXPECT_EQ(got[i].topology, w.type) << c.name << " primitive " << i;
                }
                EXPECT_EQ(static_cast<int>(vertices.size()), w.n) << c.name << " primitive " << i;
                for (const V& v : vertices)
                    EXPECT_EQ(v.z, 7.0f) << c.name;
            }
        }
    }
    // The current shader outlives the drawing calls, so it is put back before anything else draws.
    CurrentShader_Reset();
}

// One is added to the second corner, the corners are then put in order, and a right or bottom edge
// that lands on a whole number grows by 0.01. So 9 becomes 10 and then 10.01, while 9.5 becomes
// 10.5 and stays. With the corners swapped, 0 becomes 1 and is the left edge, and the untouched 9
// grows to 9.01.
TEST_F(PrimitivesTest, RectanglesOffsetTheFarCornerAndGrowWholeEdges) {
    const struct {
        float x1, y1, x2, y2;
        float left, top, right, bottom;
    } cases[] = {
        {0, 0, 9, 9, 0, 0, 10.01f, 10.01f},
        {0.5f, 0.25f, 9.5f, 9.25f, 0.5f, 0.25f, 10.5f, 10.25f},
        // The offset goes to the second corner even when it is the smaller one.
        {9, 9, 0, 0, 1, 1, 9.01f, 9.01f},
    };
    // An alpha of 0.5 is 127.5 out of 255 and is cut down to 127, the 0x7F in the colours expected
    // below.
    Draw_SetAlpha(0.5);
    // The first colour carries a high byte of 0xFF. It must be replaced by the draw alpha, giving
    // 0x7F000001, not kept or mixed in.
    const uint32_t colours[4] = {0xFF000001u, 0x02, 0x03, 0x04};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.x1) + "," + std::to_string(c.y1);
        // The corners run top left, top right, bottom right, bottom left, and the four colours
        // follow the same order.
        const float xs[4] = {c.left, c.right, c.right, c.left}, ys[4] = {c.top, c.top, c.bottom, c.bottom};
        Draw_RectangleColours(c.x1, c.y1, c.x2, c.y2, colours[0], colours[1], colours[2], colours[3], false);
        const std::vector<V> fan = Unfan(One());
        ASSERT_EQ(fan.size(), 4u) << what;
        for (int i = 0; i < 4; ++i) {
            ExpectAt(fan[i], xs[i], ys[i], what + " filled " + std::to_string(i));
            EXPECT_EQ(fan[i].colour, 0x7F000000u | (colours[i] & 0xFFFFFF)) << what << " " << i;
        }
        // An outline is two draws: a closed strip of five vertices, then a point on each of the
        // four corners.
        Draw_RectangleColours(c.x1, c.y1, c.x2, c.y2, colours[0], colours[1], colours[2], colours[3], true);
        const std::vector<Drawn> outline = Draws();
        ASSERT_EQ(outline.size(), 2u) << what;
        const std::vector<V> strip = Unstrip(outline[0]);
        ASSERT_EQ(strip.size(), 5u);
        ASSERT_EQ(outline[1].v.size(), 4u);
        // The index wraps, so the fifth strip vertex is expected back on the first corner.
        for (int i = 0; i < 5; ++i)
            ExpectAt(strip[i], xs[i % 4], ys[i % 4], what + " strip");
        for (int i = 0; i < 4; ++i) {
            ExpectAt(outline[1].v[i], xs[i], ys[i], what + " corner point");
            EXPECT_EQ(outline[1].v[i].colour, 0x7F000000u | (colours[i] & 0xFFFFFF))
                << what << " corner " << i;
        }
    }
}

TEST_F(PrimitivesTest, OutlineCircleRunsOnceRoundAndCloses) {
    // Multiples of four, so that strip[n / 4] is exactly a quarter turn from the start: index 1, 6
    // or 16.
    const int precisions[] = {4, 24, 64};
    for (int n : precisions) {
        Draw_SetCirclePrecision(n);
        Draw_SetColour(0x00FF00);
        Draw_Circle(10, 20, 5, true);
        const std::vector<V> strip = Unstrip(One());
        // n steps need n + 1 points, because the last one returns to the start. The centre (10,
        // 20) is drawn at (11, 21), so with a radius of 5 the first point is (16, 21). Unlike a
        // rectangle's edge, a whole number here is not grown.
        ASSERT_EQ(static_cast<int>(strip.size()), n + 1) << n;
        ExpectAt(strip[0], 16, 21, "first point, on the right of the offset centre");
        ExpectAt(strip[n / 4], 11, 26, "a quarter round, below the centre");
        ExpectAt(strip[n], strip[0].x, strip[0].y, "the last point closes the outline");
        for (const V& v : strip) {
            EXPECT_NEAR(std::hypot(v.x - 11, v.y - 21), 5.0f, 1e-4f) << n;
            EXPECT_EQ(v.colour, 0xFF00FF00u);
        }
    }
}

// With two colours the ellipse is a plain list of triangles, each starting at the centre in the
// first colour with its rim points in the second. The box from (0, 0) to (20, 10) has its centre
// at (10, 5), moved by the offset to (11, 6).
TEST_F(PrimitivesTest, FilledEllipseFansItsTrianglesFromTheCentreColour) {
    Draw_SetCirclePrecision(8);
    Draw_SetAlpha(0.5);
    Draw_EllipseColour(0, 0, 20, 10, 0xFF0000u, 0x0000FFu, false);
    const Drawn d = One();
    // Eight steps of three vertices. The centre is repeated in each triangle, so triangle t
    // occupies indices 3t to 3t + 2.
    ASSERT_EQ(d.v.size(), 24u);
    for (size_t t = 0; t < 8; ++t) {
        ExpectAt(d.v[3 * t], 11, 6, "centre");
        EXPECT_EQ(d.v[3 * t].colour, 0x7FFF0000u);
        for (int k = 1; k <= 2; ++k) {
            const V& e = d.v[3 * t + k];
            EXPECT_EQ(e.colour, 0x7F0000FFu);
            // On the ellipse of radii 10 and 5 about the offset centre.
            EXPECT_NEAR((e.x - 11) * (e.x - 11) / 100 + (e.y - 6) * (e.y - 6) / 25, 1.0f, 1e-4f);
        }
        if (t > 0) {
            // Index 3t - 1 is the last vertex of the triangle before, so for t = 1 this compares
            // vertices 4 and 2. The match must be exact or a gap could show between the triangles.
            EXPECT_TRUE(Same(d.v[3 * t + 1], d.v[3 * t - 1])) << "triangle " << t << " follows on";
        }
    }
    ExpectAt(d.v[23], d.v[1].x, d.v[1].y, "the last triangle ends where the first began");
}

// A wide line is a quad whose corners lie half the width to either side of the offset line. From
// (0, 0) to (10, 0) with width 4 the line runs along y = 1 from x = 1 to 11, so the corners lie at
// y = 3 and y = -1.
TEST_F(PrimitivesTest, LinesOfAWidthStandAcrossTheLineWithAColourPerEnd) {
    Draw_LineWidthColour(0, 0, 10, 0, 4, 0x11, 0x22);
    const std::vector<V> fan = Unfan(One());
    ASSERT_EQ(fan.size(), 4u);
    const float want[4][2] = {{1, 3}, {11, 3}, {11, -1}, {1, -1}};
    // The quad goes round from the start to the end and back, so the start colour falls on corners
    // 0 and 3 and the end colour on 1 and 2.
    const uint32_t colours[4] = {0xFF000011u, 0xFF000022u, 0xFF000022u, 0xFF000011u};
    for (int i = 0; i < 4; ++i) {
        ExpectAt(fan[i], want[i][0], want[i][1], "corner " + std::to_string(i));
        EXPECT_EQ(fan[i].colour, colours[i]) << i;
    }
    // The same rule turned a quarter: the line stands at x = 1 and half the width is 1, so the
    // first corner moves to x = 0 and the opposite one to x = 2. The whole-number growth of
    // rectangles does not apply.
    Draw_LineWidth(0, 0, 0, 10, 2);
    const std::vector<V> upright = Unfan(One());
    ASSERT_EQ(upright.size(), 4u);
    ExpectAt(upright[0], 0, 1, "upright line, first corner");
    ExpectAt(upright[2], 2, 11, "upright line, far corner");
}

// The head is as long as the given size or the arrow, whichever is shorter, and reaches a third of
// that length to each side. For length 30 and size 6 the tip is at (31, 1) and the head's corners
// at (25, 3) and (25, -1). For length 4 and size 10 the head is cut to 4 and starts at the line's
// own start.
TEST_F(PrimitivesTest, ArrowHeadsAreNoLongerThanTheArrow) {
    const struct {
        float x2, size;
        float headLength;
    } cases[] = {{30, 6, 6}, {4, 10, 4}, {4, 4, 4}};
    for (const auto& c : cases) {
        Draw_Arrow(0, 0, c.x2, 0, c.size);
        const std::vector<Drawn> d = Draws();
        ASSERT_EQ(d.size(), 2u);
        ASSERT_EQ(d[0].v.size(), 2u);
        ExpectAt(d[0].v[0], 1, 1, "line start");
        ExpectAt(d[0].v[1], c.x2 + 1, 1, "line end");
        ASSERT_EQ(d[1].v.size(), 3u);
        ExpectAt(d[1].v[0], c.x2 + 1 - c.headLength, 1 + c.headLength / 3, "head corner");
        ExpectAt(d[1].v[1], c.x2 + 1, 1, "tip");
        ExpectAt(d[1].v[2], c.x2 + 1 - c.headLength, 1 - c.headLength / 3, "head corner");
    }
}

TEST_F(PrimitivesTest, RoundRectanglesStayInsideTheirBoxAndTouchEachSide) {
    const struct {
        float x1, y1, x2, y2, xrad, yrad;
        float left, top, right, bottom;
    } cases[] = {
        {0, 0, 20, 10, 4, 4, 1, 1, 21.01f, 11.01f},
        {20, 10, 0, 0, 4, 4, 1, 1, 21.01f, 11.01f},
        // Radii larger than the box are cut to it: the shape is the box's ellipse.
        {0, 0, 9.5f, 5.5f, 100, 100, 1, 1, 10.5f, 6.5f},
    };
    Draw_SetCirclePrecision(16);
    for (const auto& c : cases) {
        for (bool outline : {false, true}) {
            Draw_RoundRect(c.x1, c.y1, c.x2, c.y2, c.xrad, c.yrad, outline);
            const Drawn d = One();
            // Both forms have the same 22 vertices at a precision of 16. They differ only in the
            // first: the centre for the fill, a second copy of the first edge point for the
            // outline, which keeps the strip from running out of the middle.
            const std::vector<V> v = outline ? Unstrip(d) : Unfan(d);
            ASSERT_EQ(v.size(), 22u);
            EXPECT_TRUE(Same(v.back(), v[1])) << "a copy of the first edge point closes the shape";
            if (outline) {
                EXPECT_TRUE(Same(v[0], v[1])) << "the outline runs along the edge only";
            } else {
                // The centre is taken from the grown box: (1 + 21.01) / 2 is 11.005 for the first
                // case.
                ExpectAt(v[0], (c.left + c.right) / 2, (c.top + c.bottom) / 2, "centre");
            }
            // The bounds start beyond any vertex so the first one replaces them. The filled
            // shape's centre is included too, but lies inside the box and cannot move them.
            float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
            for (const V& p : v) {
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
            EXPECT_NEAR(minX, c.left, 1e-4f);
            EXPECT_NEAR(maxX, c.right, 1e-4f);
            EXPECT_NEAR(minY, c.top, 1e-4f);
            EXPECT_NEAR(maxY, c.bottom, 1e-4f);
        }
    }
}

// A button is two triangles that together cover the box from (1, 1) to (11, 11), and a smaller
// face over them in the draw colour. Pressing it only swaps the two triangles' colours.
TEST_F(PrimitivesTest, ButtonsLightTheUpperTriangleWhenUp) {
    Draw_SetAlpha(0.5);
    Draw_SetColour(0x123456);
    for (bool up : {true, false}) {
        Draw_Button(0, 0, 10, 10, up);
        // The two triangles, then the face's two: triangle lists, which the batch may join.
        std::vector<V> all;
        // The vertices of the draws are joined in order before checking, so the test holds however
        // the batch groups the triangles. Order matters here, as the face must come last to cover
        // the triangles.
        for (const Drawn& d : Draws()) {
            EXPECT_EQ(d.topology, 4);
            all.insert(all.end(), d.v.begin(), d.v.end());
        }
        // Two triangles give 6 vertices, and the face, a fan of 4, gives another 6 as its list.
        ASSERT_EQ(all.size(), 12u);
        const std::vector<V> triangles(all.begin(), all.begin() + 6);
        // White and grey are fixed and do not follow the draw colour, but both take the draw alpha
        // of 0.5.
        const uint32_t upper = up ? 0x7FFFFFFFu : 0x7F808080u, lower = up ? 0x7F808080u : 0x7FFFFFFFu;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(triangles[i].colour, upper) << up;
        for (int i = 3; i < 6; ++i)
            EXPECT_EQ(triangles[i].colour, lower) << up;
        ExpectAt(triangles[0], 1, 1, "upper triangle");
        ExpectAt(triangles[5], 11, 11, "lower triangle");
        // Unfan looks only at the topology and the vertices, so the stride given here is just a
        // filler for the field.
        const std::vector<V> face = Unfan({4, 24, std::vector<V>(all.begin() + 6, all.end())});
        ASSERT_EQ(face.size(), 4u);
        ExpectAt(face[0], 2, 2, "face");
        ExpectAt(face[2], 9.01f, 9.01f, "face, far corner offset and grown off the whole number");
        EXPECT_EQ(face[0].colour, 0x7F123456u);
    }
}

// The amount is a percentage held to at most 100, which cuts the box along one axis: 75 of a width
// of 100 gives 75, and 25 of a height of 20 gives 5. An unknown direction such as 7 acts like 0.
TEST_F(PrimitivesTest, HealthBarsCutTheBarByDirectionAndBlendTheirColour) {
    // The colour blends from the first to the second up to 50 and from the second to the third
    // above it. At 75 it is halfway from mid to green: 0x80 and 0xFF meet at 191.5, expected as
    // 0xC0, and 0x80 falls to 0x40.
    const uint32_t red = 0x0000FFu, green = 0x00FF00u, mid = 0x008080u;
    const struct {
        double amount;
        int direction;
        float left, top, right, bottom;
        uint32_t colour;
    } cases[] = {
        {75, 0, 0, 0, 75, 20, 0x00C040u},   // from the left; mid and max at 0.5
        {75, 1, 25, 0, 100, 20, 0x00C040u}, // from the right
        {25, 2, 0, 0, 100, 5, 0x0040C0u},   // from the top; min and mid at 0.5
        {25, 3, 0, 15, 100, 20, 0x0040C0u}, // from the bottom
        {50, 7, 0, 0, 50, 20, mid},         {250, 0, 0, 0, 100, 20, green},
    };
    Draw_SetAlpha(0.5);
    for (const auto& c : cases) {
        // Back and borders are off, so the bar is the only draw and One can be used.
        Draw_Healthbar(0, 0, 100, 20, c.amount, 0, red, mid, green, c.direction, false, false);
        const std::vector<V> bar = Unfan(One());
        ASSERT_EQ(bar.size(), 4u);
        const std::string what = std::to_string(c.amount) + " direction " + std::to_string(c.direction);
        // The near corner has no offset, because rectangles add it only to the second corner.
        EXPECT_NEAR(bar[0].x, c.left, 1e-4f) << what;
        EXPECT_NEAR(bar[0].y, c.top, 1e-4f) << what;
        // The far corner carries the offset and the whole-number growth of rectangles.
        EXPECT_NEAR(bar[2].x, c.right + 1.01f, 1e-4f) << what;
        EXPECT_NEAR(bar[2].y, c.bottom + 1.01f, 1e-4f) << what;
        EXPECT_EQ(bar[0].colour, 0x7F000000u | c.colour) << what;
    }
}

// The store holds 1001 vertices, and further ones are dropped without an error. Positions go
// through exactly as given, without the offset of 1 that the shapes above take.
TEST_F(PrimitivesTest, UserPrimitivesKeep1001VerticesWithoutTheOffset) {
    Draw_SetDepthValue(-3.0f);
    Draw_SetColour(0x345678);
    Draw_PrimitiveBegin(kPrimitivePointList, -1);
    // The loop gives one vertex too many. The last kept has index 1000 and lies at (1000, 2000),
    // so it is the newcomer that is dropped and not an older vertex.
    for (int i = 0; i < 1002; ++i)
        Draw_Vertex(static_cast<float>(i), 2.0f * i);
    EXPECT_EQ(Draw_PrimitiveCount(), 1001);
    Draw_PrimitiveEnd();
    const Drawn d = One();
    EXPECT_EQ(d.topology, 1);
    EXPECT_EQ(d.stride, 24);
    ASSERT_EQ(d.v.size(), 1001u);
    ExpectAt(d.v[0], 0, 0, "first vertex");
    ExpectAt(d.v[1000], 1000, 2000, "last vertex kept");
    EXPECT_EQ(d.v[1000].z, -3.0f);
    EXPECT_EQ(d.v[1000].colour, 0xFF345678u);

    // A new begin starts again from none.
    Draw_PrimitiveBegin(kPrimitiveLineList, -1);
    EXPECT_EQ(Draw_PrimitiveCount(), 0);
}

// Too few vertices for the type, or a type outside the known ones, must pass through begin,
// vertices and end without an error and draw nothing.
TEST_F(PrimitivesTest, UserPrimitivesDrawOnlyWhenTheTypeMakesOneFromTheCount) {
    const struct {
        int type, vertices;
        bool drawn;
    } cases[] = {
        {kPrimitivePointList, 1, true},
        {kPrimitivePointList, 0, false},
        {kPrimitiveLineList, 1, false},
        {kPrimitiveLineList, 2, true},
        {kPrimitiveLineStrip, 1, false},
        {kPrimitiveLineStrip, 2, true},
        {kPrimitiveTriangleList, 2, false},
        {kPrimitiveTriangleList, 7, true},
        {kPrimitiveTriangleStrip, 2, false},
        {kPrimitiveTriangleStrip, 3, true},
        {kPrimitiveTriangleFan, 2, false},
        {kPrimitiveTriangleFan, 3, true},
        {0, 5, false},
        {7, 5, false},
        {-1, 5, false},
    };
    for (const auto& c : cases) {
        Draw_PrimitiveBegin(c.type, -1);
        for (int i = 0; i < c.vertices; ++i)
            Draw_VertexColour(static_cast<float>(i), 1, 0x0000FF, 0.5);
        Draw_PrimitiveEnd();
        const std::vector<Drawn> d = Draws();
        const std::string what =
            "type " + std::to_string(c.type) + ", " + std::to_string(c.vertices) + " vertices";
        // Asserted because d[0] is read below whenever a draw is expected.
        ASSERT_EQ(d.size(), c.drawn ? 1u : 0u) << what;
        if (!c.drawn) continue;
        // Every vertex is handed over, the 7th of a triangle list too.
        const std::vector<V> v = c.type == kPrimitiveTriangleFan ? Unfan(d[0]) : d[0].v;
        // Strips need no rebuilding here. They are tried at their smallest counts, 2 and 3, where
        // a strip and its expanded list have the same number of vertices.
        EXPECT_EQ(static_cast<int>(v.size()), c.vertices) << what;
        EXPECT_EQ(v[0].colour, 0x7F0000FFu) << what;
    }
}

TEST_F(PrimitivesTest, UserPrimitiveTexturesAreIdsNoneOrEntries) {
    std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFFu);
    const int page = Texture_CreateFromPixels(64, 32, pixels.data(), pixels.size() * 4);
    ASSERT_GE(page, 0);
    // These differ from the 1/64 and 1/32 that follow from a 64 by 32 picture, so the expected
    // coordinates below can come only from the texel sizes stored in the page.
    Texture_GetPage(page)->texelWidth = 1.0f / 128;
    Texture_GetPage(page)->texelHeight = 1.0f / 64;

    for (int bad : {page + 1, -2, 16384, 16385, 1 << 30}) {
        try {
            Draw_PrimitiveBegin(kPrimitivePointList, bad);
            // Reached only if begin did not throw, so a value that is wrongly accepted is reported
            // without ending the loop.
            ADD_FAILURE() << bad << " was taken as a texture";
        } catch (const ScriptRuntimeError& e) {
            EXPECT_STREQ(e.what(), "Illegal texture supplied.") << bad;
        }
    }

    // A texture id keeps the given coordinates.
    Draw_PrimitiveBegin(kPrimitivePointList, page);
    Draw_VertexTexture(1, 2, 0.25f, 0.5f);
    Draw_PrimitiveEnd();
    Drawn d = One();
    ASSERT_EQ(d.v.size(), 1u);
    EXPECT_FLOAT_EQ(d.v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(d.v[0].v, 0.5f);

    // An entry maps them into its region of the page.
    const TexturePageEntry entry = {10, 20, 8, 16, 0, 0, 8, 16, 8, 16, static_cast<int16_t>(page)};
    // The coordinates are fractions of the entry's region: (0.5 * 8 + 10) / 128 is 14 / 128 across
    // and (1 * 16 + 20) / 64 is 36 / 64 down.
    Draw_PrimitiveBeginEntry(kPrimitivePointList, entry);
    // An alpha of 2 is above the range and must be held to 1, which gives the 0xFF in the colour
    // expected below.
    Draw_VertexTextureColour(1, 2, 0.5f, 1.0f, 0x00FF00, 2.0);
    // A vertex without coordinates counts as (0, 0), which is mapped like any other and ends at
    // the region's corner, (10, 20) in texels.
    Draw_Vertex(3, 4);
    Draw_PrimitiveEnd();
    d = One();
    ASSERT_EQ(d.v.size(), 2u);
    EXPECT_FLOAT_EQ(d.v[0].u, (0.5f * 8 + 10) / 128);
    EXPECT_FLOAT_EQ(d.v[0].v, (1.0f * 16 + 20) / 64);
    EXPECT_EQ(d.v[0].colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(d.v[1].u, 10.0f / 128) << "untextured vertices sit at the entry's corner";
    EXPECT_FLOAT_EQ(d.v[1].v, 20.0f / 64);
}

// Each kind of texture value a user primitive begins with: what it draws with, whether the given
// texture coordinates are mapped into an entry, and the values it refuses.
TEST_F(PrimitivesTest, UserPrimitiveTextureValuesAndHandles) {
    std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFFu);
    const int page = Texture_CreateFromPixels(64, 32, pixels.data(), pixels.size() * 4);
    const int freed = Texture_CreateFromPixels(64, 32, pixels.data(), pixels.size() * 4);
    ASSERT_GE(page, 0);
    ASSERT_GE(freed, 0);
    Texture_GetPage(page)->texelWidth = 1.0f / 128;
    Texture_GetPage(page)->texelHeight = 1.0f / 64;
    GRTexture* texture = Texture_GetGRTexture(page);
    // Freed before any handle is made, so the entry on this page names a texture that is already
    // gone.
    Texture_Free(freed);

    const TexturePageEntry entry = {10, 20, 8, 16, 0, 0, 8, 16, 8, 16, static_cast<int16_t>(page)};
    const TexturePageEntry onFreed = {10, 20, 8, 16, 0, 0, 8, 16, 8, 16, static_cast<int16_t>(freed)};
    // A copy with equal contents but its own address. Its handle must become invalid without
    // touching the one for entry, so a handle belongs to the entry object and not to its values.
    const TexturePageEntry forgotten = entry;
    const int64_t handle = TextureHandle_Of(&entry);
    const int64_t onFreedHandle = TextureHandle_Of(&onFreed);
    const int64_t stale = TextureHandle_Of(&forgotten);
    TextureHandle_Forget(&forgotten);
    ASSERT_GE(handle, kTextureHandleBase);

    const float mappedU = (0.5f * 8 + 10) / 128, mappedV = (1.0f * 16 + 20) / 64;
    // A handle whose entry lies on a freed page is accepted, unlike the freed id itself: it draws
    // with the white texture and coordinates of (0, 0). The live handle plus 2^32 has the same low
    // 32 bits as the handle, so refusing it shows that the value is not cut to 32 bits first.
    const struct {
        int64_t value;
        const char* what;
        bool refused;
        GRTexture* texture; // bound for the draw; null: the white texture
        float u, v;         // of a vertex given (0.5, 1)
    } cases[] = {
        {-1, "-1", false, nullptr, 0.5f, 1.0f},
        {page, "a texture id", false, texture, 0.5f, 1.0f},
        {handle, "a live handle", false, texture, mappedU, mappedV},
        {onFreedHandle, "a handle of an entry on a freed page", false, nullptr, 0.0f, 0.0f},
        {freed, "a freed texture id", true, nullptr, 0, 0},
        {-2, "-2", true, nullptr, 0, 0},
        {16384, "16384", true, nullptr, 0, 0},
        {16385, "16385, not a handle", true, nullptr, 0, 0},
        {stale, "a forgotten handle", true, nullptr, 0, 0},
        {kTextureHandleBase + kTextureHandleSlots - 1, "a value of the handle range naming no entry", true,
         nullptr, 0, 0},
        {handle + (int64_t{1} << 20), "the live handle's slot in another generation", true, nullptr, 0, 0},
        {handle + (int64_t{1} << 32), "the live handle plus 2^32", true, nullptr, 0, 0},
        {std::numeric_limits<int64_t>::max(), "INT64_MAX", true, nullptr, 0, 0},
        {std::numeric_limits<int64_t>::min(), "INT64_MIN", true, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        try {
            Draw_PrimitiveBegin(kPrimitivePointList, c.value);
            EXPECT_FALSE(c.refused) << c.what << " was taken";
        } catch (const ScriptRuntimeError& e) {
            EXPECT_TRUE(c.refused) << c.what << ": " << e.what();
            EXPECT_STREQ(e.what(), "Illegal texture supplied.") << c.what;
            // A refused begin leaves nothing to draw, so the vertex and texture checks are
            // skipped.
            continue;
        }
        Draw_VertexTexture(1, 2, 0.5f, 1.0f);
        Draw_PrimitiveEnd();
        const Drawn d = One();
        ASSERT_EQ(d.v.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(d.v[0].u, c.u) << c.what;
        EXPECT_FLOAT_EQ(d.v[0].v, c.v) << c.what;
        // Checked after One has flushed the batch, so the stage holds the texture of this draw. A
        // null in the table stands for the white texture, which is what untextured primitives are
        // drawn with.
        EXPECT_EQ(backend.stages[0], (c.texture ? c.texture : Texture_White())->gpu) << c.what;
    }
}

} // namespace
