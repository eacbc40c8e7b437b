#include "engine/core/value_compare.h"

#include <cmath>
#include <cstring>

#include "engine/core/code/string_parsers.h"
#include "engine/core/number_conversion.h"
#include "engine/core/runtime_error.h"

double MathEpsilon = kDefaultMathEpsilon;

namespace {

// Pair selector: every kind folds into 4 bits. Unset takes the otherwise unused 15; kinds beyond the
// known ones fold into vec3, which, like them, has no rule of its own.
constexpr uint32_t kSlotUnset = 15;

constexpr uint32_t Slot(uint32_t kind) {
    return kind < kSlotUnset ? kind : (kind == VALUE_UNSET ? kSlotUnset : static_cast<uint32_t>(VALUE_VEC3));
}

constexpr uint32_t Pair(uint32_t a, uint32_t b) { return (a << 4) | b; }

// Sign of a difference: 1 for d >= 0 and for NaN, -1 below 0.
inline int32_t SignOf(double d) { return d < 0.0 ? -1 : 1; }

template <typename T>
inline int32_t Order(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// a - b, where two infinities of the same sign count as equal rather than as NaN.
inline double Difference(double a, double b) {
    double d = a - b;
    if (std::isnan(d) && std::isinf(a) && std::isinf(b)) d = 0.0;
    return d;
}

inline int32_t CompareReals(double a, double b, double epsilon) {
    const double d = Difference(a, b);
    if (std::fabs(d) <= epsilon) return 0;
    return SignOf(d);
}

// Both sides narrowed to single precision first (an int32 meets a real this way).
inline int32_t CompareAsFloats(float a, float b, double epsilon) {
    const float d = a - b;
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0.0f ? -1 : 1;
}

// An absent text (null record or null text) equals an empty text and is above any other text,
// whichever side it is on.
int32_t CompareStrings(const RValue* a, const RValue* b) {
    if (a->str == b->str) return 0;
    const char* ta = RValue_GetCString(a);
    const char* tb = RValue_GetCString(b);
    if (!ta) return (tb && *tb) ? 1 : 0;
    if (!tb) return *ta ? 1 : 0;
    const int c = std::strcmp(ta, tb); // compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

inline const char* TextOf(const RValue* v) {
    const char* text = RValue_GetCString(v);
    return text ? text : "";
}

// A string against a real: read the text as a double and compare exactly (no tolerance). A text that
// is not a number gives 1 (after the strict mode's error).
int32_t CompareStringReal(const RValue* s, double number, bool stringFirst, bool strict) {
    bool failed = false;
    const double parsed = String_ToReal(TextOf(s), strict, &failed);
    if (failed) return 1;
    const double d = stringFirst ? Difference(parsed, number) : Difference(number, parsed);
    return d == 0.0 ? 0 : SignOf(d);
}

// A string against an int32 or int64: read the text as a base-10 int64. An int32 meets the parsed
// value's low 32 bits.
int32_t CompareStringInteger(const RValue* s, const RValue* integer, bool stringFirst, bool strict) {
    bool failed = false;
    const int64_t parsed = String_ToInt64(TextOf(s), strict, &failed);
    if (failed) return 1;
    if (integer->Kind() == VALUE_INT32) {
        const int32_t low = static_cast<int32_t>(static_cast<uint64_t>(parsed));
        return stringFirst ? Order(low, integer->i32) : Order(integer->i32, low);
    }
    return stringFirst ? Order(parsed, integer->i64) : Order(integer->i64, parsed);
}

// A string against a bool: the text read as a bool (1 or 0) meets the bool's truncated number.
int32_t CompareStringBool(const RValue* s, const RValue* boolean, bool stringFirst, bool strict) {
    bool failed = false;
    const bool parsed = String_ToBool(TextOf(s), strict, &failed);
    if (failed) return 1;
    const int32_t p = parsed ? 1 : 0;
    const int32_t n = Real_TruncateToInt32(boolean->real);
    return stringFirst ? Order(p, n) : Order(n, p);
}

int32_t IllegalArrayUse(bool strict) {
    if (strict) Error_Runtime("Illegal array use");
    return 1;
}

int32_t UnsetCompared() {
    Error_Runtime("Cannot compare unset variables");
    return 0;
}

inline uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Addresses: equal gives 0, otherwise the lower address on the left gives 1 and the higher -1.
inline int32_t CompareAddresses(const void* a, const void* b) {
    if (a == b) return 0;
    return Address(a) < Address(b) ? 1 : -1;
}

} // namespace

int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool strict) {
    // The common case first: two plain reals.
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) return CompareReals(a->real, b->real, epsilon);

    const uint32_t ka = Slot(a->Kind());
    const uint32_t kb = Slot(b->Kind());

