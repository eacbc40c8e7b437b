/*
 * Implements the number and vector built-ins of the script language and registers them by name
 * with their argument counts. A body reads its arguments through the Arg_ readers, computes in
 * double or, for most vector work, in float, and stores a real. Functions such as FloorOf and
 * ClampOf hold a formula once, so that a body and its quick form, found through Math_QuickFormOf,
 * give the same result. Two pieces of state outlive a call: the random generator, and MathEpsilon,
 * which decides when trigonometric results collapse to 0 and how far inverse arguments may stray.
 * The draws depend on their order, so adding or dropping one changes all that follow for a given
 * seed.
 */
#include "engine/library/math_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/base/random.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/number_conversion.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_compare.h"
#include "engine/platform/timing.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The float twin keeps lengthdir and Point_Direction in single precision throughout; using kPi
// there would promote the arithmetic to double and change the last digits.
constexpr float kPiF = 3.1415927f;
// 2^63 is exact as a double, while the largest int64 is not, so range checks use this value as an
// exclusive upper bound.
constexpr double kTwoTo63 = 9223372036854775808.0;

#define MATH_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args)

void SetReal(RValue& result, double value) { RValue_SetReal(&result, value); }

// Removes rounding noise around zero: sin(pi) comes out near 1.2e-16 and becomes 0 with an epsilon
// of 1e-11. NaN fails the comparison and passes through.
double Snap(double r) { return std::fabs(r) < MathEpsilon ? 0.0 : r; }

// Reads the argument of an inverse sine or cosine: NaN or beyond [-1, 1] by more than the epsilon
// raises the error; within it the argument is clamped.
double InverseArgument(RValue* args, const char* error) {
    const double x = Arg_GetReal(args, 0);
    if (std::isnan(x) || x < -1.0 - MathEpsilon || x > 1.0 + MathEpsilon) {
        Error_Runtime("%s", error);
        // Callers go on computing with this stand-by value, so after the error arcsin yields 0 and
        // darccos yields 90.
        return 0.0;
    }
    // Without the clamp, an argument such as 1 + 1e-12, accepted above as rounding noise, would
    // make asin or acos return NaN.
    return std::clamp(x, -1.0, 1.0);
}

constexpr const char* kArcsinError = "Error in function arcsin().";
constexpr const char* kArccosError = "Error in function arccos().";

// The integral snap of lengthdir_x/y: a result within 0.0001 of a whole number, on the side away from
// zero, becomes that whole number (3.00001 -> 3, 2.99999 stays).
float IntegralSnap(float r) {
    // modf cuts toward zero, so 2.99999 splits into 2 and 0.99999 and is kept, while -3.00001
    // splits into -3 and a tiny fraction and becomes -3.
    float whole = 0.0f;
    const float fraction = std::modf(r, &whole);
    return std::fabs(fraction) < 0.0001f ? whole : r;
}

// ---------------------------------------------------------------------------------------------------
// Random numbers

MATH_BUILTIN(F_Random) {
    (void)argc;
    // The argument scales the draw and its sign carries over: a draw of 0.25 with argument -8
    // gives -2.
    SetReal(result, Random_Real(1.0) * Arg_GetReal(args, 0));
}

MATH_BUILTIN(F_RandomRange) {
    (void)argc;
    const double a = Arg_GetReal(args, 0);
    const double b = Arg_GetReal(args, 1);
    // Sorting the bounds makes the argument order irrelevant: 10 and 4 with a draw of 0.5 give 7,
    // the same as 4 and 10.
    const double lower = std::min(a, b);
    const double upper = std::max(a, b);
    SetReal(result, lower + Random_Real(1.0) * (upper - lower));
}

// A draw in [0, count) for a count of up to 2^64 - 1 values taken as unsigned; counts that do not
// fit a positive int64 are drawn over the largest one that does.
int64_t DrawBelow(uint64_t count) {
    // A count above this limit would turn negative in the cast to int64, so it is cut first. The
    // topmost values of such a range are then never drawn.
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX);
    return Random_Int64(static_cast<int64_t>(count > limit ? limit : count));
}

