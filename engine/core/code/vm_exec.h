// Bytecode execution: runs, frames, calls and returns of the bytecode interpreter.
//
// A code record whose body is bytecode (CCode::vmBuffer, engine/core/code/vm_buffer.h) runs through
// VM_ExecCode. A run takes a stack block of 16-byte cells (vm_format.h: every stack item is one cell)
// and walks the prepared handler table of its code. Calls of other bytecode scripts inside a run do not
// recurse on the machine stack: VM_CallScript pushes a VMFrame and switches the run's VMState to the
// callee, VM_Return pops it. Runs nest when a built-in or a method call started from bytecode runs
// bytecode again; the nested runs form a chain through their VMStates.
//
// Stack block: the stack grows downward from the block's end; the run's arguments lie at the top, the
// cells of the running calls below them. Frames are kept apart from the cells (in chunks that never
// move, so that a frame's address never changes while it lives); positions that must survive
// a block's growth (a frame's arguments and the base of its cells) are stored as cell counts from the
// block's end. Before a call enters code, the block is grown when it has less room than the callee
// needs at most (its depth as preparation found it); so no push ever checks for room.
//
// Each run and each bytecode call links a ScriptStackFrame named after its code into the script call
// stack; the frames' lines are brought up to date from the positions of the runs whenever a report
// reads them (VM_GetActiveRunErrorInfo, VM_UpdateCallStackLines).
//
// Limits: a run holds at most kMaxCallDepth bytecode calls and runs nest at most kMaxNestedRuns deep;
// one more raises "Stack overflow detected - %s" with the code's name (a runtime error the game
// language's caller can catch), never a crash.
//
// The collector: the cells of every active run, their locals, self and other are roots (a root hook
// registered while a run is active). Every kClockInterval branches the run's clock turns: the turn
// hook (VM_SetTurnHook) is called, which may collect (GC_CollectAtSafePoint is safe there: everything
// the interpreter holds is reachable from the hook) and may end the run by raising.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/core/script_call_stack.h"

class CCode;
class CScript;
class PLObjectBase;
class VMBuffer;
struct VMState;
struct VMPrepared;
struct VMInstr;

// The handler of an instruction: the instruction word, the stack pointer (the top cell), the address
// of the word after the instruction word (its extra operand) and the run; returns the new stack
// pointer.
using VMHandler = RValue* (*)(uint32_t word, RValue* sp, const uint8_t* operand, VMState* state);

inline constexpr int32_t kVMBlockCells = 32768 / 16;
inline constexpr int32_t kVMGrowCells = 16384 / 16;
inline constexpr int32_t kMaxCallDepth = 10000;
inline constexpr int32_t kMaxNestedRuns = 200;
inline constexpr uint32_t kVMFrameMarker = 0xaabbccddu;
// Branches between two turns of a run's clock.
inline constexpr uint32_t kClockInterval = 4096;

// A script try block, from its hook to its unhook (vm_try.h): where a script exception thrown inside it
// resumes. Positions are cells from the block's end (the block may move).
struct VMTryRecord {
    VMTryRecord* next;       // the record below it in the same call
    PLObjectBase* savedSelf; // self and other when the try began
    PLObjectBase* savedOther;
    int32_t stackOffset;     // the stack position before the hook's arguments were pushed
    int32_t catchTarget;     // byte offsets in the code's bytecode; -1 when none
    int32_t finallyTarget;
    int32_t savedPassed;     // the call's passed argument count and its arguments at hook time
    int32_t argumentsOffset;
};

