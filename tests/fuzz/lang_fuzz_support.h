// What the game-language fuzz targets share: the game's scripts started once, silently, with the
// collector collecting each input's objects, and calls of script methods.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/code/script_helpers.h"
#include "engine/base/console_sinks.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/morb_game.h"

namespace langfuzz {

// Starts the game's scripts (aborting when they do not start); what start-up made stays rooted, each
// input's objects get collected.
inline void StartGame() {
    static DummyConsole silent;
    DebugConsole = &silent;
    ErrorConsole = &silent;
    std::string error;
    if (!MorbGame_Start(&error)) {
        std::fprintf(stderr, "the game did not start: %s\n", error.c_str());
        std::abort();
    }
    GCEnabled = true;
    GCMultithreaded = false;
    static CollectorTestScope* scope = new CollectorTestScope(); // kept (and reachable) to the end
    (void)scope;
}

// Calls a method value with self as self and other.
inline ScriptValue Call(PLObjectBase* self, const ScriptValue& function, std::initializer_list<ScriptValue> args) {
    std::vector<RValue*> pointers;
    for (const ScriptValue& a : args) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    ScriptValue out;
    Method_Call(self, self, out.Raw(), static_cast<int>(pointers.size()), &function.Raw(),
                pointers.empty() ? nullptr : pointers.data());
    return out;
}

} // namespace langfuzz
