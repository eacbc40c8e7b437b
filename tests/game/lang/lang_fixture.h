// A fixture that starts the game's language scripts as the engine starts a game: the built-in
// families the scripts call are registered, the compiled game's link is installed, a game data file
// that lists the game's variables, code entries, scripts and script-file initialisers is built and
// loaded, and Script_Prepare runs the initialisers with the global object as self. Debug lines are
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/method_value.h"
#include "engine/core/script_array.h"
#include "engine/library/math_builtins.h"
#include "engine/library/variable_builtins.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/script/script_exception.h"
#include "game/game_code.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "tests/support/morb_game.h"
#include "tests/support/recording_console.h"
#include "tests/support/script_calls.h"

namespace langtest {

class LangGame : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedConsole = ErrorConsole;
        ErrorConsole = &debugLines;
        std::string error;
        ASSERT_TRUE(MorbGame_Start(&error)) << error;
        debugLines.pieces.clear();
    }
    void TearDown() override {
        MorbGame_Free();
        ErrorConsole = m_savedConsole;
    }

    static PLObjectBase* Global() { return Variable_GetGlobalObject(); }
    static ScriptValue GlobalVar(const NameIdRef& ref) { return ScriptEntry::Global(ref); }
    static ScriptValue Field(const ScriptValue& target, const NameIdRef& ref) { return ScriptEntry::Field(target, ref); }

    // Calls a value as a function (a method value, or a function id) with `self` as self.
    static ScriptValue CallValue(PLObjectBase* self, const ScriptValue& function, std::initializer_list<ScriptValue> args) {
        return scriptcall::Method(self, function, args);
    }
    // Calls a global function as a script calls it: through the method value its file stored.
    static ScriptValue CallGlobal(const NameIdRef& function, std::initializer_list<ScriptValue> args) {
        return CallValue(Global(), GlobalVar(function), args);
    }
    // Calls a method of an object (read from the object, which finds it on the shared object).
    static ScriptValue CallMethod(const ScriptValue& object, const NameIdRef& method, std::initializer_list<ScriptValue> args) {
        return CallValue(object.Obj(), Field(object, method), args);
    }
    // Calls a built-in (or `new` with a constructor's id) by its reference.
    static ScriptValue CallBuiltin(const NameIdRef& function, std::initializer_list<ScriptValue> args) {
        return scriptcall::Builtin(function.id, args);
    }
    static ScriptValue New(const NameIdRef& constructor, std::initializer_list<ScriptValue> args) {
        return scriptcall::New(ScriptValue(constructor.id), args);
    }
    static ScriptValue NewScanner() { return New(lang::f_Scanner, {}); }

public:
    static int32_t Length(const ScriptValue& array) { return scriptcall::Length(array); }
    static ScriptValue At(const ScriptValue& array, int32_t i) { return scriptcall::At(array, i); }
protected:
    static std::string Str(const ScriptValue& v) { return v.Text() ? v.Text() : "<not a string>"; }
    static ScriptValue Array(std::initializer_list<ScriptValue> items) {
        return scriptcall::Builtin(lang::f_newArray.id, items);
    }
    static ScriptValue Struct(std::initializer_list<std::pair<const char*, ScriptValue>> fields) {
        ScriptValue out;
        PLObjectBase* object = RValue_NewStruct(&out.Raw());
        for (const auto& [name, value] : fields) ScriptEntry::Set(object, Code_Variable_FindAllocSlot(name), value);
        return out;
    }
    static ScriptValue Member(const ScriptValue& object, const char* name) {
        return ScriptEntry::Get(object.Obj(), Code_Variable_FindAllocSlot(name));
    }

    // The compile-error list's records as (message, short) pairs.
    static std::vector<std::pair<std::string, std::string>> Errors() {
        std::vector<std::pair<std::string, std::string>> out;
        const ScriptValue list = GlobalVar(lang::v_CODE_ERROR_ARRAY_LIST);
        for (int32_t i = 0; i < Length(list); ++i) {
            const ScriptValue record = At(list, i);
            out.emplace_back(Str(Field(record, lang::v_message)), Str(Field(record, lang::v_short)));
        }
        return out;
    }
    // The console list, newest first, strings as their text.
    static std::vector<std::string> ConsoleLines() {
        std::vector<std::string> out;
        const ScriptValue list = GlobalVar(lang::v_gCONSOLE_PRINTS);
        for (int32_t i = 0; i < Length(list); ++i) out.push_back(Str(At(list, i)));
        return out;
    }

    RecordingConsole debugLines;

private:
    tagIConsole* m_savedConsole = nullptr;
};

} // namespace langtest
