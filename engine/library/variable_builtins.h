// Variable access by name: the built-ins that test, read, write, list, count and remove variables
// given by their names at run time, on the global object (variable_global_*), and on structs and
// instances (variable_instance_* and variable_struct_*; the instance and struct names of one operation
// share one body, so either accepts either kind of target).
//
// Names resolve to ids as the built-in variable index when the name is a built-in variable, else the
// registry id of the name (engine/core/code/variable_names.h). Only the writing built-ins register a new
// name. Instance built-ins (ids below BuiltinVariable_FirstGlobal()) and global built-ins go through
// their getters and setters where the rules below say so.
//
// Target (first argument of the instance and struct forms): a value of kind object is that struct or
// method itself; any other value is read as a 32-bit integer and names objects through
// InstanceIterator with the calling self and other (-1 self, -2 other, -3 every instance of the
// room, -5 the global object, 100000 and up an instance id, otherwise an object index). Reading,
// writing, listing, counting and removing use the first object the number names; the exists test
// looks at every live instance it names.
//
// Unknown names, missing objects and missing variables are no errors: reads give undefined (exists
// false, names_count -1 without an object or 0 without properties, get_names an empty array), and
// writes and removals do nothing. Argument errors come from the argument readers; a store into a
// read-only built-in raises the variable store's error.
//
// Main thread only (as all script code).
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// Registers, in this order: variable_global_exists 1, variable_global_get 1, variable_global_set 2,
// variable_instance_exists 2, variable_instance_get 2, variable_instance_set 3,
// variable_instance_get_names 1, variable_instance_names_count 1, variable_struct_exists 2,
// variable_struct_get 2, variable_struct_set 3, variable_struct_set_pre 3, variable_struct_set_post 3,
// variable_struct_get_names 1, variable_struct_names_count 1, variable_struct_remove 2.
void Variable_RegisterFunctions();

// Whether one object has the named variable. On an instance: a read of the variable (built-ins through
// their getters) succeeds with a value that is not unset. On any other object: the object or its
// prototype has a slot for the name's id; when it has none and the name is a built-in variable's, a
// plain member of the same name counts.
bool Variable_ExistsOnObject(PLObjectBase* object, const char* name);

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_VARIABLE_BUILTIN(name) void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// variable_global_exists(name): bool.
DOREVU_VARIABLE_BUILTIN(F_VariableGlobalExists);
// variable_global_get(name): the global's value; a global built-in through its getter; undefined for
// an unknown name or an instance built-in's name.
DOREVU_VARIABLE_BUILTIN(F_VariableGlobalGet);
// variable_global_set(name, value): creates the global when new; a global built-in through its
// setter; nothing for an instance built-in's name. Result untouched.
DOREVU_VARIABLE_BUILTIN(F_VariableGlobalSet);
// variable_instance_exists / variable_struct_exists(target, name): bool.
DOREVU_VARIABLE_BUILTIN(F_VariableInstanceExists);
// variable_instance_get / variable_struct_get(target, name): the value, or undefined.
DOREVU_VARIABLE_BUILTIN(F_VariableInstanceGet);
// variable_instance_set / variable_struct_set(target, name, value): result untouched.
DOREVU_VARIABLE_BUILTIN(F_VariableInstanceSet);
// variable_struct_set_pre(target, name, value): stores, then gives the value argument.
DOREVU_VARIABLE_BUILTIN(F_VariableStructSetPre);
// variable_struct_set_post(target, name, value): gives the variable's value from before the store
// (undefined when it had none), then stores.
DOREVU_VARIABLE_BUILTIN(F_VariableStructSetPost);
// variable_instance_get_names / variable_struct_get_names(target): a new array of the names of the
// target's properties in the property map's entry order (slot-array variables and instance built-ins
// are not listed).
DOREVU_VARIABLE_BUILTIN(F_VariableInstanceGetNames);
// variable_instance_names_count / variable_struct_names_count(target): real.
DOREVU_VARIABLE_BUILTIN(F_VariableInstanceNamesCount);
// variable_struct_remove(target, name): removes the property (by the name's id, else its registry
// id) from the target's property map. Result untouched.
DOREVU_VARIABLE_BUILTIN(F_VariableStructRemove);
#undef DOREVU_VARIABLE_BUILTIN
