// Ctrl+Shift+R tapped while a frame of the program runs to the run limit: the keys go down and up
// while the frame is stretched, so all of them reach the game in the pause after it; the next frame
// sees the three keys pressed (and released), which the shell takes as the chord, and goes through the
// pass-through room back to the IDE with the program kept. Top level, update and draw each loop for
// ever.
//
// The keys go through the whole input path: SDL key events in the window's queue, the window's
// messages, the transfer into the frame's state and the controller's step. The program taps them
// itself: its sound() reaches a stand-in for audio_play_sound that puts the six key events into SDL's
// queue, as a player's keys arrive while the program runs, and then the program loops. The run limit
// is met by the machine's instruction limit (set by the same stand-in), which ends the run as the time
// limit does, so no test waits 5 s: nothing here depends on time.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/platform/main_window.h"
#include "game/lang/vm.h"
#include "game/lang/vm_front.h"
#include "game/shell/ide_calls.h"
#include "tests/game/shell/program_shell_game.h"

namespace {

using namespace shellrun;

// Instruction blocks of 4,096 a run may take before it ends as one that ran too long.
constexpr uint64_t kStepLimit = 64;
constexpr int32_t kPassThroughRoom = 4, kIdeRoom = 2;

bool g_tapped = false;
int g_tapWait = -1;

lang::VirtualMachine* RunnerMachine() {
    return lang::MachineOfFront(InstanceVar(kGameObject, lang::v_vm).Obj());
}

void PushKey(bool down, SDL_Scancode scancode, uint16_t mod) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = Window_Id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// audio_play_sound's stand-in: the first call of a case limits the running machine and taps the chord.
void TapChordWhileRunning(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, -1);
    if (lang::VirtualMachine* machine = RunnerMachine()) machine->SetStepLimit(kStepLimit);
    if (g_tapped) return;
    g_tapped = true;
    g_tapWait = morbmainrun::g_waits;
    PushKey(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    PushKey(true, SDL_SCANCODE_LSHIFT, KMOD_LCTRL | KMOD_LSHIFT);
    PushKey(true, SDL_SCANCODE_R, KMOD_LCTRL | KMOD_LSHIFT);
    PushKey(false, SDL_SCANCODE_R, KMOD_LCTRL | KMOD_LSHIFT);
    PushKey(false, SDL_SCANCODE_LSHIFT, KMOD_LCTRL);
    PushKey(false, SDL_SCANCODE_LCTRL, KMOD_NONE);
}

// The program as the editor keeps it: its text (so that the IDE's editor finds it again) and its
// tokens.
void SetProgramAndText(const std::vector<std::string>& lines) {
    SetProgram({lines});
    ScriptValue page = NewArray(), pages = NewArray();
    for (size_t l = 0; l < lines.size(); ++l) {
        const ScriptValue text(lines[l].c_str());
        Array_SetValue(&page.Raw(), &text.Raw(), Global(), static_cast<int32_t>(l));
    }
    Array_SetValue(&pages.Raw(), &page.Raw(), Global(), 0);
    ScriptEntry::SetGlobal(editor::v_gSOURCE_TEXT_ARRAY, pages);
}

// The first page of the program's text.
std::vector<std::string> ProgramText() {
    std::vector<std::string> out;
    const ScriptValue page = At(ScriptEntry::Global(editor::v_gSOURCE_TEXT_ARRAY), 0);
    for (int32_t l = 0; l < Length(page); ++l)
        out.push_back(Str(At(page, l)));
    return out;
}

struct Case {
    const char* where;
    std::vector<std::string> program;
};

struct Seen {
    bool tapped = false;
    std::vector<int> rooms; // at each wait from the tap on
    std::vector<std::string> errors;
    std::vector<std::string> text; // the program's text back in the IDE
};

TEST(ShellRunLimitChord, CtrlShiftRTappedWhileARunIsStretchedReturnsToTheIde) {
    const std::vector<Case> cases = {
        {"top level", {"sound(1);", "while (true) {}", "fn update() {}", "fn draw() {}"}},
        {"update", {"fn update() { sound(1); while (true) {} }", "fn draw() {}"}},
        {"draw", {"fn update() {}", "fn draw() { sound(1); while (true) {} }"}},
    };
    // The waits after the tap by which the game must be back in the IDE (two or three per frame).
    constexpr int kWaitsAllowed = 12;
    std::vector<Seen> seen(cases.size());
    BuiltinFunctionPtr play = nullptr;
    Scenario scenario;
    scenario.When(Started(), [&] {
        play = Implementation("audio_play_sound");
        ASSERT_NE(play, nullptr);
        Code_Function_Replace("audio_play_sound", TapChordWhileRunning);
    });
    for (size_t i = 0; i < cases.size(); ++i) {
        scenario
            .When(InRoom(kIdeRoom, shell::kIdeHudObject),
                  [&, i] {
                      ClearConsoleAndErrors();
                      SetProgramAndText(cases[i].program);
                      g_tapped = false;
                      g_tapWait = -1;
                      AskForRoom(1);
                  })
            .When(
                [&, i] {
                    if (g_tapWait < 0) return false;
                    seen[i].tapped = true;
                    seen[i].rooms.push_back(Room_GetCurrentIndex());
                    const bool back =
                        Room_GetCurrentIndex() == kIdeRoom && FirstInstance(shell::kIdeHudObject);
                    return back || morbmainrun::g_waits - g_tapWait > kWaitsAllowed;
                },
                [&, i] {
                    seen[i].errors = ErrorShorts();
                    seen[i].text = ProgramText();
                });
    }
    scenario.When(InRoom(kIdeRoom), [] {});
    const bool finished = RunScenario(scenario);
    if (play) Code_Function_Replace("audio_play_sound", play);
    ASSERT_TRUE(finished);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].where);
        const Seen& s = seen[i];
        ASSERT_TRUE(s.tapped);
        ASSERT_FALSE(s.rooms.empty());
        EXPECT_EQ(s.rooms.back(), kIdeRoom);
        EXPECT_LE(s.rooms.size(), static_cast<size_t>(kWaitsAllowed));
        // Through the pass-through room, which only Ctrl+Shift+R enters.
        EXPECT_NE(std::find(s.rooms.begin(), s.rooms.end(), kPassThroughRoom), s.rooms.end());
        // The run limit ended the stretched run.
        ASSERT_FALSE(s.errors.empty());
        EXPECT_NE(s.errors.front().find("The program ran too long"), std::string::npos) << s.errors.front();
        EXPECT_EQ(s.text, cases[i].program);
    }
}

} // namespace
