// The dialog window's glyphs: a character the main face lacks comes from the next face that has it, the
// line's measures from the main face, a character no face has is a box, and without any face the
// bitmap font stands in; from font files given, and from font folders of the test's own holding copies
// of them. The faces are DejaVu's (fonts-dejavu-core): Sans and Sans Bold have Hebrew, Sans Mono and
// Serif not.
#include "engine/platform/dialog_glyphs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/dialog_font.h"
#include "tests/support/environment_scope.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr uint32_t kAlef = 0x05D0;
constexpr uint32_t kDz = 0x01C4;            // Serif, Sans and Sans Bold have it, Sans Mono not
constexpr uint32_t kMathSans = 0x1D5A0;     // Sans has it, Sans Bold others of its 256 but not it
constexpr uint32_t kMathSansBold = 0x1D5D4; // Sans Bold has it, Sans not
constexpr uint32_t kNowhere = 0x10FFFD;     // a private-use character no font of the machine has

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
    // A character's glyph from the one font file.
    static DialogGlyph From(const char* file, uint32_t codePoint) {
        DialogGlyphs_UseFontFiles({file});
        return DialogGlyphs_Get(codePoint);
    }
};

// Font folders of a test's own: $XDG_DATA_HOME is <dir>/user, $XDG_DATA_DIRS <dir>/one:<dir>/two, and
// $HOME <dir> (which has no .fonts); the glyphs are made from them from the next one asked for on.
class FontFoldersScope {
  public:
    FontFoldersScope() {
        if (!m_dir.Make("dialog-fonts")) return;
        m_env.Set("XDG_DATA_HOME", (m_dir / "user").c_str());
        m_env.Set("XDG_DATA_DIRS", ((m_dir / "one").string() + ":" + (m_dir / "two").string()).c_str());
        m_env.Set("HOME", m_dir.c_str());
        DialogGlyphs_UseFontFiles({});
    }
    ~FontFoldersScope() { DialogGlyphs_UseFontFiles({}); }
    bool Made() const { return !m_dir.path().empty(); }
    // A copy of an installed font file at <dir>/path, or a file of `bytes` where there is none.
    void Put(const std::string& path, const char* installed, const std::string& bytes = "") {
        std::filesystem::create_directories((m_dir / path).parent_path());
        if (installed)
            std::filesystem::copy_file(installed, m_dir / path);
        else
            std::ofstream(m_dir / path) << bytes;
    }

  private:
    TempDir m_dir;
    EnvironmentScope m_env;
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

// The main face is the font folders' DejaVuSans.ttf (here a copy of Sans Mono); a character it lacks
// comes from the first face that has it: the folders in turn (the user's first, though its path sorts
// last), in each the files by name, passing over faces without it and files FreeType cannot read.
TEST_F(DialogGlyphsTest, ACharacterTheMainFaceLacksComesFromTheFirstFaceOfTheFontFoldersThatHasIt) {
    std::vector<DialogGlyph> seen;
    DialogGlyph nowhere;
    int ascent = 0, lineHeight = 0;
    struct Case {
        uint32_t codePoint;
        const char* from;
    };
    const Case cases[] = {
        {'a', kMono}, {kAlef, kBold}, {kDz, kSerif}, {kMathSans, kSans}, {kMathSansBold, kBold},
    };
    {
        FontFoldersScope folders;
        ASSERT_TRUE(folders.Made());
        folders.Put("user/fonts/z-serif.ttf", kSerif);
        folders.Put("one/fonts/DejaVuSans.ttf", kMono);
        folders.Put("two/fonts/a-broken.ttf", nullptr, "not a font");
        folders.Put("two/fonts/b-bold.ttf", kBold);
        folders.Put("two/fonts/c-sans.ttf", kSans);
        ASSERT_TRUE(DialogGlyphs_FromFaces());
        for (const Case& c : cases)
            seen.push_back(DialogGlyphs_Get(c.codePoint));
        nowhere = DialogGlyphs_Get(kNowhere);
        ascent = DialogGlyphs_Ascent();
        lineHeight = DialogGlyphs_LineHeight();
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(Same(seen[i], From(cases[i].from, cases[i].codePoint)))
            << std::hex << cases[i].codePoint << " is not " << cases[i].from << "'s";
        EXPECT_FALSE(Same(seen[i], nowhere)) << std::hex << cases[i].codePoint;
    }
    const Seen mono = With({kMono});
    EXPECT_TRUE(Same(nowhere, mono.nowhere)) << "a character no face has is a box";
    EXPECT_EQ(ascent, mono.ascent);
    EXPECT_EQ(lineHeight, mono.lineHeight);
}

// Without a DejaVuSans.ttf the main face is the first face of the folders; without a face the folders'
// files can give, the bitmap font.
TEST_F(DialogGlyphsTest, WithoutDejaVuSansTheFirstFaceOfTheFontFoldersIsTheMainFace) {
    {
        FontFoldersScope folders;
        ASSERT_TRUE(folders.Made());
        folders.Put("one/fonts/DejaVuSans.ttf", nullptr, "not a font");
        folders.Put("one/fonts/a.otf", nullptr, "");
        folders.Put("two/fonts/b-serif.ttf", kSerif);
        folders.Put("two/fonts/c-sans.ttf", kSans);
        ASSERT_TRUE(DialogGlyphs_FromFaces());
        const DialogGlyph a = DialogGlyphs_Get('a');
        const int ascent = DialogGlyphs_Ascent();
        EXPECT_TRUE(Same(a, From(kSerif, 'a')));
        EXPECT_EQ(ascent, With({kSerif}).ascent);
    }
    FontFoldersScope folders;
    ASSERT_TRUE(folders.Made());
    folders.Put("one/fonts/DejaVuSans.ttf", nullptr, "not a font");
    EXPECT_FALSE(DialogGlyphs_FromFaces());
    EXPECT_EQ(DialogGlyphs_LineHeight(), 2 * kDialogCellHeight);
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