MATH_BUILTIN(F_IRandom) {
    (void)argc;
    const int64_t n = Arg_GetInt64(args, 0);
    // [0, n] for n >= 0, [n, 0] for negative n: n + 1 (n - 1) values drawn with the sign of n.
    int64_t value;
    if (n >= 0) {
        // Adding 1 in unsigned arithmetic is needed for the largest int64, where a signed addition
        // would overflow.
        value = DrawBelow(static_cast<uint64_t>(n) + 1);
    } else {
        // Negated as unsigned because the smallest int64 has no positive counterpart. For n = -3
        // the magnitude is 3, the draw is 0 to 3 and the result lies in [-3, 0].
        const uint64_t magnitude = 0u - static_cast<uint64_t>(n);
        value = -DrawBelow(magnitude + 1);
    }
    // The script receives a double, so values beyond 2^53 are rounded to the nearest one it can
    // hold.
    SetReal(result, static_cast<double>(value));
}

MATH_BUILTIN(F_IRandomRange) {
    (void)argc;
    const int64_t a = Arg_GetInt64(args, 0);
    const int64_t b = Arg_GetInt64(args, 1);
    const int64_t lo = std::min(a, b);
    const int64_t hi = std::max(a, b);
    // The distance can exceed the int64 range, so it is taken as unsigned. For -5 and 5 it is 10,
    // and both ends are included by drawing one of 11 offsets.
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    // For the full 64-bit range, span + 1 would wrap to 0 and ask for a draw from nothing.
    const uint64_t offset = static_cast<uint64_t>(DrawBelow(span == UINT64_MAX ? span : span + 1));
    // The offset is added in unsigned arithmetic, where wrapping is defined: -5 plus an offset of
    // 7 comes back as 2.
    SetReal(result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + offset)));
}

MATH_BUILTIN(F_RandomSetSeed) {
    (void)argc;
    Random_Seed(Arg_GetUint32(args, 0));
    SetReal(result, 0.0);
}

MATH_BUILTIN(F_RandomGetSeed) {
    (void)argc;
    (void)args;
    SetReal(result, static_cast<double>(Random_GetSeed()));
}

MATH_BUILTIN(F_Randomize) {
    (void)argc;
    (void)args;
    // Summed as unsigned, so an overflow wraps instead of being undefined.
    const uint64_t t = static_cast<uint64_t>(Timing_Time()) + static_cast<uint64_t>(Timing_RawStart());
    const uint32_t lo = static_cast<uint32_t>(t);
    const uint32_t hi = static_cast<uint32_t>(t >> 32);
    // Folds the 64-bit time into 32 bits, and the shift carries the fast-changing low bits into
    // the upper half. For t = 0x100000002, lo is 2 and hi is 1, giving 3 ^ 0 ^ 0x20000 = 0x20003.
    const uint32_t seed = (lo + hi) ^ static_cast<uint32_t>((t >> 16) & 0xFFFFu) ^ (lo << 16);
    Random_Seed(seed);
    // Returning the seed lets a script store it and replay the same sequence through
    // random_set_seed.
    SetReal(result, static_cast<double>(seed));
}

// ---------------------------------------------------------------------------------------------------
// Rounding, powers and logarithms

double AbsOf(double x) { return std::fabs(x); }
double FloorOf(double x) { return std::floor(x); }
double CeilOf(double x) { return std::ceil(x); }
// NaN counts as negative and gives -1; negative zero compares equal to 0 and gives 0.
double SignOf(double x) { return (x < 0.0 || std::isnan(x)) ? -1.0 : (x == 0.0 ? 0.0 : 1.0); }
double SinOf(double x) { return Snap(std::sin(x)); }
// The cosine is taken in float, unlike the sine and tangent. cos(pi/2) therefore comes out near
// -4.4e-8, which an epsilon of 1e-11 does not snap to 0. Switching to double would change script
// results.
double CosOf(double x) { return Snap(static_cast<double>(std::cos(static_cast<float>(x)))); }
double TanOf(double x) { return Snap(std::tan(x)); }
// clamp(x, lo, hi) = min(hi, max(x, lo)): hi wins when lo > hi.
double ClampOf(double x, double lo, double hi) {
    // A NaN x fails this comparison and becomes lo. For x = 5, lo = 10, hi = 3, the value is
    // raised to 10 and then cut to 3.
    const double raised = x > lo ? x : lo;
    return hi < raised ? hi : raised;
}

