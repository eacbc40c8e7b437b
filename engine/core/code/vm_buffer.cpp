/*
 * Decodes a block of bytecode once into parallel tables of instructions, handlers and branch
 * targets, and checks before a run that the operand stack holds the right kinds of items wherever
 * control can go. A VMBuffer owns or borrows the bytes and shares the decoded record with other
 * buffers on the same address through a cache of weak pointers. CheckEntry prepares the record if
 * needed, then has a Checker walk the code from the entry offset with stacks of item types instead
 * of values. The verdict, with the greatest stack depth or the reason for refusal, is kept in the
 * record under its entry offset and local count. Layout comes before checking, because the walk
 * finds its instructions through the offset map that Prepare fills.
 */
#include "engine/core/code/vm_buffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/vm_format.h"

using namespace vm;

namespace {

// The prepared records by code block; an expired entry is made again.
std::unordered_map<const uint8_t*, std::weak_ptr<VMPrepared>>& Cache() {
    // The pointers are weak so that the buffers' m_prepared alone keeps a record alive; a strong
    // pointer here would hold records after their code block is gone.
    static std::unordered_map<const uint8_t*, std::weak_ptr<VMPrepared>> cache;
    return cache;
}

// memcpy reads the word without asking for an aligned address. Four bytes must remain at the
// offset; Prepare makes sure of that before it calls.
uint32_t WordAt(const uint8_t* code, int32_t offset) {
    uint32_t word;
    std::memcpy(&word, code + offset, 4);
    return word;
}

int32_t Int32At(const uint8_t* code, int32_t offset) {
    int32_t value;
    std::memcpy(&value, code + offset, 4);
    return value;
}

// Tests the special forms first and falls back to the table by opcode. The operand may be read
// only once HasOperand holds, and Prepare calls this after it has seen that the whole instruction
// fits in the code.
VMHandler ChooseHandler(uint32_t word, const uint8_t* operand) {
    const uint32_t op = Opcode(word);
    if (op == kOpPop && FirstType(word) == kTypeValue && SecondType(word) == kTypeValue &&
        Immediate(word) == kScopeLocal && HasOperand(word))
        return DoPopLocal;
    if (op == kOpConv && Mode(word) == 0 && TypeByte(word) == 0x52) return DoConvIntToVar;
    if (IsBreakWord(word)) return DoBreak;
    if (op == kOpCall && FirstType(word) == kTypeInt32 && HasOperand(word)) {
        int32_t id;
        std::memcpy(&id, operand, 4);
        // Ids below kFirstScriptFunctionId go to the direct built-in call and the script range to
        // the direct script call. Negative ids, extension ids and kCallScriptById match neither
        // and keep the general call handler.
        if (id >= 0 && id < kFirstScriptFunctionId) return DoCallBuiltinDirect;
        if (id >= kFirstScriptFunctionId && id < kFirstExtensionFunctionId && id != kCallScriptById)
            return DoCallScriptDirect;
    }
    return kVMHandlers[op];
}

// ---------------------------------------------------------------------------------------------------
// The check: the stack's items by type, followed along every path.

// kR: an element reference that pushac leaves (vm_break.cpp), taken only by the break operations.
enum Item : uint8_t { kD, kF, kI, kL, kB, kV, kS, kEnv, kR };
// Cells of an item (a with-environment record takes three).
constexpr int32_t kEnvCells = 3;
// Stack depth is measured in cells, not items: a stack of one value and one with-environment is
// two items but 1 + 3 = 4 cells.
int32_t CellsOf(Item item) { return item == kEnv ? kEnvCells : 1; }

// The item of an operand type, or false for types without items on the stack.
bool ItemOfType(uint32_t type, Item* item) {
    // The cast relies on kD to kS standing in the order of the operand type numbers. kEnv and kR
    // lie past them, so an instruction's type field can't name either.
    if (type > kTypeString) return false;
    *item = static_cast<Item>(type);
    return true;
}

// Indexed by Item, so the order must follow the enum.
const char* kItemNames[] = {"double", "float", "int32", "int64", "bool", "value", "string", "with-environment", "element reference"};

// Thrown by Refuse and caught in Run, which adds the offset; it does not leave the Checker.
struct Refused {
    std::string why;
};

// Walks the code with a work list. An instruction is stepped once, with the stack of its first
// arrival, and later arrivals are merely compared with that stack, so loops end the walk instead
// of repeating it. It keeps a reference to the record, which must outlive it.
class Checker {
public:
    Checker(const VMPrepared& p, int32_t localCount) : m_p(p), m_localCount(localCount) {}

    // The try handlers that the check reached (valid once Run succeeded).
    std::vector<VMPrepared::TryHandler> tryHandlers;

