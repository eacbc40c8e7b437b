// Type built-ins: the questions script code asks about values (the is_* tests, typeof, instanceof), the
// conversions to real, bool, int64 and pointer, method values (binding a function to a struct or an
// instance with `method`, and reading a method's function id and bound self) and weak references to
// structs.
//
// Type tests return the real 1 or 0. "Kind word" below is the whole 32-bit kind word of a value; "kind"
// is its low 24 bits (kKindMask):
//   is_real 0, is_string 1, is_array 2, is_ptr 3, is_vec3 4, is_undefined 5, is_int32 7, is_vec4 8,
//   is_int64 10, is_bool 13        the kind word is exactly that kind
//   is_numeric                     the kind is real, int32, int64 or bool
//   is_struct                      the kind word is object, the object exists and is a plain struct
//   is_method                      the kind word is object and JS_IsCallable accepts the value
//   is_matrix                      the kind is matrix, or an array of exactly 16 items whose kinds are
//                                  all real, int32 or int64
//   is_nan, is_infinity            the argument read as a real is NaN / an infinity; never raise (a value
//                                  that cannot be read counts as 0)
//
// Errors raised: "too many arguments to instanceof", "Unable to find instance for id %d" (method),
// "invalid argument passed to weak_ref_create", "incorrect number of arguments to weak_ref_create",
// "incorrect number of arguments to weak_ref_alive", "incorrect number of arguments to
// weak_ref_any_alive", "first argument to weak_ref_any_alive is not an array", "array passed to
// weak_ref_any_alive is invalid"; the conversions raise the errors of the value converters
// (engine/core/value_conversion.h).
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;
class CScriptRef;

// Registers, in this order: is_bool 1, is_real 1, is_numeric 1, is_string 1, is_array 1,
// is_undefined 1, is_int32 1, is_int64 1, is_ptr 1, is_vec3 1, is_vec4 1, is_matrix 1, is_struct 1,
// plAsm 1, method 2, method_get_index 1, method_get_self 1, is_method 1, is_nan 1, is_infinity 1,
// typeof 1, instanceof 1.
void Type_RegisterTestFunctions();
// Registers real 1, bool 1.
void Type_RegisterRealBool();
// Registers int64 1, ptr 1.
void Type_RegisterInt64Ptr();
// Registers weak_ref_create 1, weak_ref_alive 1, weak_ref_any_alive -1.
void Type_RegisterWeakRefFunctions();

// What `method`(target, function) does, for engine code that binds functions directly. `self` and
// `other` are the context an instance number is read in; `result` is initialised and is replaced only
// when a method (or native function) is made.
//
// Target: undefined binds nothing; an object value binds its object; any other value is read as an
// instance number (the first object InstanceIterator yields for it: -5 is the global object); when
// none is found and the number is not -16, raises "Unable to find instance for id %d" (-16 binds
// nothing).
// Function: a method value (object type 3) gives its script (through its compiled function when it
// names no script directly); another object value gives nothing. Any other value is read as an int32
// function id: -1 gives nothing; an id whose low 24 bits are below the built-in count gives a new
// constructible native function object of that built-in (never bound); an id with bit 24 set gives
// nothing; ids below 100000 name the script whose code record has that index, ids from 100000 the
// script (id - 100000).
// A script gives a new method value of class "method" with the shared method prototype, the script's
// name, its shared static object (made on first use with the script's name as class name), its
// constructor flag and the bound target; it runs the script as bytecode when the script has a code
// record, else the script's compiled function.
void Method_Bind(RValue& result, PLObjectBase* self, PLObjectBase* other, const RValue* target,
                 const RValue* function);

// The function id of a method: 100000 + the index of its script (searched from the last script to the
// first; a bytecode script matched by identity, others by compiled function), or for a native method
// the position of its routine in the built-in table (searched from the last entry). -1 when not found.
int32_t Method_GetIndex(const CScriptRef* method);

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_TYPE_BUILTIN(name) void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
DOREVU_TYPE_BUILTIN(F_IsBool);
DOREVU_TYPE_BUILTIN(F_IsReal);
DOREVU_TYPE_BUILTIN(F_IsNumeric);
DOREVU_TYPE_BUILTIN(F_IsString);
DOREVU_TYPE_BUILTIN(F_IsArray);
DOREVU_TYPE_BUILTIN(F_IsUndefined);
DOREVU_TYPE_BUILTIN(F_IsInt32);
DOREVU_TYPE_BUILTIN(F_IsInt64);
DOREVU_TYPE_BUILTIN(F_IsPtr);
DOREVU_TYPE_BUILTIN(F_IsVec3);
DOREVU_TYPE_BUILTIN(F_IsVec4);
DOREVU_TYPE_BUILTIN(F_IsMatrix);
DOREVU_TYPE_BUILTIN(F_IsStruct);
DOREVU_TYPE_BUILTIN(F_PlAsm);
DOREVU_TYPE_BUILTIN(F_Method); // Method_Bind(result, self, other, &args[0], &args[1])
DOREVU_TYPE_BUILTIN(F_MethodGetIndex);
DOREVU_TYPE_BUILTIN(F_MethodGetSelf);
DOREVU_TYPE_BUILTIN(F_IsMethod);
DOREVU_TYPE_BUILTIN(F_IsNaN);
DOREVU_TYPE_BUILTIN(F_IsInfinity);
DOREVU_TYPE_BUILTIN(F_Typeof);
DOREVU_TYPE_BUILTIN(F_Instanceof);
DOREVU_TYPE_BUILTIN(F_Real);
DOREVU_TYPE_BUILTIN(F_Bool);
DOREVU_TYPE_BUILTIN(F_Int64);
DOREVU_TYPE_BUILTIN(F_Ptr);
DOREVU_TYPE_BUILTIN(F_WeakRefCreate);
DOREVU_TYPE_BUILTIN(F_WeakRefAlive);
DOREVU_TYPE_BUILTIN(F_WeakRefAnyAlive);
#undef DOREVU_TYPE_BUILTIN
