/*
 * Walks the table of built-in variables and gives an instance one accessor property, made from the
 * variable's getter and setter, for each entry that is not a global built-in name.
 */
#include "engine/core/script/instance_accessors.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/core/object_base.h"
#include "engine/core/script/engine_object.h"
#include "engine/core/script/native_function.h"

void Instance_AddBuiltinAccessors(PLObjectBase* instance) {
    constexpr uint32_t kEnumerable = 1;
    for (int32_t i = 0; i < Variable_BuiltIn_GetCount(); ++i) {
        const BuiltinVariable* variable = Variable_BuiltIn_Data(i);
        const char* name = Variable_BuiltIn_GetName(i);
        if (!variable || String_IsGlobalBuiltinName(name)) continue;
        // Each pass makes a new accessor with its own function objects, so instances share none.
        instance->AddObject(name,
                            Accessor_CreateForBuiltinVariable(reinterpret_cast<void*>(variable->getter),
                                                              reinterpret_cast<void*>(variable->setter)),
                            kEnumerable);
    }
}
