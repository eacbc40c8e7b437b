#include "engine/core/value_operators.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value_compare.h"
#include "engine/core/value_conversion.h"
#include "engine/core/value_text.h"

namespace {

// The right operand as a double: a real as it is, anything else through RValue_ToReal (which parses
// strings and raises its errors for arrays, undefined, unset and the other kinds).
inline double NumberOf(const RValue& v) { return RValue_ToReal(&v); }

// The kinds whose left operand turns *= string into a repeat and += text into a number addition,
// tested on the whole kind word.
inline bool IsNumberKindWord(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// A value holding nothing counted (a number kind) becomes a real.
inline void BecomeReal(RValue& v, double d) {
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
}

inline void BecomeInt64(RValue& v, int64_t n) {
    v.i64 = n;
    v.flags = 0;
    v.kind = VALUE_INT64;
}

// Wrapping integer arithmetic (two's complement, as the machine does it).
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int64_t WrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t WrapMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Integer quotients and remainders truncate toward zero. A zero divisor raises an error instead; false
// then means "leave the left operand alone" (errors suppressed).
template <typename T>
bool IntegerDivisionDefined(T divisor, const char* verb) {
    if (divisor == 0) {
        Error_Runtime("unable to %s by 0", verb);
        return false;
    }
    return true;
}

// By -1 without the division (the lowest integer's quotient wraps to itself, its remainder is 0).
template <typename T>
T Quotient(T dividend, T divisor) {
    using Unsigned = std::make_unsigned_t<T>;
    if (divisor == -1) return static_cast<T>(Unsigned{0} - static_cast<Unsigned>(dividend));
    return dividend / divisor;
}
template <typename T>
T Remainder(T dividend, T divisor) {
    return divisor == -1 ? T{0} : dividend % divisor;
}

constexpr const char* kDivide = "divide";
constexpr const char* kMod = "mod";

// The zero test of the real remainder paths: an exact 0 raises (a NaN divisor passes).
inline bool RealDivisorNonZero(double d) {
    if (d == 0.0) {
        Error_Runtime("unable to mod by 0");
        return false;
    }
    return true;
}

inline void NumberAddedToString() { Error_Runtime("unable to add a number to string"); }

// A temporary value freed on every exit, also when an error unwinds.
struct ScopedValue {
    RValue v;
    ScopedValue() { RValue_SetUndefinedRaw(&v); }
    explicit ScopedValue(double d) {
        v.real = d;
        v.flags = 0;
        v.kind = VALUE_REAL;
    }
    explicit ScopedValue(const RValue* source) { RValue_Copy(&v, source); }
    ~ScopedValue() { v.Free(); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

    // Copies the value into a raw destination (the temporary keeps its own reference until it dies).
    void CopyTo(RValue* destination) const { RValue_Copy(destination, &v); }
};

// A string value releases its text and becomes the real result of reading it as a number: the
// conversion runs before anything is released, so a failing conversion leaves the string in place.
inline void StringBecomesReal(RValue& v, double d) { RValue_SetReal(&v, d); }

} // namespace

// ---------------------------------------------------------------------------------------------------
// Compound assignments

RValue& RValue::AddAssign(const RValue& rhs) {
    switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        real += NumberOf(rhs);
        break;
    case VALUE_STRING:
        if (rhs.Kind() == VALUE_STRING) {
            // Both texts are read before this value lets go of its own (rhs may be this value); the
            // joined text is made once, in the block the new record keeps.
            RefString* joined = RefString::Join(str, rhs.str);
            RValue_FreeToUndefined(this);
            str = joined;
            kind = VALUE_STRING;
        } else {
            NumberAddedToString();
        }
        break;
    case VALUE_INT32:
        if (rhs.Kind() == VALUE_REAL) BecomeReal(*this, static_cast<double>(i32) + rhs.real);
        else i32 = WrapAdd(i32, RValue_ToInt32(&rhs));
        break;
    case VALUE_INT64:
        if (rhs.Kind() == VALUE_REAL) BecomeReal(*this, static_cast<double>(i64) + rhs.real);
        else i64 = WrapAdd(i64, RValue_ToInt64(&rhs));
        break;
    default:
        RValue_TypeError("+=", this, &rhs);
        break;
    }
    return *this;
}

RValue& RValue::SubAssign(const RValue& rhs) {
    switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        real -= NumberOf(rhs);
        break;
    case VALUE_STRING: {
        const double left = RValue_ToReal(this);
        StringBecomesReal(*this, left - NumberOf(rhs));
        break;
    }
    case VALUE_INT32:
        if (rhs.Kind() == VALUE_REAL) BecomeReal(*this, static_cast<double>(i32) - rhs.real);
        else i32 = WrapSub(i32, RValue_ToInt32(&rhs));
        break;
    case VALUE_INT64:
        if (rhs.Kind() == VALUE_REAL) BecomeReal(*this, static_cast<double>(i64) - rhs.real);
        else i64 = WrapSub(i64, RValue_ToInt64(&rhs));
        break;
    default:
        RValue_TypeError("-=", this, &rhs);
        break;
    }
    return *this;
}

