// A fixture for the editor's records and text scripts without the editor object: M-ORB's game data
// started with the engine's built-ins and built-in variables (the keyboard built-ins, keyboard_key, x
// and y), and the keyboard driven step by step through the window's key messages and the input
// update, as the frame loop drives it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/scripts.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "game/editor/editor_names.h"
#include "game/game_start.h"
#include "tests/game/lang/lang_fixture.h"
#include "tests/support/script_calls.h"

namespace editortest {

// Virtual-key codes.
inline constexpr int kShift = 16, kControl = 17, kAlt = 18, kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36,
                     kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

class EditorRecords : public langtest::LangGame {
protected:
    void SetUp() override {
        LangGame::SetUp();
        if (HasFatalFailure()) return;
        // Again, with every built-in family and the built-in variables, as the program starts it.
        Script_Free();
        GameData_Free();
        std::string error;
        ASSERT_TRUE(Game_StartFileWithEngine(MORB_DATA_FILE, &error)) << error;
        IO_ResetRecording();
        ResetInput();
        debugLines.pieces.clear();
    }
    void TearDown() override {
        IO_ResetState();
        LangGame::TearDown();
    }

    // No key down, no mouse input. The first input update after a reset seeds the window-message side
    // from the step's side, so it runs here, before any key message.
    static void ResetInput() {
        IO_ResetState();
        IO_Update();
    }
    // One step's keyboard input: the keys that go down and come up before it, then the input update.
    static void Step(std::initializer_list<int> down = {}, std::initializer_list<int> up = {}) {
        for (int key : down) IO_OnKeyDown(key, false);
        for (int key : up) IO_OnKeyUp(key);
        IO_Update();
    }
    // A step on which the mouse wheel turned (up: toward the page's start).
    static void WheelStep(bool up, std::initializer_list<int> down = {}) {
        if (up)
            IO_OnWheelUp();
        else
            IO_OnWheelDown();
        Step(down);
    }

    // Runs a compiled script with `self` as self and other.
    static ScriptValue Run(CompiledScriptFunction script, const ScriptValue& self,
                           std::initializer_list<ScriptValue> args = {}) {
        return scriptcall::Script(script, self.Obj(), args);
    }

    // A new record of a constructor that the game's script files bind as a global function.
    static ScriptValue NewRecord(const NameIdRef& constructor, std::initializer_list<ScriptValue> args = {}) {
        return scriptcall::New(GlobalVar(constructor), args);
    }

    // An array of strings.
    static ScriptValue Lines(std::initializer_list<const char*> lines) {
        ScriptValue out = Array({});
        for (const char* line : lines) CallBuiltin(lang::f_array_push, {out, ScriptValue(line)});
        return out;
    }
    static std::vector<std::string> Texts(const ScriptValue& array) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Length(array); ++i) out.push_back(Str(At(array, i)));
        return out;
    }
    // The token lists of a page's lines as the editor's rescan makes them (comments kept).
    static ScriptValue ScanPage(const ScriptValue& page) {
        const ScriptValue scanner = NewScanner();
        ScriptValue lists = Array({});
        for (int32_t l = 0; l < Length(page); ++l)
            CallBuiltin(lang::f_array_push,
                        {lists, CallMethod(scanner, lang::v_Scan, {At(page, l), ScriptValue(1), ScriptValue(l)})});
        return lists;
    }

    static double Num(const ScriptValue& record, const NameIdRef& field) { return Field(record, field).Real(); }
    static bool IsUndefined(const ScriptValue& v) { return v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_UNSET; }
};

} // namespace editortest