// One bytecode call: what a return needs of the caller. The caller's prepared code, instructions and
// instruction count are its code's entry check (`callerCode->vmCheck`), read back on return.
struct VMFrame {
    uint32_t marker;
    int32_t callerIndex;          // the caller's next instruction (the call is the one before it)
    int32_t callerArgumentCount;
    int32_t callerPassed;
    int32_t callerArguments;      // cells from the block's end
    int32_t callerBase;           // the caller's cell base, cells from the block's end
    bool callerLocalsGiven;
    PLObjectBase* callerLocals;
    PLObjectBase* callerSelf;
    PLObjectBase* callerOther;
    CCode* callerCode;            // null in the outermost frame of a run
    PLObjectBase* savedPrototype; // self's prototype before the call (set only for codes with flag bit 31)
    ScriptStackFrame callStack;   // this call in the script call stack
    VMTryRecord* tryRecord;       // the innermost try of this call (owned), null when none
};

// The run state of one VM_ExecCode call (lives in that call's machine frame).
struct VMState {
    VMState* newer = nullptr;
    VMState* older = nullptr;
    RValue* block = nullptr;   // start of the current stack block
    int32_t blockCells = 0;    // cells in it
    bool localsGiven = true;
    PLObjectBase* locals = nullptr;
    RValue* localSlots = nullptr; // the locals object's slot array (its size never changes)
    int32_t localSlotCount = 0;
    PLObjectBase* self = nullptr;
    PLObjectBase* other = nullptr;
    CCode* code = nullptr;
    RValue* arguments = nullptr; // argument 0 of the current call
    int32_t argumentCount = 0;   // cells in the argument area (the passed ones padded)
    int32_t passedCount = 0;     // arguments passed
    int32_t firstArgumentId = 0; // the variable id of argument 0 (reads of arguments by id)
    const VMPrepared* prepared = nullptr;
    const VMInstr* instrs = nullptr; // the prepared instructions of the current code
    int32_t index = 0;         // the next instruction; `count` (the end of the code) ends the call
    int32_t count = 0;         // instructions of the current code
    int32_t callDepth = 0;
    bool callDepthEnd = false; // an error with errors suppressed ended the run
    int32_t base = 0;          // cells from the block's end where the current call's own cells start
    int32_t frameBase = 0;     // this run's first frame in the frame store
    uint32_t clock = 0;        // branches counted towards the clock's turn
    RValue* sp = nullptr;      // the stack pointer as last written back (for unwinding and the collector)
    RValue* BlockEnd() const { return block + blockCells; }
};

// Runs a bytecode code record with self and other. `result` (may be null) receives the value the run
// leaves on its stack (untouched when it leaves none). `locals` null: a new locals object for the run.
// The given arguments are raw copies for the run (ownership passes for its length); when it ends, also by
// an exception, the first `argc` cells are copied back over them. A code that is not bytecode runs
// nothing. Raises the preparation's refusal, the interpreter's errors and what the code raises.
// With the object runtime on, the run's locals keep `argumentsObject` (the one the caller built for a
// code with kCodeFlagArgumentsObject, or null) in slot 0, the slot of `arguments`; given locals are
// left as they are when there is no arguments object.
void VM_ExecCode(CCode* code, PLObjectBase* self, PLObjectBase* other, RValue* result, PLObjectBase* locals,
                 int32_t argc, RValue* arguments, PLObjectBase* argumentsObject = nullptr);

// VM_ExecCode of a script's code with new locals; false (nothing run) when the script has no bytecode.
bool VM_RunScript(CScript* script, PLObjectBase* self, PLObjectBase* other, RValue* result, int32_t argc,
                  RValue* arguments);

// The innermost active run, or null.
VMState* VM_CurrentState();

// The byte offset of the instruction being executed (0 before the first).
int32_t VM_CurrentOffset(const VMState* state);