RValue& RValue::MulAssign(const RValue& rhs) {
    if (rhs.Kind() == VALUE_STRING && IsNumberKindWord(kind)) {
        RValue_RepeatString(this, &rhs);
        return *this;
    }
    switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        real *= NumberOf(rhs);
        break;
    case VALUE_INT32:
        if (rhs.Kind() == VALUE_INT64) BecomeInt64(*this, WrapMul(static_cast<int64_t>(i32), rhs.i64));
        else if (rhs.Kind() == VALUE_INT32) i32 = WrapMul(i32, rhs.i32);
        else BecomeReal(*this, static_cast<double>(i32) * NumberOf(rhs));
        break;
    case VALUE_INT64:
        if (rhs.Kind() == VALUE_INT64) i64 = WrapMul(i64, rhs.i64);
        else if (rhs.Kind() == VALUE_INT32) i64 = WrapMul(i64, static_cast<int64_t>(rhs.i32));
        else BecomeReal(*this, static_cast<double>(i64) * NumberOf(rhs));
        break;
    default:
        RValue_TypeError("*=", this, &rhs);
        break;
    }
    return *this;
}

RValue& RValue::DivAssign(const RValue& rhs) {
    switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        if (rhs.Kind() == VALUE_PTR) RValue_TypeError("/=", this, &rhs);
        else real /= NumberOf(rhs);
        break;
    case VALUE_STRING: {
        const double left = RValue_ToReal(this);
        StringBecomesReal(*this, left / NumberOf(rhs));
        break;
    }
    case VALUE_INT32:
        if (rhs.Kind() == VALUE_INT64) {
            const int64_t left = i32;
            if (IntegerDivisionDefined(rhs.i64, kDivide)) BecomeInt64(*this, Quotient(left, rhs.i64));
        } else if (rhs.Kind() == VALUE_INT32) {
            if (IntegerDivisionDefined(rhs.i32, kDivide)) i32 = Quotient(i32, rhs.i32);
        } else {
            BecomeReal(*this, static_cast<double>(i32) / NumberOf(rhs));
        }
        break;
    case VALUE_INT64:
        if (rhs.Kind() == VALUE_PTR) {
            RValue_TypeError("/=", this, &rhs);
        } else if (rhs.Kind() == VALUE_INT64 || rhs.Kind() == VALUE_INT32) {
            const int64_t divisor = rhs.Kind() == VALUE_INT64 ? rhs.i64 : static_cast<int64_t>(rhs.i32);
            if (IntegerDivisionDefined(divisor, kDivide)) i64 = Quotient(i64, divisor);
        } else {
            BecomeReal(*this, static_cast<double>(i64) / NumberOf(rhs));
        }
        break;
    default:
        RValue_TypeError("/=", this, &rhs);
        break;
    }
    return *this;
}

RValue& RValue::ModAssign(const RValue& rhs) {
    if (rhs.Kind() == VALUE_PTR) {
        // A pointer divisor is a type error for every left kind (the others are type errors anyway).
        RValue_TypeError("%=", this, &rhs);
        return *this;
    }
    switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        const double d = NumberOf(rhs);
        if (RealDivisorNonZero(d)) real = std::fmod(real, d);
        break;
    }
    case VALUE_STRING: {
        const double d = NumberOf(rhs);
        if (!RealDivisorNonZero(d)) break;
        const double left = RValue_ToReal(this);
        StringBecomesReal(*this, std::fmod(left, d));
        break;
    }
    case VALUE_INT32:
        if (rhs.Kind() == VALUE_INT64) {
            const int64_t left = i32;
            if (IntegerDivisionDefined(rhs.i64, kMod)) BecomeInt64(*this, Remainder(left, rhs.i64));
        } else if (rhs.Kind() == VALUE_INT32) {
            if (IntegerDivisionDefined(rhs.i32, kMod)) i32 = Remainder(i32, rhs.i32);
        } else {
            const double d = NumberOf(rhs);
            if (RealDivisorNonZero(d)) BecomeReal(*this, std::fmod(static_cast<double>(i32), d));
        }
        break;
    case VALUE_INT64:
        if (rhs.Kind() == VALUE_INT64 || rhs.Kind() == VALUE_INT32) {
            const int64_t divisor = rhs.Kind() == VALUE_INT64 ? rhs.i64 : static_cast<int64_t>(rhs.i32);
            if (IntegerDivisionDefined(divisor, kMod)) i64 = Remainder(i64, divisor);
        } else {
            const double d = NumberOf(rhs);
            if (RealDivisorNonZero(d)) BecomeReal(*this, std::fmod(static_cast<double>(i64), d));
        }
        break;
    default:
        RValue_TypeError("%=", this, &rhs);
        break;
    }
    return *this;
}

