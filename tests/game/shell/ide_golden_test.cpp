// The game as a player first sees it, in a window on the offscreen driver: after the fade-in the IDE
// shows the code editor with the default program, the bars, the tab icons and the pointer. The
// window's frame is read back; it must be the 128 x 128 picture scaled four times into the middle of
// the 576 x 512 window, and the picture, as palette indices, must match a reviewed golden picture.
//
// The golden picture is tests/game/shell/golden/ide_default_program.png (an 8-bit palette PNG whose
// pixel values are the palette indices, shown in the editor's colours). To write it afresh after a
// reviewed change of what the IDE draws, run the test with IDE_GOLDEN_WRITE=1 in the environment, look
// at the picture, and commit it:
//
//     IDE_GOLDEN_WRITE=1 build/release/tests/test_game_shell --gtest_filter='ShellIdeGolden.*'
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/console/palette.h"
#include "tests/game/shell/shell_game.h"
#include "tests/support/golden_picture.h"

namespace {

using shelltest::Input;
using shelltest::ShellGame;
using shelltest::kScreenSide;

constexpr int kEditorColours = 32; // the editor's palette set in the master palette
// The fade-in covers the picture for 30 steps and fades for 60 frames; a frame well after it.
constexpr int kShownAt = 120;

std::string GoldenPath() {
    const std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/golden/ide_default_program.png";
}

TEST(ShellIdeGolden, AfterTheFadeTheWindowShowsTheIdeWithTheDefaultProgram) {
    Input input;
    input.Move(100, 60).Idle(kShownAt + 2);
    std::vector<uint32_t> picture, frame, shown;
    int frameWidth = 0, frameHeight = 0;
    bool device = false;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        if (wait < kShownAt) return true;
        device = g.HasDevice();
        picture = g.Picture();
        frame = g.WindowFrame(&frameWidth, &frameHeight);
        for (int i = 0; i < 16; ++i) shown.push_back(ShellGame::Pixel(ShellGame::PaletteColour(i)));
        return false;
    });
    if (!device) GTEST_SKIP() << "no GL context: nothing was drawn";

    // The picture as palette indices of the colours the screen shows now.
    ASSERT_EQ(picture.size(), static_cast<size_t>(kScreenSide * kScreenSide));
    std::vector<int> indices;
    for (uint32_t word : picture) {
        int index = -1;
        for (int i = 0; i < 16 && index < 0; ++i)
            if (word == shown[static_cast<size_t>(i)]) index = i;
        ASSERT_GE(index, 0) << "a pixel in no palette colour: " << std::hex << word;
        indices.push_back(index);
    }
    // The window: the picture scaled 4 times, centred with the window colour (black) beside it.
    ASSERT_EQ(frameWidth, 576);
    ASSERT_EQ(frameHeight, 512);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            const uint32_t expected = x < 32 || x >= 544
                                          ? 0xFF000000u
                                          : picture[static_cast<size_t>(y / 4) * kScreenSide + static_cast<size_t>((x - 32) / 4)];
            ASSERT_EQ(frame[static_cast<size_t>(y) * frameWidth + x], expected) << x << "," << y;
        }
    std::vector<uint32_t> colours;
    for (int i = 0; i < 16; ++i) colours.push_back(console::MasterPalette()[kEditorColours + i]);
    golden::ExpectMatchesGolden(indices, kScreenSide, kScreenSide, colours, GoldenPath(), "IDE_GOLDEN_WRITE");
}

} // namespace
