#include "engine/library/script_builtins.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/argument_readers.h"
#include "engine/core/code/argument_variables.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/scripts.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script_array.h"

namespace {

constexpr const char* kNoSuchScript = "Trying to execute non-existing script.";

// A function id that names a built-in: below the script ids and inside the built-in table.
bool IsBuiltinId(int32_t id) {
    return id >= 0 && id < kFirstScriptFunctionId && id < Code_Function_GetCount();
}

// The script index a function id names from the script ids on; -1 below them.
int32_t ScriptIndexOf(int32_t id) {
    return id >= kFirstScriptFunctionId ? id - kFirstScriptFunctionId : -1;
}

void CallBuiltin(int32_t id, PLObjectBase* self, PLObjectBase* other, RValue& result, int n, RValue* values) {
    std::vector<RValue*> pointers(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) pointers[static_cast<size_t>(i)] = &values[i];
    Builtin_CallByIndex(self, other, result, n, id, pointers.data());
}

// Runs the script with n contiguous argument values, the current argument count set to n for the
// call, and moves its return value into the result (releasing what the result held).
void RunScript(int32_t id, PLObjectBase* self, PLObjectBase* other, RValue& result, int n, RValue* values) {
    RValue returned = RValue_MakeUndefined();
    {
        CurrentArgumentsScope arguments(values, n);
        Script_RunByIndex(id, self, other, n, &returned, values);
    }
    RValue_FreeToUndefined(&result);
    result = returned;
}

} // namespace

void F_ScriptExists(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetBool(&result, Script_Exists(Arg_GetInt32(args, 0)));
}

void F_ScriptGetName(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (JS_IsMethodValue(&args[0])) {
        const char* name = static_cast<const CScriptRef*>(args[0].obj)->functionName;
        if (name) RValue_SetString(&result, name);
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    if (id >= kFirstScriptFunctionId) {
        RValue_SetString(&result, Script_GetName(id));
    } else if (id >= 0 && id < Code_Function_GetCount()) {
        RValue_SetString(&result, Code_Function_GetEntry(id)->name);
    } else {
        RValue_SetString(&result, "<unknown>");
    }
}

void F_ScriptExecute(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int n = std::max(argc - 1, 0);
    if (IsBuiltinId(id)) {
        CallBuiltin(id, self, other, result, n, args + 1);
    } else if (const int32_t script = ScriptIndexOf(id); script >= 0 && Script_Exists(script)) {
        RunScript(script, self, other, result, n, n > 0 ? args + 1 : nullptr);
    } else {
        Error_Runtime("%s", kNoSuchScript);
    }
}

void F_ScriptExecuteExt(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    // The candidate arguments: the array's elements, narrowed by the offset and the count.
    RValue* values = nullptr;
    int32_t n = 0;
    if (argc >= 2) {
        if (RefDynamicArrayOfRValue* array = RValue_GetArray(&args[1])) {
            values = array->items;
            n = array->length;
        }
    }
    if (argc >= 3) {
        const int32_t offset = Arg_GetInt32(args, 2);
        if (offset < 0 || offset > n) {
            Error_Runtime("array base offset %d is out of range 0..%d", offset, n);
            return;
        }
        if (values) values += offset;
        n -= offset;
    }
    // A negative count passes nothing.
    if (argc >= 4) n = std::clamp(Arg_GetInt32(args, 3), 0, n);
    if (n == 0) values = nullptr;

    if (GameHeader_IsPrototypeObjectModel() && JS_IsMethodValue(&args[0])) {
        Method_TryCall(self, &result, &args[0], n, values);
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    if (IsBuiltinId(id)) {
        CallBuiltin(id, self, other, result, n, values);
    } else if (const int32_t script = ScriptIndexOf(id); script >= 0 && Script_Exists(script)) {
        // The script gets copies holding their own references: it may change the array it was given.
        std::vector<RValue> copies(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) RValue_Copy(&copies[static_cast<size_t>(i)], &values[i]);
        struct Release {
            std::vector<RValue>& values;
            ~Release() {
                for (RValue& v : values) v.Free();
            }
        } release{copies};
        RunScript(script, self, other, result, n, n > 0 ? copies.data() : nullptr);
    } else {
        Error_Runtime("%s", kNoSuchScript);
    }
}
