#include "game/lang/vm_decode_expressions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "engine/core/number_conversion.h"
#include "engine/core/script_array.h"
#include "engine/library/array_quick.h"
#include "game/lang/opcodes.h"
#include "game/lang/vm.h"
#include "game/lang/vm_decode_elements.h"
#include "game/lang/vm_native_arguments.h"
#include "game/lang/vm_run_loops.h"

namespace lang {

ExpressionResult RunExpression(ExpressionProgram& p, const RValue* slots, int32_t room) {
    if (static_cast<int32_t>(p.reach) > room) return ExpressionResult{};
    ExpressionRegister* const r = p.registers;
    const ExpressionStep* s = p.steps;
    // Each step's body, by its code: the operators with their operands in registers, then with a in a
    // local, b in a local, both in locals (ExpressionCode). Each body ends with its own jump to the next
    // step's.
#define OPERATORS(M)                                                                                 \
    &&add##M, &&subtract##M, &&multiply##M, &&divide##M, &&modulo##M, &&integerDivide##M, &&equal##M, \
        &&notEqual##M, &&greater##M, &&less##M, &&greaterEqual##M, &&lessEqual##M, &&negate##M,      \
        &&notReal##M, &&toInteger##M, &&arrayGet##M, &&load##M, &&notInteger##M, &&truth##M, &&bitAnd##M, &&bitOr##M, \
        &&bitXor##M, &&shiftLeft##M, &&shiftRight##M, &&bitNot##M, &&logicalAnd##M, &&logicalOr##M,  \
        &&logicalXor##M, &&boolAnd##M, &&boolOr##M, &&boolXor##M, &&arrayGets##M, &&end##M
    static const void* const kBodies[] = {OPERATORS(RR), OPERATORS(LR), OPERATORS(RL), OPERATORS(LL)};
#undef OPERATORS
    static_assert(std::size(kBodies) == 4 * kExpressionOpCount);
#define NEXT_STEP()                                                                                  \
    do {                                                                                             \
        ++s;                                                                                         \
        goto* kBodies[s->code];                                                                      \
    } while (0)
// An operand: a register, or a local that has to hold a real.
#define REGISTER(v, i) const ExpressionRegister v = r[i]
#define LOCAL(v, i)                                                                                  \
    const RValue& v##Value = slots[i];                                                               \
    if (v##Value.Kind() != VALUE_REAL) return ExpressionResult{};                                                 \
    ExpressionRegister v;                                                                            \
    v.real = v##Value.real
#define OUT r[s->dst]
// The bodies of an operator whose operands may be locals (`unary`: b unused), and of one that takes
// registers only.
#define WITH_LOCALS(name, ...)                                                                       \
    name##RR : {                                                                                     \
        REGISTER(x, s->a);                                                                           \
        REGISTER(y, s->b);                                                                           \
        __VA_ARGS__;                                                                                 \
        NEXT_STEP();                                                                                 \
    }                                                                                                \
    name##LR : {                                                                                     \
        LOCAL(x, s->a);                                                                              \
        REGISTER(y, s->b);                                                                           \
        __VA_ARGS__;                                                                                 \
        NEXT_STEP();                                                                                 \
    }                                                                                                \
    name##RL : {                                                                                     \
        REGISTER(x, s->a);                                                                           \
        LOCAL(y, s->b);                                                                              \
        __VA_ARGS__;                                                                                 \
        NEXT_STEP();                                                                                 \
    }                                                                                                \
    name##LL : {                                                                                     \
        LOCAL(x, s->a);                                                                              \
        LOCAL(y, s->b);                                                                              \
        __VA_ARGS__;                                                                                 \
        NEXT_STEP();                                                                                 \
    }
#define UNARY_WITH_LOCALS(name, ...)                                                                 \
    name##RR : {                                                                                     \
        REGISTER(x, s->a);                                                                           \
        __VA_ARGS__;                                                                                 \
        NEXT_STEP();                                                                                 \
    }                                                                                                \
    name##LR : {                                                                                     \
        LOCAL(x, s->a);                                                                              \
        __VA_ARGS__;                                                                                 \
        NEXT_STEP();                                                                                 \
    }                                                                                                \
    name##RL : name##LL : return ExpressionResult{};
#define REGISTERS_ONLY(name, ...)                                                                    \
    name##RR : {                                                                                     \
        REGISTER(x, s->a);                                                                           \
        REGISTER(y, s->b);                                                                           \
        __VA_ARGS__;                                                                                 \
        NEXT_STEP();                                                                                 \
    }                                                                                                \
    name##LR : name##RL : name##LL : return ExpressionResult{};
#define UNARY_REGISTER_ONLY(name, ...)                                                               \
    name##RR : {                                                                                     \
        REGISTER(x, s->a);                                                                           \
        __VA_ARGS__;                                                                                 \
        NEXT_STEP();                                                                                 \
    }                                                                                                \
    name##LR : name##RL : name##LL : return ExpressionResult{};
