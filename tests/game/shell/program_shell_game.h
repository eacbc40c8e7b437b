// M-ORB's data file run by the program under SDL's offscreen driver (and SDL's dummy audio driver), in
// this process, with a clock that only the frame waits move, for the tests of the program runner and
// the console window. At the waits between frames a test's scenario may set the program's source as
// the code editor keeps it, empty the console and the error list, ask for a room, and read what the
// game's objects left; a room asked for starts at the end of the frame under way or the next one.
//
// The text and rectangle drawing built-ins can be recorded: each call is passed on to the engine and
// noted with its place, its text or colour, and whether it drew on the screen's picture.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/instance_selection.h"
#include "engine/render/surfaces.h"
#include "engine/world/frame_loop.h"
#include "engine/world/room_names.h"
#include "game/console/console_names.h"
#include "game/console/palette.h"
#include "game/console/screen.h"
#include "game/editor/editor_names.h"
#include "game/lang/lang_names.h"
#include "tests/support/morb_main_run.h"
#include "tests/support/script_calls.h"

namespace shellrun {

inline constexpr int32_t kControlObject = 5;
inline constexpr int32_t kGameObject = 6;
inline constexpr int32_t kConsoleObject = 10;

inline int g_waits = 0;
// Called at each wait with the number of waits so far; returns false to end the run.
inline std::function<bool(int)> g_onWait;

// Runs the game until the wait callback ends it; returns the program's exit status.
inline int RunGame() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int status = MorbGame_RunOnWaits({}, g_onWait, &g_waits);
    g_onWait = nullptr;
    return status;
}

inline PLObjectBase* Global() {
    return Variable_GetGlobalObject();
}

inline ScriptValue CallFunction(PLObjectBase* self, const ScriptValue& function,
                                std::initializer_list<ScriptValue> args) {
    return scriptcall::Method(self, function, args);
}

inline ScriptValue CallBuiltin(int32_t id, std::initializer_list<ScriptValue> args) {
    return scriptcall::Builtin(id, args);
}

inline ScriptValue CallBuiltin(const char* name, std::initializer_list<ScriptValue> args) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) {
        ADD_FAILURE() << "no built-in " << name;
        return ScriptValue();
    }
    return CallBuiltin(id, args);
}

inline ScriptValue New(const NameIdRef& constructor, std::initializer_list<ScriptValue> args) {
    return scriptcall::New(ScriptValue(constructor.id), args);
}

inline ScriptValue NewArray() {
    return CallBuiltin(lang::f_newArray.id, {});
}

using scriptcall::At;
using scriptcall::Length;

inline std::string Str(const ScriptValue& v) {
    return v.Text() ? v.Text() : "<not a string>";
}

// The program's source as the code editor keeps it: one page per element of `pages`, each line of a
// page scanned alone (comments kept, with its line number) into that page's list of line tokens.
inline void SetProgram(const std::vector<std::vector<std::string>>& pages) {
    const ScriptValue scanner = New(lang::f_Scanner, {});
    const ScriptValue scan = ScriptEntry::Field(scanner, lang::v_Scan);
    ScriptValue all = NewArray();
    for (size_t p = 0; p < pages.size(); ++p) {
        ScriptValue page = NewArray();
        for (size_t l = 0; l < pages[p].size(); ++l) {
            const ScriptValue tokens =
                CallFunction(scanner.Obj(), scan, {pages[p][l].c_str(), 1, static_cast<int>(l)});
            Array_SetValue(&page.Raw(), &tokens.Raw(), Global(), static_cast<int32_t>(l));
        }
        Array_SetValue(&all.Raw(), &page.Raw(), Global(), static_cast<int32_t>(p));
    }
    ScriptEntry::SetGlobal(editor::v_gSOURCE_TOKENS_ARRAY, all);
}

// Empties the console lines and the compile-error list.
inline void ClearConsoleAndErrors() {
    ScriptEntry::SetGlobal(lang::v_gCONSOLE_PRINTS, NewArray());
    CallFunction(Global(), ScriptEntry::Global(lang::v_EmptyErrors), {});
}

