// The debug overlay drawn over a frame on a real GL context: the timing bars and the frame-rate line
// compared with a reviewed golden picture (debug_overlay_golden.png beside this file; write it again
// with DOREVU_WRITE_GOLDEN=1), the bars' whole-pixel spans read back exactly, the text advance with
// tabs, and the drawing state put back (nothing drawn at all without a display bit); the debug Ogg
// sync group's figures likewise (debug_overlay_ogg_golden.png).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/alc_devices.h"
#include "engine/audio/audio_voices.h"
#include "engine/audio/mixer.h"
#include "engine/audio/ogg_streaming.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_asset.h"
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

// The debug Ogg sync group's figures over a frame: one member, its worker's figures as published,
// two buffers queued on the group's source with the play position a quarter into the first. The
// mixer is a null device that never mixes; the group's rounds are run by hand.
class DebugOverlayOggDumpTest : public DebugOverlayPixelTest {
  protected:
    static constexpr int kDumpWidth = 480;
    static constexpr int kDumpHeight = 150;
    DebugOverlayOggDumpTest() {
        windowWidth = kDumpWidth;
        windowHeight = kDumpHeight;
    }
    void SetUp() override {
        DebugOverlayPixelTest::SetUp();
        if (IsSkipped()) return;
        Target(kDumpWidth, kDumpHeight);
        Mixer_SetupSpeakers(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
        alGenSources(8, sources);
        Audio_Ogg().SetManualRounds(true);
        Audio_Ogg().Init(4, 8, sources);
    }
    void TearDown() override {
        Audio_Ogg().SetDebugSyncGroup(-1);
        Audio_Ogg().Reset();
        Audio_Ogg().SetManualRounds(false);
        if (context) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            alGetError();
        }
        DebugOverlayPixelTest::TearDown();
    }

    ALCdevice_null device;
    PLALContext* context = nullptr;
    uint32_t sources[8] = {};
};

TEST_F(DebugOverlayOggDumpTest, SyncGroupFiguresMatchTheGoldenPicture) {
    char name[] = "tone.ogg";
    CSoundAsset sound;
    sound.compressed = true;
    sound.fileName = name;
    COggAudio& ogg = Audio_Ogg();
    const int32_t group = ogg.CreateSyncGroup(true);
    ASSERT_EQ(group, 0);
    ogg.PlaySound(0, &sound, false, 0.0f, 1, group);
    ASSERT_TRUE(ogg.RunSyncGroupRound(group)); // takes the member; nothing plays
    COggSyncGroup* record = ogg.SyncGroup(group);
    {
        MutexLock lock(record->mutex);
        record->channels[0].published = {48000, 48000, 1, 48000};
        record->publishedDecodePosition = 16384;
    }
    const std::vector<int16_t> silence(8192, 0);
    uint32_t buffers[2];
    alGenBuffers(2, buffers);
    for (uint32_t buffer : buffers) alBufferData(buffer, AL_FORMAT_MONO16, silence.data(), 16384, 48000);
    alSourceQueueBuffers(record->source, 2, buffers);
    alSourcePlay(record->source);
    alSourcef(record->source, AL_SAMPLE_OFFSET, 2048.0f);
    ogg.SetDebugSyncGroup(group);
    Overlay_SetFlags(kOverlayAudioSync);
    Frame(1000000, {}, 10);
    const std::vector<uint32_t> words = Read(kDumpWidth, kDumpHeight);

    // The boxes' row (one line below the heading at y = 100), away from the outlines of the texts
    // above and below: white boxes 100 pixels wide, 105 apart, the red marker a quarter into the first.
    const int line = Debug_LineHeight();
    const struct {
        int from, to;
        uint32_t word;
    } spans[] = {{0, 9, kFrameColour},      {10, 34, 0xFFFFFFFFu},   {35, 35, 0xFF0000FFu}, {36, 109, 0xFFFFFFFFu},
                 {110, 114, kFrameColour}, {115, 214, 0xFFFFFFFFu}, {215, 479, kFrameColour}};
    for (int y = 100 + line + 1; y < 100 + 2 * line - 2; ++y)
        for (const auto& s : spans)
            for (int x = s.from; x <= s.to; ++x)
                ASSERT_EQ(words[static_cast<size_t>(y) * kDumpWidth + x], s.word) << "x " << x << " y " << y;

    std::vector<uint32_t> colours;
    const std::vector<int> indices = golden::IndicesOfWords(words, &colours);
    golden::ExpectMatchesGolden(indices, kDumpWidth, kDumpHeight, colours,
                                std::string(DOREVU_TESTS_DIR) + "/gpu/debug_overlay_ogg_golden.png",
                                "DOREVU_WRITE_GOLDEN");
    alSourceStop(record->source);
    alSourceUnqueueBuffers(record->source, 2, buffers);
    alDeleteBuffers(2, buffers);
}

} // namespace
