// Text_DrawColour's path for text in a sprite font, which lays out only what the view can show, on a
// real GL context: every text below, drawn through it and through the general path (the test hook
// Text_SetViewCulling(false)), gives the same picture pixel for pixel, under several views, in a
// fixed-width and a proportional font whose map holds a break space with ink (U+2003); and a long line
// or many lines are laid out only about as far as the view reaches.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/render/text.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/render/bitmap_sprite.h"

namespace {

constexpr int kW = 64, kH = 48;
constexpr uint32_t kBlack = 0xFF000000u;
// The font map: frame i is the glyph of its i-th code point.
const char kMap[] = "ABCD\xE2\x80\x83";

// Ink in every frame, different per frame and per texel; frame 1 is narrower than its cell, so the
// proportional font crops it.
uint32_t Glyph(int f, int x, int y) {
    if (f == 1 && x == 0) return 0;
    return 0xFF000000u | static_cast<uint32_t>(60 + 40 * x) | static_cast<uint32_t>(30 + 30 * y) << 8 |
           static_cast<uint32_t>(50 + 40 * f) << 16;
}

class TextViewCullingTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        GPU_SetTextureInterpolation(false);
        PlainDrawing();
        Target(kW, kH);
        Draw_ResetState();
        Surface_SetSpriteCullBypass(0);
        Sprite_ResetSlots(1);
        ASSERT_TRUE(Sprite_FillSlot(0, MakeBitmapSprite(3, 5, 5, 0, 0, Glyph), "spr_glyphs"));
        Font_Init();
        Font_ResetSlots(2);
        for (int32_t slot = 0; slot < 2; ++slot) {
            auto font = std::make_unique<CFontTW>();
            font->CreateFromSprite(0, kMap, slot == 1, 1);
            ASSERT_TRUE(font->IsValid());
            Font_FillSlot(slot, std::move(font), slot == 0 ? "fnt_fixed" : "fnt_proportional");
        }
        GameHeader_SetVersionTwoMode(true);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBatch_Flush();
            Text_SetViewCulling(true);
            Text_Free();
            Font_Init();
            Sprite_FreeAll();
            GameHeader_SetVersionTwoMode(false);
        }
        GlContextTest::TearDown();
    }
    std::vector<uint32_t> Picture(bool culling, float x, float y, const std::string& text, int32_t separation) {
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Text_SetViewCulling(culling);
        Text_DrawColour(x, y, text.c_str(), separation, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
        VertexBatch_Flush();
        return Read(kW, kH);
    }
};

std::string Repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST_F(TextViewCullingTest, DrawsWhatTheGeneralPathDraws) {
    const std::string em = "\xE2\x80\x83";
    const struct {
        const char* what;
        float x, y;
        std::string text;
        int32_t separation;
    } texts[] = {
        {"one word", 2, 2, "ABCD", -1},
        {"a long line from left of the view to past its right", -100.5f, 10, Repeat("ABCD", 300), -1},
        {"lines from above the view to below it", 3, -200, Repeat("AB\nCDA\n", 60), -1},
        {"no separation", 0, 4, "AAA\nBBB\nCCC", 0},
        {"CR LF, LF CR, CR CR and LF LF", 0, 0, "A  \r\nB\n\rC\r\rD\n\nE", 7},
        {"break spaces ending lines are left out", 0, 0, "A" + em + "B" + em + em + "\nC" + em + em, 7},
        {"the view ends inside a run of break spaces the line ends with", 0, 8, Repeat("A", 15) + Repeat(em, 30), -1},
        {"the view ends inside a run of break spaces before ink", 0, 8, Repeat("A", 15) + Repeat(em, 30) + "B", -1},
        {"an overlong zero ends what is drawn of its line", 0, 0,
         "AB\xC0\x80" "CD\nA" + em + "\xC0\x80" + em + "\nB", 7},
        {"an overlong zero left of the view ends its line there", -200, 0,
         Repeat("A", 20) + "\xC0\x80" + Repeat("B", 60), 7},
        {"a sequence cut short takes the line feed into it", 0, 0, "A\xE2\nB\nC", 7},
        {"an overlong line feed breaks the line", 0, 0, "A\xC0\x8A" "B", 7},
        {"lines of nothing but break spaces", 5, 5, em + "\n" + em + em + "\n\nD", 7},
    };
    const struct {
        const char* what;
        float x, y, angle;
    } views[] = {{"the target's own view", 0, 0, 0}, {"a moved view", 20, -10, 0}, {"a turned view", 0, 0, 30}};
    int inked = 0;
    for (const auto& view : views)
        for (int32_t font = 0; font < 2; ++font)
            for (const auto& t : texts) {
                SCOPED_TRACE(std::string(view.what) + ", font " + std::to_string(font) + ": " + t.what);
                Graphics_SetViewArea(view.x, view.y, kW, kH, view.angle);
                Text_SetFont(font);
                const std::vector<uint32_t> culled = Picture(true, t.x, t.y, t.text, t.separation);
                const std::vector<uint32_t> whole = Picture(false, t.x, t.y, t.text, t.separation);
                ASSERT_EQ(culled.size(), whole.size());
                int differ = 0;
                for (size_t i = 0; i < culled.size(); ++i)
                    if (culled[i] != whole[i] && ++differ <= 4)
                        ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << ": " << std::hex << culled[i]
                                      << " instead of " << whole[i];
                EXPECT_EQ(differ, 0);
                for (uint32_t p : whole) inked += p != kBlack;
            }
    EXPECT_GT(inked, 0);
}

TEST_F(TextViewCullingTest, ALongLineOrManyLinesAreLaidOutOnlyAboutAsFarAsTheViewReaches) {
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    Text_SetFont(0);
    const struct {
        const char* what;
        float y;
        std::string text;
    } cases[] = {
        {"one line of 100000 glyphs", 0, Repeat("A", 100000)},
        {"10000 lines, the first at the top", 0, Repeat("AB\n", 10000)},
        {"10000 lines, the last ones in the view", -49980, Repeat("AB\n", 10000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        const int64_t before = Text_LaidOutCodePoints();
        Text_DrawColour(0, c.y, c.text.c_str(), -1, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
        // A view 64 wide and 48 high shows 16 glyphs of a line and 8 lines.
        EXPECT_LE(Text_LaidOutCodePoints() - before, 64);
        VertexBatch_Flush();
    }
}

} // namespace
