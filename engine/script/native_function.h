// Native function objects: the function objects through which script code sees native routines of the
// engine (the "toString" of shared prototypes, the methods of the standard prototypes, ...).
//
// First form: the object runtime completes it (the Function prototype, the has-instance and construct
// operations, the object runtime's property callbacks); until then a native function object is a
// method object of class "Function" that calls its routine, with a "length" property.
#pragma once

#include "engine/code/builtin_table.h"

class CScriptRef;

// A new native function object of the routine; `length` is the declared argument count.
CScriptRef* Function_CreateNative(BuiltinFunctionPtr routine, int length, bool constructible);
