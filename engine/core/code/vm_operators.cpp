// The operator, comparison and conversion instructions of the bytecode interpreter: mul, div, rem,
// mod, add, sub, and, or, xor, shl, shr (two operands, one result), neg and not (in place), set (the
// comparisons) and conv. Their object runtime's forms are in vm_object_forms.cpp.
//
// The typed path works on the operand types in the instruction word; a value operand is first
// normalised to the type its kind stands for. Integer arithmetic wraps; the one division that would
// trap the processor (the smallest integer by -1) wraps as well and its remainder is 0.

#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/code/string_parsers.h"
#include "engine/core/code/vm_cells.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value_compare.h"

using namespace vm;

namespace {

// Normalised operand types.
enum NType { ND, NF, NI, NL, NB, NS, NU, NBad };

struct Operand {
    // The tag says which field counts: d for ND and NF, l for NI, NL and NB. For NS neither is
    // filled, and the text is read through the cell.
    NType t = NBad;
    double d = 0.0;
    int64_t l = 0; // int32, int64 and bool (0/1) operands
    // Borrowed from the stack, so the cell must not be released while the operand is still in use.
    const RValue* cell = nullptr;
};

// The names and texts of the operator handlers, by opcode.
const char* HandlerName(uint32_t op) {
    switch (op) {
    case kOpMul: return "DoMul";
    case kOpDiv: return "DoDiv";
    case kOpRem: return "DoRem";
    case kOpMod: return "DoMod";
    case kOpAdd: return "DoAdd";
    case kOpSub: return "DoSub";
    case kOpAnd: return "DoAnd";
    case kOpOr: return "DoOr";
    case kOpXor: return "DoXor";
    case kOpShl: return "DoShl";
    case kOpShr: return "DoShr";
    default: return "Do";
    }
}

// The values index the text tables in ReportBadOperand, so their order must match the order of the
// strings there.
enum BadKind { kBadArray, kBadPointer, kBadUndefined, kBadMalformed };

// Operands are numbered from the top of the stack: 1 is the right one, 2 the left. An undefined
// left operand of add reads "DoAdd :2: undefined value".
void ReportBadOperand(VMState* st, uint32_t op, bool right, BadKind bad) {
    static const char* const kWhat[] = {"illegal array use", "illegal pointer use", "undefined value", "Malformed variable"};
    // Multiplication has its own wording, and an array is named as such only on the right: 2 *
    // array reports "illegal array use", array * 2 "Variable is malformed".
    if (op == kOpMul) {
        static const char* const kMul[] = {"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"};
        VM_Error(st, "%s", (!right && bad == kBadArray) ? "Variable is malformed" : kMul[bad]);
    } else if (op == kOpShl && right) {
        VM_Error(st, "DoShl :: %s", kWhat[bad]);
    } else {
        VM_Error(st, "%s :%d: %s", HandlerName(op), right ? 1 : 2, kWhat[bad]);
    }
}

// The operand of a cell by its static type; values by their kind (arithmetic normalisation).
Operand Normalise(const RValue* cell, uint32_t type) {
    // A static type other than value decides alone how the cell is read, and the cell's own kind
    // is not consulted. Only other types go on to the switch over kinds.
    Operand o;
    o.cell = cell;
    switch (type) {
    case kTypeDouble: o.t = ND; o.d = cell->real; return o;
    // NF is kept apart from ND. The comparisons accept both as reals, but Compute has no case for
    // NF, so a float operand that gets that far is an execution error.
    case kTypeFloat: o.t = NF; o.d = cell->real; return o;
    case kTypeInt32: o.t = NI; o.l = cell->i32; return o;
    case kTypeInt64: o.t = NL; o.l = cell->i64; return o;
    // A static bool becomes NB, while a bool found in a value becomes ND below. Compute adds the
    // second as a number but has no sum for the first.
    case kTypeBool: o.t = NB; o.l = BoolOf(cell) ? 1 : 0; o.d = static_cast<double>(o.l); return o;
    case kTypeString: o.t = NS; return o;
    default: break;
    }
    switch (KindOf(cell)) {
    case VALUE_REAL:
    case VALUE_BOOL: o.t = ND; o.d = cell->real; return o;
    case VALUE_INT32: o.t = NI; o.l = cell->i32; return o;
    case VALUE_INT64: o.t = NL; o.l = cell->i64; return o;
    case VALUE_STRING: o.t = NS; return o;
    case VALUE_UNDEFINED: o.t = NU; return o;
    default: o.t = NBad; return o;
    }
}

// Called for operands normalised to NBad or NU. Objects, null and unset cells have no text of
// their own and count as malformed.
BadKind BadKindOf(const RValue* cell) {
    switch (KindOf(cell)) {
    case VALUE_ARRAY: return kBadArray;
    case VALUE_PTR: return kBadPointer;
    case VALUE_UNDEFINED: return kBadUndefined;
    default: return kBadMalformed;
    }
}

// A string operand of the handlers that parse strings becomes a double.
bool ParseOperand(Operand* o, uint32_t op, bool right, VMState* st) {
    // On success the operand turns into ND, so a parsed text makes the result a double: "7"
    // divided by the integer 2 gives 3.5. On failure the operand keeps its type and the caller
    // must skip the computation.
    bool failed = false;
    const double d = String_ToReal(TextOf(o->cell), true, &failed);
    if (failed) {
        if ((op == kOpDiv || op == kOpRem) && right && KindOf(o->cell) == VALUE_STRING)
            VM_Error(st, "%s :1: Execution Engine - Cannot operate on string type", HandlerName(op));
        else
            VM_Error(st, "%s :: Execution Engine - Cannot operate on string type", HandlerName(op));
        return false;
    }
    o->t = ND;
    o->d = d;
    return true;
}

// Leaves out NB on purpose of the operator tables: a static bool is no number to the arithmetic,
// whereas IsIntegral, used in comparisons, does include it.
bool IsInt(const Operand& o) { return o.t == NI || o.t == NL; }

// The divisor must not be zero, which the callers check first. Dividing by -1 is done as a
// wrapping negation, so 7 gives -7 and the smallest integer gives itself.
int64_t Div64(int64_t a, int64_t b) { return (b == -1) ? WrapSub(0, a) : a / b; }
int64_t Rem64(int64_t a, int64_t b) { return (b == -1) ? 0 : a % b; }
// The negation is made in 64 bits and then wrapped: -2147483648 by -1 first gives 2147483648,
// which wraps back to -2147483648.
int32_t Div32(int32_t a, int32_t b) { return (b == -1) ? Wrap32(WrapSub(0, a)) : a / b; }
int32_t Rem32(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

int64_t ShiftLeft64(int64_t v, int64_t count) {
    // The count is its low byte, so 256 shifts by nothing and -1 counts as 255. Counts from 64 up
    // need their own answer, because C++ leaves such a shift undefined.
    const uint64_t c = static_cast<uint64_t>(count) & 0xFF;
    return c >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << c);
}
int64_t ShiftRight64(int64_t v, int64_t count) {
    const uint64_t c = static_cast<uint64_t>(count) & 0xFF;
    // A count of 64 or more leaves only copies of the sign: -1 for a negative value, 0 otherwise.
    return c >= 64 ? (v < 0 ? -1 : 0) : (v >> c);
}

// The repeated text of mul; null when it would be longer than a string can be.
RefString* Repeat(const RValue* cell, int32_t n) {
    const char* text = TextOf(cell);
    const size_t length = std::strlen(text);
    // A zero or negative count gives an empty string rather than an error.
    if (n <= 0 || length == 0) return RefString::Create("");
    // The size is checked in 64 bits before anything is reserved, so a huge count costs no memory
    // and the product cannot wrap.
    if (length * static_cast<uint64_t>(n) > static_cast<uint64_t>(INT32_MAX - 1)) return nullptr;
    std::string joined;
    joined.reserve(length * static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) joined.append(text, length);
    return RefString::Create(joined.c_str());
}

// Computes the typed operator into `out` (raw). False when the pair is not in the operator's table.
bool Compute(uint32_t op, uint32_t word, Operand& l, Operand& r, RValue* out, VMState* st) {
    const bool ld = l.t == ND, rd = r.t == ND;
    // lf and rf have a meaning only when the operand is a number; the cases below use them after
    // testing that. An int64 beyond 2^53 loses its low digits here.
    const double lf = ld ? l.d : static_cast<double>(l.l);
    const double rf = rd ? r.d : static_cast<double>(r.l);
    // True when both sides are ND, NI or NL. Strings, static bools and floats make it false and
    // need a case of their own.
    const bool numbers = (ld || IsInt(l)) && (rd || IsInt(r));
    const bool anyDouble = ld || rd;
    const bool bothInt32 = l.t == NI && r.t == NI;
    switch (op) {
    case kOpMul:
        // Repeats a text when the number stands on the left: 3 * "ab" gives "ababab" and 2.9 *
        // "ab" gives "abab". With the text on the left, or with an int64 count, the pair is not in
        // the table.
        if (r.t == NS && (ld || l.t == NI)) {
            RefString* repeated = Repeat(r.cell, ld ? Trunc32(l.d) : static_cast<int32_t>(l.l));
            // A null result must not reach the cell, so after the error an empty string stands in
            // and the result is a string either way.
            if (!repeated) {
                VM_Error(st, "DoMul :: the repeated string would be longer than a string can be");
                repeated = RefString::Create("");
            }
            SetString(out, repeated);
            return true;
        }
        if (!numbers) return false;
        // One double makes the product a double, two int32 stay int32, and other integer pairs use
        // 64 bits. So 65536 * 65536 gives 0 as int32 but 4294967296 when one side is int64.
        if (anyDouble) SetDouble(out, lf * rf);
        else if (bothInt32) SetInt32(out, Wrap32(WrapMul(l.l, r.l)));
        else SetInt64(out, WrapMul(l.l, r.l));
        return true;
    case kOpDiv:
        if (!numbers) return false;
        // With a double on either side a zero divisor gives infinity or NaN without an error. Only
        // the integer division below has to test for zero.
        if (anyDouble) {
            SetDouble(out, lf / rf);
            return true;
        }
        // Must come before Div32 and Div64, which would divide by zero. If the error returns, the
        // result is the double 0, not an integer.
        if (r.l == 0) {
            VM_Error(st, "DoDiv :: Divide by zero");
            SetDouble(out, 0.0);
            return true;
        }
        if (bothInt32) SetInt32(out, Div32(static_cast<int32_t>(l.l), static_cast<int32_t>(r.l)));
        else SetInt64(out, Div64(l.l, r.l));
        return true;
    // Gives the whole quotient, not the remainder, which is the work of kOpMod: 7.9 by 2.0 is
    // truncated to 7 by 2 and gives 3. The branches differ in how wide the operands are when they
    // are truncated.
    case kOpRem: {
        if (!numbers) return false;
        int64_t a, b;
        bool zero;
        if (ld && rd) {
            a = Trunc64(l.d);
            b = Trunc64(r.d);
            // The zero test looks at the truncated size of the divisor, so 0.5 and -0.5 are
            // reported as a division by zero.
            zero = Trunc32(std::fabs(r.d)) == 0;
        } else if (l.t == NI && rd) {
            // An int32 on the left truncates a double divisor to 32 bits, while an int64 on the
            // left truncates it to 64.
            a = l.l;
            b = Trunc32(r.d);
            zero = Trunc32(std::fabs(r.d)) == 0;
        } else if (ld) {
            a = Trunc64(l.d);
            b = r.l;
            zero = b == 0;
        } else if (rd) {
            a = l.l;
            b = Trunc64(r.d);
            zero = Trunc32(std::fabs(r.d)) == 0;
        } else {
            a = l.l;
            b = r.l;
            zero = b == 0;
        }
        // The divisor and the zero flag can come from truncations of different width, so b is
        // tested as well before the integer division.
        if (zero || b == 0) {
            VM_Error(st, "DoRem :: Divide by zero");
            SetDouble(out, 0.0);
            return true;
        }
        // The quotient is whole in each case, but its type follows the operands: 7.9 by 2 gives
        // the double 3.
        if (anyDouble) SetDouble(out, static_cast<double>(Div64(a, b)));
        else if (bothInt32) SetInt32(out, Div32(static_cast<int32_t>(a), static_cast<int32_t>(b)));
        else SetInt64(out, Div64(a, b));
        return true;
    }
    case kOpMod:
        if (!numbers) return false;
        // A double divisor smaller than 1e-10 in size counts as zero here, while an integer
        // divisor is tested exactly below. The result takes the sign of the left operand: -7 mod 3
        // gives -1.
        if (rd) {
            if (std::fabs(r.d) < 1e-10) {
                VM_Error(st, "DoMod :: Divide by zero");
                SetDouble(out, 0.0);
                return true;
            }
            SetDouble(out, std::fmod(lf, r.d));
            return true;
        }
        if (r.l == 0) {
            VM_Error(st, "DoMod :: Divide by zero");
            SetDouble(out, 0.0);
            return true;
        }
        if (ld) SetDouble(out, std::fmod(l.d, rf));
        else if (bothInt32) SetInt32(out, Rem32(static_cast<int32_t>(l.l), static_cast<int32_t>(r.l)));
        else SetInt64(out, Rem64(l.l, r.l));
        return true;
    case kOpAdd:
        // Two strings are joined in reading order, left text first. A string on the left with a
        // number on the right has no case and ends as an execution error.
        if (l.t == NS && r.t == NS) {
            SetString(out, RefString::Join(l.cell->str, r.cell->str));
            return true;
        }
        // With a number on the left the text is parsed and added, not joined, and the left operand
        // sets the result type. The double 1.5 and "2.7" give 3.5, because the parsed text is cut
        // to the whole number 2 first.
        if (r.t == NS && (ld || IsInt(l))) {
            bool failed = false;
            if (ld) {
                SetDouble(out, l.d + Trunc32(String_ToReal(TextOf(r.cell), true, &failed)));
            } else {
                const int64_t parsed = String_ToInt64(TextOf(r.cell), true, &failed);
                if (l.t == NI) SetInt32(out, Wrap32(WrapAdd(l.l, Wrap32(parsed))));
                else SetInt64(out, WrapAdd(l.l, parsed));
            }
            return true;
        }
        [[fallthrough]];
    case kOpSub:
        if (!numbers) return false;
        // Integers wrap at the width of their type: 2147483647 + 1 gives -2147483648 for two
        // int32, and 2147483648 as soon as one side is int64.
        if (anyDouble) SetDouble(out, op == kOpAdd ? lf + rf : lf - rf);
        else if (bothInt32) SetInt32(out, Wrap32(op == kOpAdd ? WrapAdd(l.l, r.l) : WrapSub(l.l, r.l)));
        else SetInt64(out, op == kOpAdd ? WrapAdd(l.l, r.l) : WrapSub(l.l, r.l));
        return true;
    case kOpAnd:
    case kOpOr:
    case kOpXor: {
        auto apply = [op](int64_t a, int64_t b) -> int64_t {
            return op == kOpAnd ? (a & b) : op == kOpOr ? (a | b) : (a ^ b);
        };
        // Two static bools stay a bool. This must precede the test of numbers, which would reject
        // them.
        if (l.t == NB && r.t == NB) {
            SetBool(out, op == kOpAnd ? (l.l && r.l) : op == kOpOr ? (l.l || r.l) : (l.l != r.l));
            return true;
        }
        // And and or also take a static bool with a double, while xor does not. A static bool with
        // an integer is in none of the three tables.
        const bool boolWithDouble = op != kOpXor && ((ld && r.t == NB) || (l.t == NB && rd));
        if (!numbers && !boolWithDouble) return false;
        // Doubles lose their fraction before the bits are combined, and the result goes back to a
        // double: 6.9 & 3 becomes 6 & 3 and gives 2.0.
        auto asInt = [](const Operand& o) { return o.t == ND ? Trunc64(o.d) : o.l; };
        if (anyDouble) SetDouble(out, static_cast<double>(apply(asInt(l), asInt(r))));
        else if (bothInt32) SetInt32(out, static_cast<int32_t>(apply(l.l, r.l)));
        else SetInt64(out, apply(l.l, r.l));
        return true;
    }
    case kOpShl:
    case kOpShr: {
        if (!numbers) return false;
        const bool left = op == kOpShl;
        const bool unsignedShift = !left && (word & kShiftUnsignedBit);
        // Tested before the general double case because the width differs. An int32 on the left
        // shifts in 32 bits with the count masked to 0 to 31, so 1 << 40.0 shifts by 8 and gives
        // 256.
        if (l.t == NI && rd) {
            const int32_t count = static_cast<int32_t>(Trunc64(r.d) & 31);
            int32_t v = left ? static_cast<int32_t>(static_cast<uint32_t>(l.l) << count) : static_cast<int32_t>(l.l) >> count;
            if (unsignedShift) v &= 0x7FFFFFFF;
            SetDouble(out, left ? static_cast<double>(v) : static_cast<double>(static_cast<uint32_t>(v)));
            return true;
        }
        // The remaining pairs with a double shift in 64 bits, where counts up to 63 work in full:
        // 1.0 << 40 gives 1099511627776.
        if (anyDouble) {
            const int64_t a = ld ? Trunc64(l.d) : l.l;
            const int64_t count = rd ? Trunc64(r.d) : r.l;
            int64_t v = left ? ShiftLeft64(a, count) : ShiftRight64(a, count);
            if (unsignedShift) v &= INT64_MAX;
            SetDouble(out, left ? static_cast<double>(v) : static_cast<double>(static_cast<uint64_t>(v)));
            return true;
        }
        // Two int32 keep the 32-bit rule, so 1 << 33 shifts by 1 and gives 2.
        if (bothInt32) {
            const int32_t count = static_cast<int32_t>(r.l & 31);
            int32_t v = left ? static_cast<int32_t>(static_cast<uint32_t>(l.l) << count) : static_cast<int32_t>(l.l) >> count;
            if (unsignedShift) v &= 0x7FFFFFFF;
            SetInt32(out, v);
            return true;
        }
        // At least one side is an int64 here, so even an int32 on the left is shifted in 64 bits.
        int64_t v = left ? ShiftLeft64(l.l, r.l) : ShiftRight64(l.l, r.l);
        if (unsignedShift) v &= INT64_MAX;
        SetInt64(out, v);
        return true;
    }
    default:
        return false;
    }
}

// Shared path of the two-operand handlers: object runtime modes leave first, then the quick
// arithmetic, then the operands are normalised, checked, parsed if needed and computed. On the
// typed path the result replaces the left cell and one item is popped, even after an error that
// returned.
RValue* Binary(uint32_t op, uint32_t word, RValue* sp, VMState* st) {
    if (IsObjectRuntimeOperator(op, word)) return VM_ObjectRuntimeOperator(op, word, sp, st);
    RValue* right = sp;
    RValue* left = sp + 1;
    // The left cell is passed as the destination too, so when this succeeds the result is already
    // in place and nothing is left to release here.
    if ((op == kOpAdd || op == kOpSub || op == kOpMul) && FastArithmetic(op, word, right, left, left)) return left;
    // The first type in the word belongs to the right operand, on top of the stack, and the second
    // to the left one.
    Operand r = Normalise(right, FirstType(word));
    Operand l = Normalise(left, SecondType(word));
    RValue result;
    // Starting at 0.0 gives the instruction a defined result on each path where an error returns
    // before anything was computed.
    SetDouble(&result, 0.0);
    bool ok = true;
    if (r.t == NBad || r.t == NU) {
        ReportBadOperand(st, op, true, BadKindOf(right));
        ok = false;
    }
    // Checked even when the right operand was already bad, so one instruction can report both
    // operands.
    if (l.t == NBad || l.t == NU) {
        ReportBadOperand(st, op, false, BadKindOf(left));
        ok = false;
    }
    // Multiplication and addition give strings a meaning of their own in Compute. For the other
    // operators a string has to become a number first, so "5" - "3" gives the double 2.
    if (ok && op != kOpMul && op != kOpAdd) {
        // The right text is parsed first, and a failure there skips the left one, so at most one
        // parse error is reported here.
        if (r.t == NS) ok = ParseOperand(&r, op, true, st);
        if (ok && l.t == NS) ok = ParseOperand(&l, op, false, st);
    }
    if (ok && !Compute(op, word, l, r, &result, st)) {
        if (op == kOpSub) VM_Error(st, "DoSub:: Execution Error");
        else VM_Error(st, "%s :: Execution Error", HandlerName(op));
    }
    // Compute reads strings through the cells, so they are released only now. The result is then
    // copied over the left cell bit for bit, and the reference it may hold passes to the stack.
    RValue_FreeToUndefined(right);
    RValue_FreeToUndefined(left);
    *left = result;
    return left;
}

} // namespace

