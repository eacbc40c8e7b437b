/*
 * Builds the Number prototype and constructor and implements the functions installed on them. A
 * Number object keeps its number in a hidden own property. The prototype methods check the class
 * of self, validate any digit count or radix, read that number and write text or a real into the
 * result. When a check fails they raise an error and return without touching the result.
 */
#include "engine/core/script/number_prototype.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/number_text.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"

namespace {

// Own property that holds the wrapped number. It is added with attribute flags 0, so it is not
// enumerable, writable or configurable.
constexpr const char kPrimitive[] = "[[PrimitiveValue]]";

// True for a Number object; otherwise the TypeError "NoMessage" is raised.
bool RequireNumber(PLObjectBase* self) {
    if (JS_IsClass(self, "Number")) return true;
    // The throw call returns here, so the false below is what makes the calling method stop.
    JS_ThrowTypeError("NoMessage");
    return false;
}

// Self's "[[PrimitiveValue]]" as a real (NaN when it has none).
double ValueOf(PLObjectBase* self) {
    RValue own = RValue_MakeUndefined();
    JS_GetOwnProperty(self, &own, kPrimitive);
    switch (own.Kind()) {
    case VALUE_REAL:
    // A bool keeps its number in the real field, so it shares the real case.
    case VALUE_BOOL: return own.real;
    case VALUE_INT32: return own.i32;
    case VALUE_INT64: return static_cast<double>(own.i64);
    default: return JS_NaN();
    }
}

// The text of x as ToString gives it.
void SetNumberText(RValue& result, double x) {
    RValue number = RValue_MakeReal(x);
    RValue text = RValue_MakeUndefined();
    JS_ToString(&text, &number);
    // The old result is released first, then takes over the text's bits. The text is not freed
    // here because the result now owns it.
    result.Free();
    result = text;
}

// A digit-count argument: ToInteger, then clamped into int range (out-of-range values stay out of
// every accepted range).
int DigitsOf(const RValue* value) {
    const double d = JS_ToInteger(value);
    // Clamping comes before the cast because converting a double outside int range is undefined in
    // C++. NaN becomes -1000, so callers reject it like any other bad count: 1e9 becomes 1000 and
    // fails a 2 to 36 check.
    if (std::isnan(d) || d < -1000) return -1000;
    if (d > 1000) return 1000;
    return static_cast<int>(d);
}

// An explicit undefined counts as no argument, so toPrecision(undefined) gives the same text as
// toPrecision().
bool Absent(int argc, RValue* args) { return argc <= 0 || args[0].Kind() == VALUE_UNDEFINED; }

// The digits of a finite x in radix 2 to 36.
void RadixText(RValue& result, double x, int radix) {
    // Room for a sign, 1280 integer digits, the point, 1279 fraction digits and the NUL, 2562
    // bytes in all.
    char text[1280 * 2 + 4];
    char* p = text;
    double integer = 0;
    // modf gives both parts the sign of x, hence the fabs calls below. For -10.5 in radix 2 the
    // parts are -10 and -0.5, and the text becomes "-1010.1".
    double fraction = std::modf(x, &integer);
    // For -0.5 the integer part is -0, which does not compare below zero, so the sign has to come
    // from the fraction.
    if (integer < 0 || (integer == 0 && fraction < 0)) *p++ = '-';
    Number_RadixIntegerDigits(std::fabs(integer), p, radix);
    // Moves to the NUL the digit writer left, so that the point and the fraction overwrite it.
    p += std::strlen(p);
    if (fraction != 0) {
        *p++ = '.';
        Number_RadixFractionDigits(std::fabs(fraction), p, 1280, radix);
    }
    RValue_SetString(&result, text);
}

} // namespace

void JS_NewNumberObject(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    double x = 0;
    if (argc > 0) JS_ToDouble(&x, &args[0]);
    result.Free();
    PLObjectBase* object =
        JS_NewPlainObjectWithPrototype(&result, JS_GetStandardPrototype(StandardPrototype::Number), "Number");
    if (!object) return;
    object->flags |= kObjectFlagExtensible;
    object->AddReal(kPrimitive, x, 0);
}

void JS_NumberFunction(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc <= 0) {
        RValue_SetReal(&result, 0);
        return;
    }
    double x = 0;
    const int code = JS_ToDouble(&x, &args[0]);
    // Only a failed conversion raises the TypeError. Any other code that is not ok returns without
    // raising a second error and leaves the result alone.
    if (code == kJSConvertFailed) JS_ThrowTypeError("Could not convert to a number");
    if (code != kJSConvertOk) return;
    RValue_SetReal(&result, x);
}

void JS_NumberValueOf(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!RequireNumber(self)) return;
    RValue_SetReal(&result, ValueOf(self));
}

void JS_NumberToLocaleString(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!RequireNumber(self)) return;
    SetNumberText(result, ValueOf(self));
}

