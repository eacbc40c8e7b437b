// M-ORB's text: a sprite font made from sprite 7 of its data file with font_add_sprite(7, 33, false, 1),
// as the game makes it, drawn into a surface on a real GL context. "HI" and a whole line of the game's
// character set come out glyph for glyph at an advance of 4 and a line pitch of 6, every ink pixel exactly
// the colour asked for and nothing else drawn; draw_text_ext_colour breaks its lines at the wrap width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/graphic_registration.h"
#include "engine/app/resource_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/render/surfaces.h"
#include "engine/render/text.h"
#include "game/game_start.h"
#include "tests/game/data/morb_gl_fixture.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/morb_assets.h"
#include "tools/game_data_builder/sprite_art.h"

namespace {

using builtincall::Arg;

constexpr int32_t kAdvance = 4, kPitch = 6, kGlyphW = 3, kGlyphH = 6;

class MorbFontTest : public MorbGlTest {
protected:
    void SetUp() override {
        MorbGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        Resource_RegisterFunctions();
        art = MorbAssets_FontArt();
        ASSERT_EQ(art.frames.size(), 94u);
    }
    // A cleared surface of w x h as the target.
    int32_t Target(int32_t w, int32_t h) {
        const int32_t id = Surface_Create(w, h);
        EXPECT_TRUE(Surface_SetTarget(0, id));
        Draw_ClearAlpha(0, 0.0);
        width = w;
        height = h;
        expected.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
        return id;
    }
    // What a line of text in the sprite font puts at (x, y): each glyph's art, ink in the colour.
    void ExpectLine(const std::string& text, int32_t x, int32_t y, uint32_t colour) {
        for (size_t i = 0; i < text.size(); ++i) {
            const int32_t code = static_cast<unsigned char>(text[i]);
            if (code == ' ') continue;
            const auto& frame = art.frames[static_cast<size_t>(code - 33)];
            for (int32_t py = 0; py < kGlyphH; ++py)
                for (int32_t px = 0; px < kGlyphW; ++px)
                    if (frame[static_cast<size_t>(py * kGlyphW + px)] == gamedata::kArtInk)
                        expected[static_cast<size_t>(y + py) * static_cast<size_t>(width) +
                                 static_cast<size_t>(x + kAdvance * static_cast<int32_t>(i) + px)] =
                            0xFF000000u | colour;
        }
    }
    void Check(int32_t id) {
        ASSERT_TRUE(Surface_ResetTargetDirect());
        std::unique_ptr<TBitmap> bitmap = Surface_GrabPixels(id, 0, 0, width, height);
        ASSERT_NE(bitmap, nullptr);
        int wrong = 0;
        for (int32_t row = 0; row < height; ++row) {
            uint8_t* line = nullptr;
            bitmap->ScanLine(row, &line, nullptr);
            const auto* words = reinterpret_cast<const uint32_t*>(line);
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t want = expected[static_cast<size_t>(row) * static_cast<size_t>(width) +
                                               static_cast<size_t>(x)];
                if (words[x] != want && ++wrong <= 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << row << "): " << std::hex << words[x] << " instead of "
                                  << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        Surface_Free(id, true);
    }
    int32_t MakeFont() {
        const int32_t font = static_cast<int32_t>(builtincall::Real("font_add_sprite", {7, 33, 0, 1}));
        EXPECT_GE(font, 0);
        builtincall::Call("draw_set_font", {static_cast<double>(font)});
        return font;
    }
    gamedata::SpriteArt art;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> expected;
};

TEST_F(MorbFontTest, TheSpriteFontHasTheGamesMetrics) {
    const int32_t font = MakeFont();
    const CFontTW* f = Font_Data(font);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->glyphs.size(), 95u) << "94 characters and the added space";
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLineHeight(), kPitch);
    for (const FontGlyph& g : f->glyphs) EXPECT_EQ(g.shift, kAdvance) << g.codePoint;
    EXPECT_EQ(Text_StringWidth("HI", -1, -1), 2 * kAdvance);
    EXPECT_EQ(Text_StringHeight("HI\nHI", -1, -1), 2 * kPitch);
}

TEST_F(MorbFontTest, HiInTheDrawColour) {
    MakeFont();
    const uint32_t c = 0x3080F0;
    const int32_t id = Target(16, 8);
    builtincall::Call("draw_set_colour", {static_cast<double>(c)});
    builtincall::CallArgs("draw_text", {Arg(2), Arg(1), Arg("HI")});
    ExpectLine("HI", 2, 1, c);
    Check(id);
}

TEST_F(MorbFontTest, AWholeLineOfTheCharacterSet) {
    MakeFont();
    std::string line;
    for (int c = 33; c <= 126; ++c) line += static_cast<char>(c);
    const uint32_t c = 0x21C04A;
    const int32_t id = Target(384, 8);
    builtincall::CallArgs("draw_text_colour", {Arg(1), Arg(1), Arg(line), Arg(static_cast<double>(c)),
                                               Arg(static_cast<double>(c)), Arg(static_cast<double>(c)),
                                               Arg(static_cast<double>(c)), Arg(1)});
    ExpectLine(line, 1, 1, c);
    Check(id);
    EXPECT_EQ(Text_StringWidth(line.c_str(), -1, -1), 94 * kAdvance);
}

TEST_F(MorbFontTest, DrawTextExtColourBreaksAtTheWrapWidth) {
    MakeFont();
    const uint32_t c = 0xFFFFFF;
    const int32_t id = Target(32, 24);
    // "AB CD" is 20 wide: at 12 the second word goes to the next line, 6 lower; "EFGH" overflows whole.
    builtincall::CallArgs("draw_text_ext_colour", {Arg(0), Arg(0), Arg("AB CD EFGH"), Arg(-1), Arg(12),
                                                   Arg(static_cast<double>(c)), Arg(static_cast<double>(c)),
                                                   Arg(static_cast<double>(c)), Arg(static_cast<double>(c)),
                                                   Arg(1)});
    ExpectLine("AB", 0, 0, c);
    ExpectLine("CD", 0, kPitch, c);
    ExpectLine("EFGH", 0, 2 * kPitch, c);
    Check(id);
}

} // namespace