// Each handler passes its opcode as a constant and leaves the code pointer unused, since these
// instructions take everything from the word and the stack.
RValue* DoMul(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpMul, w, sp, st); }
RValue* DoDiv(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpDiv, w, sp, st); }
RValue* DoRem(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpRem, w, sp, st); }
RValue* DoMod(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpMod, w, sp, st); }
RValue* DoAdd(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpAdd, w, sp, st); }
RValue* DoSub(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpSub, w, sp, st); }
RValue* DoAnd(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpAnd, w, sp, st); }
RValue* DoOr(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpOr, w, sp, st); }
RValue* DoXor(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpXor, w, sp, st); }
RValue* DoShl(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpShl, w, sp, st); }
RValue* DoShr(uint32_t w, RValue* sp, const uint8_t*, VMState* st) { return Binary(kOpShr, w, sp, st); }

// ---------------------------------------------------------------------------------------------------
// neg and not

namespace {

// A string operand of neg and not: the parsed double, or an error.
bool ParseUnary(const RValue* cell, const char* name, double* out, VMState* st) {
    // The output is written even when the parse fails, so callers have to look at the returned
    // flag and put 0.0 in the cell instead.
    bool failed = false;
    *out = String_ToReal(TextOf(cell), true, &failed);
    if (failed) VM_Error(st, "%s :: Execution Engine - Cannot operate on string type", name);
    return !failed;
}

// Truncates to 64 bits first, so 5.7 becomes 5 and gives -6.0.
double NotOfDouble(double d) { return static_cast<double>(~Trunc64(d)); }

} // namespace