    // Gives an empty string when the code is accepted, else the reason with an offset. maxCells is
    // written only on acceptance.
    std::string Run(int32_t start, int32_t* maxCells) {
        // While m_tryHook stays negative, Step takes no call for a try's hook.
        Code_Function_Find("@@try_hook@@", &m_tryHook);
        const int32_t count = static_cast<int32_t>(m_p.offsets.size());
        m_states.assign(static_cast<size_t>(count), {});
        m_known.assign(static_cast<size_t>(count), false);
        try {
            const int32_t first = InstructionAt(start, "the entry");
            // An entry starts with an empty stack, so code that pops before it pushes is refused.
            Reach(first, {});
            while (!m_work.empty()) {
                const int32_t i = m_work.back();
                m_work.pop_back();
                Step(i);
            }
        } catch (const Refused& r) {
            char where[48];
            // m_offset is the instruction being stepped, or the meeting point when Reach found two
            // different stacks.
            std::snprintf(where, sizeof where, " (offset %d)", m_offset);
            return r.why + where;
        }
        *maxCells = m_maxCells;
        return {};
    }

private:
    using Stack = std::vector<Item>;

    // Formats into 256 bytes, so longer reasons are cut. The format attribute counts the hidden
    // this as argument 1, hence 2 and 3. Being noreturn lets callers such as BinaryResult end
    // without a return value.
    [[noreturn]] void Refuse(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        throw Refused{text};
    }

    int32_t InstructionAt(int32_t offset, const char* what) {
        // The range and alignment tests must come before the map is indexed. An operand word maps
        // to -1: with an 8-byte instruction at offset 0, offset 4 gives offsetMap[1] = -1 and is
        // refused, so no path can enter the middle of an instruction.
        if (offset < 0 || offset >= m_p.length || (offset & 3) != 0 || m_p.offsetMap[offset / 4] < 0)
            Refuse("%s leads outside the code's instructions", what);
        return m_p.offsetMap[offset / 4];
    }

    // The first arrival fixes the stack for the instruction and queues it. Later ones must match
    // it item for item; differing types are not merged, not even an int32 with a value.
    void Reach(int32_t i, const Stack& stack) {
        if (!m_known[i]) {
            m_known[i] = true;
            m_states[i] = stack;
            m_work.push_back(i);
            int32_t cells = 0;
            for (Item item : stack) cells += CellsOf(item);
            m_maxCells = std::max(m_maxCells, cells);
        } else if (m_states[i] != stack) {
            // Moves the reported offset from the branch to the instruction where the paths join.
            m_offset = m_p.offsets[i];
            Refuse("paths meet with different stacks");
        }
    }

    Item Pop(Stack& s, const char* what) {
        if (s.empty()) Refuse("%s pops an empty stack", what);
        const Item item = s.back();
        s.pop_back();
        return item;
    }
    void PopExpect(Stack& s, Item expected, const char* what) {
        const Item item = Pop(s, what);
        if (item != expected) Refuse("%s pops a %s where the stack holds a %s", what, kItemNames[expected], kItemNames[item]);
    }
    void Push(Stack& s, Item item) {
        s.push_back(item);
        int32_t cells = 0;
        for (Item it : s) cells += CellsOf(it);
        // Measured at each push, so that a peak which the following instructions pop again still
        // counts towards the depth.
        m_maxCells = std::max(m_maxCells, cells);
    }
    Item TypedItem(uint32_t type, const char* what) {
        Item item;
        if (!ItemOfType(type, &item)) Refuse("%s has the operand type %u, which has no stack item here", what, type);
        return item;
    }
    void RequireOperand(uint32_t word, const char* what) {
        if (!HasOperand(word)) Refuse("%s needs an operand", what);
    }

    // The pops of a variable reference: the index, the scope, and the target values of -9 and -10.
    void PopReference(Stack& s, uint32_t word, uint32_t ref, const char* what) {
        // The index is on top and goes first. A whole-variable reference has none, unless the
        // create bit is set, which brings the index back.
        const bool index = !(ref & kRefWholeBit) || (ref & kRefCreateBit);
        if (index) PopExpect(s, kI, what);
        // Without the immediate bit the scope is an int32 under the index. Its value is unknown
        // here, so CheckScope can't be asked and no target values are popped.
        if (!(ref & kRefScopeImmediateBit)) {
            PopExpect(s, kI, what);
            return;
        }
        int32_t scope = Immediate(word);
        // Moves the immediate up into the range of instance ids: 5 becomes 100005, which
        // CheckScope accepts as non-negative.
        if (ref & kRefScopeAddInstanceBit) scope += 100000;
        CheckScope(scope, ref & kRefIdMask, what);
        if (scope == kScopeTarget) PopExpect(s, kV, what);
        if (scope == kScopeContainer) {
            PopExpect(s, kV, what);
            PopExpect(s, kV, what);
        }
    }