// Interpreter runtime error: marks the error pending; while errors are suppressed it ends the run
// (it moves to the end of its code and leaves its calls) and returns; otherwise it raises the message.
void VM_Error(VMState* state, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Enters a bytecode script from the run: returns the new stack pointer (the callee's first cell), or
// the old one with undefined pushed when the script's code is no bytecode. `sp` is argument 0 of
// `argc` arguments. With the object runtime on, given locals keep `argumentsObject` (or null) in
// slot 0 as in VM_ExecCode.
RValue* VM_CallScript(CScript* script, int32_t argc, RValue* sp, VMState* state, PLObjectBase* locals,
                      PLObjectBase* argumentsObject = nullptr);
// Leaves the current call: frees its cells, locals and arguments, restores the caller and returns the
// caller's stack pointer with the callee's arguments popped.
RValue* VM_Return(RValue* sp, VMState* state);

// The frame of the run's call at that depth (0: the run's own outermost frame) and of its current call.
VMFrame& VM_RunFrame(const VMState* state, int32_t depth);
inline VMFrame& VM_CurrentFrame(const VMState* state) { return VM_RunFrame(state, state->callDepth); }
// Releases the cells [from, to) of a run's stack.
void VM_FreeCells(RValue* from, RValue* to);

// The caller of one call of a run, as the debugger shows it: the caller's code and the offset of its
// call instruction, its self, other and locals, and its arguments (`argumentCount` cells).
struct VMCallerView {
    const CCode* code = nullptr;
    int32_t offset = 0;
    PLObjectBase* self = nullptr;
    PLObjectBase* other = nullptr;
    PLObjectBase* locals = nullptr;
    const RValue* arguments = nullptr;
    int32_t argumentCount = 0;
};
// The callers of the run's calls from the innermost call outward, at most `limit` of them (the run's
// outermost frame has no caller and ends the list). Returns how many were written to `out`.
int32_t VM_CallerViews(const VMState* state, VMCallerView* out, int32_t limit);

// Makes the object the run's locals object (null: none).
void VM_SetLocals(VMState* state, PLObjectBase* locals);

// A locals object of that many slots: class "Locals", no prototype, slots unset.
PLObjectBase* Locals_Create(int32_t slotCount);
// With the object runtime on, a call's locals keep its arguments object (or null) in slot 0, the slot of
// `arguments`: for locals a caller makes for a call before the run (VM_ExecCode writes the slot of given
// locals only when it is given an arguments object).
void Locals_KeepArgumentsObject(PLObjectBase* locals, PLObjectBase* argumentsObject);
// Releases a locals object a call made at once, rather than leaving it to the collector (null: nothing).
void Locals_Dispose(PLObjectBase* locals);

// Makes room for `need` cells below sp: when the run's block has fewer free, it is replaced by a larger
// one (the run's cells, arguments and frames moved with it). Returns the stack pointer, moved or not.
RValue* VM_GrowStack(RValue* sp, VMState* state, int32_t need);

// A turn of the run's clock (the branch handlers call it every kClockInterval branches).
void VM_Turn(VMState* state, RValue* sp);

// Brings the lines of the bytecode frames in the script call stack up to date.
void VM_UpdateCallStackLines();

// The turn hook: called at every turn of a run's clock (after kClockInterval branches) with the run.
// May collect (the interpreter's state is rooted) and may raise to end the run. Null: nothing.
using VMTurnHook = void (*)(VMState* state);
VMTurnHook VM_SetTurnHook(VMTurnHook hook);

// The texts that string constants (push of type 6) name by index: the game data's string table, which
// the loader installs. Without a source no string constant is valid.
using VMStringSource = const char* (*)(int32_t index);
void VM_SetStringSource(VMStringSource source, int32_t count);
int32_t VM_StringCount();
const char* VM_String(int32_t index);

// The header flag 0x8000 of the game data (set: reading an unset variable is no error).
void VM_SetObjectRuntimeFlag(bool set);
bool VM_ObjectRuntimeFlag();

// The bad-reference mode, off at start (debug_event "VMBadRefsIgnore" switches it on, "VMBadRefsCrash"
// off): a variable target or container that names nothing reads undefined and a store into one is
// skipped, and a call of a value that is no function is skipped (its result undefined), where
// otherwise each raises its exception.
extern bool g_VMBadRefsIgnore;

// Statistics of the stack-block pool: blocks in use, blocks free.
int32_t VM_StackBlocksInUse();
