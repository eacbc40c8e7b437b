/*
 * Builds the Math object and the routines behind its functions. A routine turns its script values
 * into doubles through NumberArgument and returns at once when that fails, leaving the result
 * unwritten; otherwise it stores a real. Plain one-argument functions go through a shared
 * template, while the power and rounding rules work on bare doubles. JS_InitMathObject needs the
 * global object to exist, since otherwise the finished object is attached nowhere.
 */
#include "engine/core/script/math_object.h"

#include <cmath>
#include <cstdint>

#include "engine/base/random.h"
#include "engine/core/code/global_object.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"

namespace {

// Converts argument i into *x; false (with the TypeError raised, or an exception passed on) when that
// fails.
bool NumberArgument(RValue* args, int i, double* x) {
    const int code = JS_ToDouble(x, &args[i]);
    if (code == kJSConvertFailed) JS_ThrowTypeError("NoMessage");
    return code == kJSConvertOk;
}

// The exponent's value as a 32-bit int, or false when it is no integer in that range.
bool AsInt32(double x, int32_t* out) {
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined; written negated, it also turns NaN away.
    if (!(x >= -2147483648.0 && x <= 2147483647.0)) return false;
    *out = static_cast<int32_t>(x);
    // A fraction is lost in the cast and shows here: 3.5 becomes 3, which differs, so the answer
    // is false.
    return *out == x;
}

bool IsOddInteger(double x) {
    int32_t n = 0;
    return AsInt32(x, &n) && (n & 1) != 0;
}

using UnaryFunction = double (*)(double);

template <UnaryFunction f> void Unary(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    double x = JS_NaN();
    // The count decides, not the array: Method_Invoke pads a call without arguments with one
    // undefined cell.
    if (argc > 0 && !NumberArgument(args, 0, &x)) return;
    RValue_SetReal(&result, argc > 0 ? f(x) : JS_NaN());
}

double Abs(double x) {
    return std::fabs(x);
}
double Acos(double x) {
    return std::acos(x);
}
double Asin(double x) {
    return std::asin(x);
}
double Atan(double x) {
    return std::atan(x);
}
double Ceil(double x) {
    return std::ceil(x);
}
double Cos(double x) {
    return std::cos(x);
}
double Exp(double x) {
    return std::exp(x);
}
double Floor(double x) {
    return std::floor(x);
}
double Log(double x) {
    return std::log(x);
}
double Sin(double x) {
    return std::sin(x);
}
double Sqrt(double x) {
    return std::sqrt(x);
}
double Tan(double x) {
    return std::tan(x);
}

void Atan2(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc < 2) return (void)RValue_SetReal(&result, JS_NaN());
    double y = 0, x = 0;
    if (!NumberArgument(args, 0, &y) || !NumberArgument(args, 1, &x)) return;
    RValue_SetReal(&result, std::atan2(y, x));
}

// max (wantGreater) and min: the extreme of the arguments, NaN when any is NaN.
template <bool wantGreater>
void Extreme(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    double extreme = wantGreater ? -HUGE_VAL : HUGE_VAL;
    for (int i = 0; i < argc; ++i) {
        double x = 0;
        if (!NumberArgument(args, i, &x)) return;
        // NaN sticks because every comparison with it is false: for max(3, NaN, 5) the extreme
        // goes 3, NaN, and 5 > NaN does not replace it.
        if (std::isnan(x) || (wantGreater ? x > extreme : x < extreme)) extreme = x;
    }
    RValue_SetReal(&result, extreme);
}

void Pow(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc < 2) return (void)RValue_SetReal(&result, JS_NaN());
    double exponent = 0, base = 0;
    // The exponent is converted before the base, so its failure is the one reported when both
    // would fail.
    if (!NumberArgument(args, 1, &exponent) || !NumberArgument(args, 0, &base)) return;
    RValue_SetReal(&result, JS_MathPow(base, exponent));
}

void Random(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, Random_Real(32767.0));
}

} // namespace

double JS_MathPow(double base, double exponent) {
    // The order matters: a NaN exponent wins over everything, but a zero exponent gives 1 even for
    // a NaN base. The C library's pow would give 1 for pow(1, NaN).
    if (std::isnan(exponent)) return JS_NaN();
    if (exponent == 0) return 1;
    if (std::isnan(base)) return JS_NaN();
    if (std::isinf(exponent)) {
        const double magnitude = std::fabs(base);
        if (magnitude == 1) return JS_NaN();
        // Growth happens when both tests agree: 0.5 to -infinity compares false with false and
        // gives infinity, while 2 to -infinity gives 0.
        return (magnitude > 1) == (exponent > 0) ? HUGE_VAL : 0.0;
    }
    const bool odd = IsOddInteger(exponent);
    if (std::isinf(base)) {
        if (base > 0) return exponent > 0 ? HUGE_VAL : 0.0;
        if (exponent > 0) return odd ? -HUGE_VAL : HUGE_VAL;
        return odd ? -0.0 : 0.0;
    }
    // This matches -0 as well, so the sign bit has to tell them apart: -0 to the power -3 is
    // -infinity, to the power 3 it is -0.
    if (base == 0) {
        if (!std::signbit(base)) return exponent > 0 ? 0.0 : HUGE_VAL;
        if (exponent < 0) return odd ? -HUGE_VAL : HUGE_VAL;
        return odd ? -0.0 : 0.0;
    }
    int32_t integer = 0;
    // A negative base needs an exponent that AsInt32 accepts: -8 to the power 3 gives -512, to the
    // power 0.5 NaN.
    if (base >= 0 || AsInt32(exponent, &integer)) return std::pow(base, exponent);
    return JS_NaN();
}

double JS_MathRound(double x) {
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The int32 cast below also turns
    // the -0 from -0.5 into plain 0.
    const double rounded = std::nearbyint(x);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return 0;
    return static_cast<double>(static_cast<int32_t>(rounded));
}

void JS_InitMathObject() {
    RValue holder;
    PLObjectBase* math = JS_NewPlainObjectWithPrototype(&holder, JS_GetObjectPrototype(), "Math");
    if (!math) return;
    math->flags |= kObjectFlagExtensible;
    static constexpr struct {
        const char* name;
        double value;
    } kConstants[] = {
        {"E", 2.718281828459045},        {"LN10", 2.302585092994046},    {"LN2", 0.6931471805599453},
        {"LOG2E", 1.4426950408889634},   {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    for (const auto& constant : kConstants)
        math->AddReal(constant.name, constant.value, 0);
    static constexpr struct {
        const char* name;
        BuiltinFunctionPtr routine;
    } kFunctions[] = {
        {"abs", Unary<Abs>},   {"acos", Unary<Acos>},  {"asin", Unary<Asin>},
        {"atan", Unary<Atan>}, {"atan2", Atan2},       {"ceil", Unary<Ceil>},
        {"cos", Unary<Cos>},   {"exp", Unary<Exp>},    {"floor", Unary<Floor>},
        {"log", Unary<Log>},   {"max", Extreme<true>}, {"min", Extreme<false>},
        {"pow", Pow},          {"random", Random},     {"round", Unary<JS_MathRound>},
        {"sin", Unary<Sin>},   {"sqrt", Unary<Sqrt>},  {"tan", Unary<Tan>},
    };
    // The declared length is 0 for all of them, even the two-argument ones, so routines must check
    // argc before reading a second argument.
    for (const auto& function : kFunctions)
        Function_DefineMethod(math, function.name, function.routine, 0, 0);
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("Math", math, 0);
}
