// Helpers for the tests of conversions, argument readers and value texts: owned values of every kind,
// structs whose "toString" makes their struct text, and reading the text of a value or an error.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/struct_text.h"
#include "engine/core/value_text.h"
#include "tests/support/error_of.h"

namespace valuetext {

// One value, released when it goes.
class Owned {
public:
    Owned() { RValue_SetUndefinedRaw(&v); }
    ~Owned() { v.Free(); }
    Owned(Owned&& other) noexcept {
        std::memcpy(static_cast<void*>(&v), &other.v, sizeof v);
        RValue_SetUndefinedRaw(&other.v);
    }
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            v.Free();
            std::memcpy(static_cast<void*>(&v), &other.v, sizeof v);
            RValue_SetUndefinedRaw(&other.v);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    RValue* get() { return &v; }
    const RValue* get() const { return &v; }

    RValue v;
};

inline Owned Raw(uint32_t kind, int64_t payload = 0) {
    Owned o;
    o.v.i64 = payload;
    o.v.flags = 0;
    o.v.kind = kind;
    return o;
}
inline Owned Real(double d) {
    Owned o;
    o.v.real = d;
    o.v.kind = VALUE_REAL;
    return o;
}
inline Owned Bool(double d) {
    Owned o;
    o.v.real = d;
    o.v.kind = VALUE_BOOL;
    return o;
}
inline Owned Int32(int32_t i) {
    Owned o;
    o.v.i64 = 0;
    o.v.i32 = i;
    o.v.kind = VALUE_INT32;
    return o;
}
inline Owned Int64(int64_t i) {
    Owned o;
    o.v.i64 = i;
    o.v.kind = VALUE_INT64;
    return o;
}
inline Owned Ptr(void* p) {
    Owned o;
    o.v.ptr = p;
    o.v.kind = VALUE_PTR;
    return o;
}
// An element reference, as the engine and compiled code make them to store through.
inline Owned Ref(RValue* target) {
    Owned o;
    o.v = RValue_MakeElementReference(target);
    return o;
}
inline Owned Str(const char* text) {
    Owned o;
    RValue_InitString(&o.v, text);
    return o;
}
// A string value without a record.
inline Owned NullRecord() {
    Owned o;
    o.v.str = nullptr;
    o.v.kind = VALUE_STRING;
    return o;
}
inline Owned Undefined() { return Raw(VALUE_UNDEFINED); }
inline Owned Unset() { return Raw(VALUE_UNSET); }
inline Owned Object(PLObjectBase* object) {
    Owned o;
    o.v.obj = object;
    o.v.kind = VALUE_OBJECT;
    return o;
}

// A new array value holding copies of the items.
inline Owned Array(std::initializer_list<const Owned*> items = {}) {
    Owned o;
    o.v.arr = Array_Create();
    o.v.kind = VALUE_ARRAY;
    int32_t i = 0;
    for (const Owned* item : items) Array_SetValue(&o.v, item->get(), nullptr, i++);
    return o;
}
// Stores a copy of value at index of an array value (no copy-on-write: the array stays the same).
inline void SetItem(Owned& array, int32_t index, const Owned& value) {
    Array_SetValue(array.get(), value.get(), nullptr, index);
}

// A compiled method that makes the struct text of its self, as the "toString" of struct prototypes.
inline RValue& StructTextMethod(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    Struct_ToString(result, self, self, 0, nullptr);
    return result;
}

// A method value holding a compiled function.
inline PLObjectBase* NewMethod(CompiledScriptFunction fn) {
    auto* method = new CScriptRef();
    method->compiledFn = fn;
    return method;
}

// The shared prototype of the test structs: "toString" is a method making the struct text. It lives for
// the whole test program, but a test that registers the variable names anew (Code_Variable_Init) gives
// "toString" another id, so the method is entered again under the present one when it is not found.
inline PLObjectBase* StructPrototype() {
    static PLObjectBase* prototype = [] {
        Owned holder;
        PLObjectBase* p = RValue_NewStruct(&holder.v);
        RValue_SetUndefinedRaw(&holder.v);
        return p;
    }();
    const int32_t id = Code_Variable_Find("toString");
    if (id < 0 || !prototype->FindSlot(id)) prototype->AddObject("toString", NewMethod(StructTextMethod), 6);
    return prototype;
}

// A new struct, printable through the shared prototype when printable is set.
inline PLObjectBase* NewStruct(bool printable = true) {
    Owned holder;
    PLObjectBase* s = RValue_NewStruct(&holder.v);
    if (printable) PLObjectBase_SetPrototype(s, StructPrototype());
    RValue_SetUndefinedRaw(&holder.v);
    return s;
}

// The text form of a value, made through RValue_ToText from a small block.
inline std::string Text(const RValue* value) {
    int32_t capacity = 4;
    char* start = static_cast<char*>(MemoryManager_Alloc(4, __FILE__, __LINE__, true));
    char* position = start;
    RValue_ToText(&position, &start, &capacity, value);
    std::string text(start, static_cast<size_t>(position - start));
    EXPECT_EQ(std::strlen(start), text.size()) << "the text is terminated at the write position";
    MemoryManager_Free(start);
    return text;
}
inline std::string Text(const Owned& value) { return Text(value.get()); }

// The text of a string result value, and release it.
inline std::string TakeText(RValue& result) {
    const char* text = RValue_GetCString(&result);
    std::string s = text ? text : "<no text>";
    RValue_FreeToUndefined(&result);
    return s;
}

using ::ErrorOf;

// The names of an object's own properties in map order (the order of the struct texts).
inline std::vector<int32_t> OwnKeys(PLObjectBase* object) {
    std::vector<int32_t> keys;
    int32_t cursor = 0;
    int32_t key = 0;
    while (object->properties && object->properties->Next(&cursor, &key)) keys.push_back(key);
    return keys;
}

} // namespace valuetext
