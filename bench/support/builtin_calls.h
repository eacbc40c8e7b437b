// Built-ins called as a game's code calls them: by index through the built-in table, with pointers to
// the argument values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"

namespace bench {

// The index of a registered built-in; the benchmark ends when there is none of that name.
inline int32_t BuiltinId(const char* name) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) {
        std::fprintf(stderr, "no built-in %s\n", name);
        std::exit(1);
    }
    return id;
}

// Calls the built-in with argc (at most 16) values; the result is dropped.
inline void CallBuiltin(int32_t id, int argc, RValue* values) {
    RValue* args[16];
    for (int i = 0; i < argc && i < 16; ++i) args[i] = &values[i];
    RValue result = RValue_MakeUndefined();
    Builtin_CallByIndex(nullptr, nullptr, result, argc < 16 ? argc : 16, id, args);
    RValue_FreeToUndefined(&result);
}

} // namespace bench
