// The console window obj_console in the console room, in M-ORB's frame: it takes the editor's palette
// bank, copies the error list into the console lines when it is made, and every frame draws the banner,
// the title, the lines with the newest at the bottom and the blinking prompt on the screen's picture;
// the mouse wheel scrolls the lines within a few lines beyond either end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/script_helpers.h"
#include "engine/gpu/gpu_device.h"
#include "engine/input/input_state.h"
#include "engine/world/room_names.h"
#include "game/console/console_names.h"
#include "game/editor/editor_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/shell/console_window.h"
#include "tests/game/shell/program_shell_game.h"

namespace {

using namespace shellrun;

void Print(const char* line) {
    CallFunction(Global(), ScriptEntry::Global(lang::v_console_print), {line});
}

void Report(int line, const char* text) {
    CallFunction(Global(), ScriptEntry::Global(lang::v_Report), {line, 1, "Compiler", text, 1});
}

double Scroll() {
    return RealOf(InstanceVar(kConsoleObject, editor::v_scroll));
}

bool PromptShownNow() {
    const int32_t id = Variable_BuiltIn_Find("current_time");
    ScriptValue now;
    Variable_GetInstanceValue(Global(), id, kNoIndex, &now.Raw(), false, false);
    return shell::ConsolePromptShown(now.Real());
}

// The texts the console drew in the last frame recorded, from its banner on.
std::vector<DrawCall> LastConsoleFrame() {
    std::vector<DrawCall> frame;
    for (const DrawCall& d : g_drawCalls) {
        if (d.builtin != "draw_text_color") continue;
        if (d.text == shell::kConsoleBanner) frame.clear();
        frame.push_back(d);
    }
    return frame;
}

struct Creation {
    const char* what;
    std::vector<const char*> lines;                  // console lines before, oldest first
    std::vector<std::pair<int, const char*>> errors; // error records, in report order
    std::vector<std::string> expected;               // console lines after, oldest first
};

// At creation the window copies the short text of every error record after the lines already there,
// the last record newest; neither list is emptied; the screen takes master entries 32 to 47.
TEST(ShellConsoleWindow, CreationCopiesTheErrorListAndTakesTheEditorBank) {
    const std::vector<Creation> cases = {
        {"three errors after a line",
         {"old"},
         {{1, "R1"}, {2, "R2"}, {3, "R3"}},
         {"old", "1: R1", "2: R2", "3: R3"}},
        {"no errors", {"a", "b"}, {}, {"a", "b"}},
        {"errors into an empty console", {}, {{7, "only"}}, {"7: only"}},
    };
    struct Seen {
        std::vector<std::string> lines;
        size_t errors = 0;
        double scroll = -1, background = -1;
        std::vector<double> palette;
    };
    std::vector<Seen> seen(cases.size());
    Scenario scenario;
    scenario.When(Started(), [] {});
    for (size_t i = 0; i < cases.size(); ++i) {
        scenario
            .AfterFrames(0,
                         [&, i] {
                             ClearConsoleAndErrors();
                             for (const char* line : cases[i].lines)
                                 Print(line);
                             for (const auto& [line, text] : cases[i].errors)
                                 Report(line, text);
                             // Another palette bank and background, as a program may leave them.
                             CallFunction(Global(), ScriptEntry::Global(console::v_PaletteChange), {16, 3});
                             AskForRoom(0);
                         })
            .When(InRoom(0, kConsoleObject),
                  [&, i] {
                      seen[i].lines = ConsoleLines();
                      seen[i].errors = ErrorShorts().size();
                      seen[i].scroll = Scroll();
                      seen[i].background = RealOf(ScriptEntry::Global(console::v_gBACKGROUND_COLOR));
                      seen[i].palette = ScreenPalette();
                      AskForRoom(kQuietRoom);
                  })
            .When(InRoom(kQuietRoom), [] {});
    }
    ASSERT_TRUE(RunScenario(scenario));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(seen[i].lines, cases[i].expected);
        EXPECT_EQ(seen[i].errors, cases[i].errors.size());
        EXPECT_EQ(seen[i].scroll, 0);
        EXPECT_EQ(seen[i].background, 0);
        EXPECT_EQ(seen[i].palette, Bank(32));
    }
}