// Negates in place, so the stack pointer does not move. A static type is handled without looking
// at the cell's kind, and only other types go on to the second switch.
RValue* DoNeg(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    if (IsObjectRuntimeUnary(kOpNeg, word)) return VM_ObjectRuntimeUnary(kOpNeg, word, sp, st);
    const uint32_t type = FirstType(word);
    switch (type) {
    case kTypeDouble:
    case kTypeFloat: sp->real = -sp->real; return sp;
    // The result is written through the 64-bit field, sign-extended. The smallest int32 has no
    // positive counterpart and wraps back to itself.
    case kTypeInt32: sp->i64 = Wrap32(WrapSub(0, sp->i32)); return sp;
    case kTypeInt64: sp->i64 = WrapSub(0, sp->i64); return sp;
    case kTypeBool: sp->real = -sp->real; return sp;
    default: break;
    }
    switch (KindOf(sp)) {
    case VALUE_REAL:
    case VALUE_BOOL: sp->real = -sp->real; return sp;
    case VALUE_INT32: sp->i64 = Wrap32(WrapSub(0, sp->i32)); return sp;
    case VALUE_INT64: sp->i64 = WrapSub(0, sp->i64); return sp;
    case VALUE_STRING: {
        double d = 0.0;
        // The text belongs to the cell, so it has to be parsed before the release on the next
        // line. A text that cannot be read leaves 0.0.
        const bool ok = ParseUnary(sp, "DoNeg", &d, st);
        RValue_FreeToUndefined(sp);
        SetDouble(sp, ok ? -d : 0.0);
        return sp;
    }
    // These errors leave the operand as it was, so if the error returns, the same cell stands as
    // the result.
    case VALUE_ARRAY: VM_Error(st, "DoNeg :1: illegal array use"); return sp;
    case VALUE_PTR: VM_Error(st, "DoNeg :1: illegal pointer use"); return sp;
    case VALUE_UNDEFINED: VM_Error(st, "DoNeg :1: undefined value"); return sp;
    default: VM_Error(st, "DoNeg :1: Malformed variable"); return sp;
    }
}

