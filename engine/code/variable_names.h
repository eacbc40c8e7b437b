// Variable names and their ids: every variable that script code names is reached at run time by an
// integer id. User variables (instance, global, struct member, static) have ids 100000 and up; the
// same id is the property id under which a script object keeps the value.
//
// This first form keeps user-variable names only, in one map; the full registry (built-in variables,
// scopes, global and local names) replaces the bodies behind this interface.
#pragma once

inline constexpr int kFirstUserVariableId = 100000;

// The id of a user-variable name, registering it when new.
int Code_Variable_FindAllocSlot(const char* name);
// The id of a known name, or -1.
int Code_Variable_Find(const char* name);
// The name of an id, or "<unknown variable>".
const char* Code_Variable_GetName(int id);
