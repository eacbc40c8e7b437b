// The program runner obj_game in the run room, in M-ORB's frame: it compiles the program the editor
// keeps, runs its top level once, update every step and draw every frame on the screen; a start that
// fails writes two console lines and goes to the console room; errors of the program are reported and
// the game goes on; the room's end stops the sounds and brings the pointer back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "engine/gpu/gpu_device.h"
#include "engine/world/room_names.h"
#include "game/console/console_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/lang/vm.h"
#include "game/lang/vm_front.h"
#include "game/shell/shell_names.h"
#include "tests/game/shell/program_shell_game.h"

namespace {

using namespace shellrun;

double ControlMouse() {
    return RealOf(InstanceVar(kControlObject, shell::v_MOUSE));
}

bool MusicPlaying(int32_t asset) {
    return lang::Truth(CallBuiltin("audio_is_playing", {asset}));
}

lang::VirtualMachine* RunnerMachine() {
    const ScriptValue vm = InstanceVar(kGameObject, lang::v_vm);
    return lang::MachineOfFront(vm.Obj());
}

int Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The top level runs once per entry into the run room, update and draw once per frame in that order,
// draw on the screen's picture; the palette starts from the first bank; the pointer is hidden during
// the run and back after it, and a music the program started stops with the room.
TEST(ShellProgramRunner, RunsTopLevelOnceThenUpdateAndDrawEveryFrame) {
    constexpr int kFrames = 5;
    constexpr int32_t kMusicAsset = 4; // music(1)
    const std::vector<std::string> program = {
        "print \"top\";",
        "var n = 0;",
        "music(1);",
        "fun update() { n = n + 1; print \"u\" + n; }",
        "fun draw() { rect(0, 0, 9, 9, 8, false); print \"d\" + n; }",
    };
    std::vector<std::string> afterCreate, afterFrames, afterSecondCreate;
    double mouseDuringRun = -1, mouseAfterRun = -1;
    bool playingDuringRun = false, playingAfterRun = true, device = false;
    int32_t roomDuringRun = -1;
    std::vector<double> paletteAtStart;
    std::vector<DrawCall> draws;
    Scenario scenario;
    scenario
        .When(Started(),
              [&] {
                  SetProgram({program});
                  ClearConsoleAndErrors();
                  // The IDE's palette, as the editor leaves it.
                  CallFunction(Global(), ScriptEntry::Global(console::v_PaletteChange), {32, 0});
                  RecordDrawing();
                  AskForRoom(1);
              })
        .When(InRoom(1, kGameObject),
              [&] {
                  roomDuringRun = Room_GetCurrentIndex();
                  afterCreate = ConsoleLines();
                  mouseDuringRun = ControlMouse();
                  paletteAtStart = ScreenPalette();
                  playingDuringRun = MusicPlaying(kMusicAsset);
                  g_drawCalls.clear();
              })
        .AfterFrames(kFrames,
                     [&] {
                         afterFrames = ConsoleLines();
                         draws = g_drawCalls;
                         device = GR_HasDevice();
                         AskForRoom(kQuietRoom);
                     })
        .When(InRoom(kQuietRoom),
              [&] {
                  mouseAfterRun = ControlMouse();
                  playingAfterRun = MusicPlaying(kMusicAsset);
                  ClearConsoleAndErrors();
                  AskForRoom(1);
              })
        .When(InRoom(1, kGameObject), [] {})
        .AfterFrames(1, [&] { afterSecondCreate = ConsoleLines(); });
    ASSERT_TRUE(RunScenario(scenario));

    EXPECT_EQ(roomDuringRun, 1);
    EXPECT_EQ(afterCreate, std::vector<std::string>{"top"});
    std::vector<std::string> expected = {"top"};
    for (int i = 1; i <= kFrames; ++i) {
        expected.push_back("u" + std::to_string(i));
        expected.push_back("d" + std::to_string(i));
    }
    EXPECT_EQ(afterFrames, expected);
    // A new run: the top level again, once, and the globals from nothing.
    EXPECT_EQ(afterSecondCreate, (std::vector<std::string>{"top", "u1", "d1"}));
    EXPECT_EQ(Count(afterSecondCreate, "top"), 1);

    EXPECT_EQ(mouseDuringRun, 0);
    EXPECT_EQ(mouseAfterRun, 1);
    EXPECT_EQ(paletteAtStart, Bank(0));
    EXPECT_TRUE(playingDuringRun);
    EXPECT_FALSE(playingAfterRun);

    std::vector<DrawCall> rectangles;
    for (const DrawCall& d : draws)
        if (d.builtin == "draw_rectangle_color" && d.colour == 8) rectangles.push_back(d);
    EXPECT_EQ(rectangles.size(), static_cast<size_t>(kFrames));
    if (!device) GTEST_SKIP() << "no GL context: the screen has no picture to draw on";
    for (const DrawCall& d : rectangles)
        EXPECT_TRUE(d.onScreen);
}

struct FailedStart {
    const char* what;
    std::vector<std::string> program;
    const char* reason;
    bool compileErrors;
};

// A start that fails writes "Error at game" and its reason, goes to the console room (whose window
// copies the error list after them) and runs nothing of the program; only the first failing check
// writes.
TEST(ShellProgramRunner, AFailedStartWritesItsTwoLinesAndGoesToTheConsoleRoom) {
    const std::vector<FailedStart> cases = {
        {"syntax error, no update",
         {"print \"top\";", "var x = ;", "fun draw() {}"},
         "> Compile failed.",
         true},
        {"syntax error with both",
         {"print \"top\";", "fun update() { x = ; }", "fun draw() {}"},
         "> Compile failed.",
         true},
        {"neither function", {"print \"top\";", "var x = 1;"}, "> Function \"update\" not defined.", false},
        {"no update", {"print \"top\";", "fun draw() {}"}, "> Function \"update\" not defined.", false},
        {"no draw", {"print \"top\";", "fun update() {}"}, "> Function \"draw\" not defined.", false},
        {"an empty program", {}, "> Compile failed.", false},
    };
    struct Seen {
        int32_t room = -1;
        std::vector<std::string> lines, errors;
        double mouse = -1;
        bool runner = true, console = false;
    };
    std::vector<Seen> seen(cases.size());
    Scenario scenario;
    scenario.When(Started(), [] {});
    for (size_t i = 0; i < cases.size(); ++i) {
        scenario
            .AfterFrames(0,
                         [&, i] {
                             ClearConsoleAndErrors();
                             SetProgram({cases[i].program});
                             AskForRoom(1);
                         })
            .When(InRoom(0, kConsoleObject), [] {})
            .AfterFrames(1,
                         [&, i] {
                             seen[i].room = Room_GetCurrentIndex();
                             seen[i].lines = ConsoleLines();
                             seen[i].errors = ErrorShorts();
                             seen[i].mouse = ControlMouse();
                             seen[i].runner = FirstInstance(kGameObject) != nullptr;
                             seen[i].console = FirstInstance(kConsoleObject) != nullptr;
                             AskForRoom(kQuietRoom);
                         })
            .When(InRoom(kQuietRoom), [] {});
    }
    ASSERT_TRUE(RunScenario(scenario));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(seen[i].room, 0);
        EXPECT_FALSE(seen[i].runner);
        EXPECT_TRUE(seen[i].console);
        EXPECT_EQ(seen[i].mouse, 1);
        EXPECT_EQ(!seen[i].errors.empty(), cases[i].compileErrors);
        std::vector<std::string> expected = {"Error at game", cases[i].reason};
        expected.insert(expected.end(), seen[i].errors.begin(), seen[i].errors.end());
        EXPECT_EQ(seen[i].lines, expected);
    }
}

