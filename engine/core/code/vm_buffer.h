// The bytecode of a code record and its preparation for running.
//
// A VMBuffer holds the instruction words of one code record (vm_format.h). Before a code first runs,
// its buffer is prepared once: each instruction gets its handler (a few common forms get specialised
// handlers) and each 4-byte position of the code the number of the instruction that starts there (-1
// inside an instruction). Buffers with the same code block share one prepared record through a
// process-wide cache; the record lives while any buffer uses it, so a released one is never reused.
//
// Preparation also checks the code, once per entry offset (the code's start offset), by following
// every path from the entry with the types of the stack's items: an instruction that runs past the end
// of the code, a branch outside the code or into an instruction, a pop of an empty stack or of an item
// of another type than the instruction says, paths that meet with different stacks, a local past the
// code's locals, a string constant past the string table, a built-in function or built-in variable
// past its table, and the forms this interpreter does not run are refused; a refused entry never runs,
// and running it raises "Bytecode of %s refused: %s" with the code's name and the reason. The check
// also gives the most cells the entry's own stack holds at once, which the interpreter reserves before
// it enters the code.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code/vm_exec.h"
#include "engine/core/code/vm_fused.h"

// One entry offset's check.
struct VMEntryCheck {
    int32_t start = 0;
    int32_t localCount = 0; // the locals it was checked against
    int32_t maxCells = 0;   // the most cells of its own the entry's stack holds
    std::string refusal;    // empty: the entry may run
    // Where a run of the entry starts (set when it may run).
    const VMPrepared* prepared = nullptr;
    const VMInstr* instrs = nullptr;
    int32_t count = 0;      // instructions of the code
    int32_t entryIndex = 0; // the instruction at `start`
};

// A call of a script by a constant id (the operand of DoCallScriptDirect instead of the code's word):
// the id, and the script's code and entry check as the call last found them, valid while the script
// table's version is `version`.
struct VMCallSite {
    int32_t id;
    mutable uint64_t version = 0;
    mutable CCode* code = nullptr;
    mutable const VMEntryCheck* check = nullptr;
};

// One prepared instruction: its handler, word and operand, and for branches the instruction they
// lead to (-1 when the target is no instruction: the check refuses such code). The first instruction
// of a fused run (vm_fused.h) has the run's handler, and its operand is the run's VMFused record; a
// direct script call's operand is its VMCallSite.
struct VMInstr {
    VMHandler handler;
    uint32_t word;
    const uint8_t* operand;
    int32_t target;
};

// The prepared form of a code block, shared by the buffers of that block.
struct VMPrepared {
    std::vector<VMHandler> handlers;  // one per instruction (its own, unfused), plus a last null entry
    std::vector<VMInstr> instrs;      // one per instruction
    std::deque<VMFused> fused;        // the fused runs' records (a deque: they never move)
    std::deque<VMCallSite> callSites; // the direct script calls' records (a deque: they never move)
    std::vector<int32_t> offsetMap;   // per 4-byte position: the instruction starting there, else -1
    std::vector<int32_t> offsets;     // per instruction: its byte offset
    std::vector<const uint8_t*> operands; // per instruction: the operand its own (unfused) handler takes
    std::string layoutRefusal;        // the code cannot be cut into instructions (then nothing runs)
    std::deque<VMEntryCheck> entries; // a deque: checks handed out stay where they are
    const uint8_t* code = nullptr;
    int32_t length = 0;
    // The line of a byte offset from the debug table (pairs of int32 offset, line; sorted by offset),
    // -1 without one.
    std::vector<int32_t> lineOffsets;
    std::vector<int32_t> lines;
    int32_t LineAt(int32_t offset) const;
    // The handlers of script try blocks that the checks of the entries found: a handler's byte offset
    // and the cells its stack holds when it starts (as the try's hook left it, and the exception value).
    struct TryHandler {
        int32_t offset;
        int32_t cells;
    };
    std::vector<TryHandler> tryHandlers;
    // Whether instruction i is a pushenv of the target form: not the object form, and the instruction
    // before it pushes the constant -9, so the value to enter lies below the target. The check and the
    // handler both go by this, never by the target's value at run time.
    bool TakesWithValue(int32_t i) const;
    // The instruction at a byte offset, -1 when none starts there.
    int32_t InstructionAt(int32_t offset) const {
        return offset >= 0 && offset < length && (offset & 3) == 0 ? offsetMap[static_cast<size_t>(offset / 4)] : -1;
    }
    // Whether a try handler starts at the offset with that many cells on the stack.
    bool HasTryHandler(int32_t offset, int32_t cells) const {
        for (const TryHandler& h : tryHandlers)
            if (h.offset == offset && h.cells == cells) return true;
        return false;
    }
};

class VMBuffer {
public:
    // The buffer keeps a copy of the code (`length` bytes).
    VMBuffer(const uint8_t* code, int32_t length);
    // The buffer uses code that someone else keeps (the loaded game data) for as long as it lives.
    static VMBuffer* Borrow(const uint8_t* code, int32_t length);
    ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Fills the handler table and the offset map (once; a second call does nothing).
    void PrepareHandlers();
    // Drops this buffer's share of the prepared record.
    void ReleaseHandlers();
    // Prepares and checks the entry at `start` for a code with `localCount` locals; returns the check
    // (its refusal empty when the entry may run). Checked once per entry and local count.
    const VMEntryCheck& CheckEntry(int32_t start, int32_t localCount);

    const VMPrepared* Prepared() const { return m_prepared.get(); }

    int32_t length = 0;
    const uint8_t* code = nullptr;
    // The debug table's line pairs (offset, line), given before preparation.
    std::vector<int32_t> lineOffsets;
    std::vector<int32_t> lines;

private:
    VMBuffer() = default;
    std::vector<uint8_t> m_owned;
    std::shared_ptr<VMPrepared> m_prepared;
};

// The handlers of the opcodes (by bits 24-28) and the specialised forms (vm_handlers.cpp).
extern const VMHandler kVMHandlers[32];
RValue* DoPopLocal(uint32_t word, RValue* sp, const uint8_t* operand, VMState* state);
// The break instruction (a word whose top byte is 0xFF): its array and static operations (vm_break.cpp).
RValue* DoBreak(uint32_t word, RValue* sp, const uint8_t* operand, VMState* state);
RValue* DoConvIntToVar(uint32_t word, RValue* sp, const uint8_t* operand, VMState* state);
RValue* DoCallBuiltinDirect(uint32_t word, RValue* sp, const uint8_t* operand, VMState* state);
RValue* DoCallScriptDirect(uint32_t word, RValue* sp, const uint8_t* operand, VMState* state);
