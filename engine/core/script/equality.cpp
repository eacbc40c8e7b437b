/*
 * Decides loose equality, strict equality and ordering for two engine values. The loose and
 * ordering comparisons wrap each argument in an Operand, which first points at the caller's value
 * and moves to a converted copy of its own when the kinds call for one, so the caller's values are
 * never replaced. Loose equality converts one side per round until the kinds settle the answer,
 * ordering converts both sides up front, and strict equality converts neither. A conversion that
 * fails there goes through Failed, which raises the TypeError or hands an exception's code back to
 * the caller.
 */
#include "engine/core/script/equality.h"

#include <cmath>
#include <cstring>

#include "engine/base/utf8.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/type_conversion.h"
#include "engine/core/value_conversion.h"

namespace {

// Only VALUE_REAL counts, so an int32 or int64 against a string matches no converting branch and
// compares unequal.
bool IsNumberKind(uint32_t k) { return k == VALUE_REAL; }

// A value without text reads as "", so strcmp and strlen get a valid pointer.
const char* TextOf(const RValue* v) {
    const char* text = RValue_GetCString(v);
    return text ? text : "";
}

// An operand that a conversion may replace: `current` points at the original or at `converted`,
// which this holder owns.
struct Operand {
    const RValue* current;
    RValue converted = RValue_MakeUndefined();
    explicit Operand(const RValue* v) : current(v) {}
    ~Operand() { RValue_FreeToUndefined(&converted); }
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;

    // Replaces the operand by ToNumber (primitive false) or ToPrimitive with the number hint.
    int Convert(bool primitive) {
        // The conversion writes to a separate value because current may already point at
        // converted, and freeing that first would destroy the input. Ownership of next then passes
        // to converted, so next is not freed here.
        RValue next = RValue_MakeUndefined();
        const int code = primitive ? F_JS_ToPrimitive(&next, current, VALUE_REAL) : JS_ToNumber(&next, current, false);
        RValue_FreeToUndefined(&converted);
        converted = next;
        current = &converted;
        return code;
    }
};

// Same-kind abstract equality.
bool SameKindEquals(const RValue* x, const RValue* y) {
    switch (x->Kind()) {
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_REAL:
    // A NaN is unequal even to itself, and bools compare by their stored number without being
    // reduced to 0 or 1 first.
    case VALUE_BOOL: return x->real == y->real;
    case VALUE_STRING: return std::strcmp(TextOf(x), TextOf(y)) == 0;
    case VALUE_OBJECT: return x->obj == y->obj;
    default: return false;
    }
}

// Raises the TypeError for a failed conversion and gives its code, or passes an exception's code on.
int Failed(int code, const char* message) {
    // With the object runtime on, the TypeError leaves as a C++ exception and the return below is
    // not reached; the Operand destructors still free the copies. With it off, the code tells the
    // caller to stop.
    if (code == kJSConvertFailed) JS_ThrowTypeError(message);
    return code;
}

} // namespace

int JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y) {
    Operand a(x), b(y);
    // Example: true == "1" turns true into 1 in the first round and "1" into 1 in the second, and
    // the third compares two reals and gives 1.
    for (;;) {
        const uint32_t ka = a.current->Kind(), kb = b.current->Kind();
        bool equal = false;
        if (ka == kb) {
            equal = SameKindEquals(a.current, b.current);
        } else if ((ka == VALUE_UNDEFINED && kb == VALUE_NULL) || (ka == VALUE_NULL && kb == VALUE_UNDEFINED)) {
            equal = true;
        } else if (IsNumberKind(ka) && kb == VALUE_STRING) {
            if (int c = b.Convert(false)) return Failed(c, "Failed to convert right-hand-side of == to a number.");
            continue;
        } else if (ka == VALUE_STRING && IsNumberKind(kb)) {
            if (int c = a.Convert(false)) return Failed(c, "Failed to convert left-hand-side of == to a number.");
            continue;
        } else if (ka == VALUE_BOOL) {
            if (int c = a.Convert(false)) return Failed(c, "Failed to convert left-hand-side of == to a number.");
            continue;
        } else if (kb == VALUE_BOOL) {
            // null == false comes here: false becomes 0, and in the next round null against a real
            // matches no branch, so the answer is 0.
            if (int c = b.Convert(false)) return Failed(c, "Failed to convert right-hand-side of == to a number.");
            continue;
        } else if ((IsNumberKind(ka) || ka == VALUE_STRING) && kb == VALUE_OBJECT) {
            // The primitive may be a string or a number, so the next round picks the comparison
            // afresh from its kind.
            if (int c = b.Convert(true)) return Failed(c, "Failed to convert right-hand-side of == to a primitive.");
            continue;
        } else if (ka == VALUE_OBJECT && (IsNumberKind(kb) || kb == VALUE_STRING)) {
            if (int c = a.Convert(true)) return Failed(c, "Failed to convert left-hand-side of == to a primitive.");
            continue;
        }
        // The result is written only here; a failed conversion leaves it as the caller passed it.
        RValue_SetReal(result, equal ? 1.0 : 0.0);
        return kJSConvertOk;
    }
}

