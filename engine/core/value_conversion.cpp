/*
 * Turns a script value of whatever kind into a double, an integer, a bool or a pointer-sized
 * integer, for the cases the inline readers in the header pass on. Each reader switches on the
 * value's kind: numbers are cast or truncated, strings go to a parser, and kinds without a
 * conversion raise a runtime error. For an object, the three number readers first get a plain
 * number from RValue_ToNumberValue and then read that number with the inline reader. The zero or
 * false after an error call is what the caller gets when errors are suppressed and the call
 * returns.
 */
#include "engine/core/value_conversion.h"

#include <cstdlib>
#include <locale.h>

#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/type_conversion.h"

namespace {

// The locale is made on the first call and kept for the life of the process, so hex parsing does
// not depend on the locale the program has set.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The text of a string value, or null for a null record or text.
const char* TextOf(const RValue* value) {
    return value->str ? value->str->text : nullptr;
}

} // namespace

double RValue_ToRealSlow(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return value->real;
    case VALUE_STRING: {
        const char* text = TextOf(value);
        if (!text) return 0.0;
        // Left unset here, because it is read only after the parser reports success.
        double number;
        if (String_ParseReal(text, &number)) return number;
        Error_Runtime("unable to convert string \"%s\" to number", text);
        return 0.0;
    }
    case VALUE_ARRAY:
        Error_Runtime("REAL argument is array");
        return 0.0;
    case VALUE_PTR:
        return static_cast<double>(reinterpret_cast<intptr_t>(value->ptr));
    case VALUE_UNDEFINED:
        Error_Runtime("REAL argument is undefined");
        return 0.0;
    case VALUE_OBJECT: {
        RValue number;
        // This cannot recurse again: a true result means number holds a real, bool, int32 or
        // int64, none of which owns anything to free.
        return RValue_ToNumberValue(value, &number) ? RValue_ToReal(&number) : 0.0;
    }
    case VALUE_INT32:
        return static_cast<double>(value->i32);
    case VALUE_INT64:
        // A double holds 53 significant bits, so larger integers may round: 9007199254740993
        // becomes 9007199254740992.
        return static_cast<double>(value->i64);
    case VALUE_UNSET:
        Error_Runtime("REAL argument is unset");
        return 0.0;
    default:
        Error_Runtime("REAL argument incorrect type %d", static_cast<int>(value->Kind()));
        return 0.0;
    }
}

int32_t RValue_ToInt32Slow(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return Real_TruncateToInt32(value->real);
    case VALUE_STRING: {
        const char* text = TextOf(value);
        if (!text) return 0;
        int32_t number;
        if (String_ParseInt32(text, &number)) return number;
        Error_Runtime("unable to convert string \"%s\" to integer", text);
        return 0;
    }
    case VALUE_ARRAY:
        Error_Runtime("I32 argument is array");
        return 0;
    case VALUE_PTR:
        // Going through unsigned types keeps the low 32 bits: address 0x100000005 gives 5.
        return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->ptr)));
    case VALUE_UNDEFINED:
        Error_Runtime("I32 argument is undefined");
        return 0;
    case VALUE_OBJECT: {
        RValue number;
        return RValue_ToNumberValue(value, &number) ? RValue_ToInt32(&number) : 0;
    }
    case VALUE_INT32:
        return value->i32;
    case VALUE_INT64:
        // An int64 wraps where a real does not: int64 4294967297 gives 1, while the real
        // 4294967297.0 is out of range and gives INT32_MIN.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value->i64)));
    case VALUE_UNSET:
        Error_Runtime("I32 argument is unset");
        return 0;
    default:
        Error_Runtime("I32 argument incorrect type %d", static_cast<int>(value->Kind()));
        return 0;
    }
}

