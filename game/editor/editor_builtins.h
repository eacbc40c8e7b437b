// Built-ins that the editor's scripts call every step (the keyboard and wheel tests), reached by name
// as lang::CallLateBuiltin reaches them, with the table position kept after the first look-up: a
// look-up by name walks the script and built-in tables. The kept position is checked against the
// entry's name at each call and looked up again when the table no longer holds that name there (the
// game's scripts started again on another table).
//
// Main thread only.
#pragma once

#include <cstring>
#include <initializer_list>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/runtime_error.h"

namespace editor {

// `ref` names the built-in; its id is the kept position (-1 before the first call). A built-in that is
// not registered raises "<script>: the built-in <name> is not available".
inline ScriptValue CallBuiltin(const ScriptEntry& s, const char* script, NameIdRef& ref,
                               std::initializer_list<ScriptValue> args) {
    const BuiltinFunction* entry = ref.id >= 0 ? Code_Function_GetEntry(ref.id) : nullptr;
    if (!entry || std::strcmp(entry->name, ref.name) != 0) {
        int32_t id = kFunctionIdNone;
        if (!Code_Function_Find(ref.name, &id) || id < 0 || id >= kFirstScriptFunctionId) {
            Error_Runtime("%s: the built-in %s is not available", script, ref.name);
            return ScriptValue();
        }
        ref.id = id;
    }
    return s.Call(ref, args);
}

} // namespace editor
