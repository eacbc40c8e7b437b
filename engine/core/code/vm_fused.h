// Fused instruction sequences of the bytecode interpreter (vm_fused.cpp): the records preparation
// makes for them and their handlers. Internal to the interpreter's files.
#pragma once

#include <cstdint>

#include "engine/core/code/vm_exec.h"
#include "engine/core/rvalue.h"

struct VMInstr;

// What a push at the start of a fused run reads.
struct VMOperandSource {
    enum Kind : uint8_t { kLocal, kArgument, kConstant };
    Kind kind = kConstant;
    uint32_t type = 0;   // the operand type of the pushed item
    int32_t n = 0;       // the local's id, the argument's variable id
    RValue constant{};   // the int32 item of a constant
};

// A fused run: the handler of its first instruction gets this record as its operand.
struct VMFused {
    VMHandler first = nullptr; // the first instruction's own handler, word and operand
    uint32_t firstWord = 0;
    const uint8_t* firstOperand = nullptr;
    VMOperandSource left;      // pushed first
    VMOperandSource right;     // pushed second (the top)
    VMHandler handler = nullptr; // the run's own handler
    uint32_t op = 0;           // the opcode of the operator or set
    int32_t store = -1;        // the local a store run writes
    int32_t next = 0;          // the instruction after the run
    int32_t branch = -1;       // the bt or bf of a set-and-branch run
    bool branchIfTrue = false;
    int32_t target = -1;       // where the branch leads
    const VMFused* compare = nullptr; // a branch to a set-and-branch run: that run
    const VMInstr* then = nullptr;    // a run that goes on into the instruction after it: that one
    const VMInstr* thenTarget = nullptr; // a set-and-branch run that goes on either way: the branch's target
    // A set-and-branch run that heads a loop: the store runs of the loop's body, in order (the last
    // one goes on into the branch back to this run).
    static constexpr int32_t kMaxLoopBody = 4;
    const VMFused* body[kMaxLoopBody] = {};
    int32_t bodyLength = 0;
};

// Gives the first instruction of every run that can be fused its fused handler (at preparation).
void VM_FuseInstructions(VMPrepared* prepared);
