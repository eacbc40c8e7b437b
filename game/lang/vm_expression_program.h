// An expression of the game language as a small program on registers, for the decoded form's expression
// entries (vm_decode_expressions.h): its operands are locals, numbers, true and false, its operators
// the arithmetic, comparison, integer and logical ones. The program reads its locals once (each must
// be a real within the stack), runs its steps on the registers and gives the value the instructions
// one after the other would leave: a real keeping the words of the left operand of its operators (the
// leftmost local or number), or a new real or 64-bit integer where the operator makes one. Where the
// general path has to run an operator (a division or remainder by zero, a comparison with a NaN) it
// stops with nothing done.
//
// Main thread only. Not for use outside the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/number_conversion.h"
#include "engine/core/rvalue.h"

class PLObjectBase;

namespace lang {

// The limits of one program.
inline constexpr int32_t kExpressionGets = 4; // the globals its array gets call
inline constexpr int32_t kExpressionLocals = 12;
inline constexpr int32_t kExpressionNumbers = 8;
inline constexpr int32_t kExpressionSteps = 16;
inline constexpr int32_t kExpressionRegisters = kExpressionNumbers + kExpressionSteps;

// What a step does: dst = a (op) b (b unused by the unary ones). The arithmetic and the comparisons
// take reals (the comparisons give 1 or 0, numbers within 1e-05 being equal); kToInteger and kTruth
// convert a register for the integer operators, which take 64-bit integers, and the logical ones,
// which take reals as truth values (true above 0.5) and give 1 or 0. kEnd ends the program.
enum class ExpressionOp : uint8_t {
    // Operators whose operands may be locals.
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kModulo,
    kIntegerDivide, // a real: the quotient of the two truncated to integers
    kEqual,         // the comparisons in the order of their opcodes
    kNotEqual,
    kGreater,
    kLess,
    kGreaterEqual,
    kLessEqual,
    kNegate,
    kNot,       // a real: 1 when the real is false, else 0
    kToInteger, // an integer: the real truncated as the integer operators convert it
    kArrayGet,  // the real item of the array in local a at index b, as the array get gives it
    kLoad,      // the local's real
    // Operators of registers only.
    kNotInteger, // kNot for an integer (false when not above 0)
    kTruth,      // a real 1 or 0: the integer's truth (above 0)
    kBitAnd,
    kBitOr,
    kBitXor,
    kShiftLeft,
    kShiftRight,
    kBitNot,
    kAnd,
    kOr,
    kXor,
    kBoolAnd, // an integer: the integer operator on two reals that are 1 or 0 (truth values)
    kBoolOr,
    kBoolXor,
    kArrayGets, // (the first step of a program with kArrayGet steps) each global in `getGlobals` holds
                // the array get
    kEnd,
};
inline constexpr uint8_t kExpressionOpCount = static_cast<uint8_t>(ExpressionOp::kEnd) + 1;
// The operators up to kLoad may read their operands from the frame's locals (kArrayGet always its a).
inline constexpr bool TakesLocals(ExpressionOp op) {
    return op <= ExpressionOp::kLoad;
}

// A step: `code` is the operator plus kExpressionOpCount when a is a local's slot rather than a
// register, plus twice that when b is (ExpressionCode).
struct ExpressionStep {
    uint8_t code;
    uint8_t dst, a, b;
};
inline constexpr uint8_t ExpressionCode(ExpressionOp op, bool aLocal, bool bLocal) {
    return static_cast<uint8_t>(static_cast<uint8_t>(op) + kExpressionOpCount * ((aLocal ? 1 : 0) + (bLocal ? 2 : 0)));
}

// Where the value's words beside its real come from.
enum class ExpressionWords : uint8_t {
    kSlot,    // the local at `wordsAt`
    kCode,    // the number element of the code the program was read from (its words kept in `codeWords`)
    kItem,    // the array item the kArrayGet step whose result is register `wordsAt` read
    kReal,    // a new real
    kInteger, // a new 64-bit integer (the value is one)
};

union ExpressionRegister {
    double real;
    int64_t integer;
};

// What the array gets of a program look at: the machine's globals and the array get native found in
// this run (null: none yet, or the natives' quick calls are off).
struct ExpressionNatives {
    const RValue* globals;
    PLObjectBase* const* arrayGet;
};

// Registers [0, numbers) hold the numbers, the steps' results the ones after. The registers live in
// the program (a run writes them; nothing runs two programs at once).
struct ExpressionProgram {
    uint8_t locals = 0;  // the slots read, in `slots`
    uint8_t numbers = 0;
    uint8_t count = 0;   // steps, kEnd not counted
    uint8_t result = 0;  // the value's register
    ExpressionWords words = ExpressionWords::kReal;
    uint8_t reach = 0; // 1 + the highest slot read (0: none)
    int32_t wordsAt = 0;
    uint64_t codeWords = 0; // kCode: the number element's words beside its real
    uint8_t gets = 0; // the globals in `getGlobals`, each to hold the array get
    const ExpressionNatives* natives = nullptr; // (with gets)
    uint8_t slots[kExpressionLocals] = {};
    int32_t getGlobals[kExpressionGets] = {};
    ExpressionStep steps[kExpressionSteps + 1] = {};
    ExpressionRegister registers[kExpressionRegisters] = {};
    uint64_t itemWords[kExpressionRegisters] = {}; // kArrayGet's: the item's words beside its real
    // The runs that gave a value and those that could not; the entry the program's entry took the place
    // of (a decoded entry's bytes), which takes it back when the program mostly cannot run.
    uint32_t runs = 0;
    uint32_t failures = 0;
    alignas(8) unsigned char replaced[48] = {};
};



// What a program gave: its value, or nothing done (ran false).
struct ExpressionResult {
    bool ran;
    ExpressionRegister value;
};
// Runs the program on the frame's locals (`slots`: its slot 0, with `room` values of the stack from
// there).
ExpressionResult RunExpression(ExpressionProgram& p, const RValue* slots, int32_t room);

// The integer quotient step: false when the divisor is 0 (the general path then reports it).
__attribute__((always_inline)) inline bool ExpressionIntegerDivide(ExpressionRegister x, ExpressionRegister y,
                                                                   ExpressionRegister& out) {
    const int64_t n = Real_TruncateToInt64(x.real), d = Real_TruncateToInt64(y.real);
    if (d == 0) return false;
    const int64_t q = (n == INT64_MIN && d == -1) ? n : n / d;
    out.real = q == 0 ? 0.0 : static_cast<double>(q);
    return true;
}

// The value's truth, as a jump-if-false takes it.
__attribute__((always_inline)) inline bool ExpressionTruth(const ExpressionProgram& p, ExpressionRegister value) {
    return p.words == ExpressionWords::kInteger ? value.integer > 0 : value.real > 0.5;
}

// The value as the instructions leave it on the stack (`slots`: the frame's slot 0).
__attribute__((always_inline)) inline RValue ExpressionValue(const ExpressionProgram& p, ExpressionRegister value,
                                                             const RValue* slots) {
    RValue v;
    switch (p.words) {
    case ExpressionWords::kSlot:
        RValue_CopyWords(&v, &slots[p.wordsAt]);
        v.real = value.real;
        return v;
    case ExpressionWords::kCode:
    case ExpressionWords::kItem:
        v = RValue_MakeReal(value.real);
        std::memcpy(reinterpret_cast<char*>(&v) + sizeof(double),
                    p.words == ExpressionWords::kCode ? &p.codeWords : &p.itemWords[p.wordsAt], sizeof(uint64_t));
        return v;
    case ExpressionWords::kReal:
        return RValue_MakeReal(value.real);
    case ExpressionWords::kInteger:
    default:
        return RValue_MakeInt64(value.integer);
    }
}

} // namespace lang
