// The dialog window's glyphs: a character the main face lacks comes from the next face that has it, the
// line's measures from the main face, a character no face has is a box, and without any face the
// bitmap font stands in. The faces are DejaVu's (fonts-dejavu-core): Sans has Hebrew, Sans Mono not.
#include "engine/platform/dialog_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/dialog_font.h"

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr uint32_t kAlef = 0x05D0;
constexpr uint32_t kNowhere = 0x10FFFD; // a private-use character no font of the machine has

class DialogGlyphsTest : public ::testing::Test {
  protected:
    void TearDown() override { DialogGlyphs_UseFontFiles({}); }

    struct Seen {
        DialogGlyph alef, a, nowhere;
        int ascent = 0, lineHeight = 0;
        bool fromFaces = false;
    };
    static Seen With(const std::vector<std::string>& files) {
        DialogGlyphs_UseFontFiles(files);
        Seen seen;
        seen.alef = DialogGlyphs_Get(kAlef);
        seen.a = DialogGlyphs_Get('a');
        seen.nowhere = DialogGlyphs_Get(kNowhere);
        seen.ascent = DialogGlyphs_Ascent();
        seen.lineHeight = DialogGlyphs_LineHeight();
        seen.fromFaces = DialogGlyphs_FromFaces();
        return seen;
    }
    static bool Same(const DialogGlyph& a, const DialogGlyph& b) {
        return a.advance == b.advance && a.left == b.left && a.top == b.top && a.width == b.width &&
               a.height == b.height && a.coverage == b.coverage;
    }
};

TEST_F(DialogGlyphsTest, ACharacterTheMainFaceLacksComesFromTheNextFaceThatHasIt) {
    const Seen sans = With({kSans});
    const Seen mono = With({kMono});
    const Seen both = With({kMono, kSans});
    ASSERT_TRUE(sans.fromFaces && mono.fromFaces && both.fromFaces);
    EXPECT_TRUE(Same(both.alef, sans.alef)) << "alef from Sans";
    EXPECT_TRUE(Same(both.a, mono.a)) << "the main face first";
    EXPECT_FALSE(Same(mono.a, sans.a));
    // Mono alone has no alef: a box, as for a character no face has.
    EXPECT_TRUE(Same(mono.alef, mono.nowhere));
    EXPECT_FALSE(Same(sans.alef, sans.nowhere));
    EXPECT_GT(sans.alef.width * sans.alef.height, 0);
    // The line's measures are the main face's.
    EXPECT_EQ(both.ascent, mono.ascent);
    EXPECT_EQ(both.lineHeight, mono.lineHeight);
    EXPECT_GE(sans.lineHeight, kDialogFontPixels);
    EXPECT_GT(sans.ascent, 0);
    EXPECT_LT(sans.ascent, sans.lineHeight);
    // A text's width is its characters' advances.
    DialogGlyphs_UseFontFiles({kMono, kSans});
    EXPECT_EQ(DialogGlyphs_Width("a\xD7\x90"
                                 "a"),
              2 * both.a.advance + both.alef.advance);
}

TEST_F(DialogGlyphsTest, WithoutAFaceTheBitmapFontStandsInAtTwiceItsSize) {
    const Seen none = With({"/nonexistent/font.ttf"});
    EXPECT_FALSE(none.fromFaces);
    EXPECT_EQ(none.lineHeight, 2 * kDialogCellHeight);
    EXPECT_EQ(none.a.advance, 2 * kDialogCellWidth);
    ASSERT_EQ(none.a.width, 2 * kDialogGlyphWidth);
    ASSERT_EQ(none.a.height, 2 * kDialogGlyphHeight);
    // The glyph's rows stand on the line's baseline.
    EXPECT_EQ(none.ascent - none.a.top, (2 * kDialogCellHeight - 2 * kDialogGlyphHeight) / 2);
    for (int y = 0; y < none.a.height; ++y)
        for (int x = 0; x < none.a.width; ++x)
            EXPECT_EQ(none.a.coverage[static_cast<size_t>(y * none.a.width + x)] != 0,
                      DialogFont_Ink('a', x / 2, y / 2))
                << x << "," << y;
    EXPECT_TRUE(Same(none.alef, none.nowhere)) << "other characters are boxes";
}

} // namespace
