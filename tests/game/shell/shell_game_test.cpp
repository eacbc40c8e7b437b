// The shell's test fixture itself: the hook sees every wait and ends the run, the rows of input reach
// the frames in order, and the mouse lands on the row's screen pixel.
#include <gtest/gtest.h>

#include <vector>

#include "engine/app/view_mapping.h"
#include "engine/input/input_state.h"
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

} // namespace
