// The debug overlay drawn over a frame on a real GL context: the timing bars and the frame-rate line
// compared with a reviewed golden picture (debug_overlay_golden.png beside this file; write it again
// with DOREVU_WRITE_GOLDEN=1), the bars' whole-pixel spans read back exactly, the text advance with
// tabs, and the drawing state put back (nothing drawn at all without a display bit).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/builtin_images.h"
#include "engine/gpu/debug_overlay.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/debug_overlay_state.h"
#include "engine/platform/main_window.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/support/golden_picture.h"

namespace {

constexpr int kWidth = 256; // the window's width stands for 66,666.664 µs: 1 pixel = 260.4 µs
constexpr int kHeight = 24;
constexpr uint32_t kFrameColour = 0xFF605030u; // the game's picture under the overlay

int64_t g_now = 0;
int64_t Clock() { return g_now; }

// The time of a whole pixel of the bars after a frame start.
int64_t At(int64_t start, int pixel) { return start + std::llround(pixel * 66666.664 / kWidth); }

GRTexture* MakeTexture(const uint8_t* block, int32_t size) {
    ImageInfo info;
    return GRTexture_CreateFromImage(block, static_cast<size_t>(size), &info, false);
}

class DebugOverlayPixelTest : public GlContextTest {
  protected:
    DebugOverlayPixelTest() {
        windowWidth = kWidth;
        windowHeight = kHeight;
    }
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        PlainDrawing();
        BuiltinImages_Init();
        BuiltinImages_SetTextureMaker(MakeTexture);
        Overlay_SetClock(Clock);
        Overlay_ResetStats();
        Target(kWidth, kHeight);
    }
    void TearDown() override {
        Overlay_SetFlags(0);
        Overlay_SetClock(nullptr);
        Overlay_ResetStats();
        BuiltinImages_SetTextureMaker(nullptr);
        GlContextTest::TearDown();
    }

    struct Span {
        uint32_t colour; // 0xAARRGGBB
        const char* label;
        int from, to; // pixels
    };
    // One frame from `start`: the game's picture, the bars (each ended before the next begins unless
    // it holds it: a span inside the one before it is nested), then the overlay at pixel `end`.
    void Frame(int64_t start, const std::vector<Span>& spans, int end) {
        g_now = start;
        Overlay_StartFrame();
        Graphics_Clear(kFrameColour, 1.0f, 0, 7);
        std::vector<int> open; // ends of the open spans, innermost last
        for (const Span& s : spans) {
            while (!open.empty() && open.back() <= s.from) {
                g_now = At(start, open.back());
                TimingBar_End();
                open.pop_back();
            }
            g_now = At(start, s.from);
            TimingBar_Begin(s.colour, s.label);
            open.push_back(s.to);
        }
        while (!open.empty()) {
            g_now = At(start, open.back());
            TimingBar_End();
            open.pop_back();
        }
        g_now = At(start, end);
        Overlay_Draw();
        VertexBatch_Flush();
    }
};

TEST_F(DebugOverlayPixelTest, BarsAndTheFrameRateLineMatchTheGoldenPicture) {
    Overlay_SetFlags(kOverlayBars);
    Frame(1000000, {}, 80); // 20,833 µs: the next frame shows 48 fps
    Frame(2000000,
          {{0xFF0000FFu, "Update", 16, 48}, {0xFFFF0000u, "Draw", 24, 40}, {0xFF804040u, "TimingWait", 52, 76}}, 80);
    const std::vector<uint32_t> words = Read(kWidth, kHeight);

    // Whole-pixel spans on row 15, in the engine's colour words (red in the low byte), away from the
    // ticks by the 16.67 ms marks.
    const struct {
        int from, to;
        uint32_t word;
    } spans[] = {{0, 15, 0xFF800000u},  {16, 23, 0xFFFF0000u}, {24, 39, 0xFF0000FFu}, {40, 47, 0xFFFF0000u},
                 {48, 51, 0xFF800000u}, {52, 62, 0xFF404080u}, {65, 75, 0xFF404080u}, {76, 79, 0xFF800000u},
                 {80, 126, kFrameColour}, {128, 190, kFrameColour}};
    for (const auto& s : spans)
        for (int x = s.from; x <= s.to; ++x)
            EXPECT_EQ(words[static_cast<size_t>(15) * kWidth + x], s.word) << "x " << x;
    for (int y = 0; y < kHeight; ++y) {
        const uint32_t want = y >= 10 && y < 20 ? 0xFF800000u : kFrameColour;
        if (y > 10) {
            EXPECT_EQ(words[static_cast<size_t>(y) * kWidth + 5], want) << "y " << y;
        }
    }

    std::vector<uint32_t> colours;
    const std::vector<int> indices = golden::IndicesOfWords(words, &colours);
    golden::ExpectMatchesGolden(indices, kWidth, kHeight, colours,
                                std::string(DOREVU_TESTS_DIR) + "/gpu/debug_overlay_golden.png", "DOREVU_WRITE_GOLDEN");
}