RValue* DoNot(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    if (IsObjectRuntimeUnary(kOpNot, word)) return VM_ObjectRuntimeUnary(kOpNot, word, sp, st);
    switch (FirstType(word)) {
    case kTypeDouble: sp->real = NotOfDouble(sp->real); return sp;
    // A static float is complemented in 32 bits, a double in 64.
    case kTypeFloat: sp->real = static_cast<float>(~Trunc32(sp->real)); return sp;
    case kTypeInt32: sp->i64 = ~sp->i32; return sp;
    case kTypeInt64: sp->i64 = ~sp->i64; return sp;
    // A static bool is negated logically and stays a bool. A bool found in a value takes the
    // numeric path below instead, where true is complemented as 1 and gives -2.
    case kTypeBool: SetBool(sp, !BoolOf(sp)); return sp;
    default: break;
    }
    switch (KindOf(sp)) {
    case VALUE_REAL:
    case VALUE_BOOL: sp->real = NotOfDouble(sp->real); return sp;
    case VALUE_INT32: sp->i64 = ~sp->i32; return sp;
    case VALUE_INT64: sp->i64 = ~sp->i64; return sp;
    case VALUE_STRING: {
        double d = 0.0;
        const bool ok = ParseUnary(sp, "DoNot", &d, st);
        RValue_FreeToUndefined(sp);
        SetDouble(sp, ok ? NotOfDouble(d) : 0.0);
        return sp;
    }
    case VALUE_ARRAY: VM_Error(st, "DoNot :: illegal array use"); return sp;
    default: VM_Error(st, "DoNot :: Malformed variable"); return sp;
    }
}