void JS_NumberToString(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!JS_IsClass(self, "Number")) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    int radix = 10;
    if (argc == 1 && args[0].Kind() != VALUE_UNDEFINED) radix = DigitsOf(&args[0]);
    // Radix 10 skips the check because it is also the default. Counts that DigitsOf clamped to
    // -1000 or 1000 land in the RangeError.
    if (radix != 10 && (radix < 2 || radix > 36)) {
        JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
        return;
    }
    const double x = ValueOf(self);
    // Infinities and NaN have no digits to extract, so they get their ordinary text in every
    // radix.
    if (radix == 10 || !std::isfinite(x)) SetNumberText(result, x);
    else RadixText(result, x, radix);
}

void JS_NumberToFixed(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!RequireNumber(self)) return;
    const int d = argc > 0 ? DigitsOf(&args[0]) : 0;
    // The range is checked before x is looked at, so a bad digit count raises even when the number
    // is NaN.
    if (d < 0 || d > 20) {
        JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
        return;
    }
    const double x = ValueOf(self);
    if (std::isnan(x)) return (void)RValue_SetString(&result, "NaN");
    if (x >= 1e21) return SetNumberText(result, x);
    // The longest finite text is a sign, 309 integer digits, the point and 20 decimals, 331
    // characters, so it fits.
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", d, x);
    RValue_SetString(&result, text);
}

void JS_NumberToExponential(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!RequireNumber(self)) return;
    // Without an argument five fraction digits are used: 1234.5 gives "1.23450e+03".
    const int d = Absent(argc, args) ? 5 : DigitsOf(&args[0]);
    if (d < 0 || d > 20) {
        JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
        return;
    }
    const double x = ValueOf(self);
    if (std::isnan(x)) return (void)RValue_SetString(&result, "NaN");
    char text[256];
    std::snprintf(text, sizeof text, "%.*e", d, x);
    RValue_SetString(&result, text);
}

void JS_NumberToPrecision(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    if (!RequireNumber(self)) return;
    const double x = ValueOf(self);
    // Without a precision the text is that of toString in radix 10, and no range check applies.
    if (Absent(argc, args)) return SetNumberText(result, x);
    const int p = DigitsOf(&args[0]);
    if (p < 1 || p > 20) {
        JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
        return;
    }
    if (std::isnan(x)) return (void)RValue_SetString(&result, "NaN");
    char text[512];
    int length = std::snprintf(text, sizeof text, "%.*g", p, x);
    // %g drops trailing zeros, so 5 at precision 3 first prints as "5". Its length 1 leaves two
    // decimals to add, and the second print gives "5.00".
    if (p > length && !std::strchr(text, '.')) std::snprintf(text, sizeof text, "%.*f", p - length, x);
    RValue_SetString(&result, text);
}

// The Object prototype should exist before this runs, since it becomes the prototype of both the
// Number prototype and the constructor.
void JS_InitNumberPrototype() {
    RValue holder;
    PLObjectBase* prototype = JS_NewPlainObjectWithPrototype(&holder, JS_GetObjectPrototype(), "Number");
    if (!prototype) return;
    // JS_NewNumberObject looks the prototype up under this entry, so Number objects can be linked
    // to it only once it is set.
    JS_SetStandardPrototype(StandardPrototype::Number, prototype);
    Function_DefineMethod(prototype, "toString", JS_NumberToString, 0);
    Function_DefineMethod(prototype, "toLocaleString", JS_NumberToLocaleString, 0);
    Function_DefineMethod(prototype, "valueOf", JS_NumberValueOf, 0);
    Function_DefineMethod(prototype, "toFixed", JS_NumberToFixed, 1);
    Function_DefineMethod(prototype, "toExponential", JS_NumberToExponential, 1);
    Function_DefineMethod(prototype, "toPrecision", JS_NumberToPrecision, 1);
    // The prototype is itself of class "Number", so its methods accept it as self and valueOf on
    // it gives 0.
    prototype->AddReal(kPrimitive, 0, 0);
    CScriptRef* constructor = Function_CreateConstructor(JS_NumberFunction, JS_NewNumberObject, 0, prototype, 0);
    if (!constructor) return;
    PLObjectBase_SetPrototype(constructor, JS_GetObjectPrototype());
    if (PLObjectBase* objectPrototype = JS_GetObjectPrototype()) GC_WriteBarrier(constructor, objectPrototype);
    constructor->AddReal("MAX_VALUE", std::numeric_limits<double>::max(), 0);
    // The smallest positive double is the denormal 5e-324; numeric_limits::min() would give the
    // smallest normal one, about 2.2e-308.
    constructor->AddReal("MIN_VALUE", std::numeric_limits<double>::denorm_min(), 0);
    constructor->AddReal("NaN", JS_NaN(), 0);
    constructor->AddReal("NEGATIVE_INFINITY", -HUGE_VAL, 0);
    constructor->AddReal("POSITIVE_INFINITY", HUGE_VAL, 0);
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("Number", constructor, 0);
}
