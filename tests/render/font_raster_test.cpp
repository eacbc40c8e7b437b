// Rasterised fonts: fonts made from TrueType files (Debian's DejaVu faces and small faces written by the
// tests), read through the save area's name resolution, their glyph tables and kerning pairs, the
// cache texture's size, and the glyph cache: cell images, monochrome coverage, least-recently-used
// reuse and the batch flush before a cell drawn in the same frame is reused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/resource_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/font.h"
#include "engine/render/font_raster.h"
#include "engine/render/font_table.h"
#include "engine/storage/save_area.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"
#include "tests/support/ttf_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int32_t g_pageSize = 1024;
int32_t PageSize() { return g_pageSize; }

Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 96 codes (U+0020 to U+007F) on their own glyphs; at 12 points a glyph advances 16 pixels, the line
// is 20 pixels high with its ascender at 16, and the box covers columns 1 to 8 and the 11 pixels above
// the baseline.
TtfSpec AsciiSpec() {
    TtfSpec spec;
    spec.glyphCount = 97;
    spec.advance = 1024;
    spec.ranges = {{32, 127, 1}};
    return spec;
}

class FontRasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("dorevu-font-raster-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "program");
        fs::create_directories(m_dir / "data");
        m_environment.Set("XDG_DATA_HOME", (m_dir / "data").c_str());
        m_savedProgramFolder = SaveArea_GetProgramFolder();
        SaveArea_SetProgramFolder((m_dir / "program").string());
        SaveArea_SetGameName("font-raster");
        ASSERT_EQ(FontRaster_StartLibrary(), 0);
        Font_SetAddAntialias(true);
        FontRaster_SetPageSizeReader(PageSize);
        g_pageSize = 1024;
        TexturePageTable_Clear();
    }
    void TearDown() override {
        FontRaster_SetFrameForTest(-1);
        Font_SetAddAntialias(true);
        VertexBatch_EndFrame();
        TexturePages_FreeAll();
        SaveArea_SetProgramFolder(m_savedProgramFolder);
        SaveArea_SetGameName("");
        fs::remove_all(m_dir);
    }

    static void Write(const fs::path& path, const Bytes& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteProgramFile(const std::string& name, const Bytes& bytes) { Write(m_dir / "program" / name, bytes); }
    void WriteSaveFile(const std::string& name, const Bytes& bytes) { Write(SaveArea_GetSavePrePend() + name, bytes); }

    // Alpha of a pixel of the font's cache texture.
    static uint8_t Alpha(const CFontTW& font, int x, int y) {
        const GRTexture* t = font.raster->cache.texture;
        return static_cast<uint8_t>(t->pixels[static_cast<size_t>(y) * t->width + x] >> 24);
    }
    static const FontGlyph* Find(const CFontTW& font, uint16_t code) {
        for (const FontGlyph& g : font.glyphs)
            if (g.codePoint == code && !(code == 32 && &g == &font.glyphs.front())) return &g;
        return nullptr;
    }

    fs::path m_dir;
    std::string m_savedProgramFolder;
    EnvironmentScope m_environment;
};

TEST_F(FontRasterTest, FailuresLeaveTheFontNotValidWithTheirConsoleLine) {
    WriteProgramFile("junk.ttf", Bytes(200, 0x5A));
    WriteProgramFile("ascii.ttf", TtfBuilder::Build(AsciiSpec()));
    struct Case {
        const char* file;
        float size;
        const char* line;
    };
    const Case cases[] = {
        {"missing.ttf", 12, "FreeType :: unable to find font file missing.ttf\n"},
        {"junk.ttf", 12, "FreeType :: error = 00000002(2) :: Unable to open font file junk.ttf\n"},
        {"ascii.ttf", std::numeric_limits<float>::quiet_NaN(), "Unable to set font pixel size\n"},
        {"ascii.ttf", 1e12f, "Unable to set font pixel size\n"},
        // A cell wider than the largest texture.
        {"ascii.ttf", 2000, "does not fit the glyph cache texture"},
    };
    for (const Case& c : cases) {
        CapturingConsole console;
        const int pagesBefore = TexturePageTable_Count();
        CFontTW font;
        font.CreateFromFontFile(c.file, c.size, false, false, 32, 127);
        EXPECT_FALSE(font.IsValid()) << c.file << " " << c.size;
        EXPECT_EQ(font.raster, nullptr);
        EXPECT_EQ(font.ownTextureId, -1);
        EXPECT_EQ(TexturePageTable_Count(), pagesBefore);
        ASSERT_FALSE(console.pieces.empty()) << c.file;
        EXPECT_NE(console.pieces.back().find(c.line), std::string::npos) << console.pieces.back();
    }
}

