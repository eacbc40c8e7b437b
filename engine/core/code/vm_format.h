// The bytecode instruction format: the 32-bit instruction word, its operand types, the variable
// reference word and the opcode numbers.
//
// A code block is a sequence of little-endian 32-bit words. An instruction is one instruction word,
// followed by one extra operand when bit 30 is set:
//
//   bits 0-15   immediate (signed: push.i constant, the scope of a variable access, the kind of a
//               break; unsigned: the argument count of call)
//   bits 8-11   mode: 0 the typed path of an operator, conv and set; the comparison kind of set
//   bit  15     unsigned shift (shr), swap mode (dup)
//   bits 0-22   signed branch offset in words from the branching word itself (b, bt, bf, pushenv, popenv)
//   bit  23     pushenv: the target is an object value on the stack
//   bits 16-19  first type (the top operand, the extra operand, what ret returns)
//   bits 20-23  second type (the operand below the top one, the target type of conv)
//   bits 24-28  opcode; bit 29 branch marker, bit 31 single-type marker (both ignored by dispatch)
//   bit  30     an extra operand follows, sized by the first type (8, 4, 4, 8, 4, 4, 4, 4 bytes for the
//               types 0 to 7, none for the rest)
//
// Stack items. Every item on the interpreter's stack is one 16-byte cell with the layout of an RValue,
// whatever the item's operand type: a typed item keeps its payload in the cell's first bytes and a kind
// the collector passes over (double: real, float: real with the float in the first 4 bytes, int32,
// int64, bool: int32 0/1 with kind bool, string: the RefString pointer with kind string). So the
// stack is an array of values that the collector scans precisely at its safe points and that an
// unwinding run releases cell by cell. A with-environment is a record of three cells
// (vm_handlers.cpp); call frames are kept apart from the cells (vm_exec.h).
//
// Forms whose stack effect would depend on a value known only when the code runs are spelled so that
// it does not: pushenv takes an object value only with bit 23 (the int32 target -9 raises "invalid with
// reference"), and a variable access whose scope comes from the stack takes no target values (the
// scopes -9 and -10 work only as the immediate). The low byte of pop.e (a stack rotation) and the sp
// adjustment in bits 8-15 count cells.
//
// Main thread only (the tables are constants).
#pragma once

#include <cstdint>

namespace vm {

// Operand types.
enum OperandType : uint32_t {
    kTypeDouble = 0,
    kTypeFloat = 1,
    kTypeInt32 = 2,
    kTypeInt64 = 3,
    kTypeBool = 4,
    kTypeValue = 5,
    kTypeString = 6,
    kTypeDebugString = 7,
    kTypeDelete = 8,
    kTypeUndefined = 9,
    kTypeImmediate = 15,
};

// Opcodes (bits 24-28).
enum Opcode : uint32_t {
    kOpPush = 0,
    kOpPushLocal = 1,
    kOpPushGlobal = 2,
    kOpPushBuiltin = 3,
    kOpPushI = 4,
    kOpPop = 5,
    kOpDup = 6,
    kOpConv = 7,
    kOpMul = 8,
    kOpDiv = 9,
    kOpRem = 10,
    kOpMod = 11,
    kOpAdd = 12,
    kOpSub = 13,
    kOpAnd = 14,
    kOpOr = 15,
    kOpXor = 16,
    kOpNeg = 17,
    kOpNot = 18,
    kOpShl = 19,
    kOpShr = 20,
    kOpSet = 21,
    kOpB = 22,
    kOpBT = 23,
    kOpBF = 24,
    kOpCall = 25,
    kOpPushEnv = 26,
    kOpPopEnv = 27,
    kOpRet = 28,
    kOpExit = 29,
    kOpPopZ = 30,
    kOpBreak = 31,
};

inline constexpr uint32_t kOperandFlag = 1u << 30;
inline constexpr uint32_t kBranchMarker = 1u << 29;
inline constexpr uint32_t kSingleTypeMarker = 1u << 31;
inline constexpr uint32_t kShiftUnsignedBit = 1u << 15;
inline constexpr uint32_t kDupSwapBit = 1u << 15;
inline constexpr uint32_t kPushEnvObjectBit = 1u << 23;
// popenv with this type byte leaves the environment early (a break out of the body).
inline constexpr uint32_t kPopEnvLeaveTypeByte = 0xF0;

// Comparison kinds of set (mode field).
enum CompareKind : uint32_t {
    kCmpLess = 1,
    kCmpLessEqual = 2,
    kCmpEqual = 3,
    kCmpNotEqual = 4,
    kCmpGreaterEqual = 5,
    kCmpGreater = 6,
    // 7 to 15: the object runtime's comparisons (<, >, <=, >=, in, ==, !=, ===, !==).
    kCmpFirstObjectRuntime = 7,
};

// Variable reference word (the extra operand of variable accesses).
inline constexpr uint32_t kRefIdMask = 0x07FFFFFFu;
inline constexpr uint32_t kRefCreateBit = 1u << 28;
inline constexpr uint32_t kRefScopeImmediateBit = 1u << 29;
inline constexpr uint32_t kRefScopeAddInstanceBit = 1u << 30;
inline constexpr uint32_t kRefWholeBit = 1u << 31;

// Scopes of variable accesses.
enum Scope : int32_t {
    kScopeSelf = -1,
    kScopeOther = -2,
    kScopeAll = -3,
    kScopeNoone = -4,
    kScopeGlobal = -5,
    kScopeBuiltin = -6,
    kScopeLocal = -7,
    kScopeLocalOrSelf = -8,
    kScopeTarget = -9,
    kScopeContainer = -10,
    kScopeGlobalScoped = -11,
    kScopeEnclosingLocals = -12,
    kScopeArgumentByIndex = -13,
    kScopeNone = -14,
    kScopeArgumentById = -15,
    kScopeStatic = -16,
};

// The array index that means "the whole variable".
inline constexpr int32_t kNoArrayIndex = static_cast<int32_t>(0x80000000u);

// Function ids of call.
inline constexpr int32_t kCallScriptById = 499999;

inline constexpr uint32_t Opcode(uint32_t word) { return (word >> 24) & 31u; }
inline constexpr uint32_t FirstType(uint32_t word) { return (word >> 16) & 15u; }
inline constexpr uint32_t SecondType(uint32_t word) { return (word >> 20) & 15u; }
inline constexpr uint32_t TypeByte(uint32_t word) { return (word >> 16) & 0xFFu; }
inline constexpr uint32_t Mode(uint32_t word) { return (word >> 8) & 15u; }
inline constexpr int32_t Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFFu); }
inline constexpr uint32_t ArgumentCount(uint32_t word) { return word & 0xFFFFu; }
inline constexpr bool HasOperand(uint32_t word) { return (word & kOperandFlag) != 0; }

