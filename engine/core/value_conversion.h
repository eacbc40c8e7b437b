// Converters: a value that engine or operator code already holds, turned into a native number, bool or
// pointer-sized integer.
//
// Reals and bools truncate toward zero (Real_TruncateTo*: NaN and out-of-range reals give INT32_MIN /
// INT64_MIN); int32 and int64 convert as C does; a string is read from its text (a null record or text
// gives 0 or false without an error); an object goes through the object runtime's ToNumber. Kinds that
// cannot be converted raise runtime errors that name the target type and the offending kind:
//
//   kind       RValue_ToReal                RValue_ToInt32             RValue_ToInt64             RValue_ToBool
//   array      "REAL argument is array"     "I32 argument is array"    "INT64 argument is array"  "bool argument is array"
//   undefined  "REAL argument is undefined" "I32 argument is undefined" "I64 argument is undefined" false, no error
//   unset      "REAL argument is unset"     "I32 argument is unset"    "I64 argument is unset"    "bool argument is unset"
//   pointer    the address                  the address (low 32 bits)  the address                "bool argument is ptr"
//   others     "REAL argument incorrect type %d", "I32 ...", "I64 ...", "bool ..." (the kind number)
//   string     "unable to convert string \"%s\" to number" / "to integer" / "to int64" / "to bool"
//
// While errors are suppressed a failed conversion gives 0 (false, null).
//
// Arg_GetPtr reads a value as a pointer-sized integer: reals and bools truncated to 64 bits, int32 sign-
// extended, int64 as is, a string's text read as a base-16 number (0 without an error when it is not
// one), pointers and objects their address; errors "PTR argument is array", "... is undefined", "... is
// unset", "PTR argument incorrect type %d". On this 64-bit build the pointer-sized integer keeps all 64
// bits (a 32-bit build keeps the low 32).
//
// The real (and for RValue_ToInt32 the int32) cases are inline; nothing here allocates.
#pragma once

#include <cstdint>

#include "engine/core/number_conversion.h"
#include "engine/core/rvalue.h"

double RValue_ToRealSlow(const RValue* value);
int32_t RValue_ToInt32Slow(const RValue* value);
int64_t RValue_ToInt64Slow(const RValue* value);
bool RValue_ToBoolSlow(const RValue* value);

inline double RValue_ToReal(const RValue* value) {
    if (value->Kind() == VALUE_REAL) return value->real;
    return RValue_ToRealSlow(value);
}

inline int32_t RValue_ToInt32(const RValue* value) {
    const uint32_t kind = value->Kind();
    if (kind == VALUE_REAL) return Real_TruncateToInt32(value->real);
    if (kind == VALUE_INT32) return value->i32;
    return RValue_ToInt32Slow(value);
}

inline int64_t RValue_ToInt64(const RValue* value) {
    if (value->Kind() == VALUE_REAL) return Real_TruncateToInt64(value->real);
    return RValue_ToInt64Slow(value);
}

inline bool RValue_ToBool(const RValue* value) {
    if (value->Kind() == VALUE_REAL) return value->real > 0.5;
    return RValue_ToBoolSlow(value);
}

intptr_t Arg_GetPtr(const RValue* value);

// The object runtime's ToNumber of a string or an object into `number` (written raw). False when it
// gave no number (a failed conversion or a script exception under way); `number` is then undefined
// and the caller gives its after-error result.
bool RValue_ToNumberValue(const RValue* value, RValue* number);