TEST_F(FontRasterTest, AStartingTextureTooSmallForOneCellFails) {
    WriteProgramFile("ascii.ttf", TtfBuilder::Build(AsciiSpec()));
    // Cells are 16 x 20 with a margin of 2 and 2 around them: 26 holds one, 25 none.
    for (auto [page, valid] : {std::pair{25, false}, std::pair{26, true}, std::pair{0, false}, std::pair{-5, false}}) {
        g_pageSize = page;
        CFontTW font;
        font.CreateFromFontFile("ascii.ttf", 12, false, false, 32, 127);
        ASSERT_EQ(font.IsValid(), valid) << page;
        if (valid) {
            EXPECT_EQ(font.raster->cache.cellCount, 1);
        }
    }
}

TEST_F(FontRasterTest, FieldsGlyphTableAndTextureSize) {
    WriteProgramFile("ascii.ttf", TtfBuilder::Build(AsciiSpec()));
    Font_SetAddAntialias(false);
    CFontTW font;
    font.CreateFromFontFile("ascii.ttf", 12, true, false, 300, 10);
    ASSERT_TRUE(font.IsValid());
    EXPECT_EQ(font.GetName(), std::string("ascii.ttf"));
    EXPECT_TRUE(font.IsBold());
    EXPECT_EQ(font.GetFirst(), 300); // neither limits the glyphs
    EXPECT_EQ(font.GetLast(), 10);
    EXPECT_EQ(font.antialias, 0);
    EXPECT_EQ(font.charset, 0u);
    // The space at entry 0 and the face's 96 codes, sorted; two records for U+0020.
    ASSERT_EQ(font.glyphs.size(), 97u);
    EXPECT_EQ(font.glyphs[0].codePoint, 32);
    EXPECT_EQ(font.glyphs[1].codePoint, 32);
    EXPECT_EQ(font.glyphs.back().codePoint, 127);
    EXPECT_EQ(font.lineHeight, 20);
    const FontGlyph* a = Find(font, 'A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, -1);
    EXPECT_EQ(a->y, -1);
    EXPECT_EQ(a->width, 8);
    EXPECT_EQ(a->height, 16); // the glyph's bottom (the baseline) below the line's top
    EXPECT_EQ(a->shift, 16);
    EXPECT_EQ(a->offset, 1);
    // N = 97, cells of 16 x 20 (20 x 24 with margins): 1024 and 512 hold more than 4N, 256 does not.
    EXPECT_EQ(font.raster->cache.textureWidth, 256);
    EXPECT_EQ(font.raster->cache.cellWidth, 16);
    EXPECT_EQ(font.raster->cache.cellHeight, 20);
    // At most what the starting 1024 holds, here what 256 holds: 11 rows of 14.
    EXPECT_EQ(font.raster->cache.cellCount, 11 * 14);
    EXPECT_EQ(font.ownTextureId, font.raster->cache.textureId);
    EXPECT_EQ(font.GetTexture(), font.ownTextureId);

    const int sizes[][2] = {{4096, 256}, {100, 100}};
    for (const auto& s : sizes) {
        g_pageSize = s[0];
        CFontTW other;
        other.CreateFromFontFile("ascii.ttf", 12, false, false, 32, 127);
        ASSERT_TRUE(other.IsValid());
        // A page size above the largest texture starts at the largest (2048 without a device).
        EXPECT_EQ(other.raster->cache.textureWidth, s[1]) << s[0];
    }
}

TEST_F(FontRasterTest, PlacingRendersTheGlyphIntoItsCell) {
    WriteProgramFile("ascii.ttf", TtfBuilder::Build(AsciiSpec()));
    CFontTW font;
    font.CreateFromFontFile("ascii.ttf", 12, false, false, 32, 127);
    ASSERT_TRUE(font.IsValid());
    const FontGlyph* a = font.GetGlyph('A');
    ASSERT_NE(a, nullptr);
    ASSERT_GE(a->x, 2);
    ASSERT_GE(a->y, 2);
    // The box: columns 0-7 of the cell, rows from ascender - bearing (16 - 11) down to the baseline.
    for (int y = -2; y < 22; ++y)
        for (int x = -2; x < 18; ++x) {
            const bool ink = x >= 0 && x < 8 && y >= 5 && y < 16;
            ASSERT_EQ(Alpha(font, a->x + x, a->y + y), ink ? 255 : 0) << x << "," << y;
        }
    const GRTexture* t = font.raster->cache.texture;
    EXPECT_EQ(t->pixels[static_cast<size_t>(a->y + 6) * t->width + a->x] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(t->pixels[0], 0x00FFFFFFu);
    // The space at entry 0 is never rendered; measuring places glyphs as drawing does.
    EXPECT_EQ(font.GetShift(' '), font.glyphs[0].shift);
    const uint32_t text[] = {'B', 'C', 0};
    EXPECT_EQ(font.GetTextWidth(text), 32);
    EXPECT_NE(Find(font, 'B')->x, -1);
    EXPECT_NE(Find(font, 'C')->x, -1);
}

TEST_F(FontRasterTest, MonochromeCoverageIsZeroOrFull) {
    WriteProgramFile("sans.ttf", ReadFile(kSans));
    for (bool aa : {false, true}) {
        Font_SetAddAntialias(aa);
        CFontTW font;
        font.CreateFromFontFile("sans.ttf", 14, false, false, 32, 127);
        ASSERT_TRUE(font.IsValid());
        for (uint32_t c = 33; c < 127; ++c) font.GetGlyph(c);
        const GRTexture* t = font.raster->cache.texture;
        int partial = 0, full = 0;
        for (int i = 0; i < t->width * t->height; ++i) {
            const uint32_t a = t->pixels[i] >> 24;
            partial += a != 0 && a != 255;
            full += a == 255;
        }
        EXPECT_GT(full, 500) << aa;
        if (aa) EXPECT_GT(partial, 500);
        else EXPECT_EQ(partial, 0);
    }
}

TEST_F(FontRasterTest, TheSaveAreaFileWinsOverTheProgramFolder) {
    WriteProgramFile("face.ttf", ReadFile(kMono));
    WriteSaveFile("face.ttf", ReadFile(kSans));
    CFontTW font;
    font.CreateFromFontFile("face.ttf", 12, false, false, 32, 127);
    ASSERT_TRUE(font.IsValid());
    // Proportional: the sans face.
    EXPECT_NE(font.GetShift('i'), font.GetShift('m'));
}

// The built-ins: font_add reads through the save area's name resolution, takes the anti-aliasing
// switch of font_add_enable_aa, keeps first and last as given (a negative first raised to 0, a last
// above 255 lowered to 255) and gives -1 for what it cannot use.
TEST_F(FontRasterTest, FontAddBuiltins) {
    Code_Function_FreeAll();
    Resource_RegisterFunctions();
    Font_Init();
    WriteSaveFile("fonts/ascii.ttf", TtfBuilder::Build(AsciiSpec()));
    WriteProgramFile("junk.ttf", Bytes(64, 1));
    using builtincall::CallArgs;
    auto add = [](const char* file, int first, int last) {
        return CallArgs("font_add", {file, 12, 0, 0, first, last}).v.real;
    };
    CallArgs("font_add_enable_aa", {0});
    EXPECT_EQ(CallArgs("font_add_get_enable_aa", {}).v.real, 0);
    const double mono = add("fonts/ascii.ttf", 300, 10);
    ASSERT_GE(mono, 0);
    EXPECT_EQ(Font_Data(static_cast<int32_t>(mono))->antialias, 0);
    EXPECT_EQ(CallArgs("font_get_first", {mono}).v.real, 300);
    EXPECT_EQ(CallArgs("font_get_last", {mono}).v.real, 10);
    CallArgs("font_add_enable_aa", {1});
    const double smooth = add("fonts/ascii.ttf", -4, 1000);
    ASSERT_GE(smooth, 0);
    EXPECT_EQ(Font_Data(static_cast<int32_t>(smooth))->antialias, 3);
    EXPECT_EQ(CallArgs("font_get_first", {smooth}).v.real, 0);
    EXPECT_EQ(CallArgs("font_get_last", {smooth}).v.real, 255);
    EXPECT_EQ(add("junk.ttf", 32, 127), -1);
    EXPECT_EQ(add("fonts/none.ttf", 32, 127), -1);
    EXPECT_EQ(add(kSans, 32, 127), -1); // a font, but outside the save area and the program folder
    Font_Init();
    Code_Function_FreeAll();
}

// font_get_bold and font_get_italic give the flags font_add was given (read as booleans: above 0.5),
// 0 for a missing font; font_set_cache_size answers 0.
TEST_F(FontRasterTest, BoldAndItalicAreTheFlagsFontAddWasGiven) {
    Code_Function_FreeAll();
    Resource_RegisterFunctions();
    Font_Init();
    WriteSaveFile("ascii.ttf", TtfBuilder::Build(AsciiSpec()));
    using builtincall::CallArgs;
    const struct {
        double bold, italic;
        double wantBold, wantItalic;
    } rows[] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.7, 0.5, 1, 0}};
    for (const auto& r : rows) {
        const double font = CallArgs("font_add", {"ascii.ttf", 12, r.bold, r.italic, 32, 127}).v.real;
        ASSERT_GE(font, 0);
        const builtincall::Owned bold = CallArgs("font_get_bold", {font});
        const builtincall::Owned italic = CallArgs("font_get_italic", {font});
        ASSERT_EQ(bold.v.Kind(), VALUE_REAL);
        ASSERT_EQ(italic.v.Kind(), VALUE_REAL);
        EXPECT_EQ(bold.v.real, r.wantBold) << r.bold << ", " << r.italic;
        EXPECT_EQ(italic.v.real, r.wantItalic) << r.bold << ", " << r.italic;
        const builtincall::Owned cache = CallArgs("font_set_cache_size", {font, 64});
        ASSERT_EQ(cache.v.Kind(), VALUE_REAL);
        EXPECT_EQ(cache.v.real, 0);
        EXPECT_EQ(CallArgs("font_get_bold", {font}).v.real, r.wantBold) << "the cache size changes nothing";
    }
    for (const double missing : {99.0, -1.0}) {
        EXPECT_EQ(CallArgs("font_get_bold", {missing}).v.real, 0);
        EXPECT_EQ(CallArgs("font_get_italic", {missing}).v.real, 0);
        EXPECT_EQ(CallArgs("font_set_cache_size", {missing, 64}).v.real, 0);
    }
    Font_Init();
    Code_Function_FreeAll();
}

