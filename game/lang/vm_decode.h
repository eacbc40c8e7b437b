// The machine's private decoded form of a code array: one entry per element, read by the run loop
// before the element itself. An entry says what the instruction starting at that element does when
// its operands are the plain kinds the compiler writes (integral real slots and distances, real
// number literals, 64-bit integer opcodes), and fuses the common sequences of the compiler's code
// (local and number operands of an operator, a local or a number as the right operand of the value
// on top, a constant condition with its test, the operator's result stored into a local and popped,
// a local's postfix step as a statement,
// a comparison feeding a jump-if-false and its pops, a loop of one such statement with its step and
// condition, a global native called with local, number and operator arguments, the last of them
// perhaps such a call itself, an expression on locals and numbers with its push, store or test run as a
// small program: vm_decode_expressions.h) into one entry. Calls, invokes, returns, closures, upvalue reads, global stores, nil,
// the operators on the values on top and the instances' property reads and writes have entries
// too, so that the decoded path goes on through a method's body.
//
// An entry is only a shortcut: the loop takes it when the values on the stack allow (reals where
// the fused arithmetic needs them, slots within the stack) and otherwise runs the element at the
// same index through its general path, so the result is always the one the instructions one by
// one give. Every entry sits at the index of its first element, so any jump may land anywhere.
//
// DecodeCache keeps the decoded forms beside the code arrays they came from, each with a bit copy
// of the elements it was decoded from. A form is checked against its array (same items, same
// length, same element words) the first time it is asked for in a run and again after a
// collection has started, and decoded afresh when the array changed.
//
// Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/rvalue.h"
#include "game/lang/opcodes.h"
#include "game/lang/vm_expression_program.h"

class RefDynamicArrayOfRValue;

