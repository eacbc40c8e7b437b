// The instruction set of the game language's bytecode: the opcode numbers that the compiler emits
// (game/lang/compiler.h) and the virtual machine runs. A chunk's code is a plain array of script
// values: an instruction is one element holding its opcode (a 64-bit integer value), followed by its
// operands, one element each:
//
//   0 number (the number, a real)          1 string (the text)             2 constant (never emitted)
//   3 true   4 false   5 nil   6 print   7 return   8 pop   9 duplicate
//   10 get local / 11 set local (slot)     12 get global / 13 define global / 14 set global (global index)
//   15 get upvalue / 16 set upvalue (upvalue index)                        17 close upvalue
//   18 get property / 19 set property (name)                               20 get super (method name)
//   21 ==  22 !=  23 >  24 <  25 >=  26 <=  27 +  28 -  29 *  30 /  31 power (never emitted)  32 mod
//   33 div  34 !  35 negate  36 &&  37 ||  38 ^^  39 ~  40 <<  41 >>  42 &  43 |  44 ^
//   45 jump / 46 jump if false (forward distance)                          47 loop (backward distance)
//   48 invoke / 49 super invoke (method name, argument count)
//   50 closure (the function object, then per upvalue: 1 local or 0 upvalue, then its index)
//   51 class (the class name, a string)    52 inherit    53 method (name)  54 call (argument count)
//
// Slots, indexes, counts and distances are reals; a forward jump not yet patched holds the 64-bit
// integer 4294967295.
#pragma once

#include <cstdint>

namespace lang {

enum OpCode : int64_t {
    OP_NUMBER = 0,
    OP_STRING = 1,
    OP_CONSTANT = 2,
    OP_TRUE = 3,
    OP_FALSE = 4,
    OP_NIL = 5,
    OP_PRINT = 6,
    OP_RETURN = 7,
    OP_POP = 8,
    OP_DUPLICATE = 9,
    OP_GET_LOCAL = 10,
    OP_SET_LOCAL = 11,
    OP_GET_GLOBAL = 12,
    OP_DEFINE_GLOBAL = 13,
    OP_SET_GLOBAL = 14,
    OP_GET_UPVALUE = 15,
    OP_SET_UPVALUE = 16,
    OP_CLOSE_UPVALUE = 17,
    OP_GET_PROPERTY = 18,
    OP_SET_PROPERTY = 19,
    OP_GET_SUPER = 20,
    OP_EQUAL = 21,
    OP_NOT_EQUAL = 22,
    OP_GREATER = 23,
    OP_LESS = 24,
    OP_GREATER_EQUAL = 25,
    OP_LESS_EQUAL = 26,
    OP_ADD = 27,
    OP_SUBTRACT = 28,
    OP_MULTIPLY = 29,
    OP_DIVIDE = 30,
    OP_POWER = 31,
    OP_MODULO = 32,
    OP_INTEGER_DIVIDE = 33,
    OP_NOT = 34,
    OP_NEGATE = 35,
    OP_BITWISE_AND = 36,
    OP_BITWISE_OR = 37,
    OP_BITWISE_XOR = 38,
    OP_BITWISE_NOT = 39,
    OP_SHIFT_LEFT = 40,
    OP_SHIFT_RIGHT = 41,
    OP_LOGICAL_AND = 42,
    OP_LOGICAL_OR = 43,
    OP_LOGICAL_XOR = 44,
    OP_JUMP = 45,
    OP_JUMP_IF_FALSE = 46,
    OP_LOOP = 47,
    OP_INVOKE = 48,
    OP_SUPER_INVOKE = 49,
    OP_CLOSURE = 50,
    OP_CLASS = 51,
    OP_INHERIT = 52,
    OP_METHOD = 53,
    OP_CALL = 54,
};

inline constexpr int64_t kOpCodeCount = 55;
// The operand of a forward jump before it is patched.
inline constexpr int64_t kJumpPlaceholder = 4294967295LL;

// The operand elements that follow an opcode in a chunk's code; -1 for OP_CLOSURE, whose operands
// are the function and then two per upvalue of that function.
inline int OperandCount(int64_t op) {
    switch (op) {
    case OP_NUMBER:
    case OP_STRING:
    case OP_GET_LOCAL:
    case OP_SET_LOCAL:
    case OP_GET_GLOBAL:
    case OP_DEFINE_GLOBAL:
    case OP_SET_GLOBAL:
    case OP_GET_UPVALUE:
    case OP_SET_UPVALUE:
    case OP_GET_PROPERTY:
    case OP_SET_PROPERTY:
    case OP_GET_SUPER:
    case OP_JUMP:
    case OP_JUMP_IF_FALSE:
    case OP_LOOP:
    case OP_CLASS:
    case OP_METHOD:
    case OP_CALL:
        return 1;
    case OP_INVOKE:
    case OP_SUPER_INVOKE:
        return 2;
    case OP_CLOSURE:
        return -1;
    default:
        return 0;
    }
}

} // namespace lang