// A cache of four cells (a 48-pixel page holds 2 x 2 cells of 16 x 20).
class TinyCacheTest : public FontRasterTest {
protected:
    void SetUp() override {
        FontRasterTest::SetUp();
        WriteProgramFile("ascii.ttf", TtfBuilder::Build(AsciiSpec()));
        g_pageSize = 48;
        font.CreateFromFontFile("ascii.ttf", 12, false, false, 32, 127);
        ASSERT_TRUE(font.IsValid());
        ASSERT_EQ(font.raster->cache.cellCount, 4);
    }
    bool Placed(char c) { return Find(font, static_cast<uint16_t>(c))->x != -1; }
    CFontTW font;
};

TEST_F(TinyCacheTest, TheLeastRecentlyUsedGlyphGivesUpItsCell) {
    int64_t frame = 10;
    for (char c : {'A', 'B', 'C', 'D'}) {
        FontRaster_SetFrameForTest(frame++);
        font.GetGlyph(static_cast<uint32_t>(c));
    }
    FontRaster_SetFrameForTest(frame++);
    font.GetGlyph('A'); // used again: now the most recent
    FontRaster_SetFrameForTest(frame++);
    const FontGlyph* e = font.GetGlyph('E');
    EXPECT_TRUE(Placed('A'));
    EXPECT_FALSE(Placed('B'));
    EXPECT_TRUE(Placed('C') && Placed('D') && Placed('E'));
    // E took B's cell and its image: the box again, in E's place.
    EXPECT_EQ(Alpha(font, e->x, e->y + 5), 255);
    // B comes back on its next lookup, in C's cell.
    const int16_t cx = Find(font, 'C')->x, cy = Find(font, 'C')->y;
    const FontGlyph* b = font.GetGlyph('B');
    EXPECT_EQ(b->x, cx);
    EXPECT_EQ(b->y, cy);
    EXPECT_FALSE(Placed('C'));
}