// The comparisons: numbers within 1e-05 are equal; a NaN takes the general path.
#define COMPARISON(name, holds)                                                                      \
    WITH_LOCALS(                                                                                     \
        name, const double d = x.real - y.real; if (std::isnan(d)) return ExpressionResult{}; OUT.real = (holds) ? 1.0 : 0.0)

    goto* kBodies[s->code];
    WITH_LOCALS(add, OUT.real = x.real + y.real)
    WITH_LOCALS(subtract, OUT.real = x.real - y.real)
    WITH_LOCALS(multiply, OUT.real = x.real * y.real)
    WITH_LOCALS(divide, if (y.real == 0) return ExpressionResult{}; OUT.real = x.real / y.real)
    // The remainder of whole numbers within 2^53 only (RealModulo's quick case); others take the
    // general path, so that the steps call nothing.
    WITH_LOCALS(modulo, if (!WholeModulo(x.real, y.real, OUT.real)) return ExpressionResult{})
    WITH_LOCALS(integerDivide, if (!ExpressionIntegerDivide(x, y, OUT)) return ExpressionResult{})
    COMPARISON(equal, (d >= -1e-05) & (d <= 1e-05))
    COMPARISON(notEqual, !((d >= -1e-05) & (d <= 1e-05)))
    COMPARISON(greater, d > 1e-05)
    COMPARISON(less, d < -1e-05)
    COMPARISON(greaterEqual, d >= -1e-05)
    COMPARISON(lessEqual, d <= 1e-05)
    UNARY_WITH_LOCALS(negate, OUT.real = -x.real)
    UNARY_WITH_LOCALS(notReal, OUT.real = x.real > 0.5 ? 0.0 : 1.0)
    UNARY_WITH_LOCALS(toInteger, OUT.integer = Real_TruncateToInt64(x.real))
    // The item of the array in slot a at index b (a real in a register or a local), as the array get's
    // common case gives it (Array_GetItemQuick: the index error cleared, the array claimed), when it is
    // a real; its words beside the real are kept for the value.
#define ARRAY_GET()                                                                                  \
    do {                                                                                             \
        const RValue& arrayValue = slots[s->a];                                                      \
        RefDynamicArrayOfRValue* array = arrayValue.arr;                                             \
        if (arrayValue.Kind() != VALUE_ARRAY || !array || !(y.real >= 0 && y.real < static_cast<double>(array->length))) \
            return ExpressionResult{};                                                               \
        const RValue& item = array->items[static_cast<int32_t>(y.real)];                             \
        if (item.Kind() != VALUE_REAL) return ExpressionResult{};                                    \
        g_ArrayIndexError.failed = 0;                                                                \
        Array_ClaimIfUnowned(array);                                                                 \
        OUT.real = item.real;                                                                        \
        std::memcpy(&p.itemWords[s->dst], reinterpret_cast<const char*>(&item) + sizeof(double), sizeof(uint64_t)); \
        NEXT_STEP();                                                                                 \
    } while (0)
arrayGetLR : {
    REGISTER(y, s->b);
    ARRAY_GET();
}
arrayGetLL : {
    LOCAL(y, s->b);
    ARRAY_GET();
}
arrayGetRR:
arrayGetRL:
    return ExpressionResult{};
#undef ARRAY_GET
    UNARY_WITH_LOCALS(load, OUT = x)
    UNARY_REGISTER_ONLY(notInteger, OUT.real = x.integer > 0 ? 0.0 : 1.0)
    UNARY_REGISTER_ONLY(truth, OUT.real = x.integer > 0 ? 1.0 : 0.0)
    REGISTERS_ONLY(bitAnd, OUT.integer = x.integer & y.integer)
    REGISTERS_ONLY(bitOr, OUT.integer = x.integer | y.integer)
    REGISTERS_ONLY(bitXor, OUT.integer = x.integer ^ y.integer)
    REGISTERS_ONLY(shiftLeft,
                   OUT.integer =
                       static_cast<int64_t>(static_cast<uint64_t>(x.integer) << (static_cast<uint64_t>(y.integer) & 63u)))
    REGISTERS_ONLY(shiftRight, OUT.integer = x.integer >> (static_cast<uint64_t>(y.integer) & 63u))
    UNARY_REGISTER_ONLY(bitNot, OUT.integer = ~x.integer)
    REGISTERS_ONLY(logicalAnd, OUT.real = x.real > 0.5 && y.real > 0.5 ? 1.0 : 0.0)
    REGISTERS_ONLY(logicalOr, OUT.real = x.real > 0.5 || y.real > 0.5 ? 1.0 : 0.0)
    REGISTERS_ONLY(logicalXor, OUT.real = (x.real > 0.5) != (y.real > 0.5) ? 1.0 : 0.0)
    REGISTERS_ONLY(boolAnd, OUT.integer = (x.real > 0.5) & (y.real > 0.5))
    REGISTERS_ONLY(boolOr, OUT.integer = (x.real > 0.5) | (y.real > 0.5))
    REGISTERS_ONLY(boolXor, OUT.integer = (x.real > 0.5) ^ (y.real > 0.5))
