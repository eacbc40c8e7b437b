// Argument readers: how built-in functions read their arguments.
//
// A built-in receives its arguments as a contiguous array of values; each reader takes the array and a
// 0-based index. Numbers pass straight through (no allocation); a string is accepted as a number only
// when its text begins with a decimal digit (Arg_GetFloat also takes a '-' followed by a digit), and is
// then converted, like an object, by the object runtime's ToNumber and read again. Any other kind
// raises the reader's error, naming the current built-in, the argument number (index + 1) and the kind:
//
//   Arg_GetReal      "%s argument %d incorrect type (%s) expecting a Number (PLGR)"
//   Arg_GetFloat     "%s argument %d incorrect type (%s) expecting a Number (PLGF)"
//   Arg_GetInt32     "%s argument %d incorrect type (%s) expecting a Number (PLGI32)"
//   Arg_GetInt64     "%s argument %d incorrect type (%s) expecting a Number"
//   Arg_GetUint32    "%s argument %d incorrect type (%s) expecting a Number (PLGU32)"
//   Arg_GetBool      "%s argument %d incorrect type (%s) expecting a Boolean (PLGB)"
//   Arg_GetPtrOrInt  "%s argument %d incorrect type (%s) expecting a Number or Pointer"
//   Arg_GetString    "%s argument %d incorrect type (%s) expecting a String (PLGS)"
//
// While errors are suppressed a failed read gives 0 (Arg_GetBool false, Arg_GetPtrOrInt -1,
// Arg_GetString the empty text).
#pragma once

#include <cstdint>

struct RValue;

// Reals and bools as they are; int32 and int64 converted.
double Arg_GetReal(const RValue* args, int index);
// As Arg_GetReal, rounded to a float (reals beyond the float range give an infinity).
float Arg_GetFloat(const RValue* args, int index);
// Reals and bools truncated to 64 bits, low 32 bits kept; int64 its low 32 bits. A numeric string or an
// object whose conversion is no number raises "%s argument %d unable to convert to integer from
// provided string (%s), result is nan" (string) or "%s argument %d unable to convert to integer, result
// is nan" (object).
int32_t Arg_GetInt32(const RValue* args, int index);
// Reals and bools truncated to 64 bits; int32 sign-extended.
int64_t Arg_GetInt64(const RValue* args, int index);
// Reals and bools below 0 truncated as signed (-1.0 gives 0xFFFFFFFF), others truncated as unsigned
// (saturating at 0xFFFFFFFF); int32 as is; int64 its low 32 bits.
uint32_t Arg_GetUint32(const RValue* args, int index);
// Real above 0.5; bool not exactly 0; int32 and int64 above 0; undefined false; object not null.
// Strings are not accepted.
bool Arg_GetBool(const RValue* args, int index);
// Real truncated; int32 and int64 as is; pointer its address. Bools are not accepted.
intptr_t Arg_GetPtrOrInt(const RValue* args, int index);
// A string's own text (the empty text for a null record or text); reals, bools, int32, int64 and
// objects in their text form, placed in the argument text scratch. Never null. Texts placed in the
// scratch stay valid until CallStack_Reset.
const char* Arg_GetString(const RValue* args, int index);

// Empties the argument text scratch (once per main-loop pass, and on each bytecode call).
void CallStack_Reset();
