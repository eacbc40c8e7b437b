// The object runtime's forms of the operator, comparison, conversion, negation and not instructions:
// the modes (bits 8-11 of the instruction word) that convert their operands by the object runtime's
// rules instead of working on the operand types in the word.
//
// Every stack cell is a value of its own kind, so the operands are read where they lie. Conversions
// may run script code (toString, valueOf) and may throw: the operands stay on the stack until the
// result is made, so a throw leaves them to the run's unwinding.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/code/vm_cells.h"
#include "engine/core/script/equality.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/held_value.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/type_conversion.h"

using namespace vm;

namespace {

// The texts of one operator: unset left / right, conversion of left / right failed.
struct Texts {
    const char* unsetLeft;
    const char* unsetRight;
    const char* failedLeft;
    const char* failedRight;
};

// The table is chosen by opcode, and the word matters only for the right shift, which has separate
// failure texts for its signed and unsigned forms. Addition carries its own texts, so kAddNumbers
// serves add only in the modes other than 1.
const Texts& TextsOf(uint32_t op, uint32_t word) {
    static const Texts kMul{"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                            "Could not convert left-hand-side of '*' operator to a number",
                            "Could not convert right-hand-side of '*' operator to a number"};
    static const Texts kDiv{"could not find lhs variable on div", "could not find lhs variable on div",
                            "Could not convert left-hand-side of '/' operator to a number",
                            "Could not convert right-hand-side of '/' operator to a number"};
    static const Texts kMod{"could not find lhs variable on mod", "could not find lhs variable on mod",
                            "Could not convert left-hand-side of '%' operator to a number",
                            "Could not convert right-hand-side of '%' operator to a number"};
    static const Texts kAddNumbers{"could not find variable before '+'", "could not find variable after '+'",
                                   "Could not convert left-hand-side of add operator to a number # 2",
                                   "Could not convert right-hand-side of add operator to a number # 2"};
    static const Texts kSub{"could not find variable before '-'", "could not find variable after '-'",
                            "Could not convert left-hand-side of subtraction operator to a number",
                            "Could not convert right-hand-side of subtraction operator to a number"};
    static const Texts kAnd{"could not find variable before '&'", "could not find variable after '&'",
                            "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number"};
    static const Texts kOr{"could not find variable before '|'", "could not find variable after '|'",
                           "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
    static const Texts kXor{"could not find variable before '^'", "could not find variable after '^'",
                            "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
    static const Texts kShl{"could not find variable before '<<'", "could not find variable after '<<'",
                            "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number"};
    static const Texts kShr{"could not find variable before '>>'", "could not find variable after '>>'",
                            "DoShr - could not convert lhs expr to a number", "DoShr - could not convert rhs expr to a number"};
    static const Texts kShrUnsigned{"could not find variable before '>>'", "could not find variable after '>>'",
                                    "DoShr - could not convert lhs expr to an unsigned number",
                                    "DoShr - could not convert rhs expr to an unsigned number"};
    switch (op) {
    case kOpMul: return kMul;
    case kOpDiv: return kDiv;
    case kOpMod: return kMod;
    case kOpAdd: return kAddNumbers;
    case kOpSub: return kSub;
    case kOpAnd: return kAnd;
    case kOpOr: return kOr;
    case kOpXor: return kXor;
    case kOpShl: return kShl;
    // The right shift is reached through the default, so a new opcode without its own case would
    // report shift texts.
    default: return (word & kShiftUnsignedBit) ? kShrUnsigned : kShr;
    }
}

// Unset is a kind apart from undefined: an unset operand raises a ReferenceError, while undefined
// goes on to the conversions.
bool IsUnset(const RValue* cell) { return KindOf(cell) == VALUE_UNSET; }

// Ends the run without a result: a script exception is under way, or a raised error returned because
// errors are suppressed.
void EndRun(VMState* st) {
    // The stack is not touched here. Callers return sp unchanged afterwards, with the operands
    // still in their cells.
    st->index = st->count;
    st->callDepthEnd = true;
}

// A conversion's result code: true to go on. A failure raises the TypeError (which returns only while
// errors are suppressed); then, as for a script exception under way, the run ends here.
bool Converted(int code, const char* failure, VMState* st) {
    // A code that is neither ok nor failed means script code has already thrown, so no second
    // error is raised over it. Both bad outcomes give false, on which the caller must return sp
    // without producing a result.
    if (code == kJSConvertOk) return true;
    if (code == kJSConvertFailed) JS_ThrowTypeError(failure);
    EndRun(st);
    return false;
}

// The two-operand instruction's result replaces both operands.
RValue* Replace(RValue* sp, HeldValue& result) {
    // The right operand lies at sp and the left at sp + 1, so the result takes the left cell and
    // returning sp + 1 pops one item. The result must already stand on its own, since both
    // operands are released before it is moved in.
    RValue_FreeToUndefined(sp);
    RValue_FreeToUndefined(sp + 1);
    result.MoveTo(sp + 1);
    return sp + 1;
}

// Expects the outcome of a numeric conversion, because any kind other than the two integers is
// read as a double. An int64 beyond 2^53 is rounded to the nearest double.
double NumberOf(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_INT64: return static_cast<double>(v.i64);
    case VALUE_INT32: return v.i32;
    default: return v.real;
    }
}

// The remainder of the object runtime: the sign of the left operand; NaN for a NaN operand, an
// infinite left or a zero right; the left operand for an infinite right.
double ScriptRemainder(double a, double b) {
    // The zero test also catches -0.0. Past these checks fmod keeps the sign of the left operand:
    // -7 and 3 give -1, while 7 and -3 give 1.
    if (std::isnan(a) || std::isnan(b) || std::isinf(a) || b == 0.0) return JS_NaN();
    if (std::isinf(b)) return a;
    return std::fmod(a, b);
}

// Adds or joins, depending on what the operands become as primitives: 1 and "2" give "12", while 1
// and true give 2. Both operands are checked for unset before either is converted, so a missing
// right operand is reported before the left one's script code runs.
RValue* Addition(RValue* sp, VMState* st) {
    const RValue* right = sp;
    const RValue* left = sp + 1;
    if (IsUnset(left)) JS_ThrowReferenceError("could not find variable before '+' operator");
    if (IsUnset(right)) JS_ThrowReferenceError("could not find variable after '+' operator");
    HeldValue a, b, result;
    // The left operand is converted completely before the right is started. Script code run by the
    // conversions can observe this order, so the two calls must not be swapped.
    if (!Converted(F_JS_ToPrimitive(&a.v, left, VALUE_UNDEFINED),
                   "Could not convert left-hand-side of add operator to a primitive", st) ||
        !Converted(F_JS_ToPrimitive(&b.v, right, VALUE_UNDEFINED),
                   "Could not convert right-hand-side of add operator to a primitive", st))
        return sp;
    // The primitives are tested, not the cells, so an object whose primitive is a string also
    // leads to joining.
    if (a.v.Kind() == VALUE_STRING || b.v.Kind() == VALUE_STRING) {
        HeldValue ta, tb;
        if (!Converted(JS_ToString(&ta.v, &a.v), "Could not convert left-hand-side of add operator to a primitive", st) ||
            !Converted(JS_ToString(&tb.v, &b.v), "Could not convert right-hand-side of add operator to a primitive", st))
            return sp;
        SetString(&result.v, RefString::Join(ta.v.str, tb.v.str));
        return Replace(sp, result);
    }
    // Converting the primitives rather than the cells keeps an object's toString or valueOf from
    // running a second time.
    HeldValue na, nb;
    if (!Converted(JS_ToNumber(&na.v, &a.v, false), "Could not convert left-hand-side of add operator to a number", st) ||
        !Converted(JS_ToNumber(&nb.v, &b.v, false), "Could not convert right-hand-side of add operator to a number", st))
        return sp;
    // The sum is a double even when both operands were integers, so nothing wraps here as it does
    // in the typed add.
    SetDouble(&result.v, NumberOf(na.v) + NumberOf(nb.v));
    return Replace(sp, result);
}

} // namespace

// Expects the right operand at sp and the left at sp + 1. Returns sp + 1 holding a double or a
// joined string, or sp with both operands in place when a conversion ended the run.
RValue* VM_ObjectRuntimeOperator(uint32_t op, uint32_t word, RValue* sp, VMState* st) {
    // Mode 1 of add is the form that may join strings. The other object modes of add convert both
    // sides to numbers like the rest of the operators.
    if (op == kOpAdd && Mode(word) == 1) return Addition(sp, st);
    const Texts& texts = TextsOf(op, word);
    const RValue* right = sp;
    const RValue* left = sp + 1;
    if (IsUnset(left)) JS_ThrowReferenceError(texts.unsetLeft);
    if (IsUnset(right)) JS_ThrowReferenceError(texts.unsetRight);
    HeldValue a, b, result;
    const bool bitwise = op == kOpAnd || op == kOpOr || op == kOpXor || op == kOpShl || op == kOpShr;
    const bool unsignedShift = op == kOpShr && (word & kShiftUnsignedBit);
    // Arithmetic takes any number, the bitwise operators signed 32-bit integers. A right shift
    // reads its count as unsigned, and the unsigned right shift reads its left operand that way
    // too, so -1 enters it as 4294967295.
    auto convert = [&](HeldValue& out, const RValue* value, bool leftSide) {
        int code;
        if (!bitwise) code = JS_ToNumber(&out.v, value, false);
        else if (unsignedShift || (op == kOpShr && !leftSide)) code = JS_ToUint32(&out.v, value);
        else code = JS_ToInt32(&out.v, value);
        return Converted(code, leftSide ? texts.failedLeft : texts.failedRight, st);
    };
    // The short circuit matters: when the left conversion fails or throws, the right operand's
    // script code must not run.
    if (!convert(a, left, true) || !convert(b, right, false)) return sp;
    // Each 32-bit integer has an exact double, so the bitwise branch below gets its integers back
    // from x and y without loss.
    const double x = NumberOf(a.v), y = NumberOf(b.v);
    double r = 0.0;
    switch (op) {
    case kOpMul: r = x * y; break;
    // A zero divisor raises no error here: 1 / 0 gives infinity and 0 / 0 gives NaN, unlike the
    // typed division of two integers.
    case kOpDiv: r = x / y; break;
    case kOpMod: r = ScriptRemainder(x, y); break;
    case kOpAdd: r = x + y; break;
    case kOpSub: r = x - y; break;
    default: {
        // ToInt32 and ToUint32 give whole numbers within 32 bits.
        const int64_t i = static_cast<int64_t>(x), j = static_cast<int64_t>(y);
        // Only the low five bits of the count are used, so a count of 33 shifts by 1 and a count
        // of -1 shifts by 31.
        const uint32_t count = static_cast<uint32_t>(j) & 31;
        switch (op) {
        case kOpAnd: r = static_cast<int32_t>(i & j); break;
        case kOpOr: r = static_cast<int32_t>(i | j); break;
        case kOpXor: r = static_cast<int32_t>(i ^ j); break;
        // Shifting the unsigned form drops the bits pushed out at the top, and the cast then
        // brings back the sign: 1 << 31 gives -2147483648.
        case kOpShl: r = static_cast<int32_t>(static_cast<uint32_t>(i) << count); break;
        default:
            // The uint32 result is stored as a double and so stays positive: -1 shifted by 0 gives
            // 4294967295.
            if (unsignedShift) r = static_cast<uint32_t>(i) >> count;
            else r = static_cast<int32_t>(i) >> count;
            break;
        }
    }
    }
    SetDouble(&result.v, r);
    return Replace(sp, result);
}

// Handles the comparisons of modes 7 to 15 and leaves a bool in the left cell. Most modes come in
// pairs of a test and its negation, and one equality with the mode number picks between them.
RValue* VM_ObjectRuntimeSet(uint32_t word, RValue* sp, VMState* st) {
    const uint32_t kind = Mode(word);
    const RValue* right = sp;
    const RValue* left = sp + 1;
    const char* unsetLeft;
    const char* unsetRight;
    switch (kind) {
    case 11: unsetLeft = "could not find variable before 'in'"; unsetRight = "could not find variable after 'in'"; break;
    case 12:
    case 13: unsetLeft = "could not find variable before comparison"; unsetRight = "could not find variable after comparison"; break;
    case 14:
    case 15:
        unsetLeft = "could not find variable before '==='/'!=='";
        unsetRight = "could not find variable after '==='/'!=='";
        break;
    default: unsetLeft = unsetRight = "could not find lhs variable on assignment"; break;
    }
    if (IsUnset(left)) JS_ThrowReferenceError(unsetLeft);
    if (IsUnset(right)) JS_ThrowReferenceError(unsetRight);
    bool outcome = false;
    HeldValue compared;
    int code = kJSConvertOk;
    switch (kind) {
    case 7:
    case 10: // left < right, and its negation
        code = JS_AbstractLessThan(&compared.v, left, right, true);
        // An undefined answer means that a NaN took part. The outcome then stays false for the
        // test and for its negation alike, so NaN < 1 and NaN >= 1 are both false.
        if (code == kJSConvertOk && compared.v.Kind() != VALUE_UNDEFINED) outcome = (compared.v.real != 0.0) == (kind == 7);
        break;
    case 8:
    case 9: // right < left, and its negation
        // The operands are swapped to ask right < left. The false flag goes with the swap, so that
        // the operand written on the left is still the first to be converted.
        code = JS_AbstractLessThan(&compared.v, right, left, false);
        if (code == kJSConvertOk && compared.v.Kind() != VALUE_UNDEFINED) outcome = (compared.v.real != 0.0) == (kind == 8);
        break;
    case 11: {
        // This check precedes the conversion of the left operand, so its toString does not run
        // when there is no object to search.
        if (KindOf(right) != VALUE_OBJECT || !right->obj) {
            JS_ThrowTypeError("right-hand side of in operator must be an object");
            EndRun(st);
            return sp;
        }
        HeldValue name;
        if (!Converted(JS_ToString(&name.v, left), "could not convert left-hand side of in operator to a string", st))
            return sp;
        RValue found = RValue_MakeUndefined(); // read bit for bit: no reference of its own
        // Only the returned kind decides. A property that exists and holds undefined counts as
        // present.
        outcome = JS_GetProperty(right->obj, &found, RValue_GetCString(&name.v)) != VALUE_UNSET;
        break;
    }
    case 12:
    case 13:
        code = JS_AbstractEquals(&compared.v, left, right);
        if (code == kJSConvertOk) outcome = (compared.v.real != 0.0) == (kind == 12);
        break;
    default: // 14, 15
        // Strict equality converts nothing and returns a plain bool, so code keeps its initial ok.
        outcome = JS_StrictEquals(left, right) == (kind == 14);
        break;
    }
    // Converted is not used here, because it would raise a second TypeError for the same failure.
    if (code != kJSConvertOk) {
        // The comparison raised its TypeError already (returned: errors are suppressed), or a script
        // exception is under way.
        EndRun(st);
        return sp;
    }
    // The comparisons read the operands in their cells, so these are released only once the
    // outcome is known.
    RValue_FreeToUndefined(sp);
    RValue_FreeToUndefined(sp + 1);
    SetBool(sp + 1, outcome);
    return sp + 1;
}

// Works in place on the one operand at sp and returns sp on success and failure alike. An opcode
// that is neither conv nor neg is taken as a not.
RValue* VM_ObjectRuntimeUnary(uint32_t op, uint32_t word, RValue* sp, VMState* st) {
    const uint32_t mode = Mode(word);
    HeldValue result;
    if (op == kOpConv) {
        if (IsUnset(sp)) JS_ThrowReferenceError("could not find lhs variable on conv");
        // Odd modes convert to bool, which cannot fail. Even modes convert to a number and may run
        // script code.
        if (mode & 1) {
            SetBool(&result.v, JS_ToBoolean(sp));
        } else {
            HeldValue n;
            if (!Converted(JS_ToNumber(&n.v, sp, false), "DoConv - could not convert expr to a number", st)) return sp;
            SetDouble(&result.v, NumberOf(n.v));
        }
    } else if (op == kOpNeg) {
        if (IsUnset(sp))
            JS_ThrowReferenceError(mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2");
        HeldValue n;
        if (!Converted(JS_ToNumber(&n.v, sp, false), "Unary - could not convert expr to a number", st)) return sp;
        double d = NumberOf(n.v);
        // Modes other than 1 only convert, as a unary plus does. In mode 1 zero becomes -0.0, and
        // a NaN is replaced by the runtime's own instead of having its sign bit flipped.
        if (mode == 1) d = std::isnan(d) ? JS_NaN() : -d;
        SetDouble(&result.v, d);
    } else if (mode == 1) { // logical not
        if (IsUnset(sp)) JS_ThrowReferenceError("could not find lhs variable in logical not");
        SetBool(&result.v, !JS_ToBoolean(sp));
    } else { // bitwise not
        if (IsUnset(sp)) JS_ThrowReferenceError("could not find lhs variable in binary not");
        HeldValue n;
        if (!Converted(JS_ToInt32(&n.v, sp), "Unary ~ could not convert expr to a number", st)) return sp;
        // The complement is taken on 32 bits: 5 gives -6, and 4294967295 first becomes -1 and so
        // gives 0.
        SetDouble(&result.v, static_cast<double>(~static_cast<int32_t>(NumberOf(n.v))));
    }
    RValue_FreeToUndefined(sp);
    result.MoveTo(sp);
    return sp;
}