arrayGetsRR : {
    // Each global the array gets call holds the array get found in this run.
    const RefDynamicArrayOfRValue* globals = RValue_GetArray(p.natives->globals);
    const PLObjectBase* known = *p.natives->arrayGet;
    if (!globals || !known || !g_nativeQuickCallsOn) return ExpressionResult{};
    for (int32_t i = 0; i < p.gets; ++i) {
        const uint32_t at = static_cast<uint32_t>(p.getGlobals[i]);
        if (at >= static_cast<uint32_t>(globals->length)) return ExpressionResult{};
        const RValue& global = globals->items[at];
        if (global.Kind() != VALUE_OBJECT || global.obj != known) return ExpressionResult{};
    }
    NEXT_STEP();
}
arrayGetsLR:
arrayGetsRL:
arrayGetsLL:
    return ExpressionResult{};
endRR:
    ++p.runs;
    return {true, r[p.result]};
endLR:
endRL:
endLL:
    return ExpressionResult{};
#undef COMPARISON
#undef UNARY_REGISTER_ONLY
#undef REGISTERS_ONLY
#undef UNARY_WITH_LOCALS
#undef WITH_LOCALS
#undef OUT
#undef LOCAL
#undef REGISTER
#undef NEXT_STEP
}

namespace {

// A value of the expression being read: a local's slot (its own words), or a register (while the
// expression is read a register is named by its kind in the top bit, numbers 0, steps 1, and its
// index among the registers of that kind; the names are made the program's once the counts are known).
constexpr uint8_t kNumberName = 0x00;
constexpr uint8_t kStepName = 0x80;
struct Operand {
    bool local;
    uint8_t name; // the slot, or the register's name
    bool integer;
    ExpressionWords words;
    int32_t wordsAt;
    bool truth;          // a real that is 1 or 0 (a comparison's or a logical operator's value, true, false)
    int32_t global = -1; // a global pushed to be called (the array get), its index
};

// An expression read from the code's elements.
class ExpressionReader {
public:
    ExpressionReader(const RValue* items, int32_t length, const DecodeContext& context)
        : m_items(items), m_length(length), m_context(context) {}

    // Reads the instructions from `start` on, up to `until` when it is not -1: the index after the
    // longest run of them that leaves one value with at least one operator applied (0 for none), and
    // the dispatches of that run in `steps`. With `until`, where the run must end, the program in
    // `program`.
    int32_t Read(int32_t start, int32_t until, int32_t& steps, ExpressionProgram* program) {
        // (What Finish copies is written before it is read; the counts start again.)
        m_program.locals = m_program.numbers = m_program.count = m_program.gets = m_program.reach = 0;
        m_height = 0;
        m_reads = 0;
        m_work = 0;
        m_calls = 0;
        m_gets = 0;
        int32_t at = start, dispatches = 0, longest = 0;
        while (until < 0 || at < until) {
            const int32_t after = Instruction(at);
            if (after == 0) break;
            at = after;
            ++dispatches;
            if (m_height == 1 && m_program.count > 0 && m_stack[0].global < 0) {
                longest = at;
                steps = dispatches;
                m_work = m_reads + m_program.count;
                m_gets = m_calls;
            }
            if (dispatches >= 200) break;
        }
        if (program && until >= 0 && at == until && m_height == 1) Finish(*program);
        return longest;
    }

