#include "engine/core/rvalue.h"

#include <algorithm>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"

// ---------------------------------------------------------------------------------------------------
// Assignment

RValue& RValue::Assign(const RValue& source) {
    if (this == &source) return *this;

    // The source may live inside what this value releases, so work from a snapshot of its bytes.
    RValue snapshot;
    std::memcpy(static_cast<void*>(&snapshot), &source, sizeof(RValue));

    // When both sides hold the same array, freeing this value first must not drop it to zero.
    RefDynamicArrayOfRValue* array = snapshot.Kind() == VALUE_ARRAY ? snapshot.arr : nullptr;
    if (array) Array_AddRef(array);
    Free();
    if (array) Array_Release(array);

    RValue_Copy(this, &snapshot);
    return *this;
}

RValue& RValue::AssignString(const char* text) {
    RValue_SetString(this, text);
    return *this;
}

// ---------------------------------------------------------------------------------------------------
// Setters

RValue* RValue_SetUnset(RValue* v) {
    v->i64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
    return v;
}

const char* RValue_SetString(RValue* destination, const char* text) {
    // The new record is made before the old contents are released: the text may belong to the string
    // this value holds (or to something it owns), and must still be readable while it is copied.
    RefString* record = RefString::Create(text);
    RValue_FreeToUndefined(destination);
    destination->str = record;
    destination->kind = VALUE_STRING;
    return record ? record->text : nullptr;
}

RValue* RValue_InitString(RValue* destination, const char* text) {
    destination->str = RefString::Create(text);
    destination->kind = VALUE_STRING;
    return destination;
}

void RValue_SetStringFromRecord(RValue* destination, RefString* record) {
    // The value shares the holder's record through a reference of its own, taken before the old
    // contents are released (the destination may be the record's only other holder).
    if (record) ++record->count;
    RValue_FreeToUndefined(destination);
    destination->str = record;
    destination->kind = VALUE_STRING;
}

void RValue_SetDirectoryString(RValue* destination, const char* path) {
    const size_t length = path ? std::strlen(path) : 0;
    if (length == 0 || path[length - 1] == '/' || path[length - 1] == '\\') {
        RValue_SetString(destination, length ? path : "");
        return;
    }
    char* text = String_Concat(path, "/");
    RefString* record = RefString::Adopt(text, static_cast<int32_t>(length + 1));
    RValue_FreeToUndefined(destination);
    destination->str = record;
    destination->kind = VALUE_STRING;
}

void RValue_SetReal(RValue* destination, double value) {
    destination->Free();
    destination->real = value;
    destination->flags = 0;
    destination->kind = VALUE_REAL;
}

void RValue_SetBool(RValue* destination, bool value) {
    destination->Free();
    destination->real = value ? 1.0 : 0.0;
    destination->flags = 0;
    destination->kind = VALUE_BOOL;
}

void RValue_SetInt32(RValue* destination, int32_t value) {
    destination->Free();
    destination->i64 = 0;
    destination->i32 = value;
    destination->flags = 0;
    destination->kind = VALUE_INT32;
}

void RValue_SetInt64(RValue* destination, int64_t value) {
    destination->Free();
    destination->i64 = value;
    destination->flags = 0;
    destination->kind = VALUE_INT64;
}

void RValue_SetObject(RValue* destination, PLObjectBase* object) {
    destination->Free();
    destination->obj = object;
    destination->flags = 0;
    destination->kind = VALUE_OBJECT;
    if (object) GC_WriteBarrier(GC_TopRoot(), object);
}

