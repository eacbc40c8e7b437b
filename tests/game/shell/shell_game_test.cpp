// The shell's test fixture itself: the hook sees every wait and ends the run, the rows of input reach
// the frames in order, and the mouse lands on the row's screen pixel.
#include <gtest/gtest.h>

#include <vector>

#include "engine/app/view_mapping.h"
#include "engine/core/code/global_object.h"
#include "engine/input/input_state.h"
#include "game/lang/console_list.h"
#include "game/lang/error_list.h"
#include "tests/game/shell/shell_game.h"

namespace {

using shelltest::Input;
using shelltest::ShellGame;

TEST(ShellFixture, TheHookSeesEveryWaitAndEndsTheRun) {
    ShellGame game;
    std::vector<int> waits;
    bool screenSeen = false;
    const int status = game.Run([&](ShellGame& g, int wait) {
        waits.push_back(wait);
        screenSeen = screenSeen || g.First(shelltest::kObjScreen) != nullptr;
        return wait < 5;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(game.Waits(), 5);
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(screenSeen);
}

TEST(ShellFixture, AForgottenEndStillEndsTheRun) {
    ShellGame game;
    EXPECT_EQ(game.Run([](ShellGame&, int) { return true; }, 4), 0);
    EXPECT_EQ(game.Waits(), 4);
}

// Row k is read by the frame after wait k + 1, so the hook sees it at wait k + 2.
TEST(ShellFixture, RowsReachTheFramesInOrder) {
    Input input;
    input.Idle(2).Move(37, 90).Down(shelltest::kKeyR).Idle(1).Up(shelltest::kKeyR).Move(5, 6).ButtonDown(1).Idle(1);
    struct Seen {
        bool pressed, held, released, button;
        int x, y;
    };
    std::vector<Seen> seen;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame&, int wait) {
        if (wait >= 2)
            seen.push_back({IO_KeyPressed(shelltest::kKeyR), IO_KeyHeld(shelltest::kKeyR),
                            IO_KeyReleased(shelltest::kKeyR), IO_MouseButtonHeld(1, 0), Window_DeviceMouseX(0),
                            Window_DeviceMouseY(0)});
        return wait < 8;
    });
    ASSERT_EQ(seen.size(), 7u);
    // Rows 0-6: idle, idle, R down at (37, 90), R held, R up, button down at (5, 6), button held.
    const Seen expected[] = {{false, false, false, false, 0, 0},  {false, false, false, false, 0, 0},
                             {true, true, false, false, 37, 90},  {false, true, false, false, 37, 90},
                             {false, false, true, false, 37, 90}, {false, false, false, true, 5, 6},
                             {false, false, false, true, 5, 6}};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].pressed, expected[i].pressed);
        EXPECT_EQ(seen[i].held, expected[i].held);
        EXPECT_EQ(seen[i].released, expected[i].released);
        EXPECT_EQ(seen[i].button, expected[i].button);
        EXPECT_EQ(seen[i].x, expected[i].x);
        EXPECT_EQ(seen[i].y, expected[i].y);
    }
}

// The window shows the screen's picture at scale 4 from x = 32, the window colour in the bands beside.
TEST(ShellFixture, TheWindowFrameShowsThePictureScaledByFour) {
    std::vector<uint32_t> frame, picture;
    int width = 0, height = 0;
    bool device = false;
    ShellGame game;
    game.Run([&](ShellGame& g, int wait) {
        if (wait < shelltest::kWindowSettledRows + 4) return true;
        device = g.HasDevice();
        frame = g.WindowFrame(&width, &height);
        picture = g.Picture();
        return false;
    });
    if (!device) GTEST_SKIP() << "no GL context: nothing was drawn";
    ASSERT_EQ(width, 576);
    ASSERT_EQ(height, 512);
    ASSERT_EQ(frame.size(), 576u * 512u);
    ASSERT_EQ(picture.size(), 128u * 128u);
    for (int y = 0; y < 128; y += 9)
        for (int x = 0; x < 128; x += 7) {
            const uint32_t shown = frame[static_cast<size_t>((4 * y + 2) * 576 + 32 + 4 * x + 2)];
            ASSERT_EQ(shown, picture[static_cast<size_t>(y * 128 + x)]) << x << ", " << y;
        }
    for (int y = 0; y < 512; y += 13) {
        EXPECT_EQ(frame[static_cast<size_t>(y * 576 + 5)], 0xFF000000u) << y;
        EXPECT_EQ(frame[static_cast<size_t>(y * 576 + 570)], 0xFF000000u) << y;
    }
}

// The console lines and the error list as a script leaves them.
TEST(ShellFixture, ReadsTheConsoleLinesAndTheErrorList) {
    std::vector<std::string> lines, errors;
    ShellGame game;
    game.Run([&](ShellGame& g, int wait) {
        PLObjectBase* global = Variable_GetGlobalObject();
        const size_t linesBefore = g.ConsoleLines().size(), errorsBefore = g.ErrorMessages().size();
        for (const char* text : {"first", "second"}) {
            ScriptValue arg(text), out;
            RValue* args[] = {&arg.Raw()};
            lang::twc_Script_console_print(global, global, out.Raw(), 1, args);
        }
        ScriptValue line(3), column(4), origin("VM"), text("oops"), width(1), out;
        RValue* args[] = {&line.Raw(), &column.Raw(), &origin.Raw(), &text.Raw(), &width.Raw()};
        lang::twc_Script_Report(global, global, out.Raw(), 5, args);
        lines = g.ConsoleLines();
        errors = g.ErrorMessages();
        lines.resize(lines.size() - linesBefore);
        errors.erase(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore));
        return wait < 1;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(errors, (std::vector<std::string>{"[3][4] Error at VM: oops"}));
}

} // namespace