    // The locals' reads and the steps of the run Read found, and its array gets.
    int32_t Work() const { return m_work; }
    int32_t Gets() const { return m_gets; }

private:
    // The instruction at `at` read onto the value stack: the index after it, 0 when it cannot be read
    // (an instruction of another kind, or beyond the program's limits).
    int32_t Instruction(int32_t at) {
        const int64_t op = OpAt(m_items, m_length, at);
        int32_t slot = 0;
        double number = 0;
        switch (op) {
        case OP_GET_LOCAL: {
            if (!IntAt(m_items, m_length, at + 1, slot) || slot < 0 || slot > 254 || !ReadsLocal(slot)) return 0;
            return Push({true, static_cast<uint8_t>(slot), false, ExpressionWords::kSlot, slot, false}) ? at + 2
                                                                                                          : 0;
        }
        case OP_NUMBER: {
            if (!RealAt(m_items, m_length, at + 1, number)) return 0;
            const int32_t name = NumberName(number);
            if (name < 0) return 0;
            return Push({false, static_cast<uint8_t>(name), false, ExpressionWords::kCode, at + 1,
                         number == 0 || number == 1})
                       ? at + 2
                       : 0;
        }
        case OP_TRUE:
        case OP_FALSE: {
            const int32_t name = NumberName(op == OP_TRUE ? 1.0 : 0.0);
            if (name < 0) return 0;
            return Push({false, static_cast<uint8_t>(name), false, ExpressionWords::kReal, 0, true}) ? at + 1 : 0;
        }
        case OP_GET_GLOBAL: {
            // The callee of an array get: a local (the array), the index and the call follow.
            int32_t global = 0;
            if (!IntAt(m_items, m_length, at + 1, global) || global < 0 || !m_context.holdsArrayGet ||
                !m_context.natives || !m_context.holdsArrayGet(m_context.machine, global))
                return 0;
            return Push({false, 0, false, ExpressionWords::kReal, 0, false, global}) ? at + 2 : 0;
        }
        case OP_CALL: {
            int32_t count = 0;
            return IntAt(m_items, m_length, at + 1, count) && count == 2 && ArrayGet() ? at + 2 : 0;
        }
        case OP_NOT:
        case OP_NEGATE:
        case OP_BITWISE_NOT:
            return Unary(op) ? at + 1 : 0;
        case OP_EQUAL:
        case OP_NOT_EQUAL:
        case OP_GREATER:
        case OP_LESS:
        case OP_GREATER_EQUAL:
        case OP_LESS_EQUAL:
        case OP_ADD:
        case OP_SUBTRACT:
        case OP_MULTIPLY:
        case OP_DIVIDE:
        case OP_MODULO:
        case OP_INTEGER_DIVIDE:
        case OP_BITWISE_AND:
        case OP_BITWISE_OR:
        case OP_BITWISE_XOR:
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT:
        case OP_LOGICAL_AND:
        case OP_LOGICAL_OR:
        case OP_LOGICAL_XOR:
            return Binary(op) ? at + 1 : 0;
        default:
            return 0;
        }
    }

    bool Push(const Operand& value) {
        if (m_height >= kExpressionRegisters) return false;
        m_stack[m_height++] = value;
        return true;
    }

    // The local is among the slots the program reads (within the limit).
    bool ReadsLocal(int32_t slot) {
        ++m_reads;
        for (int32_t i = 0; i < m_program.locals; ++i)
            if (m_program.slots[i] == slot) return true;
        if (m_program.locals >= kExpressionLocals) return false;
        m_program.slots[m_program.locals++] = static_cast<uint8_t>(slot);
        m_program.reach = std::max<uint8_t>(m_program.reach, static_cast<uint8_t>(slot + 1));
        return true;
    }
    // The register of the number (one per value, bit for bit), -1 past the limit.
    int32_t NumberName(double number) {
        for (int32_t i = 0; i < m_program.numbers; ++i)
            if (std::memcmp(&m_numbers[i], &number, sizeof number) == 0) return kNumberName | i;
        if (m_program.numbers >= kExpressionNumbers) return -1;
        m_numbers[m_program.numbers] = number;
        return kNumberName | m_program.numbers++;
    }
    // The steps an operator needs: its own, and a load for each local operand when it takes none.
    static int32_t StepsFor(ExpressionOp op, const Operand& x, const Operand& y, bool binary) {
        return 1 + (TakesLocals(op) ? 0 : (x.local ? 1 : 0) + (binary && y.local ? 1 : 0));
    }
    // A step of the program (StepsFor of them room left): the name of its result's register.
    uint8_t Step(ExpressionOp op, Operand x, Operand y) {
        if (!TakesLocals(op)) {
            if (x.local) x = Loaded(x);
            if (y.local) y = Loaded(y);
        }
        m_program.steps[m_program.count] = {ExpressionCode(op, x.local, y.local),
                                            static_cast<uint8_t>(kStepName | m_program.count), x.name, y.name};
        return static_cast<uint8_t>(kStepName | m_program.count++);
    }
    Operand Loaded(Operand x) {
        x.name = Step(ExpressionOp::kLoad, x, x);
        x.local = false;
        return x;
    }
    // Room for `steps` more steps (and, once the program has array gets, the look at their globals).
    bool Room(int32_t steps) const {
        return m_program.count + steps + (m_program.gets != 0 ? 1 : 0) <= kExpressionSteps;
    }

    // A call of the global below a local and an index with two arguments, run as the array get.
    bool ArrayGet() {
        if (m_height < 3) return false;
        const Operand callee = m_stack[m_height - 3];
        const Operand array = m_stack[m_height - 2];
        const Operand index = m_stack[m_height - 1];
        if (callee.global < 0 || !array.local || index.global >= 0 || index.integer ||
            !Room(m_program.gets == 0 ? 2 : 1))
            return false;
        int32_t known = 0;
        while (known < m_program.gets && m_program.getGlobals[known] != callee.global) ++known;
        if (known == m_program.gets) {
            if (m_program.gets >= kExpressionGets) return false;
            m_program.getGlobals[m_program.gets++] = callee.global;
        }
        const uint8_t name = static_cast<uint8_t>(kStepName | m_program.count);
        m_program.steps[m_program.count++] = {ExpressionCode(ExpressionOp::kArrayGet, true, index.local), name,
                                              array.name, index.name};
        m_height -= 2;
        m_stack[m_height - 1] = {false, name, false, ExpressionWords::kItem, name, false};
        ++m_calls;
        return true;
    }