RValue& RValue::AddAssignInt(int32_t n) {
    switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        real += n;
        break;
    case VALUE_STRING:
        NumberAddedToString();
        break;
    case VALUE_INT32:
        i32 = WrapAdd(i32, n);
        break;
    case VALUE_INT64:
        i64 = WrapAdd(i64, static_cast<int64_t>(n));
        break;
    default: {
        const ScopedValue shown(static_cast<double>(n));
        RValue_TypeError("+=", this, &shown.v);
        break;
    }
    }
    return *this;
}

RValue& RValue::AddAssignReal(double d) {
    switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        real += d;
        break;
    case VALUE_STRING:
        NumberAddedToString();
        break;
    case VALUE_INT32:
        BecomeReal(*this, static_cast<double>(i32) + d);
        break;
    case VALUE_INT64:
        BecomeReal(*this, static_cast<double>(i64) + d);
        break;
    default: {
        const ScopedValue shown(d);
        RValue_TypeError("+=", this, &shown.v);
        break;
    }
    }
    return *this;
}

RValue& RValue::AddAssignCString(const char* text) {
    if (Kind() == VALUE_STRING) {
        // The text may belong to this value: it is joined before the old record is let go, and the
        // new record keeps the joined block itself.
        char* joined = String_Concat(RValue_GetCString(this), text);
        RefString* record = RefString::Adopt(joined, joined ? static_cast<int32_t>(std::strlen(joined)) : 0);
        RValue_FreeToUndefined(this);
        str = record;
        kind = VALUE_STRING;
        return *this;
    }
    // A number adds the text read as a number (a text that is no number raises the conversion
    // error); any other kind is a type error showing the text.
    ScopedValue temporary;
    RValue_InitString(&temporary.v, text);
    if (IsNumberKindWord(kind)) AddAssign(temporary.v);
    else RValue_TypeError("+=", this, &temporary.v);
    return *this;
}

