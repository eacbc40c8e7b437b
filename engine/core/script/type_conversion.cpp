/*
 * Converts runtime values between kinds and reports success, failure or a running script exception
 * as a result code. Number conversions meet in JS_ToNumber: JS_ToDouble reads its result as a
 * double, and the integer conversions and the isNaN and isFinite built-ins build on that. Objects
 * are first reduced by F_JS_ToPrimitive, except instances turned into numbers, and this can call
 * script methods, so converting an object may run script and end in an exception. Results replace
 * the old contents of the output value, which therefore has to be initialised before the call.
 */
#include "engine/core/script/type_conversion.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "engine/base/debug_console.h"
#include "engine/base/utf8.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/instance.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/boolean_prototype.h"
#include "engine/core/script/char_classes.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/number_prototype.h"
#include "engine/core/script/number_text.h"
#include "engine/core/script/string_prototype.h"

namespace {

// Creates the locale on the first call and keeps it for the life of the process, so number parsing
// doesn't build one each time.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Skips white space code point by code point.
const char* SkipWhiteSpace(const char* p) {
    while (*p) {
        const char* next = p;
        // Decodes through a copy of the pointer, so that p stays on the first code point that
        // isn't white space.
        if (!Char_IsWhiteSpace(Utf8_Decode(&next))) break;
        p = next;
    }
    return p;
}

// The -1 also covers the terminating zero, which is what stops the digit loop in ParseNumber at
// the end of the text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes the number the text holds into out (see JS_ToNumber for the grammar).
void ParseNumber(RValue* out, const char* text, bool int64Flag) {
    if (!text) {
        RValue_SetReal(out, 0.0);
        return;
    }
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') {
        RValue_SetReal(out, 0.0);
        return;
    }

    const char* end = p;
    bool isInt64 = false;
    double number = JS_NaN();
    int64_t integer = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const char* q = p + 2;
        // At least one digit must follow the prefix, so "0x" alone is NaN rather than 0.
        if (HexDigit(*q) < 0) {
            RValue_SetReal(out, JS_NaN());
            return;
        }
        uint64_t accumulated = 0;
        for (; HexDigit(*q) >= 0; ++q) accumulated = (accumulated << 4) | static_cast<uint64_t>(HexDigit(*q));
        end = q;
        integer = static_cast<int64_t>(accumulated);
        // Small values stay real unless the caller asks for int64: "0x7FFFFFFF" gives the real
        // 2147483647, while "0x80000000" is above INT32_MAX and gives an int64.
        isInt64 = int64Flag || integer > INT32_MAX || integer < INT32_MIN;
        number = static_cast<double>(integer);
    } else if (std::strncmp(p, "+Infinity", 9) == 0 || std::strncmp(p, "-Infinity", 9) == 0) {
        number = *p == '-' ? -HUGE_VAL : HUGE_VAL;
        end = p + 9;
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        number = HUGE_VAL;
        end = p + 8;
    } else {
        const char* body = (*p == '+' || *p == '-') ? p + 1 : p;
        // Only a digit or a point (after an optional sign) starts a number: "inf" and "nan" are none.
        if ((*body >= '0' && *body <= '9') || *body == '.') {
            char* stop = nullptr;
            // The fixed locale keeps the point as the decimal separator whatever locale the
            // process uses. Parsing stops at the first character that doesn't fit, so "12abc"
            // leaves end on the "a".
            number = strtod_l(p, &stop, CLocale());
            end = stop;
        }
    }
    end = SkipWhiteSpace(end);
    // Anything left after the number and its trailing white space makes the whole text NaN: "12 "
    // gives 12, "12abc" gives NaN. Text that matched no branch still has end at p, on a character
    // that isn't the terminator, and is rejected here too.
    if (*end != '\0' || end == p) {
        RValue_SetReal(out, JS_NaN());
    } else if (isInt64) {
        RValue_SetInt64(out, integer);
    } else {
        RValue_SetReal(out, number);
    }
}

bool IsNumberHint(uint32_t hint, PLObjectBase* object) {
    if (hint == VALUE_STRING) return false;
    if (hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64) return true;
    // With no explicit string or number hint, a "Date" object prefers its string form and other
    // objects their number form. A null object or class name counts as not being a Date.
    return !(object && object->className && std::strcmp(object->className, "Date") == 0);
}

} // namespace

bool JS_ToBoolean(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // A bool keeps its value in the real field, so it shares the test with reals. NaN needs
        // its own check because NaN != 0.0 is true.
        return value->real != 0.0 && !std::isnan(value->real);
    case VALUE_INT32:
        return value->i32 != 0;
    case VALUE_INT64:
        return value->i64 != 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return false;
    case VALUE_STRING: {
        const char* text = RValue_GetCString(value);
        return text && *text;
    }
    case VALUE_OBJECT:
        return true;
    default:
        Error_Runtime("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->Kind()));
        return false;
    }
}

