// What the game-language benchmarks share: the game started once, silently, with its own objects kept
// for the whole program, and a method called on a target with argument values.
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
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

} // namespace langbench