    // Scopes from 0 up pass without a look at what they name; a negative one must be in the list.
    // The local scope also bounds the id by the local count, which makes a verdict valid for that
    // count alone.
    void CheckScope(int32_t scope, uint32_t id, const char* what) {
        if (scope >= 0) return;
        switch (scope) {
        case kScopeSelf:
        case kScopeOther:
        case kScopeAll:
        case kScopeNoone:
        case kScopeGlobal:
        case kScopeBuiltin:
        case kScopeLocalOrSelf:
        case kScopeTarget:
        case kScopeContainer:
        case kScopeStatic:
        case kScopeArgumentById:
        case kScopeGlobalScoped:
        case kScopeEnclosingLocals:
        case kScopeArgumentByIndex:
        case kScopeNone:
            return;
        case kScopeLocal:
            if (static_cast<int32_t>(id) >= m_localCount)
                Refuse("%s names the local %u of a code with %d locals", what, id, m_localCount);
            return;
        default:
            Refuse("%s uses the scope %d, which this interpreter does not run", what, scope);
        }
    }

    // The result of a typed binary operator on two item types (value operands give a value).
    Item BinaryResult(uint32_t op, Item left, Item right) {
        // This must come first: a value operand decides the result whatever the other side is, so
        // string and value give a value and never meet the string rules below.
        if (left == kV || right == kV) return kV;
        const bool leftNumber = left == kD || left == kI || left == kL;
        const bool rightNumber = right == kD || right == kI || right == kL;
        // The wider type wins: double over int64 over int32, so int32 with int64 gives int64.
        auto numeric = [&]() -> Item {
            if (left == kD || right == kD) return kD;
            if (left == kL || right == kL) return kL;
            return kI;
        };
        // Typed strings become doubles in the handlers that parse them.
        auto parsed = [](Item item) { return item == kS ? kD : item; };
        switch (op) {
        case kOpMul:
            // A string is accepted on the right of a double or int32 only. With an int64 on the
            // left, or the string on the left of a number, no rule matches and the operator is
            // refused.
            if (right == kS && (left == kD || left == kI)) return kS;
            if (leftNumber && rightNumber) return numeric();
            break;
        case kOpAdd:
            if (left == kS && right == kS) return kS;
            // The sum takes the left operand's type: int32 + string gives int32. A string on the
            // left of a number is refused.
            if (right == kS && leftNumber) return left;
            if (leftNumber && rightNumber) return numeric();
            break;
        case kOpAnd:
        case kOpOr:
        case kOpXor:
            if (left == kB && right == kB) return kB;
            // Double with bool is accepted for and and or. For xor the pair goes on to the default
            // rules, where a bool is no number, and is refused.
            if (op != kOpXor && ((left == kD && right == kB) || (left == kB && right == kD))) return kD;
            [[fallthrough]];
        default: {
            // A string counts as a double from here on, so string - int32 gives a double.
            const Item l = parsed(left);
            const Item r = parsed(right);
            const bool ln = l == kD || l == kI || l == kL;
            const bool rn = r == kD || r == kI || r == kL;
            if (!ln || !rn) break;
            if (op == kOpRem && (l == kD || r == kD)) return kD;
            if ((op == kOpShl || op == kOpShr) && l == kI && r == kD) return kD;
            if (l == kD || r == kD) return kD;
            if (l == kL || r == kL) return kL;
            return kI;
        }
        }
        Refuse("the operator %u has no typed form for %s and %s", op, kItemNames[left], kItemNames[right]);
    }

    // The constant that instruction *j pushes as a value (push.i or an int32 push, with or without its
    // conversion to a value); *j moves to the instruction before it. False when it pushes no constant.
    bool ConstantPushed(int32_t* j, int32_t* value) {
        if (*j < 0) return false;
        uint32_t word = WordAt(m_p.code, m_p.offsets[*j]);
        // Steps back over the conversion to reach the push itself. For push.i 12 followed by its
        // conversion, j ends two instructions earlier; without the conversion, one.
        if (Opcode(word) == kOpConv && FirstType(word) == kTypeInt32 && SecondType(word) == kTypeValue && Mode(word) == 0) {
            if (--*j < 0) return false;
            word = WordAt(m_p.code, m_p.offsets[*j]);
        }
        if (Opcode(word) == kOpPushI) {
            *value = Immediate(word);
        } else if (Opcode(word) == kOpPush && FirstType(word) == kTypeInt32 && HasOperand(word)) {
            *value = Int32At(m_p.code, m_p.offsets[*j] + 4);
        } else {
            return false;
        }
        --*j;
        return true;
    }

