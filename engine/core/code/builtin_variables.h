// The built-in variable table: the variables the runtime itself provides to script code (x,
// room_speed, argument0, ...). Each is a name bound to a getter and, when it can be written, a setter;
// its index in the table is its variable id.
//
// Registration puts every per-instance variable first (indices 0 to F - 1) and records F, the first
// global one, when the global families begin. A per-instance variable works on the instance given as
// self; a global one ignores self.
//
// Conventions every getter and setter follows (a family states only its exceptions):
//   - A getter fills out and returns true; numeric getters give reals. String getters and the argument
//     and constant getters release what out held first; the others overwrite kind and payload.
//   - A setter reads its value as a real (BuiltinVariable_ReadReal). An integer field takes the real
//     rounded half to even (BuiltinVariable_ReadRounded); a "truncated" field drops the fraction.
//   - Truth tests: "above 0.5" compares the real itself; "rounds to 1 or more" the rounded integer.
//   - Indexed variables clamp their array index (BuiltinVariable_ClampIndex); the no-index marker
//     (kNoIndex) counts as out of range and becomes 0.
//   - Setters return true unless their family names a failure.
//
// Main thread only; the table is filled at start-up and read-only afterwards.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// self: the instance (or struct) the variable is read or written on; arrayIndex: the script's index,
// or kNoIndex when it gave none.
using BuiltinVariableGetter = bool (*)(PLObjectBase* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(PLObjectBase* self, int32_t arrayIndex, const RValue* value);

struct BuiltinVariable {
    char* name; // owned copy of the registered name
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter; // null when read-only
    uint8_t writable;             // 1 when a setter was registered
};

inline constexpr int32_t kBuiltinVariableCapacity = 500;

// Start-up: empties the table and its name map, then registers the per-instance families and the
// global families in their fixed order.
void Variable_BuiltIn_Init();
// The per-instance families (the installed instance families), then the global families: the
// argument and constant variables, then the installed global families.
void Variable_BuiltIn_RegisterInstance();
void Variable_BuiltIn_RegisterGlobal();
// The families above the code registries (instances, rooms, input, platform) are installed by
// start-up: `instanceFamilies` registers every per-instance variable, `globalFamilies` every global
// one after the argument and constant variables. Null registers nothing there.
using BuiltinFamilyRegistrar = void (*)();
void Variable_BuiltIn_SetFamilies(BuiltinFamilyRegistrar instanceFamilies, BuiltinFamilyRegistrar globalFamilies);

// Appends an entry. A table that already holds 500 entries shows "INTERNAL ERROR: Adding too many
// variables" in a message box and drops the registration. A name registered twice is found at its
// later index.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);

// The index of a name (exact, case-sensitive), or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// A number, never 0, that changes whenever the table does (an entry added, the table emptied or
// registered afresh): an index found by name stays valid while the number is unchanged.
uint32_t Variable_BuiltIn_TableVersion();
// The name of an index, or "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_GetName(int32_t index);

// Reads a built-in: out (initialised) is released and becomes unset, then the getter's result for
// (self, arrayIndex, out). An index below 0 or from 10000 up is no built-in: false, out unset. An index
// from the count to 9999 names no registered variable and raises "unknown built in variable index %d"
// (false, out unset, while errors are suppressed).
bool Variable_BuiltIn_Get(PLObjectBase* self, int32_t index, int32_t arrayIndex, RValue* out);
// Writes a built-in through its setter and returns the setter's result. A read-only variable raises
// "unable to set built in variable %s\n" with its name; an index outside the table raises
// "unknown built in variable index %d". Both give false while errors are suppressed.
bool Variable_BuiltIn_Set(PLObjectBase* self, int32_t index, int32_t arrayIndex, const RValue* value);

// Number of entries; the entry at an index (null outside the table); F, the index of the first global
// variable (the count when the global families have not been registered).
int32_t Variable_BuiltIn_GetCount();
const BuiltinVariable* Variable_BuiltIn_Data(int32_t index);
int32_t BuiltinVariable_FirstGlobal();
// Records the current count as F; the global registration calls it before its first family.
void Variable_BuiltIn_MarkFirstGlobal();

// Shutdown: frees every name copy and empties the table and its name map.
void Variable_BuiltIn_FreeAll();

// ---------------------------------------------------------------------------------------------------
// Value reading shared by the setters.

// The value as a real: a real directly, any other kind through RValue_ToReal (with its errors).
double BuiltinVariable_ReadReal(const RValue* value);
// A real rounded to the nearest integer, halves to even (2.5 gives 2, 3.5 gives 4). NaN and reals
// outside the int32 range give INT32_MIN.
int32_t BuiltinVariable_RoundReal(double real);
int32_t BuiltinVariable_ReadRounded(const RValue* value);
// The value with its fraction dropped toward zero (NaN and out-of-range reals give INT32_MIN).
int32_t BuiltinVariable_ReadTruncated(const RValue* value);
// The truth tests: the real above 0.5; the rounded integer 1 or more.
bool BuiltinVariable_ReadAboveHalf(const RValue* value);
bool BuiltinVariable_ReadRoundsToOneOrMore(const RValue* value);
// An array index in 0 .. count - 1 as it is; any other index (the no-index marker included) is 0.
int32_t BuiltinVariable_ClampIndex(int32_t arrayIndex, int32_t count);
