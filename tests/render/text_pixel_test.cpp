// Text drawn from a font page on a real GL context, read back exactly with point sampling: a glyph's
// quad (its rectangle widened by one texel) lands where each line operation puts it, the ascender lifts
// it, scaled quads keep their texels, glyphs advance by their shift; the colour variants tint white
// ink exactly; the text layout's alignments move whole lines; outside version-2 mode "#" breaks the
// line, in version-2 mode it is a character (here without a glyph, so nothing and no advance).
#include <cmath>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/render/text.h"
#include "tests/gpu/gl_test_context.h"

namespace {

constexpr int kW = 64, kH = 64, kPage = 16;
constexpr uint32_t kBlack = 0xFF000000u;

struct GlyphSpec {
    uint16_t code;
    int16_t x, y, w, h, shift, offset;
    bool white; // white ink; otherwise a pattern of distinct opaque texels
};
const GlyphSpec kGlyphs[] = {
    {'A', 2, 2, 3, 4, 4, 0, true},
    {'B', 8, 2, 2, 4, 3, 3, false},
};

uint32_t Texel(int u, int v) {
    for (const GlyphSpec& g : kGlyphs)
        if (u >= g.x && v >= g.y && u < g.x + g.w && v < g.y + g.h)
            return g.white ? 0xFFFFFFFFu
                           : 0xFF000000u | static_cast<uint32_t>(40 + 50 * (u - g.x)) |
                                 static_cast<uint32_t>(30 + 40 * (v - g.y)) << 8 | 0x600000u;
    return 0u;
}

class TextPixelTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        GPU_SetTextureInterpolation(false);
        PlainDrawing();
        Target(kW, kH);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Graphics_SetViewArea(0, 0, kW, kH, 0);
        Draw_ResetState();
        Draw_SetColour(0xFFFFFF);
        std::vector<uint32_t> pixels(kPage * kPage);
        for (int v = 0; v < kPage; ++v)
            for (int u = 0; u < kPage; ++u) pixels[static_cast<size_t>(v * kPage + u)] = Texel(u, v);
        page = Texture_CreateFromPixels(kPage, kPage, pixels.data(), pixels.size() * 4);
        ASSERT_GE(page, 0);
        auto font = std::make_unique<CFontTW>();
        for (const GlyphSpec& s : kGlyphs) {
            FontGlyph g;
            g.codePoint = s.code;
            g.x = s.x, g.y = s.y, g.width = s.w, g.height = s.h, g.shift = s.shift, g.offset = s.offset;
            font->glyphs.push_back(g);
        }
        font->SortGlyphs();
        font->ownedEntry = std::make_unique<TexturePageEntry>(
            TexturePageEntry{0, 0, kPage, kPage, 0, 0, kPage, kPage, kPage, kPage, static_cast<int16_t>(page)});
        font->entry = font->ownedEntry.get();
        Font_Init();
        Font_ResetSlots(1);
        Font_FillSlot(0, std::move(font), "fnt_page");
        Text_SetFont(0);
        GameHeader_SetVersionTwoMode(true);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBatch_Flush();
            Text_Free();
            Font_Init();
            GameHeader_SetVersionTwoMode(false);
        }
        GlContextTest::TearDown();
    }
    CFontTW& Font() { return *Font_Data(0); }
    void Clear() { Graphics_Clear(kBlack, 1.0f, 0, 7); }
    std::vector<uint32_t> Pixels() {
        VertexBatch_Flush();
        return Read(kW, kH);
    }
    // A glyph's quad at (left, top) with scale (sx, sy): each pixel whose centre falls inside shows the
    // texel it maps to (the rectangle widened by one texel), tinted.
    struct Quad {
        char code;
        float left, top, sx, sy;
    };
    void ExpectQuads(const std::vector<Quad>& quads, uint32_t tint = 0xFFFFFFFFu, const char* what = "") {
        std::vector<uint32_t> expected(static_cast<size_t>(kW * kH), kBlack);
        for (const Quad& q : quads) {
            const GlyphSpec* g = nullptr;
            for (const GlyphSpec& s : kGlyphs)
                if (s.code == q.code) g = &s;
            const float right = q.left + static_cast<float>(g->w + 2) * q.sx;
            const float bottom = q.top + static_cast<float>(g->h + 2) * q.sy;
            for (int py = 0; py < kH; ++py)
                for (int px = 0; px < kW; ++px) {
                    const float cx = static_cast<float>(px) + 0.5f, cy = static_cast<float>(py) + 0.5f;
                    if (cx < q.left || cx >= right || cy < q.top || cy >= bottom) continue;
                    const int u = g->x - 1 + static_cast<int>(std::floor((cx - q.left) / q.sx));
                    const int v = g->y - 1 + static_cast<int>(std::floor((cy - q.top) / q.sy));
                    expected[static_cast<size_t>(py * kW + px)] = Texel(u, v) & tint;
                }
        }
        const std::vector<uint32_t> p = Pixels();
        int wrong = 0;
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i] != expected[i] && ++wrong <= 4)
                ADD_FAILURE() << what << " pixel " << i % kW << "," << i / kW << ": " << std::hex << p[i]
                              << " expected " << expected[i];
        EXPECT_EQ(wrong, 0) << what;
    }
    int page = -1;
};

const uint32_t kB[] = {'B', 0};
const uint32_t kAB[] = {'A', 'B', 0};

