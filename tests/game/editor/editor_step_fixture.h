// The code editor's step scripts and records on their own: M-ORB's data started with every engine
// family and its first room running headless (so a Screen and the Control exist), the input state set
// by hand for each step, and the live keyboard (keyboard_check_direct) answered from a set of keys the
// test holds down. The scripts run with a plain struct as the editor: it carries the fields they read.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/method_value.h"
#include "engine/core/script_array.h"
#include "engine/input/input_state.h"
#include "engine/world/room.h"
#include "game/editor/editor_names.h"
#include "game/game_start.h"
#include "game/lang/lang_names.h"
#include "game/lang/lang_script.h"
#include "tests/support/morb_game.h"
#include "tests/support/recording_console.h"
#include "tests/support/script_calls.h"

namespace editortest {

using Script = RValue& (*)(PLObjectBase*, PLObjectBase*, RValue&, int, RValue**);

class EditorStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        IO_ResetState();
        s_live.clear();
        std::string error;
        ASSERT_TRUE(Game_StartFileWithEngine(MORB_DATA_FILE, &error)) << error;
        Run_Start();
        Code_Function_Replace("keyboard_check_direct", LiveKey);
    }
    void TearDown() override {
        Game_EndAll();
        MorbGame_Free();
        IO_ResetState();
        s_live.clear();
    }

    // ---- Input ----------------------------------------------------------------------------------------
    // This step's keys: those held, those that went down (held as well) and those that came up.
    static void Keys(std::initializer_list<int> held, std::initializer_list<int> pressed = {},
                     std::initializer_list<int> released = {}) {
        for (int k = 0; k < kInputKeyCount; ++k) IO_SetKeyState(k, false, false, false);
        for (int k : held) IO_SetKeyState(k, true, false, false);
        for (int k : pressed) IO_SetKeyState(k, true, true, false);
        for (int k : released) IO_SetKeyState(k, false, false, true);
    }
    // The keys down at this moment, as keyboard_check_direct reads them.
    static void HoldLive(const std::vector<int>& keys) { s_live = std::set<int>(keys.begin(), keys.end()); }

    // ---- Values ---------------------------------------------------------------------------------------
    static PLObjectBase* Global() { return Variable_GetGlobalObject(); }
    static int32_t FunctionId(const char* name) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        return id;
    }
    // `new` with the constructor script of that name.
    static ScriptValue New(const char* constructor, std::initializer_list<ScriptValue> args = {}) {
        return scriptcall::New(ScriptValue(FunctionId(constructor)), args);
    }
    static ScriptValue Array(std::initializer_list<ScriptValue> items) {
        return scriptcall::Builtin(lang::f_newArray.id, items);
    }
    static ScriptValue Strings(const std::vector<std::string>& lines) {
        ScriptValue out = Array({});
        for (size_t i = 0; i < lines.size(); ++i) {
            const ScriptValue line(lines[i].c_str());
            Array_SetValue(&out.Raw(), &line.Raw(), Global(), static_cast<int32_t>(i));
        }
        return out;
    }
    static int32_t Length(const ScriptValue& array) { return scriptcall::Length(array); }
    static ScriptValue At(const ScriptValue& array, int32_t i) { return scriptcall::At(array, i); }
    static std::vector<std::string> Texts(const ScriptValue& array) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Length(array); ++i) {
            const ScriptValue v = At(array, i);
            out.push_back(v.Text() ? v.Text() : "<not a string>");
        }
        return out;
    }
    static ScriptValue Field(const ScriptValue& object, const NameIdRef& ref) {
        return ScriptEntry::Get(object.Obj(), ref.id);
    }
    static void SetField(const ScriptValue& object, const NameIdRef& ref, const ScriptValue& value) {
        ScriptEntry::Set(object.Obj(), ref.id, value);
    }
    // Runs a script with `self` as self and other.
    static ScriptValue Run(Script script, const ScriptValue& self, std::initializer_list<ScriptValue> args = {}) {
        return scriptcall::Script(script, self.Obj(), args);
    }

    // The error list's records as their `short` texts, oldest first.
    static std::vector<std::string> ErrorShorts() {
        std::vector<std::string> out;
        const ScriptValue list = ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST);
        for (int32_t i = 0; i < Length(list); ++i) {
            const ScriptValue s = Field(At(list, i), lang::v_short);
            out.push_back(s.Text() ? s.Text() : "<not a string>");
        }
        return out;
    }
    static int32_t ErrorCount() { return Length(ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST)); }

    // What the engine and the scripts write to the consoles, kept off the test's output.
    CapturingConsole debugLines{DebugConsole};
    CapturingConsole errorLines{ErrorConsole};

private:
    static void LiveKey(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
        const int key = argc > 0 ? static_cast<int>(RValue_ToReal(&args[0])) : -1;
        RValue_SetReal(&result, s_live.count(key) ? 1.0 : 0.0);
    }
    static inline std::set<int> s_live;
};

} // namespace editortest
