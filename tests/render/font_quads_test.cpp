// The vertices a font's line operations write, read from the recording back end: each glyph's quad
// corners and texture coordinates (the rectangle widened by a texel, the entry's source offset, the
// debug font's half-texel padding), the rotated form's corners, the colour words with the alpha byte
// and with corner ids, and the own texture without an entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/gpu/colour.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/font.h"
#include "tests/gpu/recording_backend.h"

namespace {

struct XYUV {
    float x, y, u, v;
};

class FontQuadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GR_Init(&backend, 64, 48, 0);
        TexturePageTable_Clear();
        Draw_ResetState();
        std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFFu);
        page = Texture_CreateFromPixels(64, 32, pixels.data(), pixels.size() * 4);
        ASSERT_GE(page, 0);
        Texture_GetPage(page)->texelWidth = 1.0f / 128;
        Texture_GetPage(page)->texelHeight = 1.0f / 64;
        FontGlyph g;
        g.codePoint = 'A';
        g.x = 3, g.y = 4, g.width = 5, g.height = 6, g.shift = 7, g.offset = 2;
        font.glyphs.push_back(g);
        font.SortGlyphs();
        font.ownedEntry = std::make_unique<TexturePageEntry>(
            TexturePageEntry{10, 20, 30, 10, 0, 0, 30, 10, 30, 10, static_cast<int16_t>(page)});
        font.entry = font.ownedEntry.get();
        VertexBatch_Flush();
        backend.draws.clear();
    }
    void TearDown() override {
        VertexBatch_Flush();
        font.Clear();
        Draw_ResetState();
        TexturePages_FreeAll();
        GR_Shutdown();
    }
    std::vector<QuadVertex> Drawn() {
        VertexBatch_Flush();
        return backend.TakeVertices<QuadVertex>();
    }
    static void Expect(const std::vector<QuadVertex>& got, const std::vector<XYUV>& want, const char* what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << what << " vertex " << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << what << " vertex " << i;
            EXPECT_FLOAT_EQ(got[i].u, want[i].u) << what << " vertex " << i;
            EXPECT_FLOAT_EQ(got[i].v, want[i].v) << what << " vertex " << i;
        }
    }
    // TL, TR, BR, BR, BL, TL.
    static std::vector<XYUV> Quad(XYUV tl, XYUV tr, XYUV br, XYUV bl) { return {tl, tr, br, br, bl, tl}; }
    RecordingBackend backend;
    int page = -1;
    CFontTW font;
};

const uint32_t kA[] = {'A', 0};
constexpr float U(float px) { return px / 128; }
constexpr float V(float py) { return py / 64; }

TEST_F(FontQuadsTest, GlyphQuadsOfEachLineOperation) {
    // The glyph rectangle widened by a texel, at the entry's source (10, 20): texels 12 .. 19 across,
    // 23 .. 31 down.
    const float uL = U(12), uR = U(19), vT = V(23), vB = V(31);
    font.DrawLine(100, 50, kA, 0xFFFFFF, 1);
    Expect(Drawn(), Quad({101, 49, uL, vT}, {108, 49, uR, vT}, {108, 57, uR, vB}, {101, 57, uL, vB}), "DrawLine");

    font.DrawLineTransformed(100, 50, kA, 2, 3, 0, 0xFFFFFF, 1);
    Expect(Drawn(), Quad({102, 47, uL, vT}, {116, 47, uR, vT}, {116, 71, uR, vB}, {102, 71, uL, vB}),
           "DrawLineTransformed, angle 0");

    // 90 degrees: the line runs up the screen; the glyph's width goes up, its height to the right.
    font.DrawLineTransformed(100, 50, kA, 1, 1, 90, 0xFFFFFF, 1);
    Expect(Drawn(), Quad({99, 49, uL, vT}, {99, 42, uR, vT}, {107, 42, uR, vB}, {107, 49, uL, vB}),
           "DrawLineTransformed, angle 90");

    // The ascender moves the pen up the rotated line's "up": x - sin, y - cos.
    font.ascenderOffset = 2;
    font.DrawLineTransformed(100, 50, kA, 1, 1, 90, 0xFFFFFF, 1);
    Expect(Drawn(), Quad({97, 49, uL, vT}, {97, 42, uR, vT}, {105, 42, uR, vB}, {105, 49, uL, vB}),
           "rotated, with an ascender");
    font.ascenderOffset = 0;

    // The debug font's half-texel padding widens positions and texture rectangle alike.
    font.texelPadding = 0.5f;
    font.DrawLine(100, 50, kA, 0xFFFFFF, 1);
    Expect(Drawn(),
           Quad({100.5f, 48.5f, U(11.5f), V(22.5f)}, {108.5f, 48.5f, U(19.5f), V(22.5f)},
                {108.5f, 57.5f, U(19.5f), V(31.5f)}, {100.5f, 57.5f, U(11.5f), V(31.5f)}),
           "half-texel padding");
    font.texelPadding = 0;

    // Without an entry the own texture's coordinates start at the page's corner.
    font.ownedEntry.reset();
    font.entry = nullptr;
    font.ownTextureId = page;
    font.DrawLine(100, 50, kA, 0xFFFFFF, 1);
    Expect(Drawn(), Quad({101, 49, U(2), V(3)}, {108, 49, U(9), V(3)}, {108, 57, U(9), V(11)}, {101, 57, U(2), V(11)}),
           "own texture");
    font.ownTextureId = -1; // the page belongs to the fixture
    font.DrawLine(100, 50, kA, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty()) << "neither entry nor own texture: nothing";
}