// Every frame: the banner and the title in colour 5, line i (0 the newest) at (2, 96 - 7i) and, in its
// phase, the prompt at (2, 103) in colour 6, all on the screen's picture.
TEST(ShellConsoleWindow, DrawsBannerTitleLinesAndPromptInPlace) {
    std::vector<DrawCall> frame;
    bool before = false, agreed = false, shown = false, device = false;
    Scenario scenario;
    scenario
        .When(Started(),
              [] {
                  ClearConsoleAndErrors();
                  Print("oldest");
                  Print("middle");
                  Print("newest");
                  RecordDrawing();
                  AskForRoom(0);
              })
        .When(InRoom(0, kConsoleObject), [] {});
    // A frame wholly inside one phase of the prompt (a phase lasts two thirds of a second): the clock
    // shows the same phase before and after it.
    for (int attempt = 0; attempt < 5; ++attempt)
        scenario.AfterFrames(attempt == 0 ? 0 : 1, [&, attempt] {
            const bool now = PromptShownNow();
            if (!agreed && attempt > 0 && now == before) {
                agreed = true;
                shown = now;
                frame = LastConsoleFrame();
                device = GR_HasDevice();
            }
            before = now;
            g_drawCalls.clear();
        });
    ASSERT_TRUE(RunScenario(scenario));
    struct Expected {
        double x, y;
        std::string text;
        double colour;
    };
    std::vector<Expected> expected = {{4, 4, shell::kConsoleBanner, 5},
                                      {4, 12, "Console. ", 5},
                                      {2, 96, "newest", 6},
                                      {2, 89, "middle", 6},
                                      {2, 82, "oldest", 6}};
    ASSERT_TRUE(agreed);
    if (shown) expected.push_back({2, 103, ">", 6});
    ASSERT_EQ(frame.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(frame[i].x, expected[i].x);
        EXPECT_EQ(frame[i].y, expected[i].y);
        EXPECT_EQ(frame[i].text, expected[i].text);
        EXPECT_EQ(frame[i].colour, expected[i].colour);
        if (device) {
            EXPECT_TRUE(frame[i].onScreen);
        }
    }
}

// The prompt's phase follows the clock: hidden while (ticks mod 40) - 20 is within the math epsilon of
// 0 or below, shown above it (ticks of 1/60 s from current_time in milliseconds).
TEST(ShellConsoleWindow, PromptBlinksByTheClock) {
    const struct {
        double ticks;
        bool shown;
    } cases[] = {
        {0, false},
        {19.9, false},
        {20, false},
        {20.000005, false},
        {20.00002, true},
        {21, true},
        {39.99, true},
        {40, false},
        {60.5, true},
        {1000 * 40 + 30, true},
        {1000 * 40 + 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::ConsolePromptShown(c.ticks * 1000 / 60), c.shown) << c.ticks;
}

// A wheel notch down moves the text one line down in the next frame, up one line up; both in one frame
// cancel; the scroll stays within -4 and n + 4 for n lines.
TEST(ShellConsoleWindow, WheelScrollsWithinFourLinesBeyondEitherEnd) {
    enum Turn { kDown, kUp, kBoth };
    const std::vector<Turn> turns = {kDown, kDown, kBoth, kUp, kDown, kDown, kDown, kDown, kDown,
                                     kDown, kDown, kUp,   kUp, kUp,   kUp,   kUp,   kUp,   kUp,
                                     kUp,   kUp,   kUp,   kUp, kUp,   kUp,   kUp,   kDown};
    std::vector<double> scrolls, newestY;
    Scenario scenario;
    scenario
        .When(Started(),
              [] {
                  ClearConsoleAndErrors();
                  Print("older");
                  Print("newer");
                  RecordDrawing();
                  AskForRoom(0);
              })
        .When(InRoom(0, kConsoleObject), [] {});
    for (size_t k = 0; k <= turns.size(); ++k)
        scenario.AfterFrames(k == 0 ? 0 : 1, [&, k] {
            if (k > 0) {
                // The frame just run: where it drew the newest line, and the scroll it left.
                for (const DrawCall& d : g_drawCalls)
                    if (d.text == "newer") newestY.push_back(d.y);
                scrolls.push_back(Scroll());
            }
            g_drawCalls.clear();
            if (k == turns.size()) return;
            if (turns[k] == kDown || turns[k] == kBoth) IO_OnWheelDown();
            if (turns[k] == kUp || turns[k] == kBoth) IO_OnWheelUp();
        });
    ASSERT_TRUE(RunScenario(scenario));
    // Two lines: the scroll stays within -4 ... 6; turn k's scroll is the one its frame left.
    const std::vector<double> byTurn = {1, 2, 2, 1, 2,  3,  4,  5,  6,  6,  6,  5,  4,
                                        3, 2, 1, 0, -1, -2, -3, -4, -4, -4, -4, -4, -3};
    ASSERT_EQ(byTurn.size(), turns.size());
    EXPECT_EQ(scrolls, byTurn);
    // Each frame draws with the scroll the previous frame left.
    ASSERT_EQ(newestY.size(), turns.size());
    double previous = 0;
    for (size_t k = 0; k < turns.size(); ++k) {
        EXPECT_EQ(newestY[k], 96 + 7 * previous) << k;
        previous = byTurn[k];
    }
}

} // namespace
