// RValue: the 16-byte dynamically typed script value.
//
// Every datum that script code handles is an RValue: locals, arguments, results, object properties,
// array elements and built-in variables. A value is plain data without constructor or destructor.
// Storage holding a value is either initialised (it holds a value whose references must be released
// before it is overwritten) or raw (its bytes mean nothing yet); each operation says which it expects.
//
// Layout (fixed; compiled scripts, the interpreter and property cells rely on it):
//   bytes 0-7   payload: a double, an int32 in the first 4 bytes, an int64, or a pointer
//   bytes 8-11  flags: bit 0 enumerable, bit 1 configurable, bit 2 writable, bit 3 owned pointer,
//               bit 4 element reference
//   bytes 12-15 kind: the kind in the low 24 bits. The top 8 bits are zero in every value the system
//               makes; data-structure cells use bits 30 and 31 as nesting marks, so every kind switch
//               masks with kKindMask.
//
// 64-bit note: the engine was laid out for 32-bit pointers. Here the payload holds a full 64-bit
// pointer where a pointer kind is stored (the value stays 16 bytes). Records that only the engine
// sees and that held 4-byte pointers (argument blocks, object fields, page headers) use the real
// pointer width; layouts that files, peers or scripts see keep their 32-bit form.
//
// What each kind holds and how it is released:
//   string  one reference of its RefString (may be null)
//   array   one array reference; dropping the last never frees the array (the collector does)
//   object  nothing counted; each stored copy is reported to the collector's write barrier
//   pointer plain, unless flags bit 3 (owned): then freeing deletes the object (virtual destructor).
//           Bit 4 marks a pointer the engine made to a value it holds (an array element, for a
//           store through it); only such pointers are ever followed as the address of a value.
//           Scripts make pointer values with any address, so an unmarked one is never followed.
//   others  plain or nothing
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/ref_string.h"

class PLObjectBase;
class RefDynamicArrayOfRValue;

enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_MATRIX = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0x00FFFFFF,
};

inline constexpr uint32_t kKindMask = 0x00FFFFFF;

inline constexpr uint32_t kValueFlagEnumerable = 1;
inline constexpr uint32_t kValueFlagConfigurable = 2;
inline constexpr uint32_t kValueFlagWritable = 4;
inline constexpr uint32_t kValueFlagOwned = 8;
inline constexpr uint32_t kValueFlagElementReference = 16;

// Objects deleted through an owned pointer value (kind pointer with flags bit 3) derive from this.
class OwnedObject {
public:
    virtual ~OwnedObject() = default;
};

struct RValue {
    union {
        double real;
        int32_t i32;
        int64_t i64;
        void* ptr;
        RefString* str;
        RefDynamicArrayOfRValue* arr;
        PLObjectBase* obj;
        uint32_t word; // iterator
    };
    uint32_t flags;
    uint32_t kind;

    uint32_t Kind() const { return kind & kKindMask; }

    // Releases what the value holds (destination initialised). The kind word is never changed: a
    // string's record pointer becomes null, every other payload stays as it was.
    void Free();

    // Assigns a copy of source (destination initialised). Self-assignment does nothing; an array
    // shared by both sides never loses its last reference in between.
    RValue& Assign(const RValue& source);
    RValue& AssignValue(const RValue& source) { return Assign(source); }

    // Makes the value a new string holding a copy of the text (destination initialised).
    RValue& AssignString(const char* text);

    // Compound operators of compiled code (lhs += rhs and the rest; value_operators.h has the rules and
    // the binary forms). Each switches on the kinds, changes this value in place and returns it.
    RValue& AddAssign(const RValue& rhs);
    RValue& SubAssign(const RValue& rhs);
    RValue& MulAssign(const RValue& rhs);
    RValue& DivAssign(const RValue& rhs);
    RValue& ModAssign(const RValue& rhs);
    RValue& AddAssignInt(int32_t n);
    RValue& AddAssignReal(double d);
    RValue& AddAssignCString(const char* text);
    // value++: a raw result receives a copy of the old value, then this value grows by one.
    void PostIncrement(RValue* result);
};

static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");

// Copies the 16 bytes of a value as two 8-byte words, taking no references (the caller handles what
// the kind holds). Values are usually built by two 8-byte stores (payload, then flags and kind); one
// 16-byte load right after them cannot be served from the store buffer and stalls, two 8-byte loads
// can. The empty asm statements keep the words in general registers, so that the compiler does not
// merge the pair back into one 16-byte move.
inline void RValue_CopyWords(RValue* destination, const RValue* source) {
    uint64_t payload;
    uint64_t tail;
    std::memcpy(&payload, source, 8);
    std::memcpy(&tail, reinterpret_cast<const char*>(source) + 8, 8);
#if defined(__GNUC__)
    __asm__("" : "+r"(payload), "+r"(tail));
#endif
    std::memcpy(static_cast<void*>(destination), &payload, 8);
    std::memcpy(reinterpret_cast<char*>(destination) + 8, &tail, 8);
}