// ---------------------------------------------------------------------------------------------------
// set

namespace {

// Comparison normalisation of a value.
Operand NormaliseForCompare(const RValue* cell, uint32_t type) {
    // Only value operands differ from the arithmetic rules. Arrays, pointers and objects become
    // integers here instead of being rejected, so that they can be tested for equality.
    if (type != kTypeValue) return Normalise(cell, type);
    Operand o;
    o.cell = cell;
    switch (KindOf(cell)) {
    case VALUE_REAL:
    case VALUE_BOOL: o.t = ND; o.d = cell->real; return o;
    case VALUE_STRING: o.t = NS; return o;
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_ARRAY: o.t = NI; o.l = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell->ptr))); return o;
    case VALUE_INT64: o.t = NL; o.l = cell->i64; return o;
    case VALUE_UNDEFINED: o.t = NU; return o;
    default: o.t = NBad; return o;
    }
}

// Reads only the sign of c, as strcmp promises nothing about its size. Kinds without a case of
// their own are taken as greater.
bool DecideText(uint32_t kind, int c) {
    switch (kind) {
    case kCmpLess: return c < 0;
    case kCmpLessEqual: return c <= 0;
    case kCmpEqual: return c == 0;
    case kCmpNotEqual: return c != 0;
    case kCmpGreaterEqual: return c >= 0;
    default: return c > 0;
    }
}