// The console lines, oldest first, without the blank with which the language's print ends each of
// its lines.
inline std::vector<std::string> ConsoleLines() {
    std::vector<std::string> out;
    const ScriptValue list = ScriptEntry::Global(lang::v_gCONSOLE_PRINTS);
    for (int32_t i = Length(list) - 1; i >= 0; --i) {
        std::string line = Str(At(list, i));
        if (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// The short texts of the compile-error list, in report order.
inline std::vector<std::string> ErrorShorts() {
    std::vector<std::string> out;
    const ScriptValue list = ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST);
    for (int32_t i = 0; i < Length(list); ++i)
        out.push_back(Str(ScriptEntry::Field(At(list, i), lang::v_short)));
    return out;
}

// The room asked for starts when the next frame ends.
inline void AskForRoom(int32_t room) {
    Run_SetRoomChangeCode(room);
}

inline PLObjectBase* FirstInstance(int32_t object) {
    return Instance_FindFirst(nullptr, nullptr, object);
}

// A variable of the first instance of an object; undefined when there is none.
inline ScriptValue InstanceVar(int32_t object, const NameIdRef& var) {
    PLObjectBase* instance = FirstInstance(object);
    return instance ? ScriptEntry::Get(instance, var.id) : ScriptValue();
}

// A number as a real; NaN for anything else (the reads between frames raise no errors, which would
// end the game).
inline double RealOf(const ScriptValue& value) {
    const uint32_t kind = value.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL
               ? value.Real()
               : NAN;
}

// The screen palette now: red, green and blue of each of its 16 entries.
inline std::vector<double> ScreenPalette() {
    std::vector<double> out;
    for (int32_t i = 0; i < console::kScreenPaletteElements; ++i)
        out.push_back(console::Screen::PaletteElement(i));
    return out;
}

// The screen palette holding master entries first ... first + 15.
inline std::vector<double> Bank(int32_t first) {
    std::vector<double> out;
    for (int32_t i = 0; i < 16; ++i) {
        const uint32_t c = console::MasterPalette()[first + i];
        for (int shift : {16, 8, 0})
            out.push_back(static_cast<double>(c >> shift & 255) / 256);
    }
    return out;
}

// Frames run to their end so far.
inline int Frames() {
    return Run_GetRoomStepCount();
}

// The steps of a test run in the game's frame: each waits for its condition, then acts; the run ends
// after the last step (or, failing, when a step waits too long).
class Scenario {
  public:
    // `act` runs at the first wait at which `ready` holds.
    Scenario& When(std::function<bool()> ready, std::function<void()> act) {
        m_steps.push_back({std::move(ready), -1, std::move(act)});
        return *this;
    }
    // `act` runs once `frames` frames have run to their end since the previous step acted.
    Scenario& AfterFrames(int frames, std::function<void()> act) {
        m_steps.push_back({nullptr, frames, std::move(act)});
        return *this;
    }
    // The wait callback.
    bool operator()(int waits) {
        if (m_next >= m_steps.size()) return false;
        if (waits > kMaxWaits) {
            ADD_FAILURE() << "step " << m_next << " of " << m_steps.size() << " still waits";
            return false;
        }
        Step& step = m_steps[m_next];
        const bool ready = step.ready ? step.ready() : Frames() - m_mark >= step.frames;
        if (!ready) return true;
        step.act();
        m_mark = Frames();
        ++m_next;
        return m_next < m_steps.size();
    }
    bool Finished() const { return m_next == m_steps.size(); }

  private:
    static constexpr int kMaxWaits = 5000;
    struct Step {
        std::function<bool()> ready;
        int frames;
        std::function<void()> act;
    };
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_mark = 0;
};

// Runs the game through the scenario; false when it did not reach its end or the game failed.
inline bool RunScenario(Scenario& scenario) {
    g_onWait = [&scenario](int waits) { return scenario(waits); };
    const int status = RunGame();
    EXPECT_EQ(status, 0);
    return status == 0 && scenario.Finished();
}

// The game has started its first room (whichever room it moved on to from there).
inline std::function<bool()> Started() {
    return [] { return Room_GetCurrentIndex() >= 0 && FirstInstance(console::kScreenObject); };
}

// A room that only shows the screen (the spare room): the tests leave the run and console rooms for it.
inline constexpr int32_t kQuietRoom = 3;

// In that room, with an instance of that object (-1: any).
inline std::function<bool()> InRoom(int32_t room, int32_t object = -1) {
    return [room, object] { return Room_GetCurrentIndex() == room && (object < 0 || FirstInstance(object)); };
}

struct DrawCall {
    std::string builtin;
    double x = 0, y = 0;
    std::string text; // draw_text_color's text
    double colour = 0;
    bool onScreen = false; // drawn into the screen's picture
};

inline std::vector<DrawCall> g_drawCalls;
inline BuiltinFunctionPtr g_drawText = nullptr;
inline BuiltinFunctionPtr g_drawRectangle = nullptr;

inline bool DrawingOnScreen() {
    const double surface = InstanceVar(console::kScreenObject, console::v_surface).Real();
    return surface >= 0 && Surface_GetTarget() == static_cast<int32_t>(surface);
}

inline std::string TextOf(const RValue& value) {
    const ScriptValue copy = ScriptValue::Copy(value);
    if (copy.Text()) return copy.Text();
    return Str(CallBuiltin(lang::f_string.id, {copy}));
}

inline void RecordText(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    if (argc >= 4)
        g_drawCalls.push_back({"draw_text_color", RValue_ToReal(&args[0]), RValue_ToReal(&args[1]),
                               TextOf(args[2]), RValue_ToReal(&args[3]), DrawingOnScreen()});
    g_drawText(result, self, other, argc, args);
}

inline void RecordRectangle(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    if (argc >= 5)
        g_drawCalls.push_back({"draw_rectangle_color", RValue_ToReal(&args[0]), RValue_ToReal(&args[1]), "",
                               RValue_ToReal(&args[4]), DrawingOnScreen()});
    g_drawRectangle(result, self, other, argc, args);
}

inline BuiltinFunctionPtr Implementation(const char* name) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) return nullptr;
    const char* found = nullptr;
    BuiltinFunctionPtr function = nullptr;
    int32_t count = 0;
    Code_Function_GetEx(id, &found, &function, &count);
    return function;
}

// From now on (in this run of the game) text and rectangle drawing is recorded into g_drawCalls.
inline void RecordDrawing() {
    g_drawCalls.clear();
    g_drawText = Implementation("draw_text_color");
    g_drawRectangle = Implementation("draw_rectangle_color");
    ASSERT_NE(g_drawText, nullptr);
    ASSERT_NE(g_drawRectangle, nullptr);
    Code_Function_Replace("draw_text_color", RecordText);
    Code_Function_Replace("draw_rectangle_color", RecordRectangle);
}

} // namespace shellrun