namespace lang {

enum class FastOp : uint8_t {
    kGeneric,           // the general path
    kGetLocal,          // push slot a
    kNumber,            // push the number operand
    kGetGlobal,         // push global a
    kLocalProperty,     // push the field of the instance in slot a named by the string at index b
                        // (c: the name's variable id once known, else -1)
    kJump,              // ip = jump (jump and loop; a constant condition with its test and pop)
    kJumpIfFalse,       // ip = next or jump by the top's truth, each with its pop when the code has one
    kPop,               // pop
    kSetLocalPop,       // slot a = top; pop
    kLocalLocal,        // push slot a (op) slot b
    kLocalNumber,       // push slot a (op) k
    kLocalLocalSet,     // slot c = slot a (op) slot b (set local c, pop)
    kLocalNumberSet,    // slot c = slot a (op) k
    kLocalLocalBranch,  // ip = next when slot a (op) slot b holds, else jump (jump-if-false, pops)
    kLocalNumberBranch, // the same with k
    kStepLocalBranch,   // a loop's step and condition: slot c = slot a (op) k, then ip = next when
                        // slot c (op2) slot b holds, else jump
    kStepNumberBranch,  // the same with k2 for slot b
    kLoopLocalSet,      // a loop of one statement: kLocalLocalSet whose next is a kStep*Branch entry
                        // that goes back to this one while its condition holds (turns run in one
                        // dispatch)
    kLoopNumberSet,     // the same with kLocalNumberSet
    kCall,              // call the value below the a arguments on top (the general call)
    kReturn,            // return from the frame
    kInvoke,            // invoke the method named by the element at index b with a arguments
    kClosure,           // make a closure (the general closure instruction; its operands follow)
    kGetUpvalue,        // push the value of the running closure's upvalue a
    kSetGlobal,         // global a = top (the general global store)
                        // (c: the name's variable id once known, else -1)
    kNil,               // push nil
    kOperator,          // the operator op on the two values on top: two reals (the opcodes from
                        // OP_EQUAL to OP_DIVIDE and OP_MODULO), or for equality nil or an
                        // instance against nil or another object
    kProperty,          // the top instance becomes its field named by the string at index b (c as
                        // for kLocalProperty)
    kSetProperty,       // the instance below the top takes the top as its field named by the
                        // string at index b (c as for kLocalProperty); the value replaces the
                        // instance on the stack, or with kPopAfterSet both go (the pop after it)
    kOperatorSet,       // kOperator whose result is stored into slot c and popped (set local, pop);
                        // jump: the index of the set-local's own entry
    kConstant,          // push the constant operand (a string or any other constant)
    kJoinConstant,      // a string constant then an addition: the string on top joined with the
                        // string at index b
    kLocalJoin,         // push slot a joined with the string at index b (a local, a string
                        // constant, an addition)
    kNestedNumberSet,   // slot c = slot a (op) (slot b (op2) k): a local, a kLocalNumber push, an
                        // operator, set local c and pop
    kSetUpvalue,        // the running closure's upvalue a takes the top as its value (with
                        // kPopAfterSet, the pop after it too)
    kSuperInvoke,       // invoke the superclass's method named by the element at index b with a
                        // arguments (c as for kLocalProperty)
    kNativeCall,        // a call of global a with b arguments, each the value of an entry from
                        // index c on (kGetLocal, kNumber, kReal, kLocalLocal, kLocalNumber), run by the
                        // native's quick call on those values where they are, without pushing
                        // them; otherwise kGetGlobal, continuing at c. With kNestedCall the
                        // last argument is a kNativeCall entry (without a pop or a call of its
                        // own among its arguments) whose result is passed on
    kNilBranch,         // nil, the operator op (== or !=) on the value on top and nil, then a
                        // jump-if-false with its pops: the value goes, ip = next when op holds,
                        // else jump
    kLocalAndProperty,  // push slot a, then its instance's field named by the string at index b
                        // (c as for kLocalProperty): a get-local then kLocalProperty of the same slot
    kFieldUpdate,       // slot a's instance's field named by the string at index b (c as for
                        // kLocalProperty) = that field (op) the value of the entry at index
                        // `condition` (kGetLocal, kNumber, kLocalLocal, kLocalNumber), for reals:
                        // kLocalAndProperty, that entry, the operator, then set-property of the
                        // same name with its pop
    kReal,              // push the real k (true and false: 1 and 0)
    kNot,               // the real on top becomes 1 when it is false, else 0
    kDuplicate,         // push the value on top again
    kFieldBranch,       // kLocalProperty then kJumpIfFalse (flags: its pops; op as for kNilBranch when
                        // op is not 0, kNilBranch then): the field's truth, or its test against nil,
                        // taken without pushing it where the branch pops it; ip = next or jump; the
                        // field's hint in `condition`
    kOperatorLocal,     // the value on top becomes itself (op) slot a, for two reals (a get-local,
                        // an operator)
    kOperatorNumber,    // the value on top becomes itself (op) k, for a real (a number, an operator)
    kArrayGet,          // a kNativeCall entry (not nested) whose global was found to be the array get:
                        // its common case runs on the arguments where they are (with kPlainArguments)
                        // or as the entry gathers them, everything else runs the kNativeCall body
                        // (the entry is one still)
    kArraySet,          // the same for the array set
    kArraySetGet,       // the same for a kNestedCall entry with kPlainArguments: the array set whose
                        // value is the array get's result (the inner entry's arguments any it takes)
    kArraySetCall,      // a kCall entry whose callee was found to be the array set with its three
                        // arguments on top: its common case runs on them there, everything else runs
                        // the kCall body (the entry is one still)
    kArrayLength,       // as kArrayGet, for the array length with its one argument plain
    kLocalInner,        // push slot a (op) (slot b (op2) slot c, or k without kInnerLocal): a get-local,
                        // kLocalLocal or kLocalNumber, an operator (game/lang/vm_decode_numbers.h);
                        // condition: the index of the inner operator's own entry
    kOperandSet,        // slot c = the value on top (op) slot a (with kInnerLocal) or k, popped:
                        // kOperatorLocal or kOperatorNumber, then set-local and pop; condition: the
                        // index of the set-local's own entry
    kInnerOperator,     // the value on top becomes itself (op) (slot a (op2) slot b, or k without
                        // kInnerLocal), for reals: kLocalLocal or kLocalNumber, an operator;
                        // condition: the index of the operator's own entry, stepSteps: the
                        // dispatches of the inner operator's push alone
    kFieldOperator,     // the value on top becomes itself (op) the field of the instance in slot a
                        // named by the string at index b (c and jump as for kLocalProperty), for
                        // reals: kLocalProperty then an operator (game/lang/vm_decode_objects.h);
                        // condition and stepSteps as for kInnerOperator
    kInnerSet,          // kLocalInner (its own fields) whose next entry is kOperandSet, run together:
                        // r = (r + x / r) * 0.5
    kArrayPush,         // as kArrayGet, for the array push (the quick push within the item limit) with
                        // its two arguments plain
    kArrayPop,          // as kArrayGet, for the array pop with its one argument plain
    kOperatorUpvalue,   // the value on top becomes itself (op) the running closure's upvalue a, for
                        // two reals (a get-upvalue, an operator)
    kUpvalueUpdate,     // upvalue a = upvalue a (op) the operand op2 names (kUpdateBy*), for reals: a
                        // get-upvalue, a get-upvalue, get-local or number, an operator, a set-upvalue
                        // of a and its pop
    kOperandChain,      // kOperatorLocal (with kInnerLocal) or kOperatorNumber whose next c - 1 entries
                        // are such entries too, run together on a real on top: x / 2 + i + 1
    kClosureCall,       // a kNativeCall entry (not nested) whose global was found to hold a closure known
                        // from the run that takes its b arguments: the callee and the arguments are
                        // pushed as their entries push them and the closure's frame opens, the caller
                        // going on at `condition` (the call's own next); stepSteps: the dispatches
                        // before the call's own. Anything else runs the kNativeCall body (the entry is
                        // one again)
    kOperatorPair,      // kOperator whose next entry is kOperatorSet, for reals (x, y, z on top): slot c =
                        // x (op2) (y (op) z), the three popped; condition: the set's next, stepSteps: the
                        // dispatches of both. Anything else runs the operator's body (next and steps its own)
    kCaseTest,          // a case test of a switch: the value on top (the subject) against the constant
                        // element at index b (a string or a number): a duplicate, the constant, ==, a
                        // jump-if-false and its pops on both ways; ip = next when they are equal, else
                        // jump, the subject staying on top. The tests of a switch run one after the
                        // other in the one entry
    kExpression,        // an expression on locals, numbers, true and false run as a program
                        // (game/lang/vm_decode_expressions.h), its value pushed
    kExpressionSet,     // the same, its value stored into slot c and popped (with kPopAfterSet, then
                        // the pop after the store)
    kExpressionBranch,  // the same, tested by the jump-if-false after it: ip = next when it is true,
                        // else jump (steps and stepSteps the dispatches of each way)
    kStepByLocalBranch, // as kStep*Branch, the step by a local: slot c = slot a (op) the slot StepOperand
                        // names, then ip = next when slot c (op2) slot b (with kLimitLocal) or k2 holds
                        // (not a step of the loops of numbers, game/lang/vm_run_loops.h)
    kArrayGetBranch,    // a call of global a (the array get) on the array in slot b at index c (a slot,
                        // or -1 - the index of a number element), perhaps a not (op 1), then a
                        // jump-if-false: the real item's truth, without pushing it, ip = next when it
                        // holds, else jump (vm_decode_expressions.h); condition: the index after the
                        // global's push, op2: 1 + the highest slot read
    kPops,              // a run of a pops (a block's locals at its end), taken one after the other
};
inline constexpr size_t kFastOpCount = static_cast<size_t>(FastOp::kPops) + 1;
// DecodedOp::op2 of kUpvalueUpdate: its right operand.
inline constexpr uint8_t kUpdateByUpvalue = 0; // upvalue b
inline constexpr uint8_t kUpdateByLocal = 1;   // slot b
inline constexpr uint8_t kUpdateByNumber = 2;  // k
// The arguments a kNativeCall entry takes at most.
inline constexpr int kNativeCallArguments = 3;

// Bits of DecodedOp::flags for kJumpIfFalse.
inline constexpr uint8_t kPopOnFallThrough = 1;
inline constexpr uint8_t kPopOnJump = 2;
// A bit of DecodedOp::flags for kSetProperty, kSetUpvalue, kNativeCall, kSetLocalPop, kLocalLocalSet
// and kLocalNumberSet: the entry stands for the pop after it too. For kCall it says that the entry after
// it is a pop, which a native's quick call made in the entry does at once.
inline constexpr uint8_t kPopAfterSet = 4;
// A bit of DecodedOp::flags for kNativeCall: its last argument is another native's call.
inline constexpr uint8_t kNestedCall = 8;
// A bit of DecodedOp::flags for kStep*Branch: the loop's turns may run in RunNumberLoop
// (game/lang/vm_run_loops.h); cleared when its locals were found not ready.
inline constexpr uint8_t kNumberLoop = 16;
// A bit of DecodedOp::flags for kStepByLocalBranch: its condition's right operand is slot b (else k2).
inline constexpr uint8_t kLimitLocal = 1;

struct DecodedOp {
    FastOp kind = FastOp::kGeneric;
    uint8_t op = 0;              // the operator opcode of the fused forms
    uint8_t steps = 1;           // the run loop's dispatches the entry stands for (the clock counts them)
    uint8_t flags = 0;           // kJumpIfFalse: the pops; kSetProperty: kPopAfterSet; kNativeCall:
                                 // kPopAfterSet, kNestedCall
    uint8_t op2 = 0;             // kStep*Branch: the comparison; kNativeCall with kPlainArguments: the
                                 // slots its arguments reach (game/lang/vm_native_arguments.h)
    uint8_t stepSteps = 0;       // kStep*Branch: the dispatches of the step alone; kNativeCall with
                                 // kNestedCall and kClosureCall: the dispatches before the call's own
                                 // entry
    uint8_t loopBefore = 0;      // kStep*Branch with kNumberLoop: the loop's entries lie within
    uint8_t loopAfter = 0;       // [index - loopBefore, index + loopAfter] (index: the entry's own)
    int32_t a = 0, b = 0, c = 0; // slot operands
    int32_t next = 0;            // the index after the entry's elements
    int32_t jump = 0;            // the index a taken jump continues at; for the property entries
                                 // and kInvoke, the place their field was found last (a hint)
    int32_t condition = 0;       // kStep*Branch: the index of the condition's own entry; kNativeCall
                                 // with kNestedCall: the index of the call's own entry; kClosureCall:
                                 // the index after the call's own entry
    double k = 0;                // the number operand
    double k2 = 0;               // kStepNumberBranch: the condition's number operand
};
static_assert(sizeof(DecodedOp) == 48, "decoded entries stay within 48 bytes");

// The slot of a kStepByLocalBranch step's right operand, kept in the bytes of k, which the entry does not
// otherwise use.
__attribute__((always_inline)) inline int32_t StepOperand(const DecodedOp& d) {
    int32_t slot;
    std::memcpy(&slot, &d.k, sizeof slot);
    return slot;
}
inline void SetStepOperand(DecodedOp& d, int32_t slot) {
    d.k = 0;
    std::memcpy(&d.k, &slot, sizeof slot);
}

// The remainder of x / y with the sign of x, as fmod gives it, when both are whole numbers within 2^53
// and y is not 0 (the integer remainder, the same number: fmod is exact, and far quicker), in r; false,
// r untouched, for every other pair.
__attribute__((always_inline)) inline bool WholeModulo(double x, double y, double& r) {
    constexpr double kWhole = 9007199254740992.0; // 2^53
    if (!(std::fabs(x) < kWhole && std::fabs(y) < kWhole)) return false;
    const int64_t ix = static_cast<int64_t>(x), iy = static_cast<int64_t>(y);
    if (static_cast<double>(ix) != x || static_cast<double>(iy) != y || iy == 0) return false;
    const double m = static_cast<double>(ix % iy);
    r = m == 0 ? std::copysign(0.0, x) : m;
    return true;
}

// The remainder of x / y with the sign of x, as fmod gives it, for y other than zero.
__attribute__((always_inline)) inline double RealModulo(double x, double y) {
    double r;
    return WholeModulo(x, y, r) ? r : std::fmod(x, y);
}

// x (op) y for two reals as the run loop's operators give them, for the opcodes from OP_EQUAL to
// OP_DIVIDE and OP_MODULO. False when the general path has to run instead: division or remainder
// by zero, a comparison with a NaN. Comparisons treat numbers within 1e-05 as equal and give 1 or 0.
__attribute__((always_inline)) inline bool RealBinary(int64_t op, double x, double y, double& r) {
    // The loops' own operators first, then the rest.
    if (op == OP_ADD) {
        r = x + y;
        return true;
    }
    const double d = x - y;
    if (op == OP_SUBTRACT) {
        r = d;
        return true;
    }
    if (op == OP_MULTIPLY) {
        r = x * y;
        return true;
    }
    if (op == OP_DIVIDE) {
        if (y == 0) return false;
        r = x / y;
        return true;
    }
    if (op == OP_MODULO) {
        if (y == 0) return false;
        r = RealModulo(x, y);
        return true;
    }
    if (std::isnan(d)) return false;
    const int c = std::fabs(d) <= 1e-05 ? 0 : (d > 0 ? 1 : -1);
    bool t = false;
    switch (op) {
    case OP_EQUAL:
        t = c == 0;
        break;
    case OP_NOT_EQUAL:
        t = c != 0;
        break;
    case OP_GREATER:
        t = c > 0;
        break;
    case OP_LESS:
        t = c < 0;
        break;
    case OP_GREATER_EQUAL:
        t = c >= 0;
        break;
    case OP_LESS_EQUAL:
        t = c <= 0;
        break;
    default:
        return false;
    }
    r = t ? 1.0 : 0.0;
    return true;
}

// The comparisons from OP_EQUAL to OP_LESS_EQUAL on d = x - y: each holds when lo <= d <= hi, or
// (invert) when that does not hold. Numbers within 1e-05 are equal.
struct RealComparison {
    double lo, hi;
    bool invert;
};
inline constexpr double kInfinity = __builtin_inf();
inline constexpr RealComparison kRealComparisons[] = {
    {-1e-05, 1e-05, false},     // equal
    {-1e-05, 1e-05, true},      // not equal
    {-kInfinity, 1e-05, true},  // greater: not d <= 1e-05
    {-1e-05, kInfinity, true},  // less: not d >= -1e-05
    {-1e-05, kInfinity, false}, // greater or equal
    {-kInfinity, 1e-05, false}, // less or equal
};

// x (op) y for a comparison opcode, as RealBinary gives it (true when it holds); false in `ok`
// when the general path has to run (a NaN, another opcode). No jump on the opcode: the bounds
// come from a table.
__attribute__((always_inline)) inline bool RealCompare(int64_t op, double x, double y, bool& ok) {
    const uint64_t at = static_cast<uint64_t>(op - OP_EQUAL);
    const double d = x - y;
    ok = at < 6 && !std::isnan(d);
    if (at >= 6) return false;
    const RealComparison& c = kRealComparisons[at];
    return ((d >= c.lo) & (d <= c.hi)) != c.invert;
}

// What the decoder may ask the machine that runs the forms: whether global g holds the array get now (a
// guess that picks the entries; they look again when they run), and what the expression programs' array
// gets look at (vm_expression_program.h).
struct DecodeContext {
    bool (*holdsArrayGet)(const void* machine, int32_t global) = nullptr;
    const void* machine = nullptr;
    const ExpressionNatives* natives = nullptr;
};

// The decoded form of `length` code elements: one entry per element and one after them that runs
// the general path (every entry's next and jump lie within [0, length]); the programs of its
// expression entries in `programs`, which the entries point at.
void DecodeCode(const RValue* items, int32_t length, const DecodeContext& context, std::vector<DecodedOp>& out,
                std::vector<ExpressionProgram>& programs);

class DecodeCache {
  public:
    // The decoded form of the array (null for null), checked as described above. The entries stay
    // where they are while the cache lives; a changed array is decoded into a new block.
    DecodedOp* For(const RefDynamicArrayOfRValue* code);
    // Off: For gives null for every array, so every element takes the general path.
    void SetEnabled(bool on) { m_enabled = on; }
    // What the decoding of later forms asks the machine.
    void SetContext(const DecodeContext& context) { m_context = context; }
    // The next For of every array checks its form against the array again.
    void Recheck() { ++m_stamp; }
    // True when the cache holds many forms; Trim then drops every form but those the given frames run.
    bool WantsTrim() const;
    void Trim(const DecodedOp* const* inUse, int count);

  private:
    struct Form {
        std::vector<RValue> words; // bit copies of the elements decoded
        std::vector<DecodedOp> ops;
        std::vector<ExpressionProgram> programs;
        const RValue* items = nullptr;
        uint64_t stamp = 0;
        uint32_t collection = 0;
    };
    std::unordered_map<const RefDynamicArrayOfRValue*, std::unique_ptr<Form>> m_forms;
    // Forms replaced while a frame may still run them, released with the cache.
    std::vector<std::unique_ptr<Form>> m_retired;
    uint64_t m_stamp = 1;
    bool m_enabled = true;
    DecodeContext m_context;
};

} // namespace lang
