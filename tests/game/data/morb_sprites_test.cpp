// M-ORB's sprites 0-10 in the data file the build writes: each has the size, frame count and origin the
// game's drawing relies on, each frame drawn into a surface on a real GL context shows its art
// (game/assets/sprites) pixel for pixel (ink white and opaque, clear texels clear, nothing around it),
// and the bars, highlights and caret the game draws with them cover exactly their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "game/game_start.h"
#include "tests/game/data/morb_gl_fixture.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/morb_assets.h"
#include "tests/support/surface_pixels.h"
#include "tools/game_data_builder/sprite_art.h"

namespace {

struct MorbSprite {
    int32_t index;
    const char* name;
    const char* art;
    int32_t width, height, frames, xOrigin, yOrigin;
};
// What the game draws with each sprite: the indentation mark (1), the caret (2, frames 0 and 1 as it
// blinks), the icon sheet (3, 8 x 8: tab icons 0-4, page and add cells 7 and 8, the error icon 14 over
// 15), one text cell (4: 4 x 6, origin at its top-left corner, stretched for highlights and error
// bars), the pointers (5, 9, 10: the ink in frame 0 over its outline in frame 1, the hot spot the
// origin), one pixel (6: the IDE's bars, scaled from its top-left corner) and the font (7: one 3 x 6
// frame per character from 33 to 126). Sprites 0 and 8 are drawn by nothing the game does.
const MorbSprite kSprites[] = {
    {0, "spr_orb", "orb.txt", 8, 8, 1, 0, 0},
    {1, "spr_indent", "indent.txt", 4, 6, 1, 0, 0},
    {2, "spr_caret", "caret.txt", 1, 6, 2, 1, 0},
    {3, "spr_icons", "icons.txt", 8, 8, 16, 0, 0},
    {4, "spr_select", "select.txt", 4, 6, 1, 0, 0},
    {5, "spr_pointer_press", "pointer_press.txt", 7, 9, 2, 2, 1},
    {6, "spr_pixel", "pixel.txt", 1, 1, 1, 0, 0},
    {7, "spr_font", "font.txt", 3, 6, 126 - 33 + 1, 0, 0},
    {8, "spr_pointer_text", "pointer_text.txt", 5, 9, 2, 2, 4},
    {9, "spr_pointer_hand", "pointer_hand.txt", 7, 9, 2, 2, 1},
    {10, "spr_pointer", "pointer.txt", 7, 8, 2, 1, 1},
};

gamedata::SpriteArt ReadArt(const MorbSprite& s) {
    gamedata::SpriteArt art;
    std::string why;
    EXPECT_TRUE(MorbAssets_ReadSpriteArt(s.art, &art, &why)) << s.art << ": " << why;
    return art;
}

class MorbSpritesTest : public MorbGlTest {
  protected:
    static std::vector<uint32_t> Pixels(int32_t id) {
        return SurfacePixels(id, Surface_GetWidth(id), Surface_GetHeight(id));
    }
};

TEST_F(MorbSpritesTest, SpritesHaveTheSizesFramesAndOriginsTheGameDrawsWith) {
    ASSERT_EQ(Sprite_Number(), 11);
    EXPECT_EQ(Sprite_CountUsed(), 11);
    for (const MorbSprite& s : kSprites) {
        SCOPED_TRACE(s.name);
        CSprite* sprite = Sprite_Data(s.index);
        ASSERT_NE(sprite, nullptr);
        EXPECT_STREQ(Sprite_GetName(s.index), s.name);
        EXPECT_EQ(Sprite_Find(s.name), s.index);
        EXPECT_EQ(sprite->kind, kSpriteBitmap);
        EXPECT_EQ(sprite->width, s.width);
        EXPECT_EQ(sprite->height, s.height);
        EXPECT_EQ(sprite->frameCount, s.frames);
        EXPECT_EQ(sprite->xOrigin, s.xOrigin);
        EXPECT_EQ(sprite->yOrigin, s.yOrigin);
        ASSERT_EQ(sprite->entries.size(), static_cast<size_t>(s.frames));
        const gamedata::SpriteArt art = ReadArt(s);
        EXPECT_EQ(art.width, s.width);
        EXPECT_EQ(art.height, s.height);
        EXPECT_EQ(art.frames.size(), static_cast<size_t>(s.frames));
    }
}

// The pointers: frame 1, drawn first in the background colour, covers all of frame 0's ink, so the ink
// always stands on its outline; the arrow's tip and the hand's fingertip are the hot spot.
TEST_F(MorbSpritesTest, PointerOutlinesCoverTheirInk) {
    for (const MorbSprite& s : kSprites) {
        if (s.index != 5 && s.index != 8 && s.index != 9 && s.index != 10) continue;
        SCOPED_TRACE(s.name);
        const gamedata::SpriteArt art = ReadArt(s);
        ASSERT_EQ(art.frames.size(), 2u);
        for (size_t p = 0; p < art.frames[0].size(); ++p) {
            if (art.frames[0][p] == gamedata::kArtInk) {
                EXPECT_EQ(art.frames[1][p], gamedata::kArtInk) << p;
            }
        }
        if (s.index == 9 || s.index == 10) {
            EXPECT_EQ(art.frames[0][static_cast<size_t>(s.yOrigin * s.width + s.xOrigin)], gamedata::kArtInk);
        }
    }
}

// Every frame of every sprite, drawn at its origin's place in a cell of its own (one pixel apart) on a
// surface cleared to opaque red, with blending off: ink reads back white and opaque, clear texels
// clear, and the red around each frame is untouched.
TEST_F(MorbSpritesTest, EachFrameDrawnIntoASurfaceMatchesItsArt) {
    constexpr uint32_t kRed = 0xFF0000FFu;
    for (const MorbSprite& s : kSprites) {
        SCOPED_TRACE(s.name);
        CSprite* sprite = Sprite_Data(s.index);
        ASSERT_NE(sprite, nullptr);
        const gamedata::SpriteArt art = ReadArt(s);
        ASSERT_EQ(art.frames.size(), static_cast<size_t>(s.frames));
        const int32_t cellW = s.width + 2, cellH = s.height + 2;
        const int32_t columns = std::min(s.frames, 16), rows = (s.frames + columns - 1) / columns;
        const int32_t w = columns * cellW, h = rows * cellH;
        std::vector<uint32_t> expected(static_cast<size_t>(w) * static_cast<size_t>(h), kRed);
        const int32_t id = Surface_Create(w, h);
        ASSERT_TRUE(Surface_SetTarget(0, id));
        Draw_ClearAlpha(0x0000FF, 1.0);
        for (int32_t f = 0; f < s.frames; ++f) {
            const int32_t left = (f % columns) * cellW + 1, top = (f / columns) * cellH + 1;
            sprite->Draw(static_cast<float>(f), static_cast<float>(left + s.xOrigin),
                         static_cast<float>(top + s.yOrigin), 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
            for (int32_t y = 0; y < s.height; ++y)
                for (int32_t x = 0; x < s.width; ++x)
                    expected[static_cast<size_t>(top + y) * static_cast<size_t>(w) +
                             static_cast<size_t>(left + x)] =
                        art.frames[static_cast<size_t>(f)][static_cast<size_t>(y * s.width + x)];
        }
        ASSERT_TRUE(Surface_ResetTargetDirect());
        const std::vector<uint32_t> pixels = Pixels(id);
        ASSERT_EQ(pixels.size(), expected.size());
        int32_t wrong = 0;
        for (size_t p = 0; p < pixels.size() && wrong < 8; ++p)
            if (pixels[p] != expected[p]) {
                ++wrong;
                ADD_FAILURE() << "pixel (" << p % static_cast<size_t>(w) << ", " << p / static_cast<size_t>(w)
                              << ") of frame cell "
                              << (p % static_cast<size_t>(w)) / static_cast<size_t>(cellW) +
                                     columns * ((p / static_cast<size_t>(w)) / static_cast<size_t>(cellH))
                              << ": " << std::hex << pixels[p] << " instead of " << expected[p];
            }
        Surface_Free(id, true);
    }
}

// The shapes the game's screens build from the sprites, drawn with the built-in its scripts call, on the
// 128 x 128 screen: the IDE's bars (sprite 6 scaled by (128, 8) from the top-left corner and by
// (128, -7) upwards from the bottom edge), a selection highlight of three columns and an error bar
// stretched by the screen width (sprite 4 from the corner of a text cell), and the caret (sprite 2 at a
// cell's corner) standing in the gap left of the cell's glyph, apart from the glyph itself.
TEST_F(MorbSpritesTest, BarsHighlightsAndCaretCoverTheirCells) {
    constexpr int32_t kSide = 128, ox = 1, oy = 9, wSep = 4, hSep = 6;
    constexpr uint32_t kInk = 0xFFFFFFFFu;
    std::vector<uint32_t> expected(static_cast<size_t>(kSide) * kSide, 0u);
    const auto fill = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                expected[static_cast<size_t>(y * kSide + x)] = kInk;
    };
    const int32_t id = Surface_Create(kSide, kSide);
    ASSERT_TRUE(Surface_SetTarget(0, id));
    Draw_ClearAlpha(0, 0.0);
    // As the game's scripts draw: draw_sprite_ext(sprite, frame, x, y, xscale, yscale, 0, colour, 1).
    Graphic_RegisterFunctions();
    const auto draw = [](int32_t sprite, int32_t frame, int32_t x, int32_t y, double xscale, double yscale) {
        builtincall::Call("draw_sprite_ext", {double(sprite), double(frame), double(x), double(y), xscale,
                                              yscale, 0, double(0xFFFFFF), 1});
    };
    draw(6, 0, 0, 0, kSide, 8);
    fill(0, 0, kSide - 1, 7);
    draw(6, 0, 0, kSide, kSide, -7);
    fill(0, kSide - 7, kSide - 1, kSide - 1);
    // Columns 2 to 4 of row 3.
    draw(4, 0, ox + 2 * wSep, oy + 3 * hSep, 3, 1);
    fill(ox + 2 * wSep, oy + 3 * hSep, ox + 5 * wSep - 1, oy + 4 * hSep - 1);
    // A whole-row error bar on row 5.
    draw(4, 0, ox, oy + 5 * hSep, kSide, 1);
    fill(ox, oy + 5 * hSep, kSide - 1, oy + 6 * hSep - 1);
    // "H" (character 72) in column 0 of row 8, and the caret at column 1: the glyph keeps to the cell's
    // first three pixel columns and the caret to its fourth.
    const int32_t cellX = ox, cellY = oy + 8 * hSep;
    draw(7, 'H' - 33, cellX, cellY, 1, 1);
    for (int32_t y = 0; y < 5; ++y) {
        expected[static_cast<size_t>((cellY + y) * kSide + cellX)] = kInk;
        expected[static_cast<size_t>((cellY + y) * kSide + cellX + 2)] = kInk;
    }
    expected[static_cast<size_t>((cellY + 2) * kSide + cellX + 1)] = kInk;
    draw(2, 0, cellX + wSep, cellY, 1, 1);
    fill(cellX + wSep - 1, cellY, cellX + wSep - 1, cellY + hSep - 1);
    ASSERT_TRUE(Surface_ResetTargetDirect());
    const std::vector<uint32_t> pixels = Pixels(id);
    ASSERT_EQ(pixels.size(), expected.size());
    int32_t wrong = 0;
    for (size_t p = 0; p < pixels.size() && wrong < 8; ++p)
        if (pixels[p] != expected[p]) {
            ++wrong;
            ADD_FAILURE() << "pixel (" << p % kSide << ", " << p / kSide << "): " << std::hex << pixels[p]
                          << " instead of " << expected[p];
        }
    Surface_Free(id, true);
}

} // namespace
