// Reading and writing the script properties of sequence and curve objects by name, as compiled
// scripts do (the variable access finds the accessor on the object's prototype), and the values the
// tests pass and read back.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/script_array.h"
#include "tests/support/error_of.h"

namespace seqscript {

inline int32_t Id(const char* name) {
    return Code_Variable_FindAllocSlot(name);
}

// `o.name` (or `o.name[index]`).
inline ScriptValue Get(PLObjectBase* o, const char* name, int32_t index = kNoIndex) {
    ScriptValue out;
    Variable_GetInstanceValue(o, Id(name), index, &out.Raw(), false, false);
    return out;
}
// `o.name = value` (or `o.name[index] = value`).
inline void Set(PLObjectBase* o, const char* name, const ScriptValue& value, int32_t index = kNoIndex) {
    Variable_SetOnObject(o, Id(name), index, &value.Raw());
}
// The error a read or write raises, "<no error>" when none.
inline std::string GetError(PLObjectBase* o, const char* name, int32_t index = kNoIndex) {
    return ErrorOf([&] { Get(o, name, index); });
}
inline std::string SetError(PLObjectBase* o, const char* name, const ScriptValue& value,
                            int32_t index = kNoIndex) {
    return ErrorOf([&] { Set(o, name, value, index); });
}

// A new array value of the items.
inline ScriptValue Array(std::initializer_list<ScriptValue> items) {
    ScriptValue a;
    a.Raw().arr = Array_Create();
    a.Raw().flags = 0;
    a.Raw().kind = VALUE_ARRAY;
    int32_t i = 0;
    for (const ScriptValue& item : items)
        Array_SetValue(&a.Raw(), &item.Raw(), nullptr, i++);
    return a;
}
inline ScriptValue Obj(PLObjectBase* o) {
    return ScriptValue::Object(o);
}

inline int32_t Length(const ScriptValue& array) {
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&array.Raw());
    return a ? a->length : -1;
}
inline ScriptValue At(const ScriptValue& array, int32_t i) {
    return ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&array.Raw()), i));
}
// The objects of an array value, in order (null for elements that are no objects).
inline std::vector<PLObjectBase*> Objects(const ScriptValue& array) {
    std::vector<PLObjectBase*> out;
    for (int32_t i = 0; i < Length(array); ++i)
        out.push_back(At(array, i).Obj());
    return out;
}
inline std::vector<double> Reals(const ScriptValue& array) {
    std::vector<double> out;
    for (int32_t i = 0; i < Length(array); ++i)
        out.push_back(At(array, i).Real());
    return out;
}

} // namespace seqscript
