// Variable storage and access: reading and writing a variable by id (engine/core/code/variable_names.h) on
// an object, on a target given as a script value, on the instances selected by a number, or on the
// global object (engine/core/code/global_object.h).
//
// Where values live:
//   - user variables (100000 + slot): a property of the object keyed by the id, found on the object,
//     then on its prototype;
//   - per-instance built-ins (0 .. F - 1): on an instance, the built-in's getter and setter; on any
//     other object an ordinary property keyed by the same id, or the property of the built-in's name;
//   - global built-ins (F .. 9999): the getter and setter, with the object as self;
//   - globals: properties of the global object; statics of bytecode functions: the static object of
//     the running code, which reads consult last;
//   - a property object (object type 4, engine/core/script/native_property.h) that an object or its
//     prototype holds stands for the property: reads run its getter and writes its setter, on the
//     object read or written, with or without an index.
//
// Every operation takes an array index; kNoIndex means the variable as a whole. Reads take an
// initialised output and the element-read flags create and grow (see RValue_GetElement). Results are
// true on success; unchecked operations leave the output unset (undefined for noone) on failure.
//
// Targets: an object value designates that object; Variable_GetFrom and Variable_SetOn convert any
// other value to int32 (RValue_ToInt32, with its errors), Variable_GetFromTarget and
// Variable_SetOnTargetChecked convert only reals, int32, int64 and bools. Numbers: -3 all instances,
// -4 noone, 100000 and up an instance id, 0 to 99999 an object index. Instances marked deleted or
// deactivated are skipped; a look-up by instance id skips only deleted ones.
//
// Read errors of the error-raising reads, in this order: the array index of this read was out of range
// ("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)"); no instance was found ("Unable to find any
// instance for object index '%d' name '%s'"); an object target ("Unable to get variable %s from object
// %p\n"); a number ("Variable Get %d (%d, %d)"). Errors go through Error_Runtime.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

inline constexpr int32_t kInstanceNumberAll = -3;
inline constexpr int32_t kInstanceNumberNoone = -4;
inline constexpr int32_t kFirstInstanceId = 100000;

// ---------------------------------------------------------------------------------------------------
// One object

bool Variable_GetInstanceValue(PLObjectBase* object, int32_t id, int32_t index, RValue* out, bool create, bool grow);
// Raises "unable to set built in variable %s\n" for a read-only built-in (and the built-in table's
// error for an index that names no built-in). A negative id names no variable and raises the same.
bool Variable_SetOnObject(PLObjectBase* object, int32_t id, int32_t index, const RValue* value);

// ---------------------------------------------------------------------------------------------------
// Targets and instance numbers

bool Variable_GetFrom(const RValue* target, int32_t id, int32_t index, RValue* out, bool create, bool grow);
// User variables only (built-in ids read the property of that id); -3 reads every instance and keeps
// the last value read.
bool Variable_GetByInstanceId(int32_t number, int32_t id, int32_t index, RValue* out, bool create, bool grow);
void Variable_GetFromTarget(const RValue* target, int32_t id, int32_t index, RValue* out);
bool Variable_GetFromIdChecked(int32_t number, int32_t id, int32_t index, RValue* out);
// Reads the first instance the number selects (object indices include descendants' instances) with
// Variable_GetInstanceValue; no error: an empty selection sets the no-instance state.
bool Variable_GetFirstByInstanceId(int32_t number, int32_t id, int32_t index, RValue* out, bool create, bool grow);

bool Variable_SetOn(const RValue* target, int32_t id, int32_t index, const RValue* value);
// Stores into the instances' properties by id directly (built-in ids included), without errors.
bool Variable_SetByInstanceId(int32_t number, int32_t id, int32_t index, const RValue* value);
// Raises "Unable to find any instance for object index '%d'" (all instances, instance id) or
// "Unable to find any instance for object index '%d' name '%s'" (object index) when nothing matched.
bool Variable_SetOnTargetChecked(const RValue* target, int32_t id, int32_t index, const RValue* value);
bool Variable_SetByIdChecked(int32_t number, int32_t id, int32_t index, const RValue* value);

// ---------------------------------------------------------------------------------------------------
// Globals and the global scope chain

// False when there is no global object or its slot count is 0. With create, a value that is no array
// is replaced by a new empty array. An unset global that bears a built-in function's name reads as a
// method value of that built-in.
bool Variable_GetGlobal(int32_t id, int32_t index, RValue* out, bool create, bool grow);
// A new global gets the attribute flags 7 (enumerable, configurable, writable); an existing one keeps
// its attribute flags.
void Variable_SetGlobal(int32_t id, int32_t index, const RValue* value);
bool Variable_GetGlobalScoped(int32_t id, int32_t index, RValue* out);
void Variable_SetGlobalScoped(int32_t id, int32_t index, const RValue* value);
// False (value kept) when the first scope object that has the variable set marks it not configurable.
bool Variable_DeleteGlobal(int32_t id, int32_t index);

// ---------------------------------------------------------------------------------------------------
// Global marks, access state, names

// The global mark of a user variable id (1: the interpreter reads and writes that built-in-scope
// variable on the global object), 0 outside the marks.
uint8_t Variable_GetFlag(int32_t id);
// Makes the 10000 zeroed marks.
void VarStorage_InitFlags();
// Sets the mark of an id (ignored outside the marks).
void Variable_SetFlag(int32_t id, uint8_t mark);
// The number of marks (saved games keep them all), and a new number of them: the marks below it are
// kept, new ones are 0, and 0 frees them.
int32_t Variable_GetFlagCount();
void Variable_ResizeFlags(int32_t count);
// Shutdown: empties the built-in variable table and frees the marks.
void VarStorage_FreeAll();
// The variable registry's own step in the engine's shutdown order, early, right after the constants
// and functions go; it has nothing to release (VarStorage_FreeAll frees the tables later).
void Variable_ShutdownHook();

// The object names that variable-access errors and Object_GetKindName show. The object table installs its names at start-up
// (engine/world/object_table.cpp); without it every index is named "<undefined>".
void Variable_SetObjectNameSource(const char* (*source)(int objectIndex));

// The no-instance state: set by an instance selection that found nothing.
bool Variable_GetNoInstance();
void Variable_SetNoInstance(bool value);

// The kind name of the first instance or struct the number selects in the context of self and other:
// an instance's object name, "accessor", "function", or the class name ("struct" for the structs of
// constructor scripts). None: "<unknown_object>", and the no-instance state is set.
const char* Object_GetKindName(PLObjectBase* self, PLObjectBase* other, int32_t number);