TEST_F(FontQuadsTest, ColourWordsAndCornerIds) {
    const struct {
        float alpha;
        bool cornerIds;
        uint32_t tl, tr, br, bl;
    } table[] = {
        {1.0f, false, 0xFF123456u, 0xFF123456u, 0xFF123456u, 0xFF123456u},
        {0.5f, false, 0x7F123456u, 0x7F123456u, 0x7F123456u, 0x7F123456u},
        {2.0f, false, 0xFF123456u, 0xFF123456u, 0xFF123456u, 0xFF123456u},
        {-1.0f, false, 0x00123456u, 0x00123456u, 0x00123456u, 0x00123456u},
        {1.0f, true, 0xFF123456u, 0xFF123457u, 0xFF133456u, 0xFF133457u},
    };
    for (const auto& row : table) {
        Draw_SetCornerId(row.cornerIds);
        font.DrawLine(100, 50, kA, 0x123456, row.alpha);
        const std::vector<QuadVertex> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour, row.tl) << row.alpha;
        EXPECT_EQ(v[1].colour, row.tr) << row.alpha;
        EXPECT_EQ(v[2].colour, row.br) << row.alpha;
        EXPECT_EQ(v[4].colour, row.bl) << row.alpha;
    }
    Draw_SetCornerId(false);
}

// The gradient runs over the whole line: each glyph's left and right edges take the colours at their
// share of the line's width (the font's own x scale), top edge from c1 to c2, bottom from c4 to c3.
TEST_F(FontQuadsTest, GradientsSpanTheLine) {
    FontGlyph b = font.glyphs[0];
    b.codePoint = 'B';
    b.shift = 3;
    font.glyphs.push_back(b);
    font.SortGlyphs();
    const uint32_t c1 = 0x0000FF, c2 = 0xFF0000, c3 = 0x00FF00, c4 = 0xFFFFFF;
    const uint32_t kAB[] = {'A', 'B', 0};
    font.DrawLineColour(100, 50, kAB, c1, c2, c3, c4, 1);
    const std::vector<QuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    // Width 10: A spans 0 .. 0.7, B 0.7 .. 1.
    const double edges[2][2] = {{0.0, 0.7}, {0.7, 1.0}};
    for (int glyph = 0; glyph < 2; ++glyph) {
        float left = 1e9f, top = 1e9f;
        for (int k = 0; k < 6; ++k) {
            left = std::min(left, v[static_cast<size_t>(6 * glyph + k)].x);
            top = std::min(top, v[static_cast<size_t>(6 * glyph + k)].y);
        }
        const double t0 = edges[glyph][0], t1 = edges[glyph][1];
        for (int k = 0; k < 6; ++k) {
            const QuadVertex& q = v[static_cast<size_t>(6 * glyph + k)];
            const bool isLeft = q.x == left, isTop = q.y == top;
            const uint32_t want = isTop ? Colour_Merge(c1, c2, isLeft ? t0 : t1) : Colour_Merge(c4, c3, isLeft ? t0 : t1);
            EXPECT_EQ(q.colour & 0xFFFFFFu, want) << "glyph " << glyph << " vertex " << k;
            EXPECT_EQ(q.colour >> 24, 0xFFu);
        }
    }
    // The glyph B starts at the pen advanced by A's shift; its offset is not scaled here.
    float leftB = 1e9f;
    for (int k = 6; k < 12; ++k) leftB = std::min(leftB, v[static_cast<size_t>(k)].x);
    EXPECT_FLOAT_EQ(leftB, 100 + 7 + 2 - 1);
}

// Colours that do not change along the line (c1 = c2 on top, c4 = c3 below) give every glyph exactly
// the blend's colours, which are the colours' 24 bits: whatever lies above them, and also where a
// glyph's share of the line falls outside it (a negative shift, a line of width 0).
TEST_F(FontQuadsTest, ColoursEvenAlongTheLineGiveTheBlendsColours) {
    FontGlyph b = font.glyphs[0];
    b.codePoint = 'B';
    font.glyphs.push_back(b);
    const struct {
        int16_t shiftB;
        uint32_t top, bottom;
    } rows[] = {
        {3, 0x123456, 0x654321},
        {3, 0xAB00FF7F, 0xFF000000},  // bits above the colour are dropped, as the blend drops them
        {-12, 0x0000FF, 0xFFFFFF},    // B's share of the line lies outside it
        {-7, 0x808080, 0x010203},     // the line is 0 wide
    };
    const uint32_t kABA[] = {'A', 'B', 'A', 0};
    for (const auto& row : rows) {
        font.glyphs[1].shift = row.shiftB;
        font.SortGlyphs();
        font.DrawLineColour(100, 50, kABA, row.top, row.top, row.bottom, row.bottom, 1);
        const std::vector<QuadVertex> v = Drawn();
        ASSERT_EQ(v.size(), 18u) << row.shiftB;
        float top = 1e9f;
        for (const QuadVertex& q : v) top = std::min(top, q.y);
        const uint32_t wantTop = Colour_Merge(row.top, row.top, 0.5);
        const uint32_t wantBottom = Colour_Merge(row.bottom, row.bottom, 0.5);
        EXPECT_EQ(wantTop, row.top & 0xFFFFFFu);
        for (const QuadVertex& q : v) {
            EXPECT_EQ(q.colour & 0xFFFFFFu, q.y == top ? wantTop : wantBottom) << row.shiftB;
            EXPECT_EQ(q.colour >> 24, 0xFFu);
        }
    }
}

} // namespace