TEST_F(DebugOverlayPixelTest, DrawingPutsTheStateBackAndDrawsNothingWithoutADisplayBit) {
    for (uint32_t flags : {0u, kOverlayBars, kOverlayBanner | kOverlayToggles, kOverlayToggles}) {
        Overlay_SetFlags(flags);
        float view[16], projection[16];
        Matrix_Get(kMatrixView, view);
        Matrix_Get(kMatrixProjection, projection);
        const int depth = GPU_State().Depth();
        uint32_t states[36];
        for (int i = 0; i < 36; ++i) states[i] = GPU_State().GetRenderState(i);
        Frame(1000000, {{0xFF00FF00u, "Update", 4, 60}}, 70);
        float afterView[16], afterProjection[16];
        Matrix_Get(kMatrixView, afterView);
        Matrix_Get(kMatrixProjection, afterProjection);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(afterView[i], view[i]) << flags;
            EXPECT_EQ(afterProjection[i], projection[i]) << flags;
        }
        EXPECT_EQ(GPU_State().Depth(), depth) << flags;
        for (int i = 0; i < 36; ++i) EXPECT_EQ(GPU_State().GetRenderState(i), states[i]) << flags << " state " << i;
        const std::vector<uint32_t> words = Read(kWidth, kHeight);
        size_t unchanged = 0;
        for (uint32_t w : words) unchanged += w == kFrameColour;
        // Only the toggles bit, without the banner, shows nothing either.
        if (flags == 0 || flags == kOverlayToggles) {
            EXPECT_EQ(unchanged, words.size()) << flags;
        } else {
            EXPECT_LT(unchanged, words.size()) << flags;
        }
    }
}

TEST_F(DebugOverlayPixelTest, TextAdvancesByGlyphWidthsAndTabsToMultiplesOf64FromItsStart) {
    const struct {
        const char* text;
        float advance;
    } cases[] = {{"", 0},          {"ab", 12},          {"ab\tc", 70},          {"ab\t\tc", 70},
                 {"\tc", 6},       {"0123456789\tx", 70}, {"01234567890\tx", 134}, {"a\xC3\xA9", 18}};
    for (const auto& c : cases) {
        for (float x : {0.0f, 5.0f}) {
            EXPECT_EQ(Debug_DrawText(x, 0, 0xFFFFFFFFu, "%s", c.text), c.advance) << c.text << " at " << x;
        }
        VertexBatch_Flush();
        if (std::string(c.text).find('\t') == std::string::npos) {
            EXPECT_EQ(Debug_TextWidth(c.text, static_cast<int32_t>(std::string(c.text).size())), c.advance) << c.text;
        }
    }
    EXPECT_EQ(Debug_PrintOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "ab"), 14);
    EXPECT_EQ(Debug_LineHeight(), 11);
    VertexBatch_Flush();
}

// A window tall enough for the banner (its shade is 100 pixels high).
class DebugOverlayBannerTest : public DebugOverlayPixelTest {
  protected:
    static constexpr int kBannerHeight = 100;
    DebugOverlayBannerTest() { windowHeight = kBannerHeight; }
    void SetUp() override {
        DebugOverlayPixelTest::SetUp();
        if (IsSkipped()) return;
        m_engineWidth = Window_State().engineWidth;
        Window_State().engineWidth = kWidth;
        Target(kWidth, kBannerHeight);
    }
    void TearDown() override {
        Window_State().engineWidth = m_engineWidth;
        Overlay_ClearSpriteMarker();
        DebugOverlayPixelTest::TearDown();
    }

  private:
    int m_engineWidth = 0;
};

// The banner's build line ends in '*' while the object loader has noted a marked sprite, else in a
// blank. Every glyph is as wide as the blank, so the two pictures differ only in the last glyph's
// cell of that line.
TEST_F(DebugOverlayBannerTest, TheBuildLineEndsInAStarWhileASpriteIsMarked) {
    std::vector<uint32_t> pictures[2];
    for (int marked = 0; marked < 2; ++marked) {
        Overlay_ClearSpriteMarker();
        if (marked) Overlay_NoteSpriteMarker(0x80000000u);
        Overlay_SetFlags(kOverlayBanner);
        Frame(1000000, {}, 10);
        pictures[marked] = Read(kWidth, kBannerHeight);
    }
    const char* line = "Pellarin Games Dorevu v1.0(999)[r32908]*";
    const float width = static_cast<float>(Debug_TextWidth(line, static_cast<int32_t>(std::strlen(line))));
    const float glyph = static_cast<float>(Debug_TextWidth("*", 1));
    const float cellLeft = (kWidth + 1 - width) * 0.5f + width - glyph;
    int differing = 0;
    for (int y = 0; y < kBannerHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kWidth + x;
            if (pictures[0][at] == pictures[1][at]) continue;
            ++differing;
            EXPECT_GE(x, std::floor(cellLeft) - 1) << y;
            EXPECT_LE(x, std::ceil(cellLeft + glyph) + 1) << y;
            EXPECT_GE(y, 39) << x;
            EXPECT_LE(y, 40 + Debug_LineHeight()) << x;
        }
    }
    EXPECT_GT(differing, 0);
}

} // namespace
