// The argument and constant built-in variables: the first global built-ins, which give script code its
// call arguments and a few constant values. All of them ignore self.
//
//   argument_relative   read-only: 1 while the relative-action flag is set, else 0
//   argument            argument[i]; reading an i outside the call's arguments raises
//   argument0..15       argument N (the array index applied to it); undefined when the call has N or
//                       fewer arguments
//   argument_count      read-only: the current call's argument count
//   debug_mode          read-only: 1 unless the game data was built with the debugger disabled
//   pointer_invalid     read-only: a pointer value holding the address with all bits set
//   pointer_null        read-only: a pointer value holding null
//   undefined           read-only: undefined
//   NaN                 read-only: the quiet NaN with the sign bit set (bits 0xFFF8000000000000)
//   infinity            read-only: positive infinity
//
// Writes: `argument` takes an index outside 0..15 as 0; both it and the numbered variables store with
// RValue_SetElement. A write to an argument that lies beyond the current argument area raises "illegal
// access of argument, argument is not provided to script" and stores nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;

// The current call arguments: the values of the innermost running bytecode call, published by the
// interpreter for the call and restored when it returns. `count` is the number of arguments passed;
// `capacity` the number of values in the area (the passed ones padded to the code's declared count;
// never below count). Compiled scripts receive their arguments directly and do not use these.
RValue* Argument_GetCurrentArea();
int32_t Argument_GetCurrentCount();
int32_t Argument_GetCurrentCapacity();
namespace argument_current {
// Set inline: the interpreter publishes them at every call and return.
extern RValue* g_Area;
extern int32_t g_Count;
extern int32_t g_Capacity;
} // namespace argument_current
inline void Argument_SetCurrent(RValue* area, int32_t count, int32_t capacity) {
    argument_current::g_Area = area;
    argument_current::g_Count = count < 0 ? 0 : count;
    argument_current::g_Capacity = capacity < argument_current::g_Count ? argument_current::g_Count : capacity;
}
inline void Argument_SetCurrent(RValue* area, int32_t count) {
    Argument_SetCurrent(area, count, count);
}

// Publishes call arguments for a scope and restores the previous ones on exit (also on exceptions).
class CurrentArgumentsScope {
public:
    CurrentArgumentsScope(RValue* area, int32_t count, int32_t capacity);
    CurrentArgumentsScope(RValue* area, int32_t count) : CurrentArgumentsScope(area, count, count) {}
    ~CurrentArgumentsScope();
    CurrentArgumentsScope(const CurrentArgumentsScope&) = delete;
    CurrentArgumentsScope& operator=(const CurrentArgumentsScope&) = delete;

private:
    RValue* m_area;
    int32_t m_count;
    int32_t m_capacity;
};

// The relative-action flag: event execution saves it, clears it for each event handler and restores
// it afterwards.
bool Argument_GetRelative();
void Argument_SetRelative(bool relative);

// Registers the family in its fixed order: argument_relative, argument, argument0 .. argument15,
// argument_count, debug_mode, pointer_invalid, pointer_null, undefined, NaN, infinity.
void Variable_Argument_Register();
