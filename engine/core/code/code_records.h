// Code records and the code runner.
//
// Every piece of game code the runtime runs on its own initiative (an object's event handler, a room's
// creation code, the top-level code of a script file, a script body) is one code record, a CCode. In
// this runtime's compiled configuration a code record points at the compiled function of its code
// index in the compiled game's script table (engine/core/code/game_code_link.h); a record may also hold a
// constant value. A record whose vmBuffer holds bytecode runs on the bytecode interpreter
// (engine/core/code/vm_exec.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/code/scripts.h"
#include "engine/core/rvalue.h"

class PLObjectBase;

class VMBuffer; // engine/core/code/vm_buffer.h
struct VMEntryCheck;

inline constexpr int32_t kCodeKindNone = 0;
inline constexpr int32_t kCodeKindCode = 1;
inline constexpr int32_t kCodeKindFlagged = 2; // made with flag 1; runs as kind 1
inline constexpr int32_t kCodeKindConstant = 3;
// Bit 31 of a code index given to the constructor: the code is a constructor (for bytecode: self takes
// the code's static object as prototype while the code runs).
inline constexpr uint32_t kCodeIndexConstructorBit = 0x80000000u;
// Flags of bytecode codes: callers pass an arguments object; the code's locals outlive its call (a
// closure made in it keeps them); the code needs no locals object.
inline constexpr uint32_t kCodeFlagArgumentsObject = 1u << 0;
inline constexpr uint32_t kCodeFlagKeepLocals = 1u << 1;
inline constexpr uint32_t kCodeFlagNoLocals = 1u << 2;

class CCode {
public:
    // index & 0x7FFFFFFF becomes the record's index and bit 31 goes to bit 31 of flags; the record
    // takes the compiled entry at that index (none when the index lies outside the script table) and
    // its name; kind 2 for flag 1, else 1. The record joins the code list.
    CCode(int32_t index, int flag);
    // Leaves the code list; deletes the bytecode.
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // The code's static object, made on first use (a "[[Method]]" struct kept alive by the global
    // object container); the same object on every call.
    PLObjectBase* GetStaticObject();

    CCode* next = nullptr;
    int32_t kind = kCodeKindCode;
    const char* text = "";
    RValue constant = RValue_MakeReal(0.0);
    VMBuffer* vmBuffer = nullptr;
    const VMEntryCheck* vmCheck = nullptr; // the bytecode's check once it passed (kept by vmBuffer)
    VMBuffer* debugTable = nullptr;
    const char* name = nullptr;
    int32_t index = 0;
    ScriptTableEntry* entry = nullptr;
    int32_t startOffset = 0;
    int32_t localCount = 0;
    int32_t argumentCount = 0;
    uint32_t flags = 0;
    PLObjectBase* staticObject = nullptr;
};

// The bytecode of the game data's code entries, by code index, as the game-data loader finds it. A
// record made for a code index without a compiled entry takes the bytecode of that index: a buffer over
// the block (which the loaded game data keeps) and its start, local and argument counts.
struct CodeBytecode {
    const char* name = nullptr;
    const uint8_t* block = nullptr; // null: the entry has no bytecode
    int32_t blockLength = 0;
    int32_t start = 0;              // the entry's first instruction, in bytes from the block's start
    int32_t localCount = 0;
    int32_t argumentCount = 0;
};
void Code_SetBytecode(std::vector<CodeBytecode> entries);
// The entry of a code index, or null (no such index, or no bytecode).
const CodeBytecode* Code_GetBytecode(int32_t index);

// The code list: every live record, newest first.
CCode* Code_GetListHead();
int32_t Code_GetListCount();

// The executor switch: on at start-up, off with -oldexec (then no code runs and every run succeeds).
void Code_SetExecutorEnabled(bool enabled);
bool Code_IsExecutorEnabled();

// Runs a code record for self and other into result: a compiled entry is called with no arguments,
// bytecode runs on the interpreter, a constant record copies its value into result (counted copy; the
// old contents released), anything else runs nothing. Always true; runtime errors of the code leave as PLTWCException.
bool Code_Execute(PLObjectBase* self, PLObjectBase* other, CCode* code, RValue* result, int reserved);
// The entry the event dispatcher, room start, game end and the global scripts use: Code_Execute.
bool Code_RunChecked(PLObjectBase* self, PLObjectBase* other, CCode* code, RValue* result, int reserved);
// Code_Execute with the error result: when the run reports failure, result becomes the string "ERROR".
// Returns the run's own result. Runtime errors pass through unchanged.
bool Code_ExecuteOrError(PLObjectBase* self, PLObjectBase* other, CCode* code, RValue* result, int reserved);

// The room code table: registers a code index (-1: no code) and gives its slot; entries are never
// removed. The first registration sizes the table to the game's code count (at least 1).
int32_t CodeTable_Add(int32_t codeIndex, int flag);
// The record of a slot; null for a slot outside the table or one registered with -1.
CCode* Code_GetByIndex(int32_t slot);
// Shutdown: deletes the room code table's records and frees the table.
void CodeTable_Free();