bool IsIntegral(const Operand& o) { return o.t == NI || o.t == NL || o.t == NB; }
bool IsReal(const Operand& o) { return o.t == ND || o.t == NF; }

// May rewrite l or r: a text facing a number or bool is first turned into the other side's type
// and then compared as such. The order of the tests below matters, since each relies on the pairs
// already dealt with above it.
bool Compare(uint32_t kind, Operand& l, Operand& r, double epsilon) {
    // An equality test has an answer even for a text that is no number, so it parses without
    // raising an error.
    const bool quietParse = kind == kCmpEqual || kind == kCmpNotEqual;
    // A text that cannot be read makes the operands unequal (kinds 3 and 4) or raises (the others).
    auto unreadable = [kind]() { return kind == kCmpNotEqual; };
    if (l.t == NS && r.t == NS) {
        const char* a = l.cell->str ? l.cell->str->text : nullptr;
        const char* b = r.cell->str ? r.cell->str->text : nullptr;
        int c;
        // A string without text equals an empty one and differs from a non-empty one. The
        // substitution below keeps null away from strcmp.
        if ((a == nullptr) != (b == nullptr) && *((a ? a : b)) != '\0') c = 1;
        else c = std::strcmp(a ? a : "", b ? b : "");
        return DecideText(kind, c);
    }
    if (l.t == NS || r.t == NS) {
        // References, so that the conversion changes l or r itself and the numeric tests further
        // down see the new type. For "10" == 10 the text becomes NL with 10, and the integer
        // comparison gives true.
        Operand& text = l.t == NS ? l : r;
        Operand& other = l.t == NS ? r : l;
        bool failed = false;
        const char* t = TextOf(text.cell);
        if (IsReal(other)) {
            text.d = String_ToReal(t, !quietParse, &failed);
            text.t = ND;
        } else if (other.t == NI || other.t == NL) {
            text.l = String_ToInt64(t, !quietParse, &failed);
            text.t = NL;
        } else if (other.t == NB) {
            text.l = String_ToBool(t, !quietParse, &failed) ? 1 : 0;
            text.t = NB;
        } else {
            // The other side is undefined here, which no text equals, so only the not-equal test
            // holds.
            return kind == kCmpNotEqual;
        }
        if (failed) return unreadable();
    }
    // Two undefined values have a difference of zero and so count as equal.
    if (l.t == NU && r.t == NU) return Decide(kind, 0.0, epsilon);
    if (IsReal(l) && IsReal(r)) {
        double d = l.d - r.d;
        // Subtracting infinities of the same sign gives NaN although they are equal, so the
        // difference is set to zero. A NaN operand is not covered and passes to Decide as it is.
        if (std::isnan(d) && std::isinf(l.d) && std::isinf(r.d)) d = 0.0;
        return Decide(kind, d, epsilon);
    }
    if ((IsReal(l) && r.t == NB) || (l.t == NB && IsReal(r))) {
        const double a = IsReal(l) ? l.d : static_cast<double>(l.l);
        const double b = IsReal(r) ? r.d : static_cast<double>(r.l);
        // The difference is cut to a whole number, so a real less than one away from the bool's 0
        // or 1 counts as equal: 1.9 against true leaves 0.9, which becomes 0.
        return Decide(kind, static_cast<double>(Trunc32(a - b)), epsilon);
    }
    if (IsReal(l) && IsIntegral(r)) return Decide(kind, l.d - static_cast<double>(r.l), epsilon);
    if (IsIntegral(l) && IsReal(r)) return Decide(kind, static_cast<double>(l.l) - r.d, epsilon);
    if (IsIntegral(l) && IsIntegral(r)) {
        // Exact: compare before taking a difference that could overflow.
        const double d = l.l < r.l ? -1.0 : (l.l > r.l ? 1.0 : 0.0);
        // The difference is exactly -1, 0 or 1, so no tolerance is needed and neighbouring
        // integers stay distinct.
        return Decide(kind, d, 0.0);
    }
    // What remains is undefined against a number or bool: not equal, and false for each ordering.
    return kind == kCmpNotEqual;
}

} // namespace

