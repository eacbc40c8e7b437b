// Script built-ins of the resource family: asking whether a script exists, naming a function, and
// calling a script or a built-in by its function id (100000 + index for a script, the table position
// for a built-in) with arguments given directly or taken from an array.
//
//   script_exists (id)                      true when the id (or index) names a script
//   script_get_name (function or id)        a method value's function name (nothing when it has
//                                           none); an id from 100000 up names a script; a lower id
//                                           in the built-in table names that built-in; any other id
//                                           gives "<unknown>"
//   script_execute (id, arguments...)       the called function's result
//   script_execute_ext (function or id, array, offset, count)
//                                           calls with the array's elements from offset (0..length),
//                                           at most count of them; with the object runtime on, a
//                                           method value is called directly
//
// A script runs with the current argument count set to the number of arguments it is given, restored
// when it returns. Errors: "Trying to execute non-existing script." and "array base offset %d is out
// of range 0..%d".
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

void F_ScriptExists(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_ScriptGetName(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_ScriptExecute(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_ScriptExecuteExt(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