    // A try's hook at instruction i (its two arguments popped from s): its catch and finally handlers
    // start with the stack as it is now and the exception value on it. The targets must be the constants
    // pushed just before the call, so that the handlers are checked here before anything runs them.
    void ReachTryHandlers(int32_t i, const Stack& s) {
        // Reads the code backwards from the call, so the catch target, pushed last, is found
        // first. With two converted pushes at 0 to 3 and the call at 4, the first look-up reads 3
        // and 2, the second 1 and 0.
        int32_t j = i - 1, catchTarget = 0, finallyTarget = 0;
        if (!ConstantPushed(&j, &catchTarget) || !ConstantPushed(&j, &finallyTarget))
            Refuse("a try's targets are not constants pushed for its hook");
        Stack handler = s;
        handler.push_back(kV);
        int32_t cells = 0;
        for (Item item : handler) cells += CellsOf(item);
        for (const int32_t target : {catchTarget, finallyTarget}) {
            // -1 stands for a handler that the try does not have.
            if (target == -1) continue;
            Reach(InstructionAt(target, "a try's target"), handler);
            // The recorded depth includes the exception value.
            tryHandlers.push_back({target, cells});
        }
    }

    void Branch(int32_t i, const Stack& s, uint32_t word) {
        // The distance counts words from the branch instruction itself, not from the next one: -5
        // words at offset 40 lead to offset 20.
        const int32_t target = m_p.offsets[i] + BranchWords(word) * 4;
        Reach(InstructionAt(target, "a branch"), s);
    }