    bool Unary(int64_t op) {
        if (m_height < 1) return false;
        const Operand x = m_stack[m_height - 1];
        if (x.global >= 0) return false;
        if (op == OP_NOT) {
            const ExpressionOp notOp = x.integer ? ExpressionOp::kNotInteger : ExpressionOp::kNot;
            if (!Room(StepsFor(notOp, x, x, false))) return false;
            m_stack[m_height - 1] = {false, Step(notOp, x, x), false, ExpressionWords::kReal, 0, true};
        } else if (op == OP_NEGATE) {
            if (x.integer || !Room(1)) return false;
            m_stack[m_height - 1] = {false, Step(ExpressionOp::kNegate, x, x), false, ExpressionWords::kReal, 0, false};
        } else {
            if (!Room(x.integer ? 1 : 2)) return false;
            const Operand integer = x.integer ? x : ToInteger(x);
            m_stack[m_height - 1] = {false, Step(ExpressionOp::kBitNot, integer, integer), true,
                                     ExpressionWords::kInteger, 0, false};
        }
        return true;
    }
    Operand ToInteger(const Operand& x) {
        return {false, Step(ExpressionOp::kToInteger, x, x), true, ExpressionWords::kInteger, 0, false};
    }
    Operand Truth(const Operand& x) {
        return {false, Step(ExpressionOp::kTruth, x, x), false, ExpressionWords::kReal, 0, true};
    }

    bool Binary(int64_t op) {
        if (m_height < 2) return false;
        const Operand x = m_stack[m_height - 2];
        const Operand y = m_stack[m_height - 1];
        if (x.global >= 0 || y.global >= 0) return false;
        Operand result{};
        switch (op) {
        case OP_INTEGER_DIVIDE:
        case OP_EQUAL:
        case OP_NOT_EQUAL:
        case OP_GREATER:
        case OP_LESS:
        case OP_GREATER_EQUAL:
        case OP_LESS_EQUAL:
        case OP_ADD:
        case OP_SUBTRACT:
        case OP_MULTIPLY:
        case OP_DIVIDE:
        case OP_MODULO: {
            if (x.integer || y.integer || !Room(1)) return false;
            // The left operand's words stay (a new real for the integer quotient).
            result = op == OP_INTEGER_DIVIDE ? Operand{false, 0, false, ExpressionWords::kReal, 0, false} : x;
            result.local = false;
            result.name = Step(RealOp(op), x, y);
            result.truth = op >= OP_EQUAL && op <= OP_LESS_EQUAL;
            break;
        }
        case OP_BITWISE_AND:
        case OP_BITWISE_OR:
        case OP_BITWISE_XOR:
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT: {
            if (x.truth && y.truth && op != OP_SHIFT_LEFT && op != OP_SHIFT_RIGHT) {
                // Two truth values (a < b && c < d): their integers are the same 1 or 0.
                const ExpressionOp truthOp = op == OP_BITWISE_AND  ? ExpressionOp::kBoolAnd
                                             : op == OP_BITWISE_OR ? ExpressionOp::kBoolOr
                                                                   : ExpressionOp::kBoolXor;
                if (!Room(StepsFor(truthOp, x, y, true))) return false;
                result = {false, Step(truthOp, x, y), true, ExpressionWords::kInteger, 0, false};
                break;
            }
            if (!Room(1 + (x.integer ? 0 : 1) + (y.integer ? 0 : 1))) return false;
            const Operand a = x.integer ? x : ToInteger(x);
            const Operand b = y.integer ? y : ToInteger(y);
            const ExpressionOp integerOp = op == OP_BITWISE_AND  ? ExpressionOp::kBitAnd
                                           : op == OP_BITWISE_OR ? ExpressionOp::kBitOr
                                           : op == OP_BITWISE_XOR ? ExpressionOp::kBitXor
                                           : op == OP_SHIFT_LEFT  ? ExpressionOp::kShiftLeft
                                                                  : ExpressionOp::kShiftRight;
            result = {false, Step(integerOp, a, b), true, ExpressionWords::kInteger, 0, false};
            break;
        }
        default: { // the logical operators
            const ExpressionOp logicalOp = op == OP_LOGICAL_AND  ? ExpressionOp::kAnd
                                           : op == OP_LOGICAL_OR ? ExpressionOp::kOr
                                                                 : ExpressionOp::kXor;
            if (!Room(StepsFor(logicalOp, x, y, true) + (x.integer ? 1 : 0) + (y.integer ? 1 : 0))) return false;
            const Operand a = x.integer ? Truth(x) : x;
            const Operand b = y.integer ? Truth(y) : y;
            result = {false, Step(logicalOp, a, b), false, ExpressionWords::kReal, 0, true};
            break;
        }
        }
        --m_height;
        m_stack[m_height - 1] = result;
        return true;
    }

