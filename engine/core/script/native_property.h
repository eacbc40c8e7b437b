// Native property objects (object type 4, class "Property"): a property whose value a native getter
// makes and a native setter applies. The target, the getter and the setter are kept as pointer
// properties with ids 0, 1 and 2. A null target means the object being accessed: the properties of a
// native class's shared prototype act on whichever object of the class is read or written.
//
// Getters and setters have the compiled-script form, as every property object's accessors do
// (engine/core/script_array.h reads and writes through them):
//   getter (self = target, other = target, result, 1, {index})
//   setter (self = target, other = target, scratch result, 1, {value, index})
// The index is an int64 value whose low 32 bits are the array index the script gave, kNoArrayIndex
// (INT32_MIN, sign-extended) when it gave none; NativeProperty_GetterIndex and
// NativeProperty_SetterIndex read it.
//
// Native classes (PLObjectBase_SetupNativeClass): objects of a native class share one prototype,
// made on the first set-up, that holds a native property object per property of the class, so a
// script's `o.name` reads and writes go through the class's getters and setters.
#pragma once

#include <cstdint>

#include "engine/core/code/compiled_script.h"

struct RValue;
class PLObjectBase;

inline constexpr int32_t kNoArrayIndex = INT32_MIN;

// A new native property object (extensible, the object runtime's default property operations, the
// Object prototype as its prototype) of the target (null: the object accessed), the getter and the setter
// (either may be null: reading without a getter raises "Unable to get property", writing without a
// setter "Unable to set property").
PLObjectBase* NativeProperty_Define(PLObjectBase* target, CompiledScriptFunction getter, CompiledScriptFunction setter);

// The array index a getter or setter was called with; kNoArrayIndex when none was passed.
int32_t NativeProperty_GetterIndex(int argc, RValue** args);
int32_t NativeProperty_SetterIndex(RValue** args);

// One property of a native class.
struct NativePropertyEntry {
    const char* name;
    CompiledScriptFunction getter;
    CompiledScriptFunction setter;
};

// Makes the object an extensible object of the class: its class name, the object runtime's three
// default property operations, and as prototype the class's shared prototype. `holder` keeps that
// prototype (null: the object gets no prototype); the first set-up with an empty holder makes it: a
// plain struct of class `prototypeName` without prototype, with the default get-own operation, a
// "toString" (attribute flags 6) giving the struct text of the object and its prototypes, and one
// native property object (no target, attribute flags 0) per entry of the table, in table order. It
// lives as long as the game: it enters the global object container as a shared object (the holder is
// emptied when the game's global roots are dropped, so the next game makes its own), and every
// collection marks what the holder keeps.
void PLObjectBase_SetupNativeClass(PLObjectBase* object, PLObjectBase** holder, const char* className,
                                   const char* prototypeName, const NativePropertyEntry* table, int32_t count);