MATH_BUILTIN(F_Abs) {
    (void)argc;
    SetReal(result, AbsOf(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_Round) {
    (void)argc;
    // rint in the default rounding mode: nearest, ties to even. Results that no 64-bit integer holds
    // (NaN, infinities, 2^63 and beyond) give 0.
    const double r = std::rint(Arg_GetReal(args, 0));
    // Tested before the conversion, because casting an out-of-range double to an integer is
    // undefined. NaN fails both comparisons.
    const bool fits = r >= -kTwoTo63 && r < kTwoTo63;
    // 2.5 gives 2 and 3.5 gives 4. The trip through an integer also turns the negative zero that
    // rint makes of -0.3 into plain 0.
    SetReal(result, fits ? static_cast<double>(Real_TruncateToInt64(r)) : 0.0);
}

MATH_BUILTIN(F_Floor) {
    (void)argc;
    SetReal(result, FloorOf(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_Ceil) {
    (void)argc;
    SetReal(result, CeilOf(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_Sign) {
    (void)argc;
    SetReal(result, SignOf(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_Frac) {
    (void)argc;
    const double x = Arg_GetReal(args, 0);
    // The fraction keeps the sign of x: -2.25 gives -0.25. An infinity gives NaN, since it is
    // subtracted from itself.
    SetReal(result, x - std::trunc(x));
}

MATH_BUILTIN(F_Sqrt) {
    (void)argc;
    const double x = Arg_GetReal(args, 0);
    // Negative zero is not below 0 and passes. On the error path this body does not write the
    // result.
    if (x < 0.0 || std::isnan(x)) {
        Error_Runtime("Cannot apply sqrt to negative number.");
        return;
    }
    SetReal(result, std::sqrt(x));
}

MATH_BUILTIN(F_Sqr) {
    (void)argc;
    const double x = Arg_GetReal(args, 0);
    SetReal(result, x * x);
}

MATH_BUILTIN(F_Exp) {
    (void)argc;
    SetReal(result, std::exp(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_Ln) {
    (void)argc;
    // There is no range check: 0 gives minus infinity and a negative number gives NaN, without an
    // error.
    SetReal(result, std::log(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_Log2) {
    (void)argc;
    // A quotient of two rounded logarithms, so even a power of two can miss its whole number in
    // the last digits.
    SetReal(result, std::log(Arg_GetReal(args, 0)) / std::log(2.0));
}

MATH_BUILTIN(F_Log10) {
    (void)argc;
    SetReal(result, std::log10(Arg_GetReal(args, 0)));
}

// logn(n, x) = ln(x) / ln(n)
MATH_BUILTIN(F_Logn) {
    (void)argc;
    const double n = Arg_GetReal(args, 0);
    const double x = Arg_GetReal(args, 1);
    // The base comes first: logn(2, 8) is 3. A base of 1 divides by ln(1) = 0.
    SetReal(result, std::log(x) / std::log(n));
}

// power(x, n) = x^n
MATH_BUILTIN(F_Power) {
    (void)argc;
    const double x = Arg_GetReal(args, 0);
    const double n = Arg_GetReal(args, 1);
    // A negative x with a fractional n gives NaN, and no error is raised.
    SetReal(result, std::pow(x, n));
}

// ---------------------------------------------------------------------------------------------------
// Trigonometry

MATH_BUILTIN(F_Sin) {
    (void)argc;
    SetReal(result, SinOf(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_Cos) {
    (void)argc;
    SetReal(result, CosOf(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_Tan) {
    (void)argc;
    SetReal(result, TanOf(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_Arcsin) {
    (void)argc;
    const double x = InverseArgument(args, kArcsinError);
    SetReal(result, Snap(std::asin(x)));
}

MATH_BUILTIN(F_Arccos) {
    (void)argc;
    const double x = InverseArgument(args, kArccosError);
    SetReal(result, Snap(std::acos(x)));
}

MATH_BUILTIN(F_Arctan) {
    (void)argc;
    SetReal(result, Snap(std::atan(Arg_GetReal(args, 0))));
}

// arctan2(y, x)
MATH_BUILTIN(F_Arctan2) {
    (void)argc;
    const double y = Arg_GetReal(args, 0);
    const double x = Arg_GetReal(args, 1);
    // Both signs are used to find the quadrant: y = 1, x = -1 gives about 2.356, where arctan of
    // the quotient would give -0.785.
    SetReal(result, Snap(std::atan2(y, x)));
}

MATH_BUILTIN(F_DSin) {
    (void)argc;
    // The factor is not exact, so dsin(180) would return about 1.2e-16 if it were not snapped to
    // 0.
    SetReal(result, Snap(std::sin(Arg_GetReal(args, 0) * kPi / 180.0)));
}

MATH_BUILTIN(F_DCos) {
    (void)argc;
    // Computed in double, unlike CosOf, so dcos(90) is off by only about 6e-17 and an epsilon of
    // 1e-11 snaps it to 0.
    SetReal(result, Snap(std::cos(Arg_GetReal(args, 0) * kPi / 180.0)));
}

MATH_BUILTIN(F_DTan) {
    (void)argc;
    // tan has no infinity at 90 degrees, because the converted angle is slightly off; the result
    // is a huge finite number near 1.6e16.
    SetReal(result, Snap(std::tan(Arg_GetReal(args, 0) * kPi / 180.0)));
}

MATH_BUILTIN(F_DArcsin) {
    (void)argc;
    const double x = InverseArgument(args, kArcsinError);
    // Snapping follows the conversion, so here the epsilon is measured in degrees, not radians.
    SetReal(result, Snap(std::asin(x) * 180.0 / kPi));
}

MATH_BUILTIN(F_DArccos) {
    (void)argc;
    const double x = InverseArgument(args, kArccosError);
    SetReal(result, Snap(std::acos(x) * 180.0 / kPi));
}

MATH_BUILTIN(F_DArctan) {
    (void)argc;
    SetReal(result, Snap(std::atan(Arg_GetReal(args, 0)) * 180.0 / kPi));
}

MATH_BUILTIN(F_DArctan2) {
    (void)argc;
    const double y = Arg_GetReal(args, 0);
    const double x = Arg_GetReal(args, 1);
    // The range is -180 to 180 with y taken as given, whereas point_direction flips y and never
    // returns a negative angle.
    SetReal(result, Snap(std::atan2(y, x) * 180.0 / kPi));
}

MATH_BUILTIN(F_DegToRad) {
    (void)argc;
    SetReal(result, Math_DegToRad(Arg_GetReal(args, 0)));
}

MATH_BUILTIN(F_RadToDeg) {
    (void)argc;
    SetReal(result, Arg_GetReal(args, 0) * 180.0 / kPi);
}

// ---------------------------------------------------------------------------------------------------
// Argument lists

// Argument pointers for the directly called forms.
std::vector<RValue*> PointersTo(int argc, RValue* args) {
    // A negative count becomes an empty list. The pointers refer to the caller's argument array
    // and are good only for the current call.
    std::vector<RValue*> pointers(static_cast<size_t>(std::max(argc, 0)));
    for (size_t i = 0; i < pointers.size(); ++i) pointers[i] = &args[i];
    return pointers;
}

// Shared body of Value_Min and Value_Max; the flag selects the comparison at compile time. It
// takes pointers so that C++ callers can pass values that don't lie next to each other.
template <bool kMax>
RValue& ChooseExtreme(RValue& result, int argc, RValue** args) {
    if (argc <= 0) {
        RValue_SetReal(&result, 0.0);
        return result;
    }
    int chosen = 0;
    double best = Arg_GetReal(args[0], 0);
    for (int i = 1; i < argc; ++i) {
        const double w = Arg_GetReal(args[i], 0);
        // The strict comparison keeps the first of equal values. A NaN in first place is never
        // displaced, and a later NaN is never chosen.
        if (kMax ? w > best : w < best) {
            best = w;
            chosen = i;
        }
    }
    // Assigns the chosen argument itself and not the real it was compared by.
    result.Assign(*args[chosen]);
    return result;
}

MATH_BUILTIN(F_Min) {
    std::vector<RValue*> pointers = PointersTo(argc, args);
    // Goes through the same function that C++ callers use, so both follow one rule for ties and
    // empty lists.
    Value_Min(result, argc, pointers.data());
}

MATH_BUILTIN(F_Max) {
    std::vector<RValue*> pointers = PointersTo(argc, args);
    Value_Max(result, argc, pointers.data());
}

MATH_BUILTIN(F_Mean) {
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
    SetReal(result, sum / argc);
}

MATH_BUILTIN(F_Median) {
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    // Sorting works on a copy, which leaves the script's arguments in their order.
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg_GetReal(args, i);
    // Ascending; NaNs (which have no place in the order) go last so the sort stays well defined.
    std::sort(values.begin(), values.end(),
              [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    // An even count takes the upper of the two middle values, not their mean: 1, 2, 3, 4 gives
    // index 2, which is 3.
    SetReal(result, values[values.size() / 2]);
}

MATH_BUILTIN(F_Choose) {
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    const uint32_t drawn = Random_Int(argc);
    // Caps the index at the last argument, so a draw equal to argc could not read past the array.
    const int index = std::min(static_cast<int>(drawn), argc - 1);
    // The argument is assigned as a value without conversion to a number, so the choices need not
    // be numbers.
    result.Assign(args[index]);
}

MATH_BUILTIN(F_Clamp) {
    (void)argc;
    const double x = Arg_GetReal(args, 0);
    const double lo = Arg_GetReal(args, 1);
    const double hi = Arg_GetReal(args, 2);
    SetReal(result, ClampOf(x, lo, hi));
}

// lerp(a, b, t) = a + t * (b - a)
MATH_BUILTIN(F_Lerp) {
    (void)argc;
    const double a = Arg_GetReal(args, 0);
    const double b = Arg_GetReal(args, 1);
    const double t = Arg_GetReal(args, 2);
    // t is not limited to [0, 1]: lerp(10, 20, 1.5) gives 25.
    SetReal(result, a + t * (b - a));
}

// ---------------------------------------------------------------------------------------------------
// Angles and vectors

MATH_BUILTIN(F_PointDistance) {
    (void)argc;
    // The arguments are x1, y1, x2, y2. Differences are taken in float, so large coordinates lose
    // their fractions before the subtraction.
    const float dx = Arg_GetFloat(args, 2) - Arg_GetFloat(args, 0);
    const float dy = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 1);
    SetReal(result, std::sqrt(dx * dx + dy * dy));
}

MATH_BUILTIN(F_PointDistance3d) {
    (void)argc;
    // Each point's three coordinates stand together, so the partner of argument 0 is argument 3.
    const float dx = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 0);
    const float dy = Arg_GetFloat(args, 4) - Arg_GetFloat(args, 1);
    const float dz = Arg_GetFloat(args, 5) - Arg_GetFloat(args, 2);
    SetReal(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

MATH_BUILTIN(F_PointDirection) {
    (void)argc;
    SetReal(result, Point_Direction(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                    Arg_GetFloat(args, 3)));
}

MATH_BUILTIN(F_LengthdirX) {
    (void)argc;
    const float length = Arg_GetFloat(args, 0);
    const float direction = Arg_GetFloat(args, 1);
    // The float cosine of 90 degrees is about -4.4e-8; for a length of 100 that makes -4.4e-6,
    // which the snap turns into 0.
    SetReal(result, IntegralSnap(length * std::cos(direction * kPiF / 180.0f)));
}

MATH_BUILTIN(F_LengthdirY) {
    (void)argc;
    const float length = Arg_GetFloat(args, 0);
    const float direction = Arg_GetFloat(args, 1);
    // Negated because y grows downward while angles run counterclockwise: length 10 at 90 degrees
    // gives -10. Point_Direction follows the same convention, and the two must stay in step.
    SetReal(result, IntegralSnap(-(length * std::sin(direction * kPiF / 180.0f))));
}

MATH_BUILTIN(F_DotProduct) {
    (void)argc;
    SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 2) + Arg_GetReal(args, 1) * Arg_GetReal(args, 3));
}

MATH_BUILTIN(F_DotProduct3d) {
    (void)argc;
    SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 3) + Arg_GetReal(args, 1) * Arg_GetReal(args, 4) +
                        Arg_GetReal(args, 2) * Arg_GetReal(args, 5));
}

// A zero vector divides by 0 (NaN or an infinity), without a check.
MATH_BUILTIN(F_DotProductNormalised) {
    (void)argc;
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1);
    const float x2 = Arg_GetFloat(args, 2), y2 = Arg_GetFloat(args, 3);
    // Dividing by both lengths leaves the cosine of the angle between the vectors: about 1 for the
    // same direction, 0 at right angles, -1 for opposite ones.
    const float lengths = std::sqrt(x1 * x1 + y1 * y1) * std::sqrt(x2 * x2 + y2 * y2);
    SetReal(result, (x1 * x2 + y1 * y2) / lengths);
}

MATH_BUILTIN(F_DotProduct3dNormalised) {
    (void)argc;
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), z1 = Arg_GetFloat(args, 2);
    const float x2 = Arg_GetFloat(args, 3), y2 = Arg_GetFloat(args, 4), z2 = Arg_GetFloat(args, 5);
    const float lengths = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1) * std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / lengths);
}

// angle_difference(a, b) = fmod(fmod(a - b, 360) + 540, 360) - 180, in [-180, 180). Registered with
// one argument: b is read only when the call passes it (0 without).
MATH_BUILTIN(F_AngleDifference) {
    const float a = Arg_GetFloat(args, 0);
    const float b = argc > 1 ? Arg_GetFloat(args, 1) : 0.0f;
    // Adding 540 makes the operand positive before the second fmod, whose result takes the sign of
    // its operand. For a = 350, b = 10: 340 + 540 = 880, remainder 160, minus 180 gives -20, the
    // short way round.
    SetReal(result, std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

// math_set_epsilon(e): 0 <= e < 1 becomes the epsilon (0 as 1e-11); anything else is ignored.
MATH_BUILTIN(F_MathSetEpsilon) {
    (void)argc;
    (void)result;
    const double e = Arg_GetReal(args, 0);
    // Zero can't be stored as it is, because Snap tests for strictly less and would then never
    // act. NaN fails both comparisons and is ignored.
    if (e >= 0.0 && e < 1.0) MathEpsilon = e == 0.0 ? 1e-11 : e;
}

MATH_BUILTIN(F_MathGetEpsilon) {
    (void)argc;
    (void)args;
    SetReal(result, MathEpsilon);
}

#undef MATH_BUILTIN

} // namespace

RValue& Value_Max(RValue& result, int argc, RValue** args) { return ChooseExtreme<true>(result, argc, args); }

RValue& Value_Min(RValue& result, int argc, RValue** args) { return ChooseExtreme<false>(result, argc, args); }

double Math_DegToRad(double x) { return x * kPi / 180.0; }

// Direction from the first point to the second in degrees, counterclockwise with y growing
// downward, so a target straight above lies at 90.
float Point_Direction(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Vertical directions are answered without atan2, so they are exactly 90 or 270. Two equal
    // points give 0.
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        if (dy < 0.0f) return 90.0f;
        return 0.0f;
    }
    const float a = std::atan2(dy, dx) * 180.0f / kPiF;
    // atan2 counts the other way round, so the angle is mirrored. For dx = 1, dy = 1 it is 45 and
    // becomes 315; for dx = 1, dy = -1 it is -45 and becomes 45.
    return a > 0.0f ? 360.0f - a : -a;
}

namespace {

// The quick forms: a body's work on real arguments, read in place.
template <double (*Of)(double)>
bool UnaryQuick(PLObjectBase*, int argc, const RValue* args, RValue& result) {
    // False means "not handled": the result is untouched and the caller has to run the full body.
    // Other kinds must be refused, because the real field is read directly, without the conversion
    // Arg_GetReal does.
    if (argc != 1 || args[0].Kind() != VALUE_REAL) return false;
    result = RValue_MakeReal(Of(args[0].real));
    return true;
}

bool ClampQuick(PLObjectBase*, int argc, const RValue* args, RValue& result) {
    // All three must be reals; a single argument of another kind sends the whole call to F_Clamp.
    if (argc != 3 || args[0].Kind() != VALUE_REAL || args[1].Kind() != VALUE_REAL || args[2].Kind() != VALUE_REAL)
        return false;
    result = RValue_MakeReal(ClampOf(args[0].real, args[1].real, args[2].real));
    return true;
}

// Ties a registered body to the form that may replace it when the arguments allow.
struct QuickRow {
    BuiltinFunctionPtr body;
    MathQuickForm quick;
};
// Each row must pair a body with the quick form built on the same formula function, or a script's
// result would depend on which path a call takes.
const QuickRow kQuickRows[] = {
    {F_Abs, UnaryQuick<AbsOf>}, {F_Floor, UnaryQuick<FloorOf>}, {F_Ceil, UnaryQuick<CeilOf>},
    {F_Sign, UnaryQuick<SignOf>}, {F_Sin, UnaryQuick<SinOf>},     {F_Cos, UnaryQuick<CosOf>},
    {F_Tan, UnaryQuick<TanOf>},   {F_Clamp, ClampQuick},
};

} // namespace

MathQuickForm Math_QuickFormOf(BuiltinFunctionPtr body) {
    // Matches by function address with a linear search, so the lookup is best done once per call
    // site and kept. A body without a row gives null.
    for (const QuickRow& row : kQuickRows)
        if (row.body == body) return row.quick;
    return nullptr;
}

// The last argument is the declared count; -1 marks the bodies that go by argc instead, such as
// min and choose.
void Math_RegisterNumberFunctions() {
    Code_Function_Add("random", F_Random, 1);
    Code_Function_Add("random_range", F_RandomRange, 2);
    Code_Function_Add("irandom", F_IRandom, 1);
    Code_Function_Add("irandom_range", F_IRandomRange, 2);
    Code_Function_Add("random_set_seed", F_RandomSetSeed, 1);
    Code_Function_Add("random_get_seed", F_RandomGetSeed, 0);
    Code_Function_Add("randomize", F_Randomize, 0);
    // Both spellings share one body, as do the normalised and normalized names further down.
    Code_Function_Add("randomise", F_Randomize, 0);
    Code_Function_Add("abs", F_Abs, 1);
    Code_Function_Add("round", F_Round, 1);
    Code_Function_Add("floor", F_Floor, 1);
    Code_Function_Add("ceil", F_Ceil, 1);
    Code_Function_Add("sign", F_Sign, 1);
    Code_Function_Add("frac", F_Frac, 1);
    Code_Function_Add("sqrt", F_Sqrt, 1);
    Code_Function_Add("sqr", F_Sqr, 1);
    Code_Function_Add("exp", F_Exp, 1);
    Code_Function_Add("ln", F_Ln, 1);
    Code_Function_Add("log2", F_Log2, 1);
    Code_Function_Add("log10", F_Log10, 1);
    Code_Function_Add("sin", F_Sin, 1);
    Code_Function_Add("cos", F_Cos, 1);
    Code_Function_Add("tan", F_Tan, 1);
    Code_Function_Add("arcsin", F_Arcsin, 1);
    Code_Function_Add("arccos", F_Arccos, 1);
    Code_Function_Add("arctan", F_Arctan, 1);
    Code_Function_Add("arctan2", F_Arctan2, 2);
    Code_Function_Add("dsin", F_DSin, 1);
    Code_Function_Add("dcos", F_DCos, 1);
    Code_Function_Add("dtan", F_DTan, 1);
    Code_Function_Add("darcsin", F_DArcsin, 1);
    Code_Function_Add("darccos", F_DArccos, 1);
    Code_Function_Add("darctan", F_DArctan, 1);
    Code_Function_Add("darctan2", F_DArctan2, 2);
    Code_Function_Add("degtorad", F_DegToRad, 1);
    Code_Function_Add("radtodeg", F_RadToDeg, 1);
    Code_Function_Add("power", F_Power, 2);
    Code_Function_Add("logn", F_Logn, 2);
    Code_Function_Add("min", F_Min, -1);
    Code_Function_Add("max", F_Max, -1);
    Code_Function_Add("mean", F_Mean, -1);
    Code_Function_Add("median", F_Median, -1);
    Code_Function_Add("choose", F_Choose, -1);
    Code_Function_Add("clamp", F_Clamp, 3);
    Code_Function_Add("lerp", F_Lerp, 3);
}

// Separate from the number functions, so the caller decides where each group is registered.
void Math_RegisterVectorFunctions() {
    Code_Function_Add("point_distance", F_PointDistance, 4);
    Code_Function_Add("point_direction", F_PointDirection, 4);
    Code_Function_Add("lengthdir_x", F_LengthdirX, 2);
    Code_Function_Add("lengthdir_y", F_LengthdirY, 2);
    Code_Function_Add("point_distance_3d", F_PointDistance3d, 6);
    Code_Function_Add("dot_product", F_DotProduct, 4);
    Code_Function_Add("dot_product_normalised", F_DotProductNormalised, 4);
    Code_Function_Add("dot_product_normalized", F_DotProductNormalised, 4);
    Code_Function_Add("dot_product_3d", F_DotProduct3d, 6);
    Code_Function_Add("dot_product_3d_normalised", F_DotProduct3dNormalised, 6);
    Code_Function_Add("dot_product_3d_normalized", F_DotProduct3dNormalised, 6);
    Code_Function_Add("math_set_epsilon", F_MathSetEpsilon, 1);
    Code_Function_Add("math_get_epsilon", F_MathGetEpsilon, 0);
    Code_Function_Add("angle_difference", F_AngleDifference, 1);
}