    static ExpressionOp RealOp(int64_t op) {
        switch (op) {
        case OP_ADD:
            return ExpressionOp::kAdd;
        case OP_SUBTRACT:
            return ExpressionOp::kSubtract;
        case OP_MULTIPLY:
            return ExpressionOp::kMultiply;
        case OP_DIVIDE:
            return ExpressionOp::kDivide;
        case OP_MODULO:
            return ExpressionOp::kModulo;
        case OP_INTEGER_DIVIDE:
            return ExpressionOp::kIntegerDivide;
        default: // the comparisons, in the order of their opcodes
            return static_cast<ExpressionOp>(static_cast<int64_t>(ExpressionOp::kEqual) + (op - OP_EQUAL));
        }
    }

    // The program with its registers named as it runs them.
    void Finish(ExpressionProgram& program) {
        const uint8_t numbers = m_program.numbers;
        auto rename = [&](uint8_t name) -> uint8_t {
            return (name & kStepName) ? static_cast<uint8_t>(numbers + (name & ~kStepName)) : name;
        };
        program = m_program;
        program.natives = m_context.natives;
        for (int32_t i = 0; i < numbers; ++i) program.registers[i].real = m_numbers[i];
        program.steps[program.count] = {ExpressionCode(ExpressionOp::kEnd, false, false), 0, 0, 0};
        for (int32_t i = 0; i < program.count; ++i) {
            ExpressionStep& s = program.steps[i];
            const uint8_t code = s.code;
            const bool aLocal = (code / kExpressionOpCount) & 1, bLocal = (code / kExpressionOpCount) & 2;
            s.dst = rename(s.dst);
            if (!aLocal) s.a = rename(s.a);
            if (!bLocal) s.b = rename(s.b);
        }
        if (program.gets != 0) {
            // The look at the gets' globals first (it writes no register; Room kept a step for it).
            for (int32_t i = program.count; i > 0; --i) program.steps[i] = program.steps[i - 1];
            program.steps[0] = {ExpressionCode(ExpressionOp::kArrayGets, false, false), 0, 0, 0};
            ++program.count;
            program.steps[program.count] = {ExpressionCode(ExpressionOp::kEnd, false, false), 0, 0, 0};
        }
        const Operand& value = m_stack[0];
        program.result = rename(value.name);
        program.words = value.words;
        if (value.words == ExpressionWords::kCode)
            std::memcpy(&program.codeWords, reinterpret_cast<const char*>(&m_items[value.wordsAt]) + sizeof(double),
                        sizeof program.codeWords);
        program.wordsAt = value.words == ExpressionWords::kItem ? rename(static_cast<uint8_t>(value.wordsAt))
                                                                : value.wordsAt;
    }