RValue* DoSet(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    const uint32_t kind = Mode(word);
    if (kind >= kCmpFirstObjectRuntime) return VM_ObjectRuntimeSet(word, sp, st);
    RValue* right = sp;
    RValue* left = sp + 1;
    // This path overwrites the left cell without releasing either operand, so FastCompare may
    // accept only operands that hold no reference.
    if (bool outcome; FastCompare(word, right, left, &outcome)) {
        SetBool(left, outcome);
        return left;
    }
    Operand r = NormaliseForCompare(right, FirstType(word));
    Operand l = NormaliseForCompare(left, SecondType(word));
    bool outcome = false;
    // Arrays may be tested for equality, but ordering them is an error. The checks below run in
    // sequence, so at most one error is reported here.
    const bool identityKind = kind == kCmpEqual || kind == kCmpNotEqual;
    if (r.t == NBad) VM_Error(st, "DoSet :1: Malformed variable");
    else if (l.t == NBad) VM_Error(st, "DoSet :2: Malformed variable");
    else if (!identityKind && (KindOf(right) == VALUE_ARRAY && FirstType(word) == kTypeValue))
        VM_Error(st, "illegal array use");
    else if (!identityKind && KindOf(left) == VALUE_ARRAY && SecondType(word) == kTypeValue && r.t != NU)
        VM_Error(st, "illegal array use");
    else
        outcome = Compare(kind, l, r, MathEpsilon);
    // Reached after errors too: both operands are released, and the outcome is then the initial
    // false.
    RValue_FreeToUndefined(right);
    RValue_FreeToUndefined(left);
    SetBool(left, outcome);
    return left;
}

// ---------------------------------------------------------------------------------------------------
// conv

namespace {

RefString* Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefString* Format(const char* format, ...) {
    // Large enough for what the callers print, a double in %g or an int64 of at most 20
    // characters. vsnprintf would cut anything longer.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return RefString::Create(text);
}

} // namespace

// An int32 becomes a double when it turns into a value, the same rule DoConv applies from int32 to
// value.
RValue* DoConvIntToVar(uint32_t, RValue* sp, const uint8_t*, VMState*) {
    SetDouble(sp, static_cast<double>(sp->i32));
    return sp;
}

