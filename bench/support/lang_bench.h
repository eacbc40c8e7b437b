// What the game-language benchmarks share: the game started once, silently, with its own objects kept
// for the whole program, and a method called on a target with argument values.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "game/lang/lang_names.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/morb_game.h"

namespace langbench {

// Starts the game on first use; false when it did not load.
inline bool StartGame() {
    static DummyConsole silent;
    static const bool started = [] {
        DebugConsole = &silent;
        ErrorConsole = &silent;
        GCMultithreaded = false;
        if (!MorbGame_Start(nullptr)) return false;
        // The game's own objects stay for the whole program.
        new CollectorTestScope();
        return true;
    }();
    return started;
}

inline ScriptValue Call(const ScriptValue& target, const ScriptValue& method, std::initializer_list<ScriptValue> args) {
    std::vector<RValue*> pointers;
    for (const ScriptValue& a : args) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    ScriptValue out;
    Method_Call(target.Obj(), target.Obj(), out.Raw(), static_cast<int>(pointers.size()), &method.Raw(),
                pointers.data());
    return out;
}

// `new` of one of the game's constructors, with no arguments.
inline ScriptValue NewGameObject(const NameIdRef& constructor) {
    ScriptValue id(constructor.id), out;
    RValue* a[] = {&id.Raw()};
    Builtin_CallByIndex(Variable_GetGlobalObject(), Variable_GetGlobalObject(), out.Raw(), 1, lang::f_new.id, a);
    return out;
}

// A program compiled by the game's own scanner and compiler: the compiler (whose fields hold the
// program's globals) and the compiled function (an object, else the compiler's non-object answer).
struct CompiledProgram {
    ScriptValue compiler;
    ScriptValue function;
};

inline CompiledProgram CompileProgram(const char* source) {
    const ScriptValue scanner = NewGameObject(lang::f_Scanner);
    CompiledProgram out{NewGameObject(lang::f_Compiler), ScriptValue()};
    const ScriptValue tokens = Call(scanner, ScriptEntry::Field(scanner, lang::v_Scan),
                                    {ScriptValue(source), ScriptValue(0), ScriptValue(0)});
    out.function = Call(out.compiler, ScriptEntry::Field(out.compiler, lang::v_Compile), {tokens});
    return out;
}

// The game started and the program compiled for a benchmark; false, the benchmark skipped with the
// reason, when either failed.
inline bool PrepareProgram(benchmark::State& state, const char* source, CompiledProgram& out) {
    if (!StartGame()) {
        state.SkipWithError("the game did not load");
        return false;
    }
    out = CompileProgram(source);
    if (out.function.Kind() != VALUE_OBJECT) {
        state.SkipWithError("the program did not compile");
        return false;
    }
    return true;
}

} // namespace langbench