TEST_F(TinyCacheTest, ACellDrawnInThisFrameIsFlushedBeforeReuse) {
    struct Case {
        int64_t fillFrame; // frame of the four glyphs' last use; quads are queued in frame 7
        bool flushed;
    };
    for (const Case c : {Case{7, true}, Case{6, false}}) {
        CFontTW fresh;
        fresh.CreateFromFontFile("ascii.ttf", 12, false, false, 32, 127);
        ASSERT_TRUE(fresh.IsValid());
        FontRaster_SetFrameForTest(c.fillFrame);
        for (char g : {'F', 'G', 'H', 'I'}) fresh.GetGlyph(static_cast<uint32_t>(g));
        FontRaster_SetFrameForTest(7);
        VertexBatch_EndFrame();
        VertexBatch_Alloc(4, fresh.raster->cache.texture, kVertexFormatTextured, 6);
        ASSERT_EQ(VertexBatch_PendingCount(), 6);
        fresh.GetGlyph('J'); // takes F's cell
        EXPECT_EQ(Find(fresh, 'F')->x, -1);
        EXPECT_EQ(VertexBatch_PendingCount(), c.flushed ? 0 : 6) << c.fillFrame;
        VertexBatch_EndFrame();
    }
}

// Kerning pairs equal those of a walk over every earlier code, without that walk.
TEST_F(FontRasterTest, KerningPairsMatchTheWalkOverEarlierCodes) {
    WriteProgramFile("sans.ttf", ReadFile(kSans));
    CFontTW font;
    font.CreateFromFontFile("sans.ttf", 16, false, false, 32, 127);
    ASSERT_TRUE(font.IsValid());
    FT_Face face = font.raster->face;
    std::vector<uint32_t> codes;
    FT_UInt gi = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi; c = FT_Get_Next_Char(face, c, &gi))
        codes.push_back(static_cast<uint32_t>(c));
    int withPairs = 0;
    for (size_t i = 0; i < codes.size() && codes[i] < 0x250; ++i) {
        std::vector<FontKerningPair> expected;
        for (size_t j = 0; j < i && expected.size() < static_cast<size_t>(kFontKerningPairLimit); ++j) {
            FT_Vector k{0, 0};
            if (FT_Get_Kerning(face, FT_Get_Char_Index(face, codes[j]), FT_Get_Char_Index(face, codes[i]),
                               FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
                expected.push_back({static_cast<uint16_t>(codes[j]), static_cast<int16_t>((k.x + 63) >> 6)});
        }
        const FontGlyph* g = Find(font, static_cast<uint16_t>(codes[i]));
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->kerning.size(), expected.size()) << codes[i];
        for (size_t p = 0; p < expected.size(); ++p) {
            EXPECT_EQ(g->kerning[p].before, expected[p].before) << codes[i];
            EXPECT_EQ(g->kerning[p].amount, expected[p].amount) << codes[i];
        }
        withPairs += !expected.empty();
    }
    EXPECT_GT(withPairs, 10);
}

