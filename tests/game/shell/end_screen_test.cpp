// The closing screen of room 3 through the running game: the fill of colour 7 while its alarm runs,
// then "Closed." in colour 8; the first palette bank with the background index left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/console/console_names.h"
#include "game/console/palette.h"
#include "game/console/screen.h"
#include "game/shell/shell_names.h"
#include "tests/game/shell/shell_game.h"

namespace {

using shelltest::ShellGame;
using shelltest::kObjControl;
using shelltest::kObjEnd;
using shelltest::kScreenSide;

constexpr int kAdvance = 4, kGlyphW = 3, kGlyphH = 6;

// Room 3 is asked for at wait 2, so its first step is the frame after wait 3; the alarm (3) reaches 0
// in its third step.
TEST(ShellEndScreen, FillsWithSevenWhileItsAlarmRunsThenShowsClosed) {
    std::vector<std::vector<uint32_t>> pictures(10);
    std::vector<double> alarms(10, -99);
    std::vector<int> rooms(10, -1);
    bool device = false;
    uint32_t fill = 0, ink = 0;
    ShellGame game;
    game.Run([&](ShellGame& g, int wait) {
        fill = ShellGame::Pixel(ShellGame::PaletteColour(7));
        ink = ShellGame::Pixel(ShellGame::PaletteColour(8));
        if (wait == 2) {
            g.GotoRoom(3);
            g.SetField(kObjControl, shell::v_MOUSE, ScriptValue(0)); // no pointer in the pictures
        }
        rooms[static_cast<size_t>(wait)] = g.Room();
        if (PLObjectBase* end = g.First(kObjEnd)) alarms[static_cast<size_t>(wait)] = g.Builtin(end, "alarm", 0).Real();
        pictures[static_cast<size_t>(wait)] = g.Picture();
        device = g.HasDevice();
        return wait < 9;
    });
    EXPECT_EQ(rooms[3], 3);
    EXPECT_EQ(std::vector<double>(alarms.begin() + 3, alarms.end()), (std::vector<double>{3, 2, 1, 0, -1, -1, -1}));
    if (!device) GTEST_SKIP() << "no GL context: nothing was drawn";

    // The frames of the third step on: "Closed." in colour 8 over the empty picture.
    const std::string text = "Closed.";
    int fw = 0, fh = 0;
    const auto font = ShellGame::SpriteArt("font.txt", &fw, &fh);
    ASSERT_EQ(fw, kGlyphW);
    ASSERT_EQ(fh, kGlyphH);
    std::vector<int> index(static_cast<size_t>(kScreenSide * kScreenSide), 0); // 0 empty, 8 ink
    for (size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = font.at(static_cast<size_t>(text[i] - 33));
        for (int py = 0; py < kGlyphH; ++py)
            for (int px = 0; px < kGlyphW; ++px)
                if (glyph[static_cast<size_t>(py * kGlyphW + px)])
                    index[static_cast<size_t>((64 + py) * kScreenSide + 64 + kAdvance * static_cast<int>(i) + px)] = 8;
    }
    for (int wait = 4; wait <= 9; ++wait) {
        SCOPED_TRACE(wait);
        const std::vector<uint32_t>& picture = pictures[static_cast<size_t>(wait)];
        ASSERT_EQ(picture.size(), static_cast<size_t>(kScreenSide * kScreenSide));
        const bool filled = wait <= 5;
        const uint32_t empty = picture[0];
        if (!filled) {
            EXPECT_NE(empty, fill);
            EXPECT_NE(empty, ink);
        }
        int wrong = 0;
        for (size_t k = 0; k < picture.size(); ++k) {
            const uint32_t expected = filled ? fill : index[k] == 8 ? ink : empty;
            if (picture[k] != expected && ++wrong <= 5)
                ADD_FAILURE() << k % kScreenSide << ", " << k / kScreenSide << " shows " << std::hex << picture[k]
                              << ", not " << expected;
        }
    }
}

// A closing screen made while the screen shows other colours puts back the first bank of the master
// palette; the background index stays as it was.
TEST(ShellEndScreen, LoadsTheFirstPaletteBankAndKeepsTheBackground) {
    std::vector<double> palette;
    double background = -1, alarm = -1;
    ShellGame game;
    game.Run([&](ShellGame& g, int wait) {
        if (wait < 4) return true;
        for (int i = 0; i < 16; ++i) console::Screen::UpdatePalette(ScriptValue(i), ScriptValue(0x123456));
        ScriptEntry::SetGlobal(console::v_gBACKGROUND_COLOR, ScriptValue(5));
        PLObjectBase* end = g.Create(kObjEnd);
        for (int i = 0; i < console::kScreenPaletteElements; ++i) palette.push_back(console::Screen::PaletteElement(i));
        background = g.Global(console::v_gBACKGROUND_COLOR).Real();
        if (end) alarm = g.Builtin(end, "alarm", 0).Real();
        return false;
    });
    ASSERT_EQ(palette.size(), 48u);
    for (int i = 0; i < 48; ++i) {
        const uint32_t c = console::MasterPalette()[i / 3];
        EXPECT_EQ(palette[static_cast<size_t>(i)], static_cast<double>(c >> (16 - 8 * (i % 3)) & 255) / 256) << i;
    }
    EXPECT_EQ(background, 5);
    EXPECT_EQ(alarm, 3);
}

} // namespace
