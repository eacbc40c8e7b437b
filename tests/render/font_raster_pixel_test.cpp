// Fonts added from TrueType files, drawn on a real GL context and read back: with anti-aliasing off a
// Debian face's glyph pixels are exactly the colour or the background, with it on there are blends;
// a string of more distinct glyphs than the glyph cache has cells, drawn in one frame, shows every
// glyph in its own shape, because a cell drawn in the frame is flushed before it is reused.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/draw_state.h"
#include "engine/render/font.h"
#include "engine/render/font_raster.h"
#include "engine/render/font_table.h"
#include "engine/storage/save_area.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/support/environment_scope.h"
#include "tests/support/ttf_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 140, kH = 24;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0x0000FF; // engine colour
constexpr uint32_t kRedPixel = 0x0000FFu;

int32_t g_pageSize = 1024;
int32_t PageSize() { return g_pageSize; }

class FontRasterPixelTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        m_dir = fs::temp_directory_path() / ("dorevu-font-pixels-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "program");
        fs::create_directories(m_dir / "data");
        m_environment.Set("XDG_DATA_HOME", (m_dir / "data").c_str());
        m_savedProgramFolder = SaveArea_GetProgramFolder();
        SaveArea_SetProgramFolder((m_dir / "program").string());
        SaveArea_SetGameName("font-pixels");
        Font_Init();
        FontRaster_SetPageSizeReader(PageSize);
        g_pageSize = 1024;
        GPU_SetTextureInterpolation(false);
        PlainDrawing();
        GPU_State().SetRenderState(12, 1); // blending: coverage mixes the colour over the background
        Target(kW, kH);
        Graphics_SetViewArea(0, 0, kW, kH, 0);
        Draw_ResetState();
        Graphics_Clear(kBlack, 1.0f, 0, 7);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBatch_Flush();
            Font_Init();
            Font_SetAddAntialias(true);
            SaveArea_SetProgramFolder(m_savedProgramFolder);
            SaveArea_SetGameName("");
            fs::remove_all(m_dir);
        }
        GlContextTest::TearDown();
    }
    void WriteProgramFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(m_dir / "program" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint32_t> Pixels() {
        VertexBatch_Flush();
        std::vector<uint32_t> p = Read(kW, kH);
        for (uint32_t& v : p) v &= 0xFFFFFFu;
        return p;
    }
    static void Draw(CFontTW* font, float x, float y, const std::u32string& text) {
        std::vector<uint32_t> codes(text.begin(), text.end());
        codes.push_back(0);
        font->DrawLine(x, y, codes.data(), kRed, 1.0f);
    }

    fs::path m_dir;
    std::string m_savedProgramFolder;
    EnvironmentScope m_environment;
};

TEST_F(FontRasterPixelTest, MonochromeGlyphsAreExactlyTheColour) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    WriteProgramFile("sans.ttf", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa ? "anti-aliased" : "monochrome");
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Font_SetAddAntialias(aa);
        const int32_t index = Font_Add("sans.ttf", 12, false, false, 32, 127);
        ASSERT_GE(index, 0);
        Draw(Font_Data(index), 2, 2, U"Kerning & Wave!");
        int colour = 0, blends = 0;
        for (uint32_t p : Pixels()) {
            colour += p == kRedPixel;
            blends += p != kRedPixel && p != 0;
        }
        EXPECT_GT(colour, 50);
        if (aa) EXPECT_GT(blends, 50);
        else EXPECT_EQ(blends, 0);
    }
}

TEST_F(FontRasterPixelTest, GlyphsEvictedWithinAFrameAreDrawnBeforeTheirCellIsReused) {
    // Eight box shapes, 11 down to 4 pixels high, for "ABCDEFGH"; the cache holds four.
    TtfSpec spec;
    spec.glyphCount = 97;
    spec.advance = 1024;
    spec.boxTopStep = 64;
    spec.ranges = {{32, 127, 1}};
    WriteProgramFile("boxes.ttf", TtfBuilder::Build(spec));
    g_pageSize = 48;
    const int32_t index = Font_Add("boxes.ttf", 12, false, false, 32, 127);
    ASSERT_GE(index, 0);
    CFontTW* font = Font_Data(index);
    ASSERT_EQ(font->raster->cache.cellCount, 4);
    const std::u32string text = U"ABCDEFGH";
    // Room in the batch for the whole line, so nothing but the cache's reuse of a cell flushes it.
    VertexBatch_Alloc(4, nullptr, kVertexFormatTextured, 600);
    VertexBatch_Unreserve(600);
    Draw(font, 4, 2, text);
    const std::vector<uint32_t> p = Pixels();
    int mismatches = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool ink = false;
            for (size_t i = 0; i < text.size(); ++i) {
                // Glyph of code c is glyph c - 31 of the face; its box is 11 - (c - 32) % 8 pixels high,
                // standing on the baseline 16 pixels below the line's top, columns 1 to 8 of its advance.
                const int h = 11 - static_cast<int>((text[i] - 32) % 8);
                const int left = 4 + 16 * static_cast<int>(i) + 1;
                ink |= x >= left && x < left + 8 && y >= 2 + 16 - h && y < 2 + 16;
            }
            if (p[static_cast<size_t>(y) * kW + x] != (ink ? kRedPixel : 0u) && ++mismatches <= 4)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << p[static_cast<size_t>(y) * kW + x];
        }
    EXPECT_EQ(mismatches, 0);
    // Only the last four glyphs are still in cells.
    for (const FontGlyph& g : font->glyphs) {
        if (g.codePoint >= 'A' && g.codePoint <= 'H') {
            EXPECT_EQ(g.x != -1, g.codePoint >= 'E') << g.codePoint;
        }
    }
}

} // namespace