PLObjectBase* RValue_NewStruct(RValue* destination) {
    PLObjectBase* object =
        PLObjectBase_Create(Object_GetInstanceVariableCount(), VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    destination->obj = object;
    destination->flags = 0;
    destination->kind = VALUE_OBJECT;
    if (object) GC_WriteBarrier(GC_TopRoot(), object);
    return object;
}

// ---------------------------------------------------------------------------------------------------
// Operand decoding
//
//   type  data read                   value made
//   0     8-byte double               real
//   1     4-byte float                real
//   2     4-byte int32                real holding the integer
//   3     8-byte int64                real holding the integer
//   4     4-byte int32                bool holding the integer as a double
//   5     a whole 16-byte value       that value, bitwise (flags included)
//   6     string record pointer       string; no reference is added
//   7, 8  nothing                     nothing written
//   9     nothing                     undefined
//   other nothing                     nothing written
//
// Except for type 5, only kind and payload are written; the flags stay as they were. Operand data
// is not aligned, so every read goes through memcpy.

namespace {

template <typename T> T ReadUnaligned(const uint8_t* data) {
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

} // namespace

const uint8_t* RValue_InitFromOperand(RValue* destination, int typeCode, const uint8_t* data) {
    switch (typeCode) {
    case 0:
        destination->real = ReadUnaligned<double>(data);
        destination->kind = VALUE_REAL;
        return data + 8;
    case 1:
        destination->real = static_cast<double>(ReadUnaligned<float>(data));
        destination->kind = VALUE_REAL;
        return data + 4;
    case 2:
        destination->real = static_cast<double>(ReadUnaligned<int32_t>(data));
        destination->kind = VALUE_REAL;
        return data + 4;
    case 3:
        destination->real = static_cast<double>(ReadUnaligned<int64_t>(data));
        destination->kind = VALUE_REAL;
        return data + 8;
    case 4:
        destination->real = static_cast<double>(ReadUnaligned<int32_t>(data));
        destination->kind = VALUE_BOOL;
        return data + 4;
    case 5:
        std::memcpy(static_cast<void*>(destination), data, sizeof(RValue));
        return data + sizeof(RValue);
    case 6:
        // The operand holds the record pointer at the machine's pointer width: 8 bytes here (the
        // 32-bit layout of this operand held 4).
        destination->str = ReadUnaligned<RefString*>(data);
        destination->kind = VALUE_STRING;
        return data + sizeof(RefString*);
    case 9:
        destination->i64 = 0;
        destination->kind = VALUE_UNDEFINED;
        return data;
    default:
        return data;
    }
}

// ---------------------------------------------------------------------------------------------------
// Reading

const char* RValue_KindName(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT:
        return value->obj && value->obj->objectType == OBJECT_TYPE_METHOD ? "method" : "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_MATRIX: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    default: return "unknown";
    }
}

const char* RValue_GetCString(const RValue* value) {
    if (value->Kind() != VALUE_STRING || !value->str) return nullptr;
    return value->str->text;
}

// ---------------------------------------------------------------------------------------------------
// Argument vectors

ArgVector* ArgVector::Init(int32_t passed, int32_t declared, RValue* const* passedValues) {
    passed = std::max(passed, 0);
    const int32_t total = std::max(passed, declared);
    const size_t size = static_cast<size_t>(total) * (sizeof(RValue*) + sizeof(RValue));
    pointers = static_cast<RValue**>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (!pointers) {
        // Nothing to hold (or no memory): an empty vector that Free handles.
        count = 0;
        return this;
    }
    count = total;
    auto* values = reinterpret_cast<RValue*>(pointers + total);
    for (int32_t i = 0; i < total; ++i) {
        if (i < passed) RValue_Copy(&values[i], passedValues[i]);
        else RValue_SetUndefinedRaw(&values[i]);
        pointers[i] = &values[i];
    }
    return this;
}

void ArgVector::Free() {
    if (pointers) {
        auto* values = reinterpret_cast<RValue*>(pointers + count);
        for (int32_t i = 0; i < count; ++i) RValue_FreeToUndefined(&values[i]);
        MemoryManager_Free(pointers);
    }
    pointers = nullptr;
    count = 0;
}

void Value_ShutdownHook() {}

// ---------------------------------------------------------------------------------------------------
// Out-of-line part of RValue_Copy for objects.

void RValue_CopyObjectRef(RValue* destination, const RValue* source) {
    destination->obj = source->obj;
    if (source->obj) GC_WriteBarrier(GC_TopRoot(), source->obj);
}