// Canonical forms.
inline void RValue_SetUndefinedRaw(RValue* v) {
    v->i64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

// Plain values (own nothing, need no release), for building operands and results.
inline RValue RValue_MakeReal(double d) {
    RValue v;
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}
inline RValue RValue_MakeInt32(int32_t n) {
    RValue v;
    v.i64 = 0;
    v.i32 = n;
    v.flags = 0;
    v.kind = VALUE_INT32;
    return v;
}
inline RValue RValue_MakeInt64(int64_t n) {
    RValue v;
    v.i64 = n;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return v;
}
// An element reference to a value the engine holds (see the pointer kind above): compiled code and
// the engine's element reads make these to store through them.
inline RValue RValue_MakeElementReference(RValue* target) {
    RValue v;
    v.ptr = target;
    v.flags = kValueFlagElementReference;
    v.kind = VALUE_PTR;
    return v;
}
// An object value holding the object. No write barrier: for values on the stack, or stored by code
// that passes the barrier itself.
inline RValue RValue_MakeObject(PLObjectBase* object) {
    RValue v;
    v.obj = object;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}
inline RValue RValue_MakeUndefined() {
    RValue v;
    RValue_SetUndefinedRaw(&v);
    return v;
}

// Frees the value and writes the undefined form.
inline void RValue_FreeToUndefined(RValue* v) {
    v->Free();
    RValue_SetUndefinedRaw(v);
}

// Writes the unset form (destination raw or already released).
RValue* RValue_SetUnset(RValue* v);

// Copies source into a raw destination, taking references: strings gain one, arrays gain one, are
// claimed for the current array owner and reported to the write barrier with GC_TopRoot as holder;
// objects are reported to the write barrier. vec3, vec4, matrix, accessor, null and unset copy their
// kind and flags only.
void RValue_Copy(RValue* destination, const RValue* source);

// String setters. SetString and AssignString free an initialised destination to undefined first;
// InitString writes a raw destination and leaves its flags as they were. A failed record allocation
// leaves a string value with a null record. SetString returns the new text (null for a null text).
const char* RValue_SetString(RValue* destination, const char* text);
RValue* RValue_InitString(RValue* destination, const char* text);
// Makes the value a string with the text of a record that some holder keeps; releasing the value
// never frees text the holder still uses.
void RValue_SetStringFromRecord(RValue* destination, RefString* record);

// Makes the value a string holding a folder path as the directory variables give it: the path with
// '/' appended when it ends in neither '/' nor '\'. A null or empty path gives the empty string.
void RValue_SetDirectoryString(RValue* destination, const char* path);

// Plain setters on an initialised destination (the old contents are released).
void RValue_SetReal(RValue* destination, double value);
void RValue_SetBool(RValue* destination, bool value);
void RValue_SetInt32(RValue* destination, int32_t value);
void RValue_SetInt64(RValue* destination, int64_t value);
void RValue_SetObject(RValue* destination, PLObjectBase* object);

// A raw destination becomes an object value holding a new plain struct (the game's instance-variable
// count as slot count, default kind unset, object type 0). Returns the new object.
PLObjectBase* RValue_NewStruct(RValue* destination);
// RValue_NewMethodRef and RValue_MakeMethod, which make method values, are in engine/core/method_value.h.

// Operand decoding for bytecode data: writes kind and payload of a raw destination from the data at
// `data` by type code, and returns the position after the bytes read (see the .cpp for the table).
const uint8_t* RValue_InitFromOperand(RValue* destination, int typeCode, const uint8_t* data);

// Kind names as argument errors show them: "number", "string", "array", "ptr", "vec3", "undefined",
// "method" or "struct", "int32", "vec4", "vec44", "int64", "accessor", "null", "bool", "iterator",
// "unknown".
const char* RValue_KindName(const RValue* value);

// The text of a string value; null for a null record, a null text or another kind.
const char* RValue_GetCString(const RValue* value);

// A compiled script's own copy of its arguments: one allocation of `count` pointers followed by the
// `count` values they point to, in argument order.
struct ArgVector {
    int32_t count;
    RValue** pointers;

    // count = max(passed, declared); the passed values are copied, the rest are undefined.
    ArgVector* Init(int32_t passed, int32_t declared, RValue* const* passedValues);
    // Frees every value to undefined, then the block.
    void Free();
};

// The value model's step in the engine's shutdown order; values hold nothing of their own to release
// (strings, arrays and objects go with the values and the collector that hold them).
void Value_ShutdownHook();

// ---------------------------------------------------------------------------------------------------
// Out-of-line parts of the inline operations below (arrays and owned pointers).

void RValue_FreeArrayRef(RValue* v);
void RValue_CopyArrayRef(RValue* destination, const RValue* source);
void RValue_CopyObjectRef(RValue* destination, const RValue* source);

inline void RValue::Free() {
    switch (Kind()) {
    case VALUE_STRING:
        if (str) {
            str->ReleaseOnMainThread();
            str = nullptr;
        }
        break;
    case VALUE_ARRAY:
        if (arr) RValue_FreeArrayRef(this);
        break;
    case VALUE_PTR:
        if ((flags & kValueFlagOwned) && ptr) delete static_cast<OwnedObject*>(ptr);
        break;
    default:
        break;
    }
}

inline void RValue_Copy(RValue* destination, const RValue* source) {
    destination->kind = source->kind;
    destination->flags = source->flags;
    switch (source->Kind()) {
    case VALUE_REAL:
    case VALUE_UNDEFINED:
    case VALUE_INT64:
    case VALUE_BOOL:
        destination->i64 = source->i64;
        break;
    case VALUE_STRING:
        destination->str = source->str;
        if (source->str) ++source->str->count;
        break;
    case VALUE_ARRAY:
        RValue_CopyArrayRef(destination, source);
        break;
    case VALUE_PTR:
        // A copy never owns the object: at most one value may carry the owned bit. Nor is it an
        // element reference: one held past the call that made it could outlive its element.
        destination->ptr = source->ptr;
        destination->flags &= ~(kValueFlagOwned | kValueFlagElementReference);
        break;
    case VALUE_INT32:
    case VALUE_ITERATOR:
        destination->i64 = 0;
        destination->i32 = source->i32;
        break;
    case VALUE_OBJECT:
        RValue_CopyObjectRef(destination, source);
        break;
    default:
        break;
    }
}