bool JS_StrictEquals(const RValue* x, const RValue* y) {
    if (JS_KindsDiffer(x->Kind(), y->Kind())) return false;
    switch (x->Kind()) {
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_REAL:
    // The right side may be another kind of the number group, so it is converted instead of having
    // its real payload read directly: real 1 equals int32 1 here.
    case VALUE_BOOL: return x->real == RValue_ToReal(y);
    case VALUE_STRING: return std::strcmp(TextOf(x), TextOf(y)) == 0;
    case VALUE_OBJECT: return x->obj == y->obj;
    default: return false;
    }
}

int JS_AbstractLessThan(RValue* result, const RValue* x, const RValue* y, bool leftFirst) {
    // The result is written before the operands are read, so it must not be the same value as x or
    // y.
    RValue_SetReal(result, 0.0);
    Operand a(x), b(y);
    // These references fix only the order of conversion, which scripts can observe when an
    // object's own conversion routine runs. The comparison below goes back to a and b.
    Operand& first = leftFirst ? a : b;
    Operand& second = leftFirst ? b : a;
    constexpr const char kFailure[] = "Comparison failed to convert left argument to primitive value.";
    if (int c = first.Convert(true)) return Failed(c, kFailure);
    if (int c = second.Convert(true)) return Failed(c, kFailure);

    if (a.current->Kind() == VALUE_STRING && b.current->Kind() == VALUE_STRING) {
        const char* px = TextOf(a.current);
        const char* py = TextOf(b.current);
        const size_t lx = std::strlen(px), ly = std::strlen(py);
        bool less = false;
        // Equal texts end here too, as each is a prefix of the other. "ab" < "a" gives 0 here, and
        // "a" < "ab" gives 1 in the next branch.
        if (ly <= lx && std::memcmp(px, py, ly) == 0) {
            less = false;
        } else if (lx <= ly && std::memcmp(px, py, lx) == 0) {
            less = true;
        } else {
            // Neither text is a prefix of the other, so their bytes differ before either one ends.
            // The test for 0 keeps the loop from running past the terminators should different
            // bytes decode to the same code points.
            for (;;) {
                const uint32_t cx = Utf8_Decode(&px), cy = Utf8_Decode(&py);
                if (cx == 0 || cy == 0) {
                    Error_Runtime("I don't think we should get here...");
                    less = true;
                    break;
                }
                if (cx != cy) {
                    less = cx < cy;
                    break;
                }
            }
        }
        RValue_SetReal(result, less ? 1.0 : 0.0);
        return kJSConvertOk;
    }
    double nx = 0, ny = 0;
    if (JS_ToDouble(&nx, a.current) != kJSConvertOk) nx = 0;
    if (JS_ToDouble(&ny, b.current) != kJSConvertOk) ny = 0;
    if (std::isnan(nx) || std::isnan(ny)) {
        // The result already holds the plain real 0 from the start, so changing the kind alone
        // leaves nothing to free. Undefined keeps "unordered" apart from "not less".
        result->kind = VALUE_UNDEFINED;
        return kJSConvertOk;
    }
    bool less;
    if (nx == ny || nx == HUGE_VAL || ny == -HUGE_VAL) less = false;
    else if (ny == HUGE_VAL || nx == -HUGE_VAL) less = true;
    else less = nx < ny;
    RValue_SetReal(result, less ? 1.0 : 0.0);
    return kJSConvertOk;
}
