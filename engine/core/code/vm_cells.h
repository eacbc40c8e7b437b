// Stack cells of the bytecode interpreter (see vm_format.h): writing typed items and values into
// cells, and the handlers' shared declarations. Internal to the interpreter's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/code/vm_format.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_compare.h"

namespace vm {

// Flags (none) and kind in one 8-byte store: a cell is read back by two 8-byte loads
// (RValue_CopyWords), and a load that spans two narrower stores cannot be served from the store buffer.
inline void SetCellKind(RValue* cell, uint32_t kind) {
    static_assert(offsetof(RValue, kind) == offsetof(RValue, flags) + 4, "kind follows flags");
    const uint64_t tail = static_cast<uint64_t>(kind) << 32;
    std::memcpy(reinterpret_cast<char*>(cell) + offsetof(RValue, flags), &tail, 8);
}
// Flags and kind in one 8-byte load (the kind in the high half). The interpreter reads kinds so: a
// narrower load from inside SetCellKind's store is not served from the store buffer on every core, and
// a cell's kind is mostly read right after it was written.
inline uint64_t TailOf(const RValue* cell) {
    uint64_t tail;
    std::memcpy(&tail, reinterpret_cast<const char*>(cell) + offsetof(RValue, flags), 8);
    // Keeps the compiler from narrowing the load to the kind's 4 bytes.
    asm("" : "+r"(tail));
    return tail;
}
// A cell's kind read through TailOf.
inline uint32_t KindOf(const RValue* cell) { return static_cast<uint32_t>(TailOf(cell) >> 32) & kKindMask; }
inline void SetUndefined(RValue* cell) {
    cell->i64 = 0;
    SetCellKind(cell, VALUE_UNDEFINED);
}
inline void SetDouble(RValue* cell, double d) {
    cell->real = d;
    SetCellKind(cell, VALUE_REAL);
}
inline void SetInt32(RValue* cell, int32_t n) {
    cell->i64 = n;
    SetCellKind(cell, VALUE_INT32);
}
inline void SetInt64(RValue* cell, int64_t n) {
    cell->i64 = n;
    SetCellKind(cell, VALUE_INT64);
}
// Typed bools are bool values: 0.0 or 1.0.
inline void SetBool(RValue* cell, bool b) {
    cell->real = b ? 1.0 : 0.0;
    SetCellKind(cell, VALUE_BOOL);
}
inline void SetString(RValue* cell, RefString* s) {
    cell->str = s;
    SetCellKind(cell, VALUE_STRING);
}
inline bool BoolOf(const RValue* cell) { return cell->real != 0.0; }

inline int32_t OperandInt32(const uint8_t* operand) {
    int32_t n;
    std::memcpy(&n, operand, 4);
    return n;
}

// Conversions of doubles that never trap: out-of-range values saturate, NaN gives 0.
inline int64_t Trunc64(double d) {
    if (!(d == d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}
inline int32_t Trunc32(double d) {
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Wrapping integer arithmetic.
inline int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Add, sub and mul of two cells that are each a real or an int32, into `out` (which may be `left`).
[[gnu::always_inline]] inline void ArithmeticOfNumbers(uint32_t op, const RValue* right, const RValue* left, RValue* out) {
    const uint32_t rk = KindOf(right), lk = KindOf(left);
    if (rk == VALUE_INT32 && lk == VALUE_INT32) {
        const int64_t a = left->i32, b = right->i32;
        SetInt32(out, Wrap32(op == kOpAdd ? WrapAdd(a, b) : op == kOpSub ? WrapSub(a, b) : WrapMul(a, b)));
        return;
    }
    const double a = lk == VALUE_REAL ? left->real : left->i32;
    const double b = rk == VALUE_REAL ? right->real : right->i32;
    SetDouble(out, op == kOpAdd ? a + b : op == kOpSub ? a - b : a * b);
}

inline bool IsRealOrInt32(const RValue* cell) {
    const uint32_t kind = KindOf(cell);
    return kind == VALUE_REAL || kind == VALUE_INT32;
}

// Reals and int32s (typed or values) of add, sub and mul: the common case, computed at once into
// `out` (which may be `left`). False, nothing written, for every other pair.
inline bool FastArithmetic(uint32_t op, uint32_t word, const RValue* right, const RValue* left, RValue* out) {
    if (!IsRealOrInt32(right) || !IsRealOrInt32(left)) return false;
    if (FirstType(word) == kTypeFloat || SecondType(word) == kTypeFloat) return false;
    ArithmeticOfNumbers(op, right, left, out);
    return true;
}

// The outcome of a comparison kind of set on a difference, within the tolerance e.
[[gnu::always_inline]] inline bool Decide(uint32_t kind, double d, double e) {
    switch (kind) {
    case kCmpLess: return d < -e;
    case kCmpLessEqual: return d <= e;
    case kCmpEqual: return -e <= d && d <= e;
    case kCmpNotEqual: return d < -e || d > e;
    case kCmpGreaterEqual: return d >= -e;
    default: return d > e;
    }
}

// A comparison kind of set on two cells that are each a real or an int32. False, nothing decided,
// when the difference is NaN.
[[gnu::always_inline]] inline bool CompareNumbers(uint32_t kind, const RValue* right, const RValue* left, bool* outcome) {
    const uint32_t rk = KindOf(right), lk = KindOf(left);
    if (rk == VALUE_INT32 && lk == VALUE_INT32) {
        *outcome = Decide(kind, left->i32 < right->i32 ? -1.0 : left->i32 > right->i32 ? 1.0 : 0.0, 0.0);
        return true;
    }
    const double d = (lk == VALUE_REAL ? left->real : left->i32) - (rk == VALUE_REAL ? right->real : right->i32);
    if (d != d) return false;
    *outcome = Decide(kind, d, MathEpsilon);
    return true;
}

// Reals and int32s (typed or values) of set: the common case. False, nothing decided, for every other
// pair and for a difference that is NaN.
inline bool FastCompare(uint32_t word, const RValue* right, const RValue* left, bool* outcome) {
    if (!IsRealOrInt32(right) || !IsRealOrInt32(left)) return false;
    if (FirstType(word) == kTypeFloat || SecondType(word) == kTypeFloat) return false;
    return CompareNumbers(Mode(word), right, left, outcome);
}

// The text of a string cell ("" for none).
inline const char* TextOf(const RValue* cell) {
    return cell->str && cell->str->text ? cell->str->text : "";
}

// Branch to the current instruction's target (not after an error has ended the run).
inline void Branch(VMState* st) {
    if (!st->callDepthEnd) st->index = st->instrs[st->index - 1].target;
}

// Kinds that hold nothing counted or collected: a copy is a copy of the 16 bytes.
inline bool IsPlainKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
           kind == VALUE_UNDEFINED;
}

} // namespace vm

// Element references of the break instruction's operations (vm_break.cpp).
// Turns the element reference that a push with the create flag just read (for element `index`) into
// the interpreter's own form, which names the array and the index; undefined when its array is unknown.
void VM_TakeElementReference(RValue* cell, int32_t index);
// Collector: queues the array of an element reference cell; the array holders.
void VM_MarkElementReference(const RValue* cell);
void VM_MarkArrayHolders();
// Drops the array holders (when the last run ends).
void VM_ReleaseArrayHolders();

// Operator, comparison and conversion handlers (vm_operators.cpp).
RValue* DoMul(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoDiv(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoRem(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoMod(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoAdd(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoSub(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoAnd(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoOr(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoXor(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoShl(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoShr(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoNeg(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoNot(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoSet(uint32_t, RValue*, const uint8_t*, VMState*);
RValue* DoConv(uint32_t, RValue*, const uint8_t*, VMState*);

// The object runtime's forms of those instructions (vm_object_forms.cpp): operators, set kinds 7-15,
// conv, neg and not (which words select them: vm_format.h).
RValue* VM_ObjectRuntimeOperator(uint32_t op, uint32_t word, RValue* sp, VMState* st);
RValue* VM_ObjectRuntimeSet(uint32_t word, RValue* sp, VMState* st);
RValue* VM_ObjectRuntimeUnary(uint32_t op, uint32_t word, RValue* sp, VMState* st);

