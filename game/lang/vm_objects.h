// The object kinds of the game language (script file script_vm_object): seven kinds of heap object,
// each a struct made by a constructor script used with new, each with its kind number in the field
// `type` (a 64-bit integer value), which is always the object's first field.
//
//   kind  name            constructor (arguments)           fields after type, in order
//   0     BOUND_METHOD    ObjBoundMethod(receiver, method)   receiver, methodi
//   1     CLASS           ObjClass(name)                     name (text), methods (new empty struct)
//   2     CLOSURE         ObjClosure(function)               funktion, upvalueCount (read once), upvalues []
//   3     FUNCTION        ObjFunction()                      chunk (new Chunk), arity 0, upvalueCount 0,
//                                                            name undefined
//   4     INSTANCE        ObjInstance(class)                 klass, fields (new empty struct)
//   5     NATIVE          ObjNative(function id)             funktion: method(the new object, function id)
//   6     UPVALUE         ObjUpvalue(value)                  value, next undefined
//
// Obj is the common base: it sets `type` to undefined, which every kind overwrites at once. Missing
// arguments read as undefined. No kind has methods of its own.
//
// objectName(kind) gives the name above ("Unknown obj-type" for anything else; a real 3 is FUNCTION
// as the int64 3 is).
//
// The compiler makes the functions (game/lang/compiler.h), the natives table the natives
// (game/console/natives.h); the virtual machine makes the rest as it runs.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/lang/lang_script.h"

namespace lang {

enum ObjKind : int64_t {
    OBJ_BOUND_METHOD = 0,
    OBJ_CLASS = 1,
    OBJ_CLOSURE = 2,
    OBJ_FUNCTION = 3,
    OBJ_INSTANCE = 4,
    OBJ_NATIVE = 5,
    OBJ_UPVALUE = 6,
};

LANG_SCRIPT(twc_Script_objectName);
LANG_SCRIPT(twc_Script_Obj);
LANG_SCRIPT(twc_Script_ObjFunction);
LANG_SCRIPT(twc_Script_ObjNative);
LANG_SCRIPT(twc_Script_ObjClosure);
LANG_SCRIPT(twc_Script_ObjUpvalue);
LANG_SCRIPT(twc_Script_ObjClass);
LANG_SCRIPT(twc_Script_ObjInstance);
LANG_SCRIPT(twc_Script_ObjBoundMethod);
// The file's initialiser (self: the global object): objectName as a method value bound to self, then
// the eight constructors as unbound method values, in the order above.
LANG_SCRIPT(twc_GlobalScript_script_vm_object);

} // namespace lang