int64_t RValue_ToInt64Slow(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return Real_TruncateToInt64(value->real);
    case VALUE_STRING: {
        const char* text = TextOf(value);
        if (!text) return 0;
        int64_t number;
        if (String_ParseInt64(text, &number)) return number;
        Error_Runtime("unable to convert string \"%s\" to int64", text);
        return 0;
    }
    case VALUE_ARRAY:
        Error_Runtime("INT64 argument is array");
        return 0;
    case VALUE_PTR:
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr));
    case VALUE_UNDEFINED:
        Error_Runtime("I64 argument is undefined");
        return 0;
    case VALUE_OBJECT: {
        RValue number;
        return RValue_ToNumberValue(value, &number) ? RValue_ToInt64(&number) : 0;
    }
    case VALUE_INT32:
        return value->i32;
    case VALUE_INT64:
        return value->i64;
    case VALUE_UNSET:
        Error_Runtime("I64 argument is unset");
        return 0;
    default:
        Error_Runtime("I64 argument incorrect type %d", static_cast<int>(value->Kind()));
        return 0;
    }
}

bool RValue_ToBoolSlow(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // The threshold is strict, so 0.5 is false and 0.51 true; negative numbers and NaN are
        // false too.
        return value->real > 0.5;
    case VALUE_STRING: {
        const char* text = TextOf(value);
        if (!text) return false;
        bool result;
        if (String_ParseBool(text, &result)) return result;
        Error_Runtime("unable to convert string \"%s\" to bool", text);
        return false;
    }
    case VALUE_ARRAY:
        Error_Runtime("bool argument is array");
        return false;
    case VALUE_PTR:
        Error_Runtime("bool argument is ptr");
        return false;
    case VALUE_UNDEFINED:
        return false;
    case VALUE_OBJECT:
        // Tests the reference alone, without ToNumber, so an object whose number would be 0 still
        // reads as true.
        return value->obj != nullptr;
    case VALUE_INT32:
        // Negative integers are false, in line with the real case: -1 gives false.
        return value->i32 > 0;
    case VALUE_INT64:
        return value->i64 > 0;
    case VALUE_UNSET:
        Error_Runtime("bool argument is unset");
        return false;
    default:
        Error_Runtime("bool argument incorrect type %d", static_cast<int>(value->Kind()));
        return false;
    }
}

intptr_t Arg_GetPtr(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return static_cast<intptr_t>(Real_TruncateToInt64(value->real));
    case VALUE_STRING: {
        const char* text = TextOf(value);
        if (!text) return 0;
        // Parsing stops at the first character that is no hex digit and raises nothing: "1Fg"
        // gives 31, "12" gives 18, and a 0x prefix is accepted.
        return static_cast<intptr_t>(strtoull_l(text, nullptr, 16, CLocale()));
    }
    case VALUE_ARRAY:
        Error_Runtime("PTR argument is array");
        return 0;
    case VALUE_PTR:
        return reinterpret_cast<intptr_t>(value->ptr);
    case VALUE_UNDEFINED:
        Error_Runtime("PTR argument is undefined");
        return 0;
    case VALUE_OBJECT:
        return reinterpret_cast<intptr_t>(value->obj);
    case VALUE_INT32:
        return value->i32;
    case VALUE_INT64:
        return static_cast<intptr_t>(value->i64);
    case VALUE_UNSET:
        Error_Runtime("PTR argument is unset");
        return 0;
    default:
        Error_Runtime("PTR argument incorrect type %d", static_cast<int>(value->Kind()));
        return 0;
    }
}

bool RValue_ToNumberValue(const RValue* value, RValue* number) {
    // The caller's number may be uninitialised memory; giving it a valid kind first keeps the kind
    // check and the release below well defined.
    RValue_SetUndefinedRaw(number);
    const int code = JS_ToNumber(number, value, false);
    // An object that gives no primitive reads as the conversion NaN, which the readers report.
    if (code == kJSConvertFailed && value->Kind() == VALUE_OBJECT) {
        // The integer readers then turn this NaN into INT32_MIN or INT64_MIN, while RValue_ToReal
        // returns it as it is.
        RValue_SetReal(number, JS_NaN());
        return true;
    }
    const uint32_t kind = number->Kind();
    // The kind is checked as well as the code, since the number readers call themselves on the
    // result and rely on it being a plain number.
    if (code == kJSConvertOk &&
        (kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64)) {
        return true;
    }
    // Releases whatever a failed or non-numeric conversion left behind, so callers can drop number
    // without freeing it.
    RValue_FreeToUndefined(number);
    return false;
}