    const RValue* m_items;
    int32_t m_length;
    const DecodeContext& m_context;
    ExpressionProgram m_program;
    double m_numbers[kExpressionNumbers] = {};
    Operand m_stack[kExpressionRegisters] = {};
    int32_t m_height = 0;
    int32_t m_reads = 0;
    int32_t m_work = 0;
    int32_t m_calls = 0;
    int32_t m_gets = 0;
};

// From index `at`, a branch's value still on the stack and known to be true or false: on through the
// jumps and jump-if-false entries it meets, each counted in `steps`, while they keep it. True when one
// of them pops it (`at` then where control goes after that pop), false when it stays on the stack at
// `at`.
bool CarryValue(const std::vector<DecodedOp>& out, int32_t& at, bool truth, uint8_t& steps, int32_t& entries) {
    for (int hops = 0; hops < 8; ++hops) {
        if (at < 0 || static_cast<size_t>(at) >= out.size()) return false;
        const DecodedOp& e = out[static_cast<size_t>(at)];
        if ((e.kind != FastOp::kJump && e.kind != FastOp::kJumpIfFalse) || steps + e.steps > 250) return false;
        steps = static_cast<uint8_t>(steps + e.steps);
        ++entries;
        if (e.kind == FastOp::kJump) {
            at = e.jump;
            continue;
        }
        at = truth ? e.next : e.jump;
        if (e.flags & (truth ? kPopOnFallThrough : kPopOnJump)) return true;
    }
    return false;
}

// One way of a branch whose test is the jump-if-false entry `test`: where it goes, with the steps
// counted and the entries passed on the way in `entries`; true when the value has to be pushed there.
bool BranchWay(const std::vector<DecodedOp>& out, const DecodedOp& test, bool truth, int32_t& at, uint8_t& steps,
               int32_t& entries) {
    at = truth ? test.next : test.jump;
    const bool popped = (test.flags & (truth ? kPopOnFallThrough : kPopOnJump)) != 0;
    if (!popped && !CarryValue(out, at, truth, steps, entries)) return true;
    at = FollowJumps(out, at, steps);
    return false;
}

// What an entry costs, in tenths of the dispatch of a plain entry: one of the general path's elements
// costs about eight (the loop leaves the decoded path and comes back), a program about one and a fifth
// of its locals' reads and steps besides its own dispatch, and an array get's look at its global and
// array about six tenths more.
constexpr int32_t kEntryCost = 10;
constexpr int32_t kGeneralCost = 80;
int32_t ProgramCost(int32_t work, int32_t gets) {
    return 8 + 2 * work + 6 * gets;
}

// The cost of the entries that run the instructions from `start` up to `limit` one after the other as
// the form has them, while they stay within [start, limit).
int32_t EntriesCost(const RValue* items, int32_t length, const std::vector<DecodedOp>& out, int32_t start,
                    int32_t limit) {
    int32_t cost = 0;
    for (int32_t at = start, n = 0; at >= start && at < limit && n < 64; ++n) {
        const DecodedOp& e = out[static_cast<size_t>(at)];
        if (e.kind != FastOp::kGeneric) {
            cost += kEntryCost;
            at = e.next;
            continue;
        }
        cost += kGeneralCost;
        const int64_t op = OpAt(items, length, at);
        const int operands = op < 0 ? 0 : OperandCount(op);
        if (operands < 0) break;
        at += 1 + operands;
    }
    return cost;
}

// The tests of an array's item: a native call entry of two plain arguments (a local array, a local or
// number index) on a global that holds the array get, perhaps a not, then a jump-if-false whose ways
// both pop the value: kArrayGetBranch (unless another entry reads the call's entry).
void FuseArrayTests(const DecodeContext& context, const std::vector<bool>& kept, std::vector<DecodedOp>& out) {
    const int32_t count = static_cast<int32_t>(out.size());
    for (int32_t i = 0; i < count; ++i) {
        const DecodedOp& d = out[static_cast<size_t>(i)];
        if (d.kind != FastOp::kNativeCall || kept[static_cast<size_t>(i)] || d.b != 2 ||
            (d.flags & (kPlainArguments | kNestedCall | kPopAfterSet)) != kPlainArguments || PlainArgument(d, 0) < 0 ||
            !context.holdsArrayGet || !context.holdsArrayGet(context.machine, d.a) || d.next < 0 || d.next >= count)
            continue;
        int32_t at = d.next;
        uint8_t steps = d.steps;
        const bool negated = out[static_cast<size_t>(at)].kind == FastOp::kNot;
        if (negated) {
            steps = static_cast<uint8_t>(steps + out[static_cast<size_t>(at)].steps);
            at = out[static_cast<size_t>(at)].next;
        }
        if (at < 0 || at >= count || out[static_cast<size_t>(at)].kind != FastOp::kJumpIfFalse) continue;
        const DecodedOp& test = out[static_cast<size_t>(at)];
        if (steps + test.steps > 240) continue;
        DecodedOp e;
        e.kind = FastOp::kArrayGetBranch;
        e.op = negated ? 1 : 0;
        e.a = d.a;
        e.b = PlainArgument(d, 0);
        e.c = PlainArgument(d, 1);
        e.op2 = static_cast<uint8_t>(std::max(e.b, e.c) + 1);
        e.condition = i + 2;
        e.steps = e.stepSteps = static_cast<uint8_t>(steps + test.steps);
        int32_t passed = 0;
        if (BranchWay(out, test, true, e.next, e.steps, passed) || BranchWay(out, test, false, e.jump, e.stepSteps, passed))
            continue;
        out[static_cast<size_t>(i)] = e;
    }
}

} // namespace