RValue* DoConv(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    if (IsObjectRuntimeUnary(kOpConv, word)) return VM_ObjectRuntimeUnary(kOpConv, word, sp, st);
    // The first type is the source and the second the target, so a value source can be narrowed to
    // a static type below while the target stays as encoded.
    const uint32_t target = SecondType(word);
    uint32_t source = FirstType(word);
    if (source == kTypeValue) {
        switch (KindOf(sp)) {
        // A bool held in a value follows the double's conversions from here on, so as a string it
        // is printed through %g. Only a static bool gives "true" or "false".
        case VALUE_REAL:
        case VALUE_BOOL: source = kTypeDouble; break;
        case VALUE_STRING: source = kTypeString; break;
        case VALUE_INT32: source = kTypeInt32; break;
        case VALUE_OBJECT:
        case VALUE_INT64: source = kTypeInt64; break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            // Bool is the one target that undefined and null convert to. Any other target raises
            // an error and leaves the cell as it was.
            if (target == kTypeBool) {
                SetBool(sp, false);
                return sp;
            }
            VM_Error(st, "DoConv :1: illegal undefined/null use");
            return sp;
        case VALUE_ARRAY: VM_Error(st, "DoConv :1: illegal array use"); return sp;
        case VALUE_PTR: VM_Error(st, "DoConv :1: illegal pointer use"); return sp;
        case VALUE_UNSET: VM_Error(st, "DoConv :1: Could not find variable"); return sp;
        default: VM_Error(st, "DoConv :1: Malformed variable"); return sp;
        }
    }
    // Built apart from the cell, because the conversions still read their source from sp.
    RValue out;
    switch (source) {
    case kTypeDouble:
    case kTypeFloat: {
        double d = sp->real;
        if (source == kTypeFloat && target == kTypeDouble) d = std::trunc(d);
        switch (target) {
        case kTypeDouble: SetDouble(&out, d); break;
        case kTypeFloat: SetDouble(&out, static_cast<float>(d)); break;
        case kTypeInt32: SetInt32(&out, Trunc32(d)); break;
        case kTypeInt64: SetInt64(&out, Trunc64(d)); break;
        // The threshold lies at 0.5 and not at zero, so 0.5 itself and all negative numbers give
        // false.
        case kTypeBool: SetBool(&out, d > 0.5); break;
        case kTypeValue: SetDouble(&out, d); break;
        // %g keeps six significant digits, so 1234567 becomes "1.23457e+06".
        case kTypeString: SetString(&out, Format("%g", d)); break;
        default: VM_Error(st, "DoConv :: Execution Error"); return sp;
        }
        break;
    }
    case kTypeInt32:
    case kTypeInt64:
    case kTypeBool: {
        const int64_t n = source == kTypeInt32 ? sp->i32 : source == kTypeInt64 ? sp->i64 : (BoolOf(sp) ? 1 : 0);
        switch (target) {
        case kTypeDouble: SetDouble(&out, static_cast<double>(n)); break;
        case kTypeFloat: SetDouble(&out, static_cast<float>(n)); break;
        // Keeps the low 32 bits: 4294967297 becomes 1.
        case kTypeInt32: SetInt32(&out, Wrap32(n)); break;
        case kTypeInt64: SetInt64(&out, n); break;
        // Negative integers count as false, as negative doubles do above.
        case kTypeBool: SetBool(&out, n > 0); break;
        case kTypeValue:
            // An int64 or a bool keeps its kind when it becomes a value, while an int32 turns into
            // a double.
            if (source == kTypeInt64) SetInt64(&out, n);
            else if (source == kTypeBool) SetBool(&out, n != 0);
            else SetDouble(&out, static_cast<double>(n));
            break;
        case kTypeString:
            if (source == kTypeBool) SetString(&out, RefString::Create(n ? "true" : "false"));
            else SetString(&out, Format("%" PRId64, n));
            break;
        default: VM_Error(st, "DoConv :: Execution Error"); return sp;
        }
        break;
    }
    case kTypeString: {
        // Borrowed from the string in the cell, which therefore has to live until the parsing
        // below is done.
        const char* text = TextOf(sp);
        bool failed = false;
        switch (target) {
        case kTypeDouble: SetDouble(&out, String_ToReal(text, true, &failed)); break;
        case kTypeFloat: SetDouble(&out, static_cast<float>(String_ToReal(text, true, &failed))); break;
        // Parsed as 64 bits and then wrapped, so the text "4294967297" gives 1.
        case kTypeInt32: SetInt32(&out, Wrap32(String_ToInt64(text, true, &failed))); break;
        case kTypeInt64: SetInt64(&out, String_ToInt64(text, true, &failed)); break;
        case kTypeBool: SetBool(&out, String_ToBool(text, true, &failed)); break;
        case kTypeValue:
        case kTypeString: return sp; // the reference moves into the new item
        default: VM_Error(st, "DoConv :: Execution Error"); return sp;
        }
        // The string is no longer needed once parsed, so the cell gives up its reference before
        // the result is copied over it.
        RValue_FreeToUndefined(sp);
        break;
    }
    default:
        VM_Error(st, "DoConv :: Execution Error");
        return sp;
    }
    *sp = out;
    return sp;
}