    void Step(int32_t i) {
        m_offset = m_p.offsets[i];
        // Works on a copy, because the stored stack must stay as it was on arrival for Reach to
        // compare with later paths.
        Stack s = m_states[i];
        const uint32_t word = WordAt(m_p.code, m_offset);
        const uint32_t op = Opcode(word);
        const uint32_t t1 = FirstType(word);
        const uint32_t t2 = SecondType(word);
        bool fallsThrough = true;
        switch (op) {
        case kOpPush:
            if (t1 == kTypeValue) {
                if (!HasOperand(word)) {
                    // This form has no operand to describe a reference, so the scope -10 in the
                    // word must say that two values are taken: the container and what selects the
                    // element are both values.
                    if (Immediate(word) != kScopeContainer) Refuse("push of a value without a reference needs the scope -10");
                    PopExpect(s, kV, "push");
                    PopExpect(s, kV, "push");
                } else {
                    PopReference(s, word, static_cast<uint32_t>(Int32At(m_p.code, m_offset + 4)), "push");
                }
                Push(s, kV);
            } else if (t1 == kTypeImmediate) {
                Push(s, kI);
            } else if (t1 == kTypeString) {
                RequireOperand(word, "push");
                const int32_t index = Int32At(m_p.code, m_offset + 4);
                if (index < 0 || index >= VM_StringCount())
                    Refuse("push names the string %d of a table of %d", index, VM_StringCount());
                Push(s, kS);
            } else if (t1 <= kTypeBool) {
                RequireOperand(word, "push");
                Push(s, TypedItem(t1, "push"));
            } else if (t1 == kTypeDebugString) {
                // A string of the debugger's evaluation string list: a string item like a constant's.
                RequireOperand(word, "push");
                Push(s, kS);
            }
            break;
        case kOpPushLocal:
        case kOpPushGlobal:
        case kOpPushBuiltin: {
            RequireOperand(word, "push");
            if (t1 != kTypeValue) Refuse("push of a variable needs the operand type value");
            // The operand carries flag bits beside the id; they are masked off before the range
            // checks.
            const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(Int32At(m_p.code, m_offset + 4)) & kRefIdMask);
            if (op == kOpPushLocal && id >= m_localCount)
                Refuse("push.l names the local %d of a code with %d locals", id, m_localCount);
            if (op == kOpPushBuiltin && id >= Variable_BuiltIn_GetCount())
                Refuse("push.b names the built-in variable %d of %d", id, Variable_BuiltIn_GetCount());
            Push(s, kV);
            break;
        }
        case kOpPushI:
            Push(s, kI);
            break;
        case kOpPop:
            StepPop(s, word);
            break;
        case kOpDup:
            StepDup(s, word);
            break;
        case kOpConv: {
            const Item from = TypedItem(t1, "conv");
            PopExpect(s, from, "conv");
            // The object runtime's forms give a bool (bit 8) or a number value (bit 9).
            if (IsObjectRuntimeUnary(op, word)) Push(s, (Mode(word) & 1) ? kB : kV);
            else Push(s, TypedItem(t2, "conv"));
            break;
        }
        case kOpMul: case kOpDiv: case kOpRem: case kOpMod: case kOpAdd: case kOpSub:
        case kOpAnd: case kOpOr: case kOpXor: case kOpShl: case kOpShr: {
            // The first type belongs to the top item, which is the right operand; the left one
            // lies beneath it.
            const Item right = TypedItem(t1, "an operator");
            const Item left = TypedItem(t2, "an operator");
            PopExpect(s, right, "an operator");
            PopExpect(s, left, "an operator");
            Push(s, IsObjectRuntimeOperator(op, word) ? kV : BinaryResult(op, left, right));
            break;
        }
        case kOpNeg:
        case kOpNot: {
            const Item item = TypedItem(t1, op == kOpNeg ? "neg" : "not");
            PopExpect(s, item, op == kOpNeg ? "neg" : "not");
            if (!IsObjectRuntimeUnary(op, word)) Push(s, item == kS ? kV : item);
            else Push(s, (op == kOpNot && Mode(word) == 1) ? kB : kV); // logical not gives a bool
            break;
        }
        case kOpSet: {
            const Item right = TypedItem(t1, "set");
            const Item left = TypedItem(t2, "set");
            if (Mode(word) < kCmpLess) Refuse("set has the comparison kind %u", Mode(word));
            PopExpect(s, right, "set");
            PopExpect(s, left, "set");
            Push(s, kB);
            break;
        }
        case kOpB:
            Branch(i, s, word);
            fallsThrough = false;
            break;
        case kOpBT:
        case kOpBF:
            PopExpect(s, kB, "a conditional branch");
            Branch(i, s, word);
            break;
        case kOpCall: {
            const int32_t n = static_cast<int32_t>(ArgumentCount(word));
            if (t1 == kTypeInt32) {
                RequireOperand(word, "call");
                const int32_t id = Int32At(m_p.code, m_offset + 4);
                // Built-in ids must lie below the count of registered functions. Ids from
                // kFirstScriptFunctionId up are accepted without a look-up.
                if (id < 0 || (id < kFirstScriptFunctionId && id >= Code_Function_GetCount()))
                    Refuse("call names the function %d, which is no built-in or script", id);
            } else if (t1 == kTypeValue) {
                PopExpect(s, kV, "call");
                PopExpect(s, kV, "call");
            } else {
                Refuse("call has the operand type %u", t1);
            }
            // Arguments must already be values: a bare int32 is refused until a conversion has
            // made it one.
            for (int32_t k = 0; k < n; ++k) PopExpect(s, kV, "call");
            // Placed between the argument pops and the push of the result, so that the handlers
            // start without the two arguments and without the hook's result.
            if (t1 == kTypeInt32 && m_tryHook >= 0 && Int32At(m_p.code, m_offset + 4) == m_tryHook && n == 2)
                ReachTryHandlers(i, s);
            Push(s, kV);
            break;
        }
        case kOpPushEnv:
            PopExpect(s, (word & kPushEnvObjectBit) ? kV : kI, "pushenv");
            if (m_p.TakesWithValue(i)) PopExpect(s, kV, "pushenv");
            // Both the body and the branch target start with the record on the stack; a popenv at
            // the target takes it off.
            Push(s, kEnv);
            Branch(i, s, word);
            break;
        case kOpPopEnv:
            PopExpect(s, kEnv, "popenv");
            // From [value, with-environment] the branch back to the body keeps the record, to
            // match the stack that pushenv left there, while the fall-through goes on with
            // [value]. The leaving form has no branch back.
            if (TypeByte(word) != kPopEnvLeaveTypeByte) {
                Stack kept = s;
                kept.push_back(kEnv);
                Branch(i, kept, word);
            }
            break;
        case kOpRet: {
            const uint32_t type = TypeByte(word);
            // Items left beneath the result are not looked at, so a return from inside a with body
            // passes.
            if (type != kTypeImmediate) PopExpect(s, TypedItem(type, "ret"), "ret");
            fallsThrough = false;
            break;
        }
        case kOpExit:
            fallsThrough = false;
            break;
        case kOpPopZ:
            if (t1 <= kTypeString) PopExpect(s, TypedItem(t1, "popz"), "popz");
            break;
        case kOpBreak:
            if (!IsBreakWord(word)) Refuse("the instruction 0x%08x needs the debugger", word);
            StepBreak(s, word);
            break;
        default:
            Refuse("the instruction 0x%08x needs the debugger", word);
        }
        if (!fallsThrough) return;
        // Running past the last instruction ends the walk of this path and is accepted.
        if (i + 1 < static_cast<int32_t>(m_p.offsets.size())) Reach(i + 1, s);
    }