bool FuseExpressionEntries(const RValue* items, int32_t length, const DecodeContext& context,
                           std::vector<DecodedOp>& out, std::vector<ExpressionProgram>& programs) {
    const int32_t count = static_cast<int32_t>(out.size());
    // The entries another entry reads, and the loops' own: they keep their kinds.
    std::vector<bool> kept(out.size(), false);
    auto keep = [&](int32_t i) {
        if (i >= 0 && i < count) kept[static_cast<size_t>(i)] = true;
    };
    auto nextOf = [&](int32_t i) { return i >= 0 && i < count ? out[static_cast<size_t>(i)].next : -1; };
    for (int32_t i = 0; i < count; ++i) {
        const DecodedOp& d = out[static_cast<size_t>(i)];
        switch (d.kind) {
        case FastOp::kNativeCall:
            for (int32_t n = 0, at = d.c; n < d.b; ++n, at = nextOf(at)) keep(at);
            break;
        case FastOp::kFieldUpdate:
            keep(d.condition);
            break;
        case FastOp::kOperandChain:
            for (int32_t n = 1, at = d.next; n < d.c; ++n, at = nextOf(at)) keep(at);
            break;
        case FastOp::kInnerSet:
        case FastOp::kLoopLocalSet:
        case FastOp::kLoopNumberSet:
            keep(i);
            keep(d.next);
            break;
        case FastOp::kStepLocalBranch:
        case FastOp::kStepNumberBranch:
        case FastOp::kStepByLocalBranch:
            keep(i);
            if (d.flags & kNumberLoop)
                for (int32_t j = i - d.loopBefore; j <= i + d.loopAfter; ++j) keep(j);
            break;
        default:
            break;
        }
    }
    FuseArrayTests(context, kept, out);
    ExpressionReader reader(items, length, context);
    std::vector<std::pair<int32_t, int32_t>> made; // (index, end)
    std::vector<DecodedOp> replaced;
    for (int32_t i = 0; i < length; ++i) {
        if (kept[static_cast<size_t>(i)]) continue;
        const int64_t first = OpAt(items, length, i);
        if (first != OP_GET_LOCAL && first != OP_NUMBER && first != OP_TRUE && first != OP_FALSE &&
            first != OP_GET_GLOBAL)
            continue;
        int32_t steps = 0;
        const int32_t end = reader.Read(i, -1, steps, nullptr);
        if (end == 0 || steps > 240) continue;
        DecodedOp e;
        e.steps = static_cast<uint8_t>(steps);
        int32_t slot = 0, passed = 0;
        const DecodedOp& test = out[static_cast<size_t>(end)];
        if (OpAt(items, length, end) == OP_SET_LOCAL && IntAt(items, length, end + 1, slot) &&
            OpAt(items, length, end + 2) == OP_POP) {
            // The store and its pop (one dispatch), then the pop of a block's local when one follows.
            e.kind = FastOp::kExpressionSet;
            e.c = slot;
            e.steps = static_cast<uint8_t>(e.steps + 1);
            e.next = FollowJumps(out, end + 3, e.steps);
            const DecodedOp& pop = out[static_cast<size_t>(e.next)];
            if (pop.kind == FastOp::kPop && e.steps + pop.steps <= 250) {
                e.flags = kPopAfterSet;
                e.steps = static_cast<uint8_t>(e.steps + pop.steps);
                e.next = pop.next;
            }
        } else if (test.kind == FastOp::kJumpIfFalse) {
            e.kind = FastOp::kExpressionBranch;
            e.steps = static_cast<uint8_t>(e.steps + test.steps);
            e.stepSteps = e.steps;
            int32_t whenTrue = 0, whenFalse = 0;
            if (BranchWay(out, test, true, e.next, e.steps, whenTrue)) e.flags |= kPushWhenTrue;
            if (BranchWay(out, test, false, e.jump, e.stepSteps, whenFalse)) e.flags |= kPushWhenFalse;
            passed = std::max(whenTrue, whenFalse);
        } else {
            e.kind = FastOp::kExpression;
            e.next = end;
        }
        // Taken where it costs less than the entries it stands for (the store's or the test's own
        // included, and those a branch's value passes on its way).
        const int32_t limit = e.kind == FastOp::kExpression ? end : end + 1;
        if (ProgramCost(reader.Work(), reader.Gets()) >= EntriesCost(items, length, out, i, limit) + kEntryCost * passed)
            continue;
        // What the entry does when the program cannot run: the first instruction alone.
        e.op2 = first == OP_GET_LOCAL   ? kFirstLocal
                : first == OP_NUMBER    ? kFirstNumber
                : first == OP_GET_GLOBAL ? kFirstGlobal
                : first == OP_TRUE      ? kFirstTrue
                                        : kFirstFalse;
        if (first == OP_GET_LOCAL || first == OP_GET_GLOBAL) IntAt(items, length, i + 1, e.a);
        e.b = first == OP_TRUE || first == OP_FALSE ? i + 1 : i + 2;
        made.emplace_back(i, end);
        replaced.push_back(out[static_cast<size_t>(i)]);
        out[static_cast<size_t>(i)] = e;
    }
    // The programs, read again now that their ends are known; the entries then point at them.
    programs.assign(made.size(), ExpressionProgram());
    for (size_t n = 0; n < made.size(); ++n) {
        const auto [at, end] = made[n];
        int32_t steps = 0;
        reader.Read(at, end, steps, &programs[n]);
        std::memcpy(programs[n].replaced, static_cast<const void*>(&replaced[n]), sizeof(DecodedOp));
        SetProgram(out[static_cast<size_t>(at)], &programs[n]);
    }
    return !made.empty();
}

} // namespace lang