// Many codes on one glyph kerned with itself: each glyph keeps the first 128 earlier codes, and the
// gathering stays linear in the codes (20,000 of them here).
TEST_F(FontRasterTest, KerningStopsAtTheLimitPerGlyph) {
    TtfSpec spec;
    // One range per code keeps every code on glyph 1 (a range maps to consecutive glyphs).
    for (uint32_t c = 0x100; c < 0x100 + 20000; ++c) spec.ranges.push_back({c, c, 1});
    spec.kerning = {{1, 1, -128}};
    WriteProgramFile("many.ttf", TtfBuilder::Build(spec));
    CFontTW font;
    font.CreateFromFontFile("many.ttf", 12, false, false, 0, 255);
    ASSERT_TRUE(font.IsValid());
    ASSERT_EQ(font.glyphs.size(), 20001u);
    const FontGlyph* firstCode = Find(font, 0x100);
    const FontGlyph* third = Find(font, 0x102);
    const FontGlyph* lastCode = Find(font, 0x100 + 19999);
    EXPECT_TRUE(firstCode->kerning.empty());
    ASSERT_EQ(third->kerning.size(), 2u);
    EXPECT_EQ(third->kerning[0].before, 0x100);
    EXPECT_EQ(third->kerning[1].before, 0x101);
    FT_Vector k{0, 0};
    ASSERT_EQ(FT_Get_Kerning(font.raster->face, 1, 1, FT_KERNING_DEFAULT, &k), 0);
    EXPECT_LT(k.x, 0);
    EXPECT_EQ(third->kerning[0].amount, (k.x + 63) >> 6);
    ASSERT_EQ(lastCode->kerning.size(), static_cast<size_t>(kFontKerningPairLimit));
    EXPECT_EQ(lastCode->kerning.back().before, 0x100 + kFontKerningPairLimit - 1);
}

} // namespace
