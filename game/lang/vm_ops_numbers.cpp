// The operator instructions (21 to 44). Integer instructions work on the operands converted to
// 64-bit integers and never divide INT64_MIN by -1, shift by 64 or more, or convert a NaN or
// out-of-range real with a plain cast.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/shared_texts.h"
#include "engine/core/value_compare.h"
#include "engine/core/value_conversion.h"
#include "engine/core/value_operators.h"
#include "game/lang/opcodes.h"
#include "game/lang/script_support.h"
#include "game/lang/text_limits.h"
#include "game/lang/vm_common.h"
#include "game/lang/vm_internal.h"
#include "game/lang/vm_ops.h"

namespace lang {

namespace {

// Numbers closer than this compare equal: 1 and 1.000001 are neither less nor greater than each
// other, and `==` holds for them.
constexpr double kEpsilon = 1e-05;

// Truth values are the reals 1 and 0, the same values OP_TRUE and OP_FALSE push.
RValue Truth(bool value) { return RValue_MakeReal(value ? 1.0 : 0.0); }

// The engine's conversion: NaN, infinities and reals outside the int64 range give INT64_MIN.
int64_t ToInt64(const RValue& v) { return RValue_ToInt64(&v); }

// Keeps the low six bits, so the count lies in 0 to 63: 64 becomes 0, 65 becomes 1 and -1 becomes
// 63.
int64_t ShiftCount(int64_t n) { return static_cast<int64_t>(static_cast<uint64_t>(n) & 63u); }

} // namespace

bool VmOps::ExtendString(RValue& a, const char* right, int32_t rightLength) {
    RefString* left = a.str;
    // A left text whose record only this value holds, and that nothing else can reach, is extended
    // where it is: a run of joins (a + b + c ...) then copies each piece once instead of the whole
    // text again. The block's known room lets most short appends go without asking the memory
    // manager at all.
    if (!left || !left->text || std::atomic_ref<int32_t>(left->count).load(std::memory_order_acquire) != 1 ||
        static_cast<int64_t>(left->length) + rightLength >= std::numeric_limits<int32_t>::max())
        return false;
    // The check above keeps this sum below the int32 maximum, so adding the terminator's byte
    // cannot overflow either.
    const int32_t length = left->length + rightLength;
    char* text = left->text;
    // `room` counts the terminator's byte too: with room 16 a joined length of 15 still fits,
    // while 16 needs a larger block.
    if (length >= left->room) {
        size_t room = 0;
        text = static_cast<char*>(
            MemoryManager_ReallocUnclearedRoom(left->text, static_cast<size_t>(length) + 1, &room, __FILE__, __LINE__));
        // The record is not touched before this point, so on failure `a` still holds its old text
        // and AppendString goes on to build a new one.
        if (!text) return false;
        left->text = text;
        // Capped before the cast, because a block size above the int32 range would turn into a
        // wrong, possibly negative, room.
        left->room = static_cast<int32_t>(std::min<size_t>(room, std::numeric_limits<int32_t>::max()));
    }
    // Writes at the old length, so `left->length` may change only after this copy.
    std::memcpy(text + left->length, right, static_cast<size_t>(rightLength));
    text[length] = '\0';
    left->length = length;
    // The cached hash belonged to the shorter text.
    left->hashCache = 0;
    a.flags = 0;
    return true;
}

void VmOps::AppendString(RValue& a, const RefString* right) {
    // A value joined with its own record must not be extended in place: the reallocation could
    // move the very bytes `right` points at.
    if (right && right->text && a.str != right && ExtendString(a, right->text, right->length)) {
        // Only the appended piece was copied, so only that is counted: adding 3 bytes to 1000
        // costs 3 here, but 1003 when the join below builds a new text.
        CountTextWork(right->length);
        return;
    }
    RefString* left = a.str;
    RefString* joined = SharedText_Join(left, right);
    if (joined) CountTextWork(joined->length);
    // Released only after the join has read `left`, since this may be the last hold on that text.
    RValue_FreeToUndefined(&a);
    a.str = joined;
    a.flags = 0;
    a.kind = VALUE_STRING;
}

bool VmOps::JoinStrings(VirtualMachine& vm) {
    RValue& left = vm.m_stack[vm.m_stackTop - 2];
    const RefString* right = vm.m_stack[vm.m_stackTop - 1].str;
    // Tested before anything changes, so both strings are still on the stack when the error is
    // reported.
    if (!JoinFits(left.str, right)) return vm.RuntimeError(StringTooLongMessage()), false;
    AppendString(left, right);
    // The right string goes last: `right` is a bare pointer that the top slot keeps alive during
    // the append.
    vm.Drop();
    return true;
}

bool VmOps::Operator(VirtualMachine& vm, int64_t op) {
    // Equality takes any operands.
    if (op == OP_EQUAL || op == OP_NOT_EQUAL) {
        // The right operand was pushed last and comes off first: for 7 - 2 the top is 2. The later
        // pops follow the same order.
        const ScriptValue b = vm.Pop();
        const ScriptValue a = vm.Pop();
        const int32_t c = RValue_Compare(&a.Raw(), &b.Raw(), kEpsilon, false);
        vm.Push(Truth(op == OP_EQUAL ? c == 0 : c != 0));
        return true;
    }
    const bool unary = op == OP_NOT || op == OP_NEGATE || op == OP_BITWISE_NOT;
    if (unary) {
        if (!IsNumeric(vm.Peek(0))) return vm.RuntimeError("Operands must be numbers."), false;
        const ScriptValue a = vm.Pop();
        if (op == OP_NOT) {
            vm.Push(Truth(VirtualMachine::IsFalsey(a.Raw())));
        } else if (op == OP_NEGATE) {
            // The result is a real even for an integer operand, whereas bitwise not gives an
            // int64: ~5 is -6.
            vm.Push(RValue_MakeReal(-RValue_ToReal(&a.Raw())));
        } else {
            vm.Push(RValue_MakeInt64(~ToInt64(a.Raw())));
        }
        return true;
    }
    // Past this test both operands are numeric. Among the others only addition is accepted, and
    // only if at least one side is a string.
    if (!IsNumeric(vm.Peek(0)) || !IsNumeric(vm.Peek(1))) {
        if (op == OP_ADD && vm.Peek(0).Kind() == VALUE_STRING && vm.Peek(1).Kind() == VALUE_STRING)
            return JoinStrings(vm);
        if (op == OP_ADD && (vm.Peek(0).Kind() == VALUE_STRING || vm.Peek(1).Kind() == VALUE_STRING)) {
            // Converted while on the stack: an object or array operand held only here would be out of
            // the collector's sight while `string` allocates.
            const ScriptValue tb = StringOf(vm.Peek(0));
            const ScriptValue ta = StringOf(vm.Peek(1));
            if (!JoinFits(ta.Raw().str, tb.Raw().str)) return vm.RuntimeError(StringTooLongMessage()), false;
            // Both operands can go now, because `ta` and `tb` hold the texts the sum is made from.
            vm.Drop();
            vm.Drop();
            ScriptValue sum;
            RValue_Add(&sum.Raw(), &ta.Raw(), &tb.Raw());
            vm.Push(sum);
            return true;
        }
        vm.RuntimeError("Operands must be numbers.");
        return false;
    }
    const ScriptValue b = vm.Pop();
    const ScriptValue a = vm.Pop();
    const RValue& ra = a.Raw();
    const RValue& rb = b.Raw();
    ScriptValue r;
    switch (op) {
    case OP_GREATER:
        vm.Push(Truth(CompareResult_Greater(RValue_Compare(&ra, &rb, kEpsilon, true))));
        return true;
    case OP_LESS: {
        const int32_t c = RValue_Compare(&ra, &rb, kEpsilon, true);
        vm.Push(Truth(c == -1));
        return true;
    }
    case OP_GREATER_EQUAL: {
        const int32_t c = RValue_Compare(&ra, &rb, kEpsilon, true);
        // Names the accepted results instead of testing for "not -1", so a comparison that gives
        // anything else counts as false.
        vm.Push(Truth(c == 0 || c == 1));
        return true;
    }
    case OP_LESS_EQUAL: {
        const int32_t c = RValue_Compare(&ra, &rb, kEpsilon, true);
        vm.Push(Truth(c == -1 || c == 0));
        return true;
    }
    case OP_ADD:
        RValue_Add(&r.Raw(), &ra, &rb);
        break;
    case OP_SUBTRACT:
        RValue_Sub(&r.Raw(), &ra, &rb);
        break;
    case OP_MULTIPLY:
        // The compound operators change their left side, so they work on a copy in `r`.
        r = a;
        r.Raw().MulAssign(rb);
        break;
    case OP_DIVIDE:
        r = a;
        r.Raw().DivAssign(rb);
        break;
    case OP_MODULO:
        r = a;
        r.Raw().ModAssign(rb);
        break;
    case OP_POWER:
        // A negative id means there is no built-in to call.
        if (vm.m_powerId < 0) return vm.RuntimeError("The built-in power is not available."), false;
        r = CallBuiltinId(vm.m_powerId, {a, b});
        break;
    case OP_INTEGER_DIVIDE: {
        // The zero test applies to the converted divisor, so a nonzero real that converts to 0
        // raises the error too. Run catches it and reports it as a runtime error of the program.
        const int64_t d = ToInt64(rb);
        const int64_t n = ToInt64(ra);
        if (d == 0) Error_Runtime("Divide by zero");
        // INT64_MIN / -1 does not fit in 64 bits, so the dividend itself is the answer. Other
        // quotients are cut towards zero: -7 by 2 gives -3.
        const int64_t q = (n == std::numeric_limits<int64_t>::min() && d == -1) ? n : n / d;
        // The quotient goes back as a real, so one beyond 2^53 may be rounded.
        r.Raw() = RValue_MakeReal(q == 0 ? 0.0 : static_cast<double>(q));
        break;
    }
    case OP_BITWISE_AND: {
        const int64_t l = ToInt64(ra), rr = ToInt64(rb);
        // Bitwise and shift results stay int64, so the run loop's shortcut for two reals does not
        // take them as operands.
        r.Raw() = RValue_MakeInt64(l & rr);
        break;
    }
    case OP_BITWISE_OR: {
        const int64_t l = ToInt64(ra), rr = ToInt64(rb);
        r.Raw() = RValue_MakeInt64(l | rr);
        break;
    }
    case OP_BITWISE_XOR: {
        const int64_t l = ToInt64(ra), rr = ToInt64(rb);
        r.Raw() = RValue_MakeInt64(l ^ rr);
        break;
    }
    case OP_SHIFT_LEFT: {
        const int64_t l = ToInt64(ra), n = ShiftCount(ToInt64(rb));
        // Shifted as unsigned so that bits leaving the top are simply dropped: 1 << 63 gives
        // INT64_MIN, and 1 << 64 gives 1 because the count wraps to 0.
        r.Raw() = RValue_MakeInt64(static_cast<int64_t>(static_cast<uint64_t>(l) << n));
        break;
    }
    case OP_SHIFT_RIGHT: {
        // The sign is kept: -8 >> 1 is -4.
        const int64_t l = ToInt64(ra), n = ShiftCount(ToInt64(rb));
        // Arithmetic shift (implementation-defined before C++20, defined since).
        r.Raw() = RValue_MakeInt64(l >> n);
        break;
    }
    case OP_LOGICAL_AND: {
        // Both operands were computed and popped before this point; a false left side only spares
        // the conversion of the right one.
        bool t = RValue_ToBool(&ra);
        if (t) t = RValue_ToBool(&rb);
        r.Raw() = Truth(t);
        break;
    }
    case OP_LOGICAL_OR: {
        bool t = RValue_ToBool(&ra);
        if (!t) t = RValue_ToBool(&rb);
        r.Raw() = Truth(t);
        break;
    }
    case OP_LOGICAL_XOR: {
        const bool ta = RValue_ToBool(&ra);
        const bool tb = RValue_ToBool(&rb);
        // Compares truth, not numbers: 2 xor 3 is false because both are true.
        r.Raw() = Truth(ta != tb);
        break;
    }
    default:
        return vm.RuntimeError("unknown opcode " + std::to_string(op)), false;
    }
    vm.Push(r);
    return true;
}

void VmOps::Print(VirtualMachine& vm) {
    // Printed from the stack, where the collector sees it, and dropped afterwards.
    const ScriptValue value = ScriptValue::Copy(vm.Peek(0));
    PLObjectBase* global = Variable_GetGlobalObject();
    RValue ignored = RValue_MakeUndefined();
    {
        // The inner block ends this entry, which was given `ignored`, before `ignored` is
        // released.
        ScriptEntry s("twc_Script_VirtualMachine_print", global, global, ignored);
        if (IsStructValue(value.Raw()))
            CallScript(twc_Script_printObject, s, {value});
        else
            CallScript(twc_Script_printMessage, s, {value});
    }
    RValue_FreeToUndefined(&ignored);
    vm.Drop();
}

} // namespace lang