// Whether the mode selects the object runtime's form of an operator: mul, div, mod and sub in mode 1;
// add, and, or, xor, shl and shr in any non-zero mode; rem never.
inline constexpr bool IsObjectRuntimeOperator(uint32_t op, uint32_t word) {
    const uint32_t mode = Mode(word);
    if (mode == 0 || op == kOpRem) return false;
    return mode == 1 || !(op == kOpMul || op == kOpDiv || op == kOpMod || op == kOpSub);
}
// The same for conv (bit 8: to a bool; bit 9: to a number) and for neg and not (modes 1 and 2).
inline constexpr bool IsObjectRuntimeUnary(uint32_t op, uint32_t word) {
    const uint32_t mode = Mode(word);
    return op == kOpConv ? (mode & 3) != 0 : (mode == 1 || mode == 2);
}

// Bytes of the extra operand of a first type (0 for the types 8 to 15).
inline constexpr uint32_t OperandSize(uint32_t type) {
    constexpr uint8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return kSizes[type & 15u];
}
// Bytes of the instruction that starts with the word: 4, plus its operand when bit 30 is set.
inline constexpr uint32_t InstructionSize(uint32_t word) {
    return 4u + (HasOperand(word) ? OperandSize(FirstType(word)) : 0u);
}
// The branch offset in words (bits 0-22 sign-extended).
inline constexpr int32_t BranchWords(uint32_t word) {
    return static_cast<int32_t>(word << 9) >> 9;
}

// The break instruction: a word whose top byte is 0xFF; its signed immediate selects the operation.
inline constexpr uint32_t kBreakTopByte = 0xFF;
enum BreakKind : int32_t {
    kBreakPoint = 0,
    kBreakCheckIndex = -1,        // chkindex
    kBreakPushElement = -2,       // pushaf
    kBreakPopElement = -3,        // popaf
    kBreakPushElementRef = -4,    // pushac
    kBreakSetOwner = -5,          // setowner
    kBreakIsStaticOk = -6,        // isstaticok
    kBreakSetStatic = -7,         // setstatic
    kBreakSaveHolder = -8,        // savearef
    kBreakRestoreHolder = -9,     // restorearef
};
inline constexpr bool IsBreakWord(uint32_t word) { return (word >> 24) == kBreakTopByte; }

// The stored opcode byte (bits 24-31) that the data file gives each opcode: the branch and single-type
// markers and, for the forms that always carry an operand, bit 30.
inline constexpr uint32_t StoredOpcodeByte(uint32_t opcode, bool operand) {
    switch (opcode) {
    case kOpPush: return operand ? 0xC0 : 0x80;
    case kOpPushLocal: return 0xC1;
    case kOpPushGlobal: return 0xC2;
    case kOpPushBuiltin: return 0xC3;
    case kOpPushI: return 0x84;
    case kOpPop: return operand ? 0x45 : 0x05;
    case kOpDup: return 0x86;
    case kOpB: return 0xB6;
    case kOpBT: return 0xB7;
    case kOpBF: return 0xB8;
    case kOpCall: return operand ? 0xD9 : 0x99;
    case kOpPushEnv: return 0xBA;
    case kOpPopEnv: return 0xBB;
    case kOpRet: return 0x9C;
    case kOpExit: return 0x9D;
    case kOpPopZ: return 0x9E;
    case kOpBreak: return 0xFF;
    default: return opcode;
    }
}

} // namespace vm