struct FaultyProgram {
    const char* what;
    std::vector<std::string> program;
    uint64_t stepLimit;  // 0: none
    const char* error;   // what every frame's report says; null: not looked at
    const char* printed; // what the healthy entry prints every frame
};

// A program whose update or draw fails every time is reported every time and the game goes on: the
// other function still runs every frame, the room stays, the program stays.
TEST(ShellProgramRunner, ErrorsOfUpdateOrDrawAreReportedEveryFrameAndTheGameGoesOn) {
    constexpr int kFrames = 4;
    const std::vector<FaultyProgram> cases = {
        {"a runtime error in update",
         {"fun update() { var a = 1; print a.b; }", "fun draw() { print \"d\"; }"},
         0,
         "Only instances have properties.",
         "d"},
        {"update runs away",
         {"fun update() { while (true) {} }", "fun draw() { print \"d\"; }"},
         50,
         "The program ran too long",
         "d"},
        {"draw runs away",
         {"fun update() { print \"u\"; }", "fun draw() { while (true) {} }"},
         50,
         "The program ran too long",
         "u"},
        // The machine refuses the call; what it reports of that is its own affair.
        {"update wants an argument",
         {"fun update(a) { print \"u\"; }", "fun draw() { print \"d\"; }"},
         0,
         nullptr,
         "d"},
        {"draw wants two",
         {"fun update() { print \"u\"; }", "fun draw(a, b) { print \"d\"; }"},
         0,
         nullptr,
         "u"},
    };
    struct Seen {
        int32_t room = -1;
        std::vector<std::string> lines, errors;
        bool runner = false;
    };
    std::vector<Seen> seen(cases.size());
    Scenario scenario;
    scenario.When(Started(), [] {});
    for (size_t i = 0; i < cases.size(); ++i) {
        scenario
            .AfterFrames(0,
                         [&, i] {
                             ClearConsoleAndErrors();
                             SetProgram({cases[i].program});
                             AskForRoom(1);
                         })
            .When(InRoom(1, kGameObject),
                  [&, i] {
                      if (cases[i].stepLimit == 0) return;
                      lang::VirtualMachine* machine = RunnerMachine();
                      EXPECT_NE(machine, nullptr);
                      if (machine) machine->SetStepLimit(cases[i].stepLimit);
                  })
            .AfterFrames(kFrames,
                         [&, i] {
                             seen[i].room = Room_GetCurrentIndex();
                             seen[i].lines = ConsoleLines();
                             seen[i].errors = ErrorShorts();
                             seen[i].runner = FirstInstance(kGameObject) != nullptr;
                             AskForRoom(kQuietRoom);
                         })
            .When(InRoom(kQuietRoom), [] {});
    }
    ASSERT_TRUE(RunScenario(scenario));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(seen[i].room, 1);
        EXPECT_TRUE(seen[i].runner);
        EXPECT_EQ(seen[i].lines, std::vector<std::string>(kFrames, cases[i].printed));
        if (!cases[i].error) continue;
        EXPECT_EQ(seen[i].errors.size(), static_cast<size_t>(kFrames));
        for (const std::string& e : seen[i].errors)
            EXPECT_NE(e.find(cases[i].error), std::string::npos) << e;
    }
}

} // namespace