    void StepPop(Stack& s, uint32_t word) {
        const uint32_t t1 = FirstType(word);
        const uint32_t t2 = SecondType(word);
        if (t1 == kTypeImmediate) {
            // The distance is a signed byte: d = 2 turns [A, B, C] into [C, A, B]. It needs d + 1
            // items.
            const int32_t d = static_cast<int8_t>(word & 0xFF);
            if (static_cast<int8_t>((word >> 8) & 0xFF) != 0) Refuse("a stack rotation that moves the stack pointer");
            if (t2 > kTypeString) return;
            if (d < 0 || static_cast<int32_t>(s.size()) < d + 1) Refuse("a stack rotation reaches below the stack");
            const Item top = s.back();
            // The rotation moves items of one cell; a record of three cells would be torn apart.
            if (top == kEnv) Refuse("a stack rotation moves a with-environment");
            for (int32_t k = 0; k < d; ++k)
                if (s[s.size() - 2 - k] == kEnv) Refuse("a stack rotation moves a with-environment");
            s.pop_back();
            s.insert(s.end() - d, top);
            return;
        }
        if (t1 != kTypeInt32 && t1 != kTypeValue) Refuse("pop has the destination type %u", t1);
        RequireOperand(word, "pop");
        const uint32_t ref = static_cast<uint32_t>(Int32At(m_p.code, m_offset + 4));
        // A delete stores nothing: it takes the reference's parts and leaves a value as its
        // result.
        if (t2 == kTypeDelete && t1 == kTypeValue) {
            PopReference(s, word, ref, "pop");
            Push(s, kV);
            return;
        }
        if (t2 == kTypeUndefined && t1 == kTypeValue) { // a declaration: no value
            PopReference(s, word, ref, "pop");
            return;
        }
        Item value;
        if (t2 == kTypeFloat || !ItemOfType(t2, &value)) Refuse("pop stores the type %u", t2);
        // The destination type decides the order on the stack. For int32 the value is on top, as
        // in [scope, index, value]; for a value destination it lies at the bottom, as in [value,
        // scope, index].
        if (t1 == kTypeInt32) {
            PopExpect(s, value, "pop");
            PopReference(s, word, ref, "pop");
        } else {
            PopReference(s, word, ref, "pop");
            PopExpect(s, value, "pop");
        }
    }

    // The break operations; other kinds raise when they run, except the breakpoint itself.
    void StepBreak(Stack& s, uint32_t word) {
        // The array operand of pushaf and pushac, and the reference of popaf: a value (a push with the
        // create flag leaves a reference as a value) or what pushac left.
        auto popArray = [&](const char* what) {
            const Item item = Pop(s, what);
            if (item != kV && item != kR) Refuse("%s takes a %s", what, kItemNames[item]);
        };
        switch (Immediate(word)) {
        case kBreakPoint:
            Refuse("the instruction 0x%08x needs the debugger", word);
        case kBreakCheckIndex:
            PopExpect(s, kI, "chkindex");
            Push(s, kI);
            return;
        case kBreakPushElement:
            PopExpect(s, kI, "pushaf");
            popArray("pushaf");
            Push(s, kV);
            return;
        case kBreakPopElement:
            PopExpect(s, kI, "popaf");
            popArray("popaf");
            PopExpect(s, kV, "popaf");
            return;
        case kBreakPushElementRef:
            PopExpect(s, kI, "pushac");
            popArray("pushac");
            // kR is no operand type, so a PopExpect for an ordinary item refuses it.
            Push(s, kR);
            return;
        case kBreakSetOwner:
            PopExpect(s, kI, "setowner");
            return;
        case kBreakIsStaticOk:
            Push(s, kI);
            return;
        // setstatic, savearef and restorearef land here: DoBreak returns their stack pointer
        // unchanged.
        default:
            return;
        }
    }