    switch (Pair(ka, kb)) {
    // Numbers.
    case Pair(VALUE_REAL, VALUE_REAL):
    case Pair(VALUE_REAL, VALUE_BOOL):
    case Pair(VALUE_BOOL, VALUE_REAL):
    case Pair(VALUE_BOOL, VALUE_BOOL):
        return CompareReals(a->real, b->real, epsilon);

    case Pair(VALUE_INT32, VALUE_REAL):
        return CompareAsFloats(static_cast<float>(a->i32), static_cast<float>(b->real), epsilon);
    case Pair(VALUE_REAL, VALUE_INT32):
        return CompareAsFloats(static_cast<float>(a->real), static_cast<float>(b->i32), epsilon);

    case Pair(VALUE_INT64, VALUE_REAL):
        return CompareReals(static_cast<double>(a->i64), b->real, epsilon);
    case Pair(VALUE_REAL, VALUE_INT64):
        return CompareReals(a->real, static_cast<double>(b->i64), epsilon);

    case Pair(VALUE_BOOL, VALUE_INT32):
        return Order(Real_TruncateToInt32(a->real), b->i32);
    case Pair(VALUE_INT32, VALUE_BOOL):
        return Order(a->i32, Real_TruncateToInt32(b->real));
    case Pair(VALUE_BOOL, VALUE_INT64):
        return Order(Real_TruncateToInt64(a->real), b->i64);
    case Pair(VALUE_INT64, VALUE_BOOL):
        return Order(a->i64, Real_TruncateToInt64(b->real));

    case Pair(VALUE_INT32, VALUE_INT32):
        return Order(a->i32, b->i32);
    case Pair(VALUE_INT32, VALUE_INT64):
        return Order(static_cast<int64_t>(a->i32), b->i64);
    case Pair(VALUE_INT64, VALUE_INT32):
        return Order(a->i64, static_cast<int64_t>(b->i32));
    case Pair(VALUE_INT64, VALUE_INT64):
        return Order(a->i64, b->i64);

    // Identity kinds.
    case Pair(VALUE_PTR, VALUE_PTR):
        return CompareAddresses(a->ptr, b->ptr);
    case Pair(VALUE_OBJECT, VALUE_OBJECT):
        return CompareAddresses(a->obj, b->obj);
    case Pair(VALUE_ARRAY, VALUE_ARRAY):
        return (a->arr && a->arr == b->arr) ? 0 : 1;

    case Pair(VALUE_STRING, VALUE_STRING):
        return CompareStrings(a, b);

    // Arrays against numbers and objects.
    case Pair(VALUE_ARRAY, VALUE_REAL):
    case Pair(VALUE_ARRAY, VALUE_OBJECT):
    case Pair(VALUE_ARRAY, VALUE_INT32):
    case Pair(VALUE_ARRAY, VALUE_INT64):
    case Pair(VALUE_ARRAY, VALUE_BOOL):
    case Pair(VALUE_REAL, VALUE_ARRAY):
    case Pair(VALUE_OBJECT, VALUE_ARRAY):
    case Pair(VALUE_INT32, VALUE_ARRAY):
    case Pair(VALUE_INT64, VALUE_ARRAY):
    case Pair(VALUE_BOOL, VALUE_ARRAY):
        return IllegalArrayUse(strict);

    // Undefined.
    case Pair(VALUE_ARRAY, VALUE_UNDEFINED):
        return a->arr ? 1 : 0;
    case Pair(VALUE_UNDEFINED, VALUE_ARRAY):
        return b->arr ? 1 : 0;
    case Pair(VALUE_UNDEFINED, VALUE_REAL):
    case Pair(VALUE_UNDEFINED, VALUE_OBJECT):
    case Pair(VALUE_UNDEFINED, VALUE_INT32):
    case Pair(VALUE_UNDEFINED, VALUE_INT64):
    case Pair(VALUE_UNDEFINED, VALUE_BOOL):
    case Pair(VALUE_REAL, VALUE_UNDEFINED):
    case Pair(VALUE_OBJECT, VALUE_UNDEFINED):
    case Pair(VALUE_INT32, VALUE_UNDEFINED):
    case Pair(VALUE_INT64, VALUE_UNDEFINED):
    case Pair(VALUE_BOOL, VALUE_UNDEFINED):
        return kCompareNotComparable;
    case Pair(VALUE_UNDEFINED, VALUE_UNDEFINED):
        return 0;

    // Strings against numbers: the text is read as the other side's kind.
    case Pair(VALUE_STRING, VALUE_BOOL):
        return CompareStringBool(a, b, true, strict);
    case Pair(VALUE_BOOL, VALUE_STRING):
        return CompareStringBool(b, a, false, strict);
    case Pair(VALUE_STRING, VALUE_INT32):
    case Pair(VALUE_STRING, VALUE_INT64):
        return CompareStringInteger(a, b, true, strict);
    case Pair(VALUE_INT32, VALUE_STRING):
    case Pair(VALUE_INT64, VALUE_STRING):
        return CompareStringInteger(b, a, false, strict);
    case Pair(VALUE_STRING, VALUE_REAL):
        return CompareStringReal(a, b->real, true, strict);
    case Pair(VALUE_REAL, VALUE_STRING):
        return CompareStringReal(b, a->real, false, strict);

    // Unset.
    case Pair(kSlotUnset, VALUE_REAL):
    case Pair(kSlotUnset, VALUE_ARRAY):
    case Pair(kSlotUnset, VALUE_OBJECT):
    case Pair(kSlotUnset, VALUE_INT32):
    case Pair(kSlotUnset, VALUE_INT64):
    case Pair(kSlotUnset, VALUE_BOOL):
    case Pair(VALUE_REAL, kSlotUnset):
    case Pair(VALUE_ARRAY, kSlotUnset):
    case Pair(VALUE_OBJECT, kSlotUnset):
    case Pair(VALUE_INT32, kSlotUnset):
    case Pair(VALUE_INT64, kSlotUnset):
    case Pair(VALUE_BOOL, kSlotUnset):
    case Pair(kSlotUnset, kSlotUnset):
        return UnsetCompared();

    default:
        return ka == VALUE_REAL ? -1 : 1;
    }
}