int JS_ToNumber(RValue* out, const RValue* value, bool int64Flag) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        RValue_SetReal(out, value->real);
        break;
    case VALUE_INT32:
        RValue_SetReal(out, static_cast<double>(value->i32));
        break;
    case VALUE_INT64:
        // A double holds integers exactly only up to 2^53, so 9007199254740993 becomes
        // 9007199254740992. int64Flag has no effect here; it matters only for hexadecimal text.
        RValue_SetReal(out, static_cast<double>(value->i64));
        break;
    case VALUE_NULL:
        RValue_SetReal(out, 0.0);
        break;
    case VALUE_UNDEFINED:
        RValue_SetReal(out, JS_NaN());
        break;
    case VALUE_OBJECT: {
        // Instances are handled before ToPrimitive, so no toString or valueOf method runs for
        // them.
        if (value->obj && value->obj->objectType == OBJECT_TYPE_INSTANCE) {
            RValue_SetReal(out, static_cast<double>(static_cast<CInstance*>(value->obj)->id));
            break;
        }
        RValue primitive = RValue_MakeUndefined();
        const int code = F_JS_ToPrimitive(&primitive, value, VALUE_REAL);
        if (code == kJSConvertOk) {
            // A successful ToPrimitive leaves a primitive, so this recursion goes one level deep
            // at most. A "valueOf" that returns "0x10" ends up in ParseNumber and gives 16.
            const int again = JS_ToNumber(out, &primitive, int64Flag);
            RValue_FreeToUndefined(&primitive);
            return again;
        }
        RValue_FreeToUndefined(&primitive);
        return code;
    }
    case VALUE_STRING:
        ParseNumber(out, RValue_GetCString(value), int64Flag);
        break;
    default:
        break;
    }
    return kJSConvertOk;
}

bool JS_IsPrimitive(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
        return true;
    default:
        return false;
    }
}

namespace {

// Replaces out's contents with a counted copy of the value.
void CopyInto(RValue* out, const RValue* value) {
    RValue copy;
    // The copy is taken before out is released, so the value survives even when out is the same
    // RValue or holds the last reference to it.
    RValue_Copy(&copy, value);
    out->Free();
    *out = copy;
}

// A new wrapper object of a number (Number), a bool (Boolean) or a string (String) in out.
void Wrap(RValue* out, const RValue* value, BuiltinFunctionPtr construct) {
    // The wrapper is built in a separate value and out is released only afterwards, so out keeps
    // its old contents while the constructor runs.
    RValue made = RValue_MakeUndefined();
    RValue argument = *value;
    construct(made, nullptr, nullptr, 1, &argument);
    out->Free();
    *out = made;
}
void WrapNumber(RValue* out, const RValue* value) { Wrap(out, value, JS_NewNumberObject); }
void WrapBool(RValue* out, const RValue* value) { Wrap(out, value, JS_BooleanConstruct); }
void WrapString(RValue* out, const RValue* value) { Wrap(out, value, String_Construct); }

// Reduces an integral double modulo 2^32 into [0, 2^32).
double Modulo32(double y) {
    constexpr double kTwo32 = 4294967296.0;
    // fmod is exact and keeps the sign of y: -1 stays -1 here and the next line lifts it to
    // 4294967295, while 4294967301 gives 5.
    double u = std::fmod(y, kTwo32);
    if (u < 0) u += kTwo32;
    return u + 0.0; // -0 reads 0
}

// ToNumber then sign x floor(|x|) reduced modulo 2^32; 0 for NaN and infinities.
int ToUnsigned32(double* u, const RValue* value) {
    double x = 0;
    const int code = JS_ToDouble(&x, value);
    // On failure u is left unwritten, so callers must look at the code before they use it.
    if (code != kJSConvertOk) return code;
    *u = std::isfinite(x) ? Modulo32(std::trunc(x)) : 0.0;
    return kJSConvertOk;
}

} // namespace

int F_JS_ToObject(RValue* out, const RValue* value) {
    switch (value->Kind()) {
    case VALUE_OBJECT:
        CopyInto(out, value);
        return kJSConvertOk;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        WrapNumber(out, value);
        return kJSConvertOk;
    case VALUE_BOOL:
        WrapBool(out, value);
        return kJSConvertOk;
    case VALUE_STRING:
        WrapString(out, value);
        return kJSConvertOk;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return kJSConvertFailed;
    default:
        Error_Runtime("unhandled type (%d) for F_JS_ToObject", static_cast<int>(value->Kind()));
        return kJSConvertFailed;
    }
}