    void StepDup(Stack& s, uint32_t word) {
        const uint32_t type = TypeByte(word);
        if (type > kTypeString) return;
        const Item item = static_cast<Item>(type);
        if (!(word & kDupSwapBit)) {
            // The field holds the count less one: 1 copies two items, so [A, B] becomes [A, B, A,
            // B].
            const int32_t n = static_cast<int32_t>(word & 0x7FFF) + 1;
            if (static_cast<int32_t>(s.size()) < n) Refuse("dup reaches below the stack");
            for (int32_t k = 0; k < n; ++k)
                if (s[s.size() - 1 - k] != item) Refuse("dup copies items of another type");
            for (int32_t k = 0; k < n; ++k) Push(s, item);
            return;
        }
        if (item != kI && item != kV) Refuse("dup swaps items of the type %u", type);
        // Two group sizes packed in the word: low bits 0x1001 give g = 1 and e = 2. The three
        // items involved must have one type, so the exchange leaves the list of types as it is and
        // nothing is written back.
        const int32_t g = static_cast<int32_t>(word & 0x7FF);
        const int32_t e = static_cast<int32_t>((word >> 11) & 15);
        if (static_cast<int32_t>(s.size()) < g + e) Refuse("dup reaches below the stack");
        for (int32_t k = 0; k < g + e; ++k)
            if (s[s.size() - 1 - k] != item) Refuse("dup swaps items of another type");
    }

    const VMPrepared& m_p;
    int32_t m_tryHook = -1;
    int32_t m_localCount;
    std::vector<Stack> m_states;
    // Kept apart from m_states because an empty stack is a valid state and can't mark an
    // instruction as not reached.
    std::vector<bool> m_known;
    std::vector<int32_t> m_work;
    int32_t m_maxCells = 0;
    int32_t m_offset = 0;
};

// The first pass lays out the instructions, the second resolves branches, since a forward branch
// needs the finished offset map. On a bad layout the record is returned with layoutRefusal set and
// holds what was decoded up to there. The bytes are not copied and must outlive the record.
std::shared_ptr<VMPrepared> Prepare(const uint8_t* code, int32_t length) {
    auto p = std::make_shared<VMPrepared>();
    p->code = code;
    p->length = length;
    // One entry per word and one for the end: 12 bytes give 4 entries. -1 marks words where no
    // instruction starts.
    p->offsetMap.assign(static_cast<size_t>(length / 4 + 1), -1);
    int32_t offset = 0;
    while (offset < length) {
        if (length - offset < 4) {
            p->layoutRefusal = "the code ends inside an instruction word";
            break;
        }
        const uint32_t word = WordAt(code, offset);
        const int32_t size = static_cast<int32_t>(InstructionSize(word));
        if (size > length - offset) {
            p->layoutRefusal = "the last instruction's operand runs past the end of the code";
            break;
        }
        p->offsetMap[static_cast<size_t>(offset / 4)] = static_cast<int32_t>(p->offsets.size());
        p->offsets.push_back(offset);
        p->handlers.push_back(ChooseHandler(word, code + offset + 4));
        offset += size;
    }
    // Makes handlers one longer than offsets, with null after the last instruction.
    p->handlers.push_back(nullptr);
    for (size_t i = 0; i < p->offsets.size(); ++i) {
        const int32_t offset = p->offsets[i];
        const uint32_t word = WordAt(code, offset);
        int32_t target = -1;
        const uint32_t op = Opcode(word);
        if (op == kOpB || op == kOpBT || op == kOpBF || op == kOpPushEnv || op == kOpPopEnv) {
            // The sum is formed in 64 bits so that a far branch can't overflow before the range
            // test. A bad target stays -1 here and is refused by the Checker if a path reaches the
            // branch.
            const int64_t to = static_cast<int64_t>(offset) + static_cast<int64_t>(BranchWords(word)) * 4;
            if (to >= 0 && to < length && (to & 3) == 0) target = p->offsetMap[static_cast<size_t>(to / 4)];
        }
        const uint8_t* operand = code + offset + 4;
        if (p->handlers[i] == DoCallScriptDirect)
            operand = reinterpret_cast<const uint8_t*>(&p->callSites.emplace_back(VMCallSite{Int32At(code, offset + 4)}));
        p->instrs.push_back(VMInstr{p->handlers[i], word, operand, target});
        p->operands.push_back(operand);
    }
    // The Checker reads the code words, not instrs, so it judges the instructions as they stand in
    // the bytecode.
    VM_FuseInstructions(p.get());
    // The map's entry for the end of the code: the position after the last instruction.
    p->offsetMap.back() = static_cast<int32_t>(p->offsets.size());
    if (length % 4 == 0) p->offsetMap[static_cast<size_t>(length / 4)] = static_cast<int32_t>(p->offsets.size());
    return p;
}

} // namespace

