// The embedded font's description: 96 glyphs from the space to U+007F in code-point order, each
// rectangle one line high inside the 256 x 128 page with a clear texel around it, every inked pixel
// inside a rectangle, white throughout, and one advance for every glyph (a monospace face). The font
// built from it owns its page and a whole-page entry.
#include <gtest/gtest.h>

#include <memory>

#include "engine/gpu/image_png.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/font.h"
#include "engine/render/embedded_font.h"

namespace {

TEST(EmbeddedFont, DescriptionAndPageAgree) {
    const EmbeddedFontDescription& d = EmbeddedFont_Description();
    EXPECT_STREQ(d.typefaceName, "DejaVu Sans Mono");
    EXPECT_EQ(d.size, 11);
    EXPECT_TRUE(d.bold);
    EXPECT_FALSE(d.italic);
    EXPECT_EQ(d.range & 0xFFFF, 32u);
    EXPECT_EQ((d.range >> 16) & 0xFF, 1u);      // charset
    EXPECT_EQ(d.range >> 24, 3u);               // antialias 2, plus one
    EXPECT_EQ(d.last, 127);
    ASSERT_EQ(d.glyphCount, 96);
    EXPECT_EQ(d.kerningPairCount, 0);

    uint32_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(PNG_DecodeToNewPixels(d.png, d.pngSize, false, &pixels, &w, &h));
    std::unique_ptr<uint32_t[]> owned(pixels);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 128);

    std::vector<int> owner(static_cast<size_t>(w * h), -1);
    for (int i = 0; i < d.glyphCount; ++i) {
        const EmbeddedFontGlyph& g = d.glyphs[i];
        EXPECT_EQ(g.codePoint, 32 + i);
        EXPECT_EQ(g.height, d.glyphs[0].height);
        EXPECT_EQ(g.shift, d.glyphs[0].shift);
        EXPECT_EQ(g.kerningCount, 0);
        // The widened rectangle drawing samples stays on the page and clear of other glyphs.
        ASSERT_GE(g.x - 1, 0);
        ASSERT_GE(g.y - 1, 0);
        ASSERT_LE(g.x + g.width + 1, w);
        ASSERT_LE(g.y + g.height + 1, h);
        for (int y = g.y - 1; y <= g.y + g.height; ++y)
            for (int x = g.x - 1; x <= g.x + g.width; ++x) {
                const bool inside = x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height;
                int& o = owner[static_cast<size_t>(y * w + x)];
                if (inside) {
                    EXPECT_EQ(o, -1) << "glyphs " << o << " and " << i << " overlap";
                    o = i;
                } else {
                    EXPECT_EQ(pixels[y * w + x] >> 24, 0u) << "border of glyph " << i;
                }
            }
    }
    int inked = 0;
    for (int p = 0; p < w * h; ++p) {
        EXPECT_EQ(pixels[p] & 0xFFFFFF, 0xFFFFFFu);
        if (pixels[p] >> 24) {
            ++inked;
            EXPECT_GE(owner[static_cast<size_t>(p)], 0) << "ink outside every glyph at " << p % w << "," << p / w;
        }
    }
    EXPECT_GT(inked, 1000);
    // Printable glyphs have ink; the space and U+007F have none.
    EXPECT_EQ(d.glyphs[0].width, 0);
    EXPECT_EQ(d.glyphs[95].width, 0);
    EXPECT_GT(d.glyphs['A' - 32].width, 0);
}

TEST(EmbeddedFont, TheFontOwnsItsPageAndEntry) {
    TexturePageTable_Clear();
    {
        CFontTW font;
        font.CreateFromDescription();
        ASSERT_TRUE(font.IsValid());
        EXPECT_EQ(font.GetName(), std::string("DejaVu Sans Mono"));
        EXPECT_EQ(font.GetSize(), 11.0f);
        EXPECT_TRUE(font.IsBold());
        EXPECT_EQ(font.GetFirst(), 32);
        EXPECT_EQ(font.GetLast(), 127);
        EXPECT_EQ(font.charset, 1u);
        EXPECT_EQ(font.antialias, 2);
        EXPECT_EQ(font.glyphs.size(), 96u);
        const EmbeddedFontDescription& d = EmbeddedFont_Description();
        EXPECT_EQ(font.GetLineHeight(), d.glyphs[0].height);
        const uint32_t text[] = {'H', 'i', '!', 0};
        EXPECT_EQ(font.GetTextWidth(text), 3 * d.glyphs[0].shift);
        ASSERT_NE(font.entry, nullptr);
        EXPECT_EQ(font.entry->texture, font.ownTextureId);
        EXPECT_EQ(font.entry->sourceWidth, 256);
        EXPECT_EQ(font.entry->sourceHeight, 128);
        EXPECT_EQ(font.textureWidth, 256);
        EXPECT_TRUE(Texture_Exists(font.ownTextureId));
        const int32_t id = font.ownTextureId;
        font.Clear();
        EXPECT_FALSE(Texture_Exists(id));
    }
    TexturePages_FreeAll();
}

} // namespace
