// Reading variables of script objects by variable id.
//
// First form: the variable storage module completes it (built-in variables by id, the static object of
// running bytecode, creating a missing property as an empty array).
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// Reads property `id` of an object into `out` (initialised; it first becomes unset): the object's own
// property, else its prototype's (one level), read with RValue_GetElement at `index` (kNoIndex for the
// whole value). False with `out` unset when neither has it. This first form reads user variables only
// (ids from 10000 up) and never creates the property.
bool Variable_GetInstanceValue(PLObjectBase* object, int32_t id, int32_t index, RValue* out, bool create, bool grow);
