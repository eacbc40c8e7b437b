// The shell's screens taken both ways: with the full pass list (DOREVU_FULL_PASSES=1) and with the
// shortened one (unchanged frames skipped, the frame drawn straight into the window's back buffer),
// through the same input playback: the fade over the IDE at its start (the cover, then fading), the
// IDE after it, the run room with a small program, and the console after the run. At each the back
// buffer as it was swapped (read by the GL back end just before the swap), the application surface
// read back and the frame texture read back must be the same both ways, and the window's picture (the
// frame texture: the offscreen driver's back buffer keeps the size the window was made with, not the
// size the game gives it) must match the reviewed golden picture. The shortened run must have skipped
// frames and drawn frames straight into the back buffer. Frame by frame exactness of the back buffer
// at full size is pinned by tests/gpu/frame_passes_pixel_test.cpp.
//
// The golden pictures are in tests/game/shell/golden/; SHELL_GOLDEN_WRITE=1 writes them afresh (see
// screen_golden_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/app/graphics_start.h"
#include "engine/gpu/frame_passes.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/platform/clipboard.h"
#include "tests/game/shell/shell_game.h"
#include "tests/game/shell/screen_shots.h"
#include "tests/support/golden_picture.h"

namespace {

using shelltest::Input;
using shelltest::ShellGame;
using shelltest::kScreenSide;

constexpr int kKeyO = 79;
constexpr int kConsoleRoom = 0, kRunRoom = 1, kIdeRoom = 2;
constexpr int kWindowWidth = 576, kWindowHeight = 512, kBorder = 32, kScale = 4;

struct Shot {
    const char* name;
    const char* golden;
    int room;
    int wait;    // counted from the room's first wait
    bool prompt; // the console's blinking prompt (wall-clock driven) is on the picture
    // The colours the picture shows, 0xRRGGBB in order of first appearance, for a picture that blends
    // colours of no screen entry (its golden is kept in those colours); empty: screen colours.
    std::vector<uint32_t> blended;
};

const Shot kShots[] = {
    // The fade-in covers the picture for 30 steps and then fades over 60 frames.
    {"fade: the cover", "fade_cover.png", kIdeRoom, 20, false, {0x222222}},
    {"fade: fading", "fade_fading.png", kIdeRoom, 60, false,
     {0x3F3F3F, 0xFFF1E8, 0xFFB871, 0x222222, 0xC0C0C0, 0xFF5B5B, 0x994C3D}},
    {"IDE after its fade-in", "ide_default_program.png", kIdeRoom, 120, false, {}},
    {"run room with a small program", "run_room_program.png", kRunRoom, 30, false, {}},
    {"console after the run", "console_after_run.png", kConsoleRoom, 20, true, {}},
};

struct Taken {
    bool done = false;
    std::vector<uint32_t> presented, surface, frame;
    std::vector<uint32_t> screen, words; // the screen's 16 colours (0xRRGGBB) and their read-back words
};

struct Way {
    std::vector<Taken> shots;
    FramePassCounts counts;
    bool device = false;
};

Way Play(bool full) {
    if (full) setenv("DOREVU_FULL_PASSES", "1", 1);
    else unsetenv("DOREVU_FULL_PASSES");
    Input input;
    input.Move(100, 60).Idle(kShots[2].wait + 1);
    input.Tap(kKeyO, {shelltest::kKeyCtrl}).Idle(2).Tap(shelltest::kKeyF5).Idle(kShots[3].wait + 4);
    input.Tap(shelltest::kKeyEscape).Idle(3).Tap(shelltest::kKeyEscape).Idle(kShots[4].wait + 4);

    Way way;
    way.shots.resize(std::size(kShots));
    int room = -1, waitsInRoom = 0;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        if (wait == 1) Clipboard_SetText(shelltest::kClipboardProgram);
        if (GlBackend* gl = Graphics_GlBackend()) gl->KeepPresented(true);
        waitsInRoom = g.Room() == room ? waitsInRoom + 1 : 1;
        room = g.Room();
        way.device = g.HasDevice();
        if (FramePassBackend* passes = Graphics_FramePasses()) way.counts = passes->Counts();
        for (size_t s = 0; s < std::size(kShots); ++s) {
            Taken& t = way.shots[s];
            if (t.done || room != kShots[s].room || waitsInRoom != kShots[s].wait) continue;
            t.done = true;
            if (GlBackend* gl = Graphics_GlBackend()) t.presented = gl->Presented();
            t.surface = g.Picture();
            int w = 0, h = 0;
            t.frame = g.WindowFrame(&w, &h);
            for (int i = 0; i < 16; ++i) {
                t.screen.push_back(ShellGame::PaletteColour(i));
                t.words.push_back(ShellGame::Pixel(t.screen.back()));
            }
        }
        return !way.shots.back().done;
    });
    if (GlBackend* gl = Graphics_GlBackend()) gl->KeepPresented(false);
    Clipboard_SetText("");
    unsetenv("DOREVU_FULL_PASSES");
    return way;
}