void RValue::PostIncrement(RValue* result) {
    // The result takes its copy of the old value only once nothing can fail any more, so an error
    // that unwinds leaves no reference behind in the raw result.
    switch (Kind()) {
    case VALUE_REAL:
        RValue_Copy(result, this);
        real += 1.0;
        break;
    case VALUE_BOOL:
        RValue_Copy(result, this);
        BecomeReal(*this, real + 1.0);
        break;
    case VALUE_INT32:
        RValue_Copy(result, this);
        i32 = WrapAdd(i32, 1);
        break;
    case VALUE_INT64:
        RValue_Copy(result, this);
        i64 = WrapAdd(i64, int64_t{1});
        break;
    case VALUE_STRING: {
        const double old = RValue_ToReal(this);
        RValue_Copy(result, this);
        StringBecomesReal(*this, old + 1.0);
        break;
    }
    default:
        RValue_TypeError("++", this, this);
        RValue_Copy(result, this);
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Binary operators

void RValue_Add(RValue* result, const RValue* a, const RValue* b) {
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
        result->real = a->real + b->real;
        result->flags = a->flags;
        result->kind = VALUE_REAL;
        return;
    }
    if (a->Kind() == VALUE_STRING && b->Kind() == VALUE_STRING) {
        // What the general path below ends with, without the temporary copy of a: a string value
        // (flags 0) holding a new record of the joined texts.
        RefString* joined = RefString::Join(a->str, b->str);
        result->str = joined;
        result->flags = 0;
        result->kind = VALUE_STRING;
        return;
    }
    ScopedValue t(a);
    t.v.AddAssign(*b);
    t.CopyTo(result);
}

void RValue_Sub(RValue* result, const RValue* a, const RValue* b) {
    ScopedValue t(a);
    t.v.SubAssign(*b);
    t.CopyTo(result);
}

void RValue_Mul(RValue* result, const RValue* a, const RValue* b) {
    ScopedValue t(a);
    t.v.MulAssign(*b);
    t.CopyTo(result);
}

void RValue_Div(RValue* result, const RValue* a, const RValue* b) {
    ScopedValue t(a);
    t.v.DivAssign(*b);
    t.CopyTo(result);
}

void RValue_AddInt(RValue* result, const RValue* a, int32_t n) {
    ScopedValue t(a);
    t.v.AddAssignInt(n);
    t.CopyTo(result);
}

void RValue_SubInt(RValue* result, const RValue* a, int32_t n) {
    ScopedValue t(a);
    const ScopedValue number(static_cast<double>(n));
    t.v.SubAssign(number.v);
    t.CopyTo(result);
}

void RValue_MulInt(RValue* result, const RValue* a, int32_t n) {
    ScopedValue t(a);
    const ScopedValue number(static_cast<double>(n));
    t.v.MulAssign(number.v);
    t.CopyTo(result);
}

void RValue_IntAdd(RValue* result, int32_t n, const RValue* b) {
    ScopedValue t(static_cast<double>(n));
    t.v.AddAssign(*b);
    t.CopyTo(result);
}

void RValue_IntSub(RValue* result, int32_t n, const RValue* b) {
    ScopedValue t(static_cast<double>(n));
    t.v.SubAssign(*b);
    t.CopyTo(result);
}

void RValue_DivReal(RValue* result, const RValue* a, double d) {
    ScopedValue t(a);
    const ScopedValue number(d);
    t.v.DivAssign(number.v);
    t.CopyTo(result);
}

// ---------------------------------------------------------------------------------------------------
// Comparisons with a number

bool RValue_EqualsInt(const RValue* value, int32_t n) {
    const ScopedValue number(static_cast<double>(n));
    return RValue_Compare(value, &number.v, MathEpsilon, false) == 0;
}

bool RValue_EqualsReal(const RValue* value, double d) {
    const ScopedValue number(d);
    return RValue_Compare(value, &number.v, MathEpsilon, false) == 0;
}

bool RValue_NotEqualsReal(const RValue* value, double d) {
    const ScopedValue number(d);
    return RValue_Compare(value, &number.v, MathEpsilon, false) != 0;
}

bool RValue_GreaterThanInt(const RValue* value, int32_t n) {
    const ScopedValue number(static_cast<double>(n));
    return CompareResult_Greater(RValue_Compare(value, &number.v, MathEpsilon, true));
}

bool RValue_GreaterEqualInt(const RValue* value, int32_t n) {
    const ScopedValue number(static_cast<double>(n));
    return CompareResult_GreaterEqual(RValue_Compare(value, &number.v, MathEpsilon, true));
}

// ---------------------------------------------------------------------------------------------------
// Errors and string repetition

void RValue_TypeError(const char* op, const RValue* lhs, const RValue* rhs) {
    // Both buffers are freed on every exit, also when rendering or the error itself unwinds.
    struct Buffers {
        TextBuffer left{};
        TextBuffer right{};
        ~Buffers() {
            left.Free();
            right.Free();
        }
    } text;
    text.left.AppendValue(lhs);
    text.right.AppendValue(rhs);
    Error_Runtime("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op,
                  text.left.data ? text.left.data : "", static_cast<int>(lhs->Kind()),
                  text.right.data ? text.right.data : "", static_cast<int>(rhs->Kind()));
}

void RValue_RepeatString(RValue* lhs, const RValue* rhs) {
    const int32_t n = RValue_ToInt32(lhs);
    const char* text = RValue_GetCString(rhs);
    const size_t length = text ? std::strlen(text) : 0;
    if (n <= 0 || length == 0) {
        RValue_SetString(lhs, "");
        return;
    }
    // A string's length is a 32-bit count: a longer result cannot be held.
    const uint64_t total = static_cast<uint64_t>(length) * static_cast<uint64_t>(n);
    if (total >= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        Error_Runtime("unable to repeat string: result of %llu bytes is too long",
                      static_cast<unsigned long long>(total));
        return;
    }
    auto* repeated = static_cast<char*>(MemoryManager_Alloc(total + 1, __FILE__, __LINE__, false));
    if (!repeated) {
        // Out of memory without a failure handler: the result reads as absent text.
        RValue_SetString(lhs, nullptr);
        return;
    }
    char* out = repeated;
    for (int32_t i = 0; i < n; ++i, out += length) std::memcpy(out, text, length);
    *out = '\0';
    RValue_SetString(lhs, repeated);
    MemoryManager_Free(repeated);
}