TEST_F(TextPixelTest, LineOperationsPlaceGlyphQuads) {
    // Glyph B has offset 3: with x scale 2 DrawLine puts its quad at pen x + 5, DrawLineTransformed at
    // pen x + 4 (and one scaled texel higher).
    const struct {
        const char* what;
        std::function<void()> draw;
        std::vector<Quad> quads;
    } table[] = {
        {"DrawLine", [&] { Font().DrawLine(10, 20, kB, 0xFFFFFF, 1); }, {{'B', 12, 19, 1, 1}}},
        {"DrawLine with the font's scale", [&] {
             Font().xscale = Font().yscale = 2;
             Font().DrawLine(10, 20, kB, 0xFFFFFF, 1);
             Font().xscale = Font().yscale = 1;
         }, {{'B', 15, 19, 2, 2}}},
        {"DrawLineTransformed at angle 0", [&] { Font().DrawLineTransformed(10, 20, kB, 2, 2, 0, 0xFFFFFF, 1); },
         {{'B', 14, 18, 2, 2}}},
        {"glyphs advance by their shift", [&] { Font().DrawLine(10, 20, kAB, 0xFFFFFF, 1); },
         {{'A', 9, 19, 1, 1}, {'B', 16, 19, 1, 1}}},
        {"scaled advance", [&] { Font().DrawLineTransformed(10, 20, kAB, 2, 1, 0, 0xFFFFFF, 1); },
         {{'A', 8, 19, 2, 1}, {'B', 22, 19, 2, 1}}},
        {"the ascender lifts the line", [&] {
             Font().ascenderOffset = 3;
             Font().DrawLine(10, 20, kB, 0xFFFFFF, 1);
             Font().ascenderOffset = 0;
         }, {{'B', 12, 16, 1, 1}}},
    };
    for (const auto& row : table) {
        Clear();
        row.draw();
        ExpectQuads(row.quads, 0xFFFFFFFFu, row.what);
    }
}

TEST_F(TextPixelTest, ColourVariantsTintWhiteInk) {
    const uint32_t c = 0x2060C0;
    const uint32_t kA[] = {'A', 0};
    Font().DrawLine(10, 20, kA, c, 1);
    ExpectQuads({{'A', 9, 19, 1, 1}}, 0xFF000000u | c, "DrawLine");
    Clear();
    Font().DrawLineColour(10, 20, kA, c, c, c, c, 1);
    ExpectQuads({{'A', 9, 19, 1, 1}}, 0xFF000000u | c, "DrawLineColour");
    Clear();
    Font().DrawLineTransformedColour(10, 20, kA, 1, 1, 0, c, c, c, c, 1);
    ExpectQuads({{'A', 9, 19, 1, 1}}, 0xFF000000u | c, "DrawLineTransformedColour");
    // Through the text layout in the draw colour.
    Clear();
    Draw_SetColour(c);
    Text_Draw(10, 20, "A", -1, -1);
    ExpectQuads({{'A', 9, 19, 1, 1}}, 0xFF000000u | c, "Text_Draw");
}

TEST_F(TextPixelTest, AlignmentsMoveWholeLines) {
    // Line height 4; three lines 15 apart centred vertically start (3 x 15) / 2 = 22 higher.
    Text_SetValign(1);
    Text_Draw(10, 40, "B\nB\nB", 15, -1);
    ExpectQuads({{'B', 12, 17, 1, 1}, {'B', 12, 32, 1, 1}, {'B', 12, 47, 1, 1}}, 0xFFFFFFFFu, "middle");
    Clear();
    // Right-aligned: each line ends at x; bottom-aligned with the line height as separation.
    Text_SetValign(2);
    Text_SetHalign(2);
    Text_Draw(30, 40, "AB\nB", -1, -1);
    ExpectQuads({{'A', 22, 31, 1, 1}, {'B', 29, 31, 1, 1}, {'B', 29, 35, 1, 1}}, 0xFFFFFFFFu, "right, bottom");
    Clear();
    // Centred across: half the width to the left, 3 for the layout's lines, 3.5 when transformed.
    Text_SetValign(0);
    Text_SetHalign(1);
    Text_Draw(30, 40, "AB", -1, -1);
    ExpectQuads({{'A', 26, 39, 1, 1}, {'B', 33, 39, 1, 1}}, 0xFFFFFFFFu, "centred");
    Clear();
    Text_DrawTransformed(30.5f, 40, "AB", -1, -1, 1, 1, 0);
    ExpectQuads({{'A', 26, 39, 1, 1}, {'B', 33, 39, 1, 1}}, 0xFFFFFFFFu, "centred, transformed");
}

TEST_F(TextPixelTest, HashBreaksLinesOnlyOutsideVersionTwoMode) {
    Text_Draw(10, 20, "B#B", 8, -1);
    // No glyph for "#" and none for U+25AF: nothing drawn, no advance.
    ExpectQuads({{'B', 12, 19, 1, 1}, {'B', 15, 19, 1, 1}}, 0xFFFFFFFFu, "version-2 mode");
    Clear();
    GameHeader_SetVersionTwoMode(false);
    Text_SetFont(0);
    Text_Draw(10, 20, "B#B\\#", 8, -1);
    ExpectQuads({{'B', 12, 19, 1, 1}, {'B', 12, 27, 1, 1}}, 0xFFFFFFFFu, "outside version-2 mode");
}

} // namespace