int JS_ToObjectValue(RValue* result, const RValue* value) {
    // Switches on the raw kind field, unlike F_JS_ToObject, which goes through Kind(). The two
    // aren't interchangeable: int64 has no case here and reaches the default.
    switch (value->kind) {
    case VALUE_OBJECT:
        CopyInto(result, value);
        return kJSConvertOk;
    case VALUE_REAL:
    case VALUE_INT32:
        WrapNumber(result, value);
        return kJSConvertOk;
    case VALUE_BOOL:
        WrapBool(result, value);
        return kJSConvertOk;
    case VALUE_STRING:
        WrapString(result, value);
        return kJSConvertOk;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return kJSConvertFailed;
    default:
        Error_Runtime("Calling ToObject on an unhandled type %d", static_cast<int>(value->kind));
        return kJSConvertFailed;
    }
}

int JS_RequireObject(RValue* out, const RValue* value) {
    switch (value->Kind()) {
    case VALUE_OBJECT:
        CopyInto(out, value);
        return kJSConvertOk;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        DebugConsole->Output("should be converting this to a Boolean or Number but they don't exist yet");
        return kJSConvertFailed;
    case VALUE_STRING:
        DebugConsole->Output("should be converting this to a String but they don't exist yet");
        return kJSConvertFailed;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return kJSConvertFailed;
    default:
        Error_Runtime("unhandled type for F_JS_ToObject");
        return kJSConvertFailed;
    }
}

int JS_ToDouble(double* out, const RValue* value) {
    // Starting from NaN covers the kinds that JS_ToNumber leaves unwritten. An int64 can still
    // come back from hexadecimal text, which is why both number kinds are read below.
    RValue number = RValue_MakeReal(JS_NaN());
    const int code = JS_ToNumber(&number, value, false);
    *out = code != kJSConvertOk               ? JS_NaN()
           : number.Kind() == VALUE_INT64     ? static_cast<double>(number.i64)
           : number.Kind() == VALUE_REAL      ? number.real
                                              : JS_NaN();
    RValue_FreeToUndefined(&number);
    return code;
}

double JS_ToInteger(const RValue* value) {
    double x = 0;
    // The code can be ignored because a failed conversion leaves NaN in x, which the next line
    // turns into 0. A caller that must tell failure from a real 0 needs JS_ToDouble instead.
    JS_ToDouble(&x, value);
    if (std::isnan(x)) return 0.0;
    // Returning x itself keeps the sign of a negative zero; other finite values are cut towards
    // zero, so -3.7 gives -3.
    if (std::isinf(x) || x == 0.0) return x;
    return std::trunc(x);
}

int JS_ToInt32(RValue* out, const RValue* value) {
    double u = 0;
    const int code = ToUnsigned32(&u, value);
    if (code != kJSConvertOk) return code;
    // Moves the upper half of the unsigned range below zero: -1 reduces to 4294967295 and comes
    // back as -1, and 3000000000 gives -1294967296. On failure out isn't touched.
    RValue_SetReal(out, u > 2147483648.0 ? u - 4294967296.0 : u);
    return kJSConvertOk;
}

int JS_ToUint32(RValue* out, const RValue* value) {
    double u = 0;
    const int code = ToUnsigned32(&u, value);
    if (code != kJSConvertOk) return code;
    RValue_SetReal(out, u);
    return kJSConvertOk;
}

int JS_ToString(RValue* out, const RValue* value) {
    // out is emptied before value is read, so the two must not be the same RValue. It also means
    // that out is left unset when an object can't be converted.
    out->Free();
    RValue_SetUnset(out);
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
        double x = 0;
        // The code needs no check, since these kinds can't fail. An int64 passes through a double,
        // so its text is rounded beyond 2^53.
        JS_ToDouble(&x, value);
        char text[256];
        if (x == 0.0) x = 0.0; // both zeros read "0"
        if (!Number_FormatShortest(text, x, sizeof text)) text[0] = '\0';
        RValue_SetString(out, text);
        return kJSConvertOk;
    }
    case VALUE_STRING:
        CopyInto(out, value);
        return kJSConvertOk;
    case VALUE_UNDEFINED:
        RValue_SetString(out, "undefined");
        return kJSConvertOk;
    case VALUE_NULL:
        RValue_SetString(out, "null");
        return kJSConvertOk;
    case VALUE_BOOL:
        RValue_SetString(out, value->real != 0.0 ? "true" : "false");
        return kJSConvertOk;
    case VALUE_OBJECT: {
        RValue primitive = RValue_MakeUndefined();
        int code = F_JS_ToPrimitive(&primitive, value, VALUE_STRING);
        // The primitive is never an object, so this second call finishes without running script
        // again.
        if (code == kJSConvertOk) code = JS_ToString(out, &primitive);
        RValue_FreeToUndefined(&primitive);
        return code;
    }
    default:
        RValue_SetString(out, "[[unknown]]");
        return kJSConvertOk;
    }
}