// The window's picture: every picture pixel a 4 x 4 block of one colour in the middle of the window,
// black beside it; its 128 x 128 pixels (0xAABBGGRR, alpha set), or none when the window is not such a
// picture.
std::vector<uint32_t> WindowPicture(const std::vector<uint32_t>& window) {
    if (window.size() != static_cast<size_t>(kWindowWidth) * kWindowHeight) return {};
    std::vector<uint32_t> out;
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x) {
            const uint32_t word = window[static_cast<size_t>(y) * kWindowWidth + x];
            const bool border = x < kBorder || x >= kWindowWidth - kBorder;
            const int px = (x - kBorder) / kScale, py = y / kScale;
            const uint32_t block =
                border ? 0xFF000000u
                       : window[static_cast<size_t>(py * kScale) * kWindowWidth + kBorder + px * kScale];
            // The back buffer may keep no alpha: the colour channels decide.
            if ((word & 0xFFFFFF) != (block & 0xFFFFFF)) return {};
        }
    for (int y = 0; y < kScreenSide; ++y)
        for (int x = 0; x < kScreenSide; ++x)
            out.push_back(window[static_cast<size_t>(y * kScale) * kWindowWidth + kBorder + x * kScale] | 0xFF000000u);
    return out;
}

// The picture as indices of the screen's colours (-1 for a pixel in none), or, for a blended picture,
// of its colours in order of first appearance (into *colours).
std::vector<int> Indices(const std::vector<uint32_t>& picture, bool blended, const std::vector<uint32_t>& words,
                         std::vector<uint32_t>* colours) {
    if (blended) return golden::IndicesOfWords(picture, colours);
    std::map<uint32_t, int> index;
    for (int i = 15; i >= 0; --i) index[words[static_cast<size_t>(i)] | 0xFF000000u] = i;
    std::vector<int> out;
    for (uint32_t word : picture) {
        const auto found = index.find(word);
        out.push_back(found == index.end() ? -1 : found->second);
    }
    return out;
}

std::string GoldenPath(const char* file) { return std::string(DOREVU_TESTS_DIR "/game/shell/golden/") + file; }

TEST(ShellPassesGolden, TheShortenedPassesShowAndReadTheFullPassListsPixels) {
    const Way full = Play(true);
    if (!full.device) GTEST_SKIP() << "no GL context: nothing was drawn";
    const Way shortened = Play(false);
    EXPECT_EQ(full.counts.full + full.counts.direct + full.counts.skipped, 0u) << "the full list was not forced";
    EXPECT_GT(shortened.counts.skipped, 0u);
    EXPECT_GT(shortened.counts.direct, 0u);

    for (size_t s = 0; s < std::size(kShots); ++s) {
        SCOPED_TRACE(kShots[s].name);
        const Taken& a = full.shots[s];
        const Taken& b = shortened.shots[s];
        ASSERT_TRUE(a.done && b.done) << "never shown";
        // What the window shows, as the frame texture holds it (read back: after a frame drawn straight
        // into the back buffer it is drawn again for the read).
        const std::vector<uint32_t> pa = WindowPicture(a.frame), pb = WindowPicture(b.frame);
        ASSERT_EQ(pa.size(), static_cast<size_t>(kScreenSide * kScreenSide)) << "full: not the scaled picture";
        ASSERT_EQ(pb.size(), static_cast<size_t>(kScreenSide * kScreenSide)) << "shortened: not the scaled picture";
        const bool blended = !kShots[s].blended.empty();
        std::vector<uint32_t> ca, cb;
        std::vector<int> ia = Indices(pa, blended, a.words, &ca), ib = Indices(pb, blended, b.words, &cb);
        if (kShots[s].prompt) {
            // Driven by the wall clock: either phase, the same after it is made shown.
            shelltest::ShowConsolePrompt(ia);
            shelltest::ShowConsolePrompt(ib);
        } else {
            ASSERT_FALSE(a.presented.empty());
            EXPECT_TRUE(a.presented == b.presented) << "the back buffers as swapped differ";
            EXPECT_TRUE(a.surface == b.surface) << "the application surfaces read back differ";
            EXPECT_TRUE(a.frame == b.frame) << "the frame textures read back differ";
        }
        EXPECT_EQ(ia, ib);
        EXPECT_EQ(ca, cb);
        if (blended) {
            EXPECT_EQ(cb, kShots[s].blended);
        } else {
            for (size_t p = 0; p < ib.size(); ++p) ASSERT_GE(ib[p], 0) << "a pixel in no screen colour: " << std::hex << pb[p] << " at " << std::dec << p;
        }
        golden::ExpectMatchesGolden(ib, kScreenSide, kScreenSide, blended ? cb : b.screen, GoldenPath(kShots[s].golden),
                                    "SHELL_GOLDEN_WRITE");
    }
}

} // namespace
