// The shell's screens as a player sees them, in a window on the offscreen driver, through one run of
// the game driven by input playback: the IDE after its fade-in, with the default program and the
// pointer; the run room with a small program loaded from the clipboard (Ctrl+O) and started (F5),
// drawing shapes and text; and the console window after the run (Escape to the IDE, Escape again),
// with the program's printed lines. At each the window's frame is read back; it must be the 128 x 128
// picture scaled four times into the middle of the 576 x 512 window, and the picture, as palette
// indices of the colours the screen shows, must match a reviewed golden picture. The console's prompt
// blinks by the wall clock (current_time), which the test does not drive: it must show whole or not at
// all, and is compared as shown.
//
// The golden pictures are in tests/game/shell/golden/ (8-bit palette PNGs whose pixel values are the
// palette indices, shown in the screen's colours). To write them afresh after a reviewed change of what
// a screen draws, run the test with SHELL_GOLDEN_WRITE=1 in the environment, look at the pictures, and
// commit them:
//
//     SHELL_GOLDEN_WRITE=1 build/release/tests/test_game_shell --gtest_filter='ShellScreenGolden.*'
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

struct Screen {
    const char* name;
    const char* golden;
    int room;
    int wait;    // the wait in that room (counted from its first) at which the window is read
    bool prompt; // the console's blinking prompt is on the picture
};

const Screen kScreens[] = {
    // The fade-in covers the picture for 30 steps and fades for 60 frames; a frame well after it.
    {"IDE after its fade-in", "ide_default_program.png", kIdeRoom, 120, false},
    {"run room with a small program", "run_room_program.png", kRunRoom, 30, false},
    {"console after the run", "console_after_run.png", kConsoleRoom, 20, true},
};

struct Read {
    bool done = false;
    std::vector<uint32_t> picture, frame;
    std::vector<int> indices;
    std::vector<uint32_t> shown; // the screen's 16 colours, 0xRRGGBB
    int frameWidth = 0, frameHeight = 0;
};

std::string GoldenPath(const char* file) { return std::string(DOREVU_TESTS_DIR "/game/shell/golden/") + file; }

TEST(ShellScreenGolden, EachScreenShowsItsGoldenPictureScaledIntoTheWindow) {
    Input input;
    input.Move(100, 60).Idle(kScreens[0].wait + 1);
    input.Tap(kKeyO, {shelltest::kKeyCtrl}).Idle(2).Tap(shelltest::kKeyF5).Idle(kScreens[1].wait + 4);
    input.Tap(shelltest::kKeyEscape).Idle(3).Tap(shelltest::kKeyEscape).Idle(kScreens[2].wait + 4);

    std::vector<Read> reads(std::size(kScreens));
    int room = -1, waitsInRoom = 0;
    bool device = false;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        if (wait == 1) Clipboard_SetText(shelltest::kClipboardProgram);
        waitsInRoom = g.Room() == room ? waitsInRoom + 1 : 1;
        room = g.Room();
        device = g.HasDevice();
        for (size_t s = 0; s < std::size(kScreens); ++s) {
            Read& r = reads[s];
            if (r.done || room != kScreens[s].room || waitsInRoom != kScreens[s].wait) continue;
            r.done = true;
            r.picture = g.Picture();
            r.indices = g.PictureIndices();
            r.frame = g.WindowFrame(&r.frameWidth, &r.frameHeight);
            for (int i = 0; i < 16; ++i) r.shown.push_back(ShellGame::PaletteColour(i));
        }
        return !reads.back().done;
    });
    Clipboard_SetText("");
    if (!device) GTEST_SKIP() << "no GL context: nothing was drawn";

    for (size_t s = 0; s < std::size(kScreens); ++s) {
        SCOPED_TRACE(kScreens[s].name);
        const Read& r = reads[s];
        ASSERT_TRUE(r.done) << "never shown";
        // The picture as palette indices of the colours the screen shows.
        std::vector<int> indices = r.indices;
        ASSERT_EQ(indices.size(), static_cast<size_t>(kScreenSide * kScreenSide));
        for (size_t p = 0; p < indices.size(); ++p)
            ASSERT_GE(indices[p], 0) << "a pixel in no palette colour: " << std::hex << r.picture[p];
        // The window: the picture scaled 4 times, centred with the window colour (black) beside it.
        ASSERT_EQ(r.frameWidth, 576);
        ASSERT_EQ(r.frameHeight, 512);
        for (int y = 0; y < r.frameHeight; ++y)
            for (int x = 0; x < r.frameWidth; ++x) {
                const uint32_t expected =
                    x < 32 || x >= 544
                        ? 0xFF000000u
                        : r.picture[static_cast<size_t>(y / 4) * kScreenSide + static_cast<size_t>((x - 32) / 4)];
                ASSERT_EQ(r.frame[static_cast<size_t>(y) * r.frameWidth + x], expected) << x << "," << y;
            }
        if (kScreens[s].prompt) shelltest::ShowConsolePrompt(indices);
        golden::ExpectMatchesGolden(indices, kScreenSide, kScreenSide, r.shown, GoldenPath(kScreens[s].golden),
                                    "SHELL_GOLDEN_WRITE");
    }
}

} // namespace