int JS_KindsDiffer(uint32_t a, uint32_t b) {
    auto numeric = [](uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL; };
    // Undefined and null count as different kinds here, while a real and a bool don't, so the
    // caller goes on to compare their values.
    return a == b || (numeric(a) && numeric(b)) ? 0 : 1;
}

void JS_BooleanFunction(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetBool(&result, argc > 0 && JS_ToBoolean(&args[0]));
}

bool JS_ToStringOrThrow(RValue* out, const RValue* value, const char* failure) {
    const int code = JS_ToString(out, value);
    // Only a plain failure raises the TypeError. With kJSConvertException an exception is already
    // under way, and raising another would interfere with it.
    if (code == kJSConvertFailed) JS_ThrowTypeError(failure);
    return code == kJSConvertOk;
}

void JS_StringFunction(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc <= 0 || args[0].Kind() == VALUE_UNSET) {
        RValue_SetString(&result, "");
        return;
    }
    RValue text = RValue_MakeUndefined();
    const int code = JS_ToString(&text, &args[0]);
    if (code == kJSConvertOk) {
        result.Free();
        // The result takes over the text without a further copy, so text must not be freed on this
        // path. On the failure path the result keeps its old contents.
        result = text;
        return;
    }
    RValue_FreeToUndefined(&text);
    if (code == kJSConvertFailed) JS_ThrowTypeError("NoMessage");
}

void JS_IsNaNFunction(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The NaN start value decides the call without arguments: isNaN() gives true and, by the same
    // start value below, isFinite() gives false.
    double x = JS_NaN();
    if (argc > 0) JS_ToDouble(&x, &args[0]);
    RValue_SetBool(&result, std::isnan(x));
}

void JS_IsFiniteFunction(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    double x = JS_NaN();
    if (argc > 0) JS_ToDouble(&x, &args[0]);
    RValue_SetBool(&result, std::isfinite(x));
}

int F_JS_ToPrimitive(RValue* out, const RValue* value, uint32_t hint) {
    if (JS_IsPrimitive(value)) {
        RValue copy;
        // Copying before the release lets out and value be the same RValue.
        RValue_Copy(&copy, value);
        out->Free();
        *out = copy;
        return kJSConvertOk;
    }
    if (value->Kind() == VALUE_OBJECT) return JS_Object_DefaultValue(value->obj, out, hint);
    Error_Runtime("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(value->Kind()));
    return kJSConvertFailed;
}

int JS_Object_DefaultValue(PLObjectBase* object, RValue* out, uint32_t hint) {
    if (!object) return kJSConvertFailed;
    const char* const stringFirst[2] = {"toString", "valueOf"};
    const char* const numberFirst[2] = {"valueOf", "toString"};
    // The hint only sets the order, and both names may be tried. With the string hint, a
    // "toString" that returns an object is followed by "valueOf".
    const char* const* names = IsNumberHint(hint, object) ? numberFirst : stringFirst;
    for (int i = 0; i < 2; ++i) {
        RValue method;
        JS_GetPropertyValue(object, &method, names[i]);
        if (!JS_IsCallable(&method)) {
            RValue_FreeToUndefined(&method);
            continue;
        }
        RValue returned = RValue_MakeUndefined();
        int code;
        try {
            code = Method_TryCall(object, &returned, &method, 0, nullptr);
        } catch (...) {
            // A C++ exception from the call skips the normal releases, so both values are released
            // here before it travels on.
            RValue_FreeToUndefined(&returned);
            RValue_FreeToUndefined(&method);
            throw;
        }
        RValue_FreeToUndefined(&method);
        // A script exception ends the search at once; trying the second name would run more script
        // while the first exception is still unwinding.
        if (code == kJSConvertException) {
            RValue_FreeToUndefined(&returned);
            return kJSConvertException;
        }
        if (JS_IsPrimitive(&returned)) {
            // out takes over the returned value, so returned isn't freed here. An object result is
            // released below instead, and the loop moves on to the other name.
            out->Free();
            *out = returned;
            return kJSConvertOk;
        }
        RValue_FreeToUndefined(&returned);
    }
    return kJSConvertFailed;
}