// Tells whether a pushenv takes a value beneath its int32, which is so when the instruction before
// it pushes the constant kScopeTarget. The constant may come as push.i, as an immediate push or as
// an int32 operand, and the three are tested in turn.
bool VMPrepared::TakesWithValue(int32_t i) const {
    if (i < 1 || i >= static_cast<int32_t>(offsets.size())) return false;
    const uint32_t word = WordAt(code, offsets[static_cast<size_t>(i)]);
    if (Opcode(word) != kOpPushEnv || (word & kPushEnvObjectBit)) return false;
    const int32_t before = offsets[static_cast<size_t>(i) - 1];
    const uint32_t pushed = WordAt(code, before);
    if (Opcode(pushed) == kOpPushI || (Opcode(pushed) == kOpPush && FirstType(pushed) == kTypeImmediate))
        return Immediate(pushed) == kScopeTarget;
    return Opcode(pushed) == kOpPush && FirstType(pushed) == kTypeInt32 && HasOperand(pushed) &&
           Int32At(code, before + 4) == kScopeTarget;
}

int32_t VMPrepared::LineAt(int32_t offset) const {
    if (lineOffsets.empty()) return -1;
    auto it = std::upper_bound(lineOffsets.begin(), lineOffsets.end(), offset);
    if (it == lineOffsets.begin()) return -1;
    return lines[static_cast<size_t>(it - lineOffsets.begin() - 1)];
}

// Copies the bytes, so the caller may free its own; a negative size counts as 0.
VMBuffer::VMBuffer(const uint8_t* bytes, int32_t size) : length(size < 0 ? 0 : size), m_owned(bytes, bytes + (size < 0 ? 0 : size)) {
    code = m_owned.data();
}

// Keeps the caller's pointer, so the bytes must outlive the buffer, and buffers borrowing the same
// bytes can share one prepared record. The caller owns the returned object.
VMBuffer* VMBuffer::Borrow(const uint8_t* bytes, int32_t size) {
    auto* buffer = new VMBuffer();
    buffer->length = size < 0 ? 0 : size;
    buffer->code = bytes;
    return buffer;
}

// The body runs before m_owned is freed, so the record's last holder removes the cache entry while
// the address is still its own.
VMBuffer::~VMBuffer() { ReleaseHandlers(); }

void VMBuffer::PrepareHandlers() {
    if (m_prepared) return;
    auto& cache = Cache();
    auto found = cache.find(code);
    if (found != cache.end()) {
        // The length is compared as well, since the key is just an address; a different length
        // gets a new record, which replaces the cached one.
        if (auto shared = found->second.lock(); shared && shared->length == length) {
            m_prepared = std::move(shared);
            return;
        }
    }
    m_prepared = Prepare(code, length);
    // The line table is copied only into a new record. It must be set before the first
    // preparation, and buffers that share a record see the lines of the one that made it.
    m_prepared->lineOffsets = lineOffsets;
    m_prepared->lines = lines;
    cache[code] = m_prepared;
}

void VMBuffer::ReleaseHandlers() {
    if (!m_prepared) return;
    auto& cache = Cache();
    auto found = cache.find(code);
    // Must precede the expired test: while this buffer still holds the record, the weak pointer
    // can't have expired and the entry would stay.
    m_prepared.reset();
    if (found != cache.end() && found->second.expired()) cache.erase(found);
}

// Verdicts, refusals included, are remembered, so repeated calls cost a short search. The returned
// reference points into the shared record and lives no longer than it.
const VMEntryCheck& VMBuffer::CheckEntry(int32_t start, int32_t localCount) {
    PrepareHandlers();
    for (const VMEntryCheck& check : m_prepared->entries)
        if (check.start == start && check.localCount == localCount) return check;
    VMEntryCheck check;
    check.start = start;
    check.localCount = localCount;
    // Comes first because the offset map is incomplete after a bad layout.
    if (!m_prepared->layoutRefusal.empty()) {
        check.refusal = m_prepared->layoutRefusal;
    } else if (start == length && start >= 0) {
        check.maxCells = 0; // empty code: runs nothing
    } else {
        Checker checker(*m_prepared, localCount);
        check.refusal = checker.Run(start, &check.maxCells);
        // Handlers are kept only from an accepted check, since a refused one may have collected
        // some before it failed. The list is shared by the record's entries.
        if (check.refusal.empty())
            m_prepared->tryHandlers.insert(m_prepared->tryHandlers.end(), checker.tryHandlers.begin(), checker.tryHandlers.end());
    }
    if (check.refusal.empty()) {
        // A plain pointer, because a shared one stored inside the record would keep the record
        // alive for good.
        check.prepared = m_prepared.get();
        check.instrs = m_prepared->instrs.data();
        check.count = static_cast<int32_t>(m_prepared->instrs.size());
        // For a start at the end of the code the map gives the position after the last
        // instruction, so nothing is run.
        check.entryIndex = m_prepared->offsetMap[static_cast<size_t>(start / 4)];
    }
    m_prepared->entries.push_back(std::move(check));
    return m_prepared->entries.back();
}
