/*
 * Runs prepared bytecode. VM_ExecCode starts a run with its own state, a block of value cells
 * filled from the high end downwards and a first frame; RunLoop then calls one handler per
 * instruction. A script called from bytecode stays in the same run: EnterScript pushes a frame and
 * switches the state to the new code, and VM_Return switches it back. The active runs are chained
 * from g_current to older ones, and the collector's root marking and the call stack lines follow
 * that chain. A code must pass its entry check before it is entered, since returning to it reads
 * the cached check without a test.
 */
#include "engine/core/code/vm_exec.h"
#include "engine/core/code/vm_debug.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/settings.h"
#include "engine/core/code/argument_variables.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_cells.h"
#include "engine/core/code/vm_format.h"
#include "engine/core/code/vm_run_info.h"
#include "engine/core/code/vm_try.h"
#include "engine/core/gc.h"
#include "engine/core/gc_thread.h"
#include "engine/core/object_base.h"
#include "engine/core/profiler.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script_array.h"

namespace {

// The innermost active run. Runs link to the one they interrupted through `older`, and back
// through `newer`.
VMState* g_current = nullptr;
// Depth of VM_ExecCode calls inside one another. It is bounded by kMaxNestedRuns, and its return
// to 0 triggers the clean-up in VM_ExecCode's finish.
int32_t g_nestedRuns = 0;
VMTurnHook g_turnHook = nullptr;
VMStringSource g_stringSource = nullptr;
int32_t g_stringCount = 0;
bool g_objectRuntimeFlag = false;

// The frames of every active run, outermost run first; a run's frames follow its first frame. Frames
// are kept in chunks that never move, so that the script call stack may point into them.
class FrameStack {
public:
    [[gnu::always_inline]] VMFrame& push_back() {
        // Both pointers start as null, so the very first push also comes through NextChunk.
        if (m_top == m_end) [[unlikely]]
            NextChunk();
        ++m_size;
        return *m_top++;
    }
    [[gnu::always_inline]] void pop_back() {
        --m_size;
        // Popping frame 257 brings m_top to the start of chunk 1, so it moves to the end of chunk
        // 0 and back() finds frame 256. Chunk 1 is kept for the next push.
        if (--m_top == m_begin && m_chunk > 0) [[unlikely]]
            PreviousChunk();
    }
    VMFrame& back() { return m_top[-1]; }
    // Index 300 is slot 44 of chunk 1.
    VMFrame& operator[](size_t i) { return m_chunks[i / kChunk][i % kChunk]; }
    size_t size() const { return m_size; }

private:
    static constexpr size_t kChunk = 256;
    // m_top is the next free frame of chunk m_chunk; it stays above the chunk's start unless the
    // stack is empty, so back() is always the frame below it.
    void NextChunk() {
        // On first use m_top is null and chunk 0 is still to be made, so the chunk number must not
        // advance.
        if (m_top) ++m_chunk;
        if (m_chunk == m_chunks.size()) m_chunks.push_back(std::make_unique<VMFrame[]>(kChunk));
        m_begin = m_top = m_chunks[m_chunk].get();
        m_end = m_begin + kChunk;
    }
    void PreviousChunk() {
        --m_chunk;
        m_begin = m_chunks[m_chunk].get();
        m_top = m_end = m_begin + kChunk;
    }
    std::vector<std::unique_ptr<VMFrame[]>> m_chunks;
    VMFrame* m_begin = nullptr;
    VMFrame* m_top = nullptr;
    VMFrame* m_end = nullptr;
    size_t m_chunk = 0;
    size_t m_size = 0;
};
FrameStack g_frames;
FrameStack& Frames() { return g_frames; }

// The stack-block pool: free blocks of kVMBlockCells cells.
std::vector<RValue*> g_freeBlocks;
int32_t g_blocksInUse = 0;

// Requests up to kVMBlockCells are rounded up to that size and served from the pool when it has a
// block. A pooled block comes back with its old contents, so cells must be written before they are
// read.
RValue* TakeBlock(int32_t cells) {
    ++g_blocksInUse;
    if (cells <= kVMBlockCells) {
        if (!g_freeBlocks.empty()) {
            RValue* block = g_freeBlocks.back();
            g_freeBlocks.pop_back();
            return block;
        }
        cells = kVMBlockCells;
    }
    return static_cast<RValue*>(
        MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(cells), __FILE__, __LINE__, false));
}

// `cells` must be the size the block really has, because it alone decides between the pool and the
// memory manager.
void GiveBlock(RValue* block, int32_t cells) {
    --g_blocksInUse;
    if (cells == kVMBlockCells) g_freeBlocks.push_back(block);
    else MemoryManager_Free(block);
}

// Releases the cells (which then hold nothing the run keeps: below sp a cell is read only after a
// push writes it). Cells that hold nothing counted are left as they are.
[[gnu::always_inline]] inline void FreeCells(RValue* from, RValue* to) {
    for (RValue* cell = from; cell < to; ++cell)
        if (!vm::IsPlainKind(vm::KindOf(cell))) [[unlikely]]
            RValue_FreeToUndefined(cell);
}

// Collector hook that queues what the active runs hold. RunLoop stores sp before each handler, so
// the cells seen here are those live when the current instruction began, unless a handler has
// stored a newer sp.
void MarkRoots(void*) {
    for (VMState* st = g_current; st; st = st->older) {
        if (st->sp)
            for (RValue* cell = st->sp; cell < st->BlockEnd(); ++cell) {
                GC_QueueValue(cell);
                if (vm::KindOf(cell) == VALUE_PTR) VM_MarkElementReference(cell);
            }
        GC_QueueObject(st->locals, false);
        GC_QueueObject(st->self, false);
        GC_QueueObject(st->other, false);
        FrameStack& frames = Frames();
        // A run owns callDepth + 1 frames, its first frame included, hence the inclusive bound.
        // The frames hold the objects of the suspended callers; those of the code now running are
        // in the state.
        for (int32_t k = 0; k <= st->callDepth; ++k) {
            const VMFrame& f = frames[static_cast<size_t>(st->frameBase + k)];
            GC_QueueObject(f.callerLocals, false);
            GC_QueueObject(f.callerSelf, false);
            GC_QueueObject(f.callerOther, false);
            for (const VMTryRecord* r = f.tryRecord; r; r = r->next) {
                GC_QueueObject(r->savedSelf, false);
                GC_QueueObject(r->savedOther, false);
            }
        }
    }
    VM_MarkArrayHolders();
    // The script exception in flight (a catch block may not have ended yet).
    GC_QueueValue(&CurrentException.value);
}

void EnsureRootHook() {
    // The hook is added once per process, however many runs start.
    static bool registered = false;
    if (registered) return;
    registered = true;
    GC_AddRootHook(MarkRoots, nullptr);
}

void DisposeLocals(PLObjectBase* locals) {
    if (!locals) return;
    // The object leaves the generation sets while it is still whole, and is disposed after that.
    GC_RemoveFromGenerationSets(locals);
    PLObjectBase_Dispose(locals, false);
}

[[noreturn]] void StackOverflow(const CCode* code) {
    Error_Runtime("Stack overflow detected - %s", code && code->name ? code->name : "<unknown>");
    // With errors suppressed nothing may run on past the limit either.
    throw ScriptRuntimeError("Stack overflow detected");
}

// The entry check of a code, raising its refusal (the first time the code runs).
[[gnu::noinline]] const VMEntryCheck& CheckCodeFirst(CCode* code) {
    const VMEntryCheck& check = code->vmBuffer->CheckEntry(code->startOffset, code->localCount);
    if (!check.refusal.empty()) {
        Error_Runtime("Bytecode of %s refused: %s", code->name ? code->name : "<unnamed>", check.refusal.c_str());
        throw ScriptRuntimeError("Bytecode refused");
    }
    // Only a passed check is cached, so a refused code is checked and refused again on each
    // attempt. The cached pointer refers to the buffer's own record, which must stay in place as
    // long as the code may run.
    code->vmCheck = &check;
    return check;
}

inline const VMEntryCheck& CheckCode(CCode* code) {
    if (code->vmCheck) [[likely]]
        return *code->vmCheck;
    return CheckCodeFirst(code);
}

// Switches the state to run `code` (whose entry check is `check`) from its start.
inline void EnterCode(VMState* st, CCode* code, const VMEntryCheck& check) {
    st->code = code;
    st->prepared = check.prepared;
    st->instrs = check.instrs;
    st->count = check.count;
    st->index = check.entryIndex;
}

// Replaces the block by one with at least `need` cells free below sp; returns the moved sp.
RValue* Grow(VMState* st, RValue* sp, int32_t need) {
    // The cells in use lie at the high end of the block, so positions are kept as distances from
    // the end. An argument area 12 cells below the old end is 12 cells below the new one.
    const int32_t used = static_cast<int32_t>(st->BlockEnd() - sp);
    int32_t cells = st->blockCells;
    while (cells - used < need) cells += kVMGrowCells;
    RValue* block = TakeBlock(cells);
    // The values move as raw bytes and now belong to the new block; the old cells must not be
    // released as well.
    std::memcpy(static_cast<void*>(block + cells - used), sp, sizeof(RValue) * static_cast<size_t>(used));
    RValue* newEnd = block + cells;
    // BlockEnd() depends on the block and its size, so this must come before either field is
    // replaced.
    st->arguments = newEnd - (st->BlockEnd() - st->arguments);
    GiveBlock(st->block, st->blockCells);
    st->block = block;
    st->blockCells = cells;
    st->sp = newEnd - used;
    // The runtime's current argument area still points into the old block until it is set again
    // here.
    Argument_SetCurrent(st->arguments, Argument_GetCurrentCount(), st->argumentCount);
    return st->sp;
}

[[gnu::always_inline]] inline void FillFrame(VMFrame* f, VMState* st) {
    f->marker = kVMFrameMarker;
    f->callerIndex = st->index;
    f->callerArgumentCount = st->argumentCount;
    f->callerPassed = st->passedCount;
    // Stored as a distance from the block's end, not as a pointer, because Grow may replace the
    // block before the call returns.
    f->callerArguments = st->arguments ? static_cast<int32_t>(st->BlockEnd() - st->arguments) : 0;
    f->callerBase = st->base;
    f->callerLocalsGiven = st->localsGiven;
    f->callerLocals = st->locals;
    f->callerSelf = st->self;
    f->callerOther = st->other;
    f->callerCode = st->code;
    // Frames are reused without being reset, so a record pointer left by an earlier call must be
    // cleared.
    f->tryRecord = nullptr;
}

void LinkCallStack(VMFrame* f, const CCode* code) {
    // The entry lives inside the VM frame itself, which works because frame chunks do not move.
    // Its line stays -1 until VM_UpdateCallStackLines fills it in.
    f->callStack.previous = ScriptStack_Head();
    f->callStack.name = code->name ? code->name : "<unnamed>";
    f->callStack.line = -1;
    ScriptStack_RestoreHead(&f->callStack);
}

void SetLocals(VMState* st, CCode* code, PLObjectBase* given) {
    // localsGiven tells the end of the call not to dispose the locals. It is also set when the
    // code takes none, and in that case locals that were passed in are ignored.
    if (code->flags & kCodeFlagNoLocals) {
        VM_SetLocals(st, nullptr);
        st->localsGiven = true;
    } else if (given) {
        VM_SetLocals(st, given);
        st->localsGiven = true;
    } else {
        VM_SetLocals(st, Locals_Create(code->localCount));
        st->localsGiven = false;
    }
}

// With the object runtime on, a call's locals keep its arguments object (or none) in slot 0, the slot
// of `arguments`, where reads of an enclosing call's arguments find it.
void KeepArgumentsObject(PLObjectBase* locals, PLObjectBase* argumentsObject) {
    if (!locals || locals->slotCount <= 0 || !GameHeader_IsPrototypeObjectModel()) return;
    // VM_ExecCode calls this before its run is linked into g_current, so MarkRoots does not reach
    // these locals yet and they need a root of their own.
    GCRootScope root(locals);
    RValue* slot = locals->GetSlot(0);
    RValue_FreeToUndefined(slot);
    *slot = RValue_MakeObject(argumentsObject);
    slot->flags = kValueFlagEnumerable | kValueFlagWritable;
    // The locals may be older than the arguments object they now refer to, so the collector has to
    // be told of the new reference.
    if (argumentsObject) GC_WriteBarrier(locals, argumentsObject);
}

// Ends a run's calls after an exception: frees the cells, the locals the calls made and the frames.
void UnwindRun(VMState* st, RValue* runArguments) {
    // Cells from runArguments upwards are left alone; VM_ExecCode hands them back or frees them
    // itself.
    if (st->sp) FreeCells(st->sp, runArguments);
    FrameStack& frames = Frames();
    // With a call depth of 2 this pops two frames and leaves the run's first one, which finish
    // removes.
    while (st->callDepth > 0) {
        VMFrame& f = frames.back();
        VMTry_FreeRecords(&f);
        // The flag still describes the call being ended, so it must be used before the caller's
        // value replaces it.
        if (!st->localsGiven) DisposeLocals(st->locals);
        VM_SetLocals(st, f.callerLocals);
        st->localsGiven = f.callerLocalsGiven;
        // A constructor cut short has not put back its object's prototype, so that is done here.
        // st->code must still be the constructor's code for this test.
        if (st->code && (st->code->flags & kCodeIndexConstructorBit) && f.callerSelf)
            PLObjectBase_SetPrototype(f.callerSelf, f.savedPrototype);
        st->code = f.callerCode;
        frames.pop_back();
        --st->callDepth;
        if (Profiler_Active()) Profiler_Pop();
    }
}

} // namespace

VMState* VM_CurrentState() { return g_current; }

namespace {

// The byte offset of the instruction before `index` in the prepared code (0 before the first).
int32_t OffsetBefore(const VMPrepared* p, int32_t index) {
    if (!p || index <= 0) return 0;
    // The index already points past the running instruction: index 5 gives offsets[4]. An index
    // beyond the table is held to its last entry.
    const int32_t i = std::min(index, static_cast<int32_t>(p->offsets.size())) - 1;
    return i >= 0 ? p->offsets[static_cast<size_t>(i)] : 0;
}

} // namespace

int32_t VM_CurrentOffset(const VMState* st) { return OffsetBefore(st->prepared, st->index); }

VMTurnHook VM_SetTurnHook(VMTurnHook hook) {
    VMTurnHook old = g_turnHook;
    g_turnHook = hook;
    // Handing back the old hook lets the caller put it back later.
    return old;
}

void VM_Turn(VMState* st, RValue* sp) {
    // Stored first so that the hook, and a collection it may cause, see the caller's current
    // stack.
    st->sp = sp;
    if (!g_turnHook) return;
    try {
        g_turnHook(st);
    } catch (...) {
        // What ends a run from the turn hook (the run limit) is no exception a script may catch.
        VMTry_MarkUncatchable();
        throw;
    }
}

VMFrame& VM_RunFrame(const VMState* st, int32_t depth) { return Frames()[static_cast<size_t>(st->frameBase + depth)]; }

void VM_FreeCells(RValue* from, RValue* to) { FreeCells(from, to); }

void VM_SetStringSource(VMStringSource source, int32_t count) {
    g_stringSource = source;
    g_stringCount = source ? count : 0;
}
int32_t VM_StringCount() { return g_stringCount; }
const char* VM_String(int32_t index) {
    return g_stringSource && index >= 0 && index < g_stringCount ? g_stringSource(index) : nullptr;
}

bool g_VMBadRefsIgnore = false;

void VM_SetObjectRuntimeFlag(bool set) { g_objectRuntimeFlag = set; }
bool VM_ObjectRuntimeFlag() { return g_objectRuntimeFlag; }

int32_t VM_StackBlocksInUse() { return g_blocksInUse; }

// Locals must be changed through this function, since the slot pointer and count are cached beside
// the object. With no object or no slots the count is 0.
void VM_SetLocals(VMState* st, PLObjectBase* locals) {
    st->locals = locals;
    st->localSlots = locals ? locals->Slots() : nullptr;
    st->localSlotCount = st->localSlots ? locals->slotCount : 0;
}

PLObjectBase* Locals_Create(int32_t slotCount) {
    PLObjectBase* locals = PLObjectBase_Create(slotCount, VALUE_UNSET, OBJECT_TYPE_PLAIN, true);
    PLObjectBase_SetClassName(locals, "Locals");
    return locals;
}

void Locals_Dispose(PLObjectBase* locals) { DisposeLocals(locals); }

void Locals_KeepArgumentsObject(PLObjectBase* locals, PLObjectBase* argumentsObject) {
    KeepArgumentsObject(locals, argumentsObject);
}

RValue* VM_GrowStack(RValue* sp, VMState* st, int32_t need) {
    // The free cells are those between the block's start and sp. The block may be replaced, so the
    // caller must go on with the returned sp and drop pointers into the old one.
    return sp - st->block < need ? Grow(st, sp, need) : sp;
}

void VM_Error(VMState* state, const char* format, ...) {
    char message[kErrorMessageMaxLength + 1];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
    va_end(args);
    g_ErrorPending = true;
    if (g_ErrorsSuppressed) {
        if (state) {
            // Moving the index to the end stops RunLoop after the current handler, and
            // callDepthEnd makes it leave the run instead of treating this as a called code that
            // ran off its end. The handler itself still finishes.
            state->index = state->count;
            state->callDepthEnd = true;
        }
        return;
    }
    Error_ReportFatal(message);
}

namespace {

// Enters `code` (a bytecode code whose entry check passed) from the run; see VM_CallScript.
[[gnu::always_inline]] inline RValue* EnterScript(CCode* code, const VMEntryCheck& check, int32_t argc, RValue* sp,
                                                  VMState* st, PLObjectBase* locals) {
    // Tested before anything changes, so the throw leaves the state as the caller had it.
    if (st->callDepth + 1 >= kMaxCallDepth) StackOverflow(code);
    // Missing arguments get cells too. With 1 passed, 3 declared and maxCells 10, n is 3 and the
    // need is 2 + 10 + 2 = 14 cells.
    const int32_t n = std::max(argc, code->argumentCount);
    const int32_t need = (n - argc) + check.maxCells + 2;
    if (sp - st->block < need) sp = Grow(st, sp, need);
    if (n > argc) {
        // The first argument has the lowest address, so the passed ones move down and the missing
        // ones are filled in above them. The two ranges can overlap, hence memmove.
        std::memmove(static_cast<void*>(sp - (n - argc)), sp, sizeof(RValue) * static_cast<size_t>(argc));
        sp -= n - argc;
        for (RValue* cell = sp + argc; cell < sp + n; ++cell) vm::SetUndefined(cell);
    }
    FrameStack& frames = Frames();
    VMFrame& f = frames.push_back();
    // The frame must be filled while the state still describes the caller; the lines after it
    // overwrite those fields.
    FillFrame(&f, st);
    LinkCallStack(&f, code);
    EnterCode(st, code, check);
    st->arguments = sp;
    st->argumentCount = n;
    st->passedCount = argc;
    st->base = static_cast<int32_t>(st->BlockEnd() - sp);
    if (code->flags & kCodeIndexConstructorBit) [[unlikely]] {
        // While a constructor runs, its object has the code's static object as prototype. The
        // former one waits in the frame for VM_Return or UnwindRun.
        f.savedPrototype = st->self ? PLObjectBase_GetPrototype(st->self) : nullptr;
        if (st->self) PLObjectBase_SetPrototype(st->self, code->GetStaticObject());
    }
    Argument_SetCurrent(sp, argc, n);
    Array_SetCurrentOwner(ArrayOwner_FromSelf(st->self));
    SetLocals(st, code, locals);
    ++st->callDepth;
    // A script called from bytecode is a section of its own, under its caller's.
    if (Profiler_Active()) [[unlikely]]
        Profiler_Push(kProfileCode, code->index);
    return sp;
}

// With -trace, every script a bytecode call enters is named on the debug console.
void TraceScriptCall(const CScript* script) {
    DebugConsole->Output("script call = %s\n", script && script->name ? script->name : "");
}

} // namespace

RValue* VM_CallScript(CScript* script, int32_t argc, RValue* sp, VMState* st, PLObjectBase* locals,
                      PLObjectBase* argumentsObject) {
    CCode* code = script ? script->GetCode() : nullptr;
    if (!script || !code || !code->vmBuffer) {
        if (!script) VM_Error(st, "call to non-existent script\n");
        // A call takes argc cells and leaves one. With 3 arguments the result goes to sp + 2; with
        // none it goes to sp - 1, a newly pushed cell.
        FreeCells(sp, sp + argc);
        RValue* result = sp + argc - 1;
        vm::SetUndefined(result);
        return result;
    }
    if (g_Settings.trace) [[unlikely]]
        TraceScriptCall(script);
    RValue* entered = EnterScript(code, CheckCode(code), argc, sp, st, locals);
    // A code that takes no locals has dropped the given ones, and then there is nothing to keep
    // the object in.
    if (locals && st->locals == locals) KeepArgumentsObject(locals, argumentsObject);
    return entered;
}

// Here rather than with the other call handlers, so that entering the script is part of it. The
// operand is the call's VMCallSite: while the script table is unchanged, the script's code and check
// come from there.
RValue* DoCallScriptDirect(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    const auto* site = reinterpret_cast<const VMCallSite*>(operand);
    const int32_t argc = static_cast<int32_t>(vm::ArgumentCount(word));
    // Whatever replaces a script's code has to change g_ScriptTableVersion, or this site would go
    // on entering the code it remembers.
    if (site->version == g_ScriptTableVersion) [[likely]] {
        if (g_Settings.trace) [[unlikely]]
            TraceScriptCall(Script_Data(site->id - kFirstScriptFunctionId));
        return EnterScript(site->code, *site->check, argc, sp, st, nullptr);
    }
    CScript* script = Script_Data(site->id - kFirstScriptFunctionId);
    RValue* result = VM_CallScript(script, argc, sp, st, nullptr);
    CCode* code = script ? script->GetCode() : nullptr;
    // Filled in after the call, because VM_CallScript is what runs the entry check. A script
    // without bytecode is not remembered and takes the slow way each time.
    if (code && code->vmBuffer && code->vmCheck) {
        site->code = code;
        site->check = code->vmCheck;
        site->version = g_ScriptTableVersion;
    }
    return result;
}

RValue* VM_Return(RValue* sp, VMState* st) {
    FrameStack& frames = Frames();
    VMFrame& f = frames.back();
    // At depth 0 the top frame is the run's first one, which has no caller in this run and is
    // removed by VM_ExecCode.
    if (f.marker != kVMFrameMarker || st->callDepth <= 0) {
        Error_Runtime("internal error: bytecode frame damaged");
        throw ScriptRuntimeError("bytecode frame damaged");
    }
    --st->callDepth;
    if (f.tryRecord) [[unlikely]]
        VMTry_FreeRecords(&f);
    if (Profiler_Active()) [[unlikely]]
        Profiler_Pop();
    // This is the stack as it was before the arguments were pushed. Cells added for missing
    // arguments lie below that point, so they are freed too. The caller of VM_Return puts the
    // result one cell lower.
    RValue* callerSp = st->arguments + st->argumentCount;
    FreeCells(sp, callerSp);
    // The next lines still need the returning call's code, self and localsGiven, so they come
    // before the caller's values are restored.
    if ((st->code->flags & kCodeIndexConstructorBit) && st->self) PLObjectBase_SetPrototype(st->self, f.savedPrototype);
    if (!st->localsGiven) DisposeLocals(st->locals);
    VM_SetLocals(st, f.callerLocals);
    st->localsGiven = f.callerLocalsGiven;
    st->self = f.callerSelf;
    st->other = f.callerOther;
    // The caller was entered through CheckCode, so its check is present.
    const VMEntryCheck& callerCheck = *f.callerCode->vmCheck;
    st->code = f.callerCode;
    st->prepared = callerCheck.prepared;
    st->instrs = callerCheck.instrs;
    st->count = callerCheck.count;
    // The saved index is already past the call instruction, so the caller goes on behind it.
    st->index = f.callerIndex;
    st->base = f.callerBase;
    // Counted from the end of the present block, which may not be the one the call began in.
    st->arguments = st->BlockEnd() - f.callerArguments;
    st->argumentCount = f.callerArgumentCount;
    st->passedCount = f.callerPassed;
    ScriptStack_RestoreHead(f.callStack.previous);
    Argument_SetCurrent(st->arguments, st->passedCount, st->argumentCount);
    Array_SetCurrentOwner(ArrayOwner_FromSelf(st->self));
    frames.pop_back();
    return callerSp;
}

namespace {

void RunLoop(VMState* st) {
    // Asked once on entry, so attaching a debugger affects a run when it starts or resumes after a
    // caught exception, not in the middle of this loop.
    if (VMDebug_Attached()) {
        VM_RunLoopDebug(st);
        return;
    }
    RValue* sp = st->sp;
    for (;;) {
        int32_t i;
        // Index, count and instructions are read afresh each time, because a handler may have
        // branched or switched to another code.
        while ((i = st->index) < st->count) {
            const VMInstr& in = st->instrs[i];
            // Advanced before the handler runs, so a branch can simply overwrite it and a call
            // saves the place to return to.
            st->index = i + 1;
            st->sp = sp;
            sp = in.handler(in.word, sp, in.operand, st);
        }
        if (st->callDepthEnd || st->callDepth == 0) break;
        // A called code ran off its end: it gives the real 0.
        sp = VM_Return(sp, st) - 1;
        *sp = RValue_MakeReal(0.0);
    }
    st->sp = sp;
}

} // namespace

// Runs the code in a block and frame of its own. The given arguments move into the block as raw
// bytes and move back when the run ends, with whatever the run left in them. The result is written
// only when the run ends normally with a value below its arguments. Null code, or code without
// bytecode, leaves everything untouched.
void VM_ExecCode(CCode* code, PLObjectBase* self, PLObjectBase* other, RValue* result, PLObjectBase* locals,
                 int32_t argc, RValue* arguments, PLObjectBase* argumentsObject) {
    if (!code || !code->vmBuffer) return;
    if (g_Settings.trace) [[unlikely]]
        DebugConsole->Output("script = %s\n", code->name ? code->name : "");
    EnsureRootHook();
    // Both refusals come before the block, the frame or any global is taken, so there is nothing
    // to undo when they throw.
    const VMEntryCheck& check = CheckCode(code);
    if (g_nestedRuns >= kMaxNestedRuns) StackOverflow(code);
    if (argc < 0) argc = 0;

    VMState st;
    const int32_t n = std::max(argc, code->argumentCount);
    const int32_t cells = std::max(kVMBlockCells, n + check.maxCells + 2);
    st.block = TakeBlock(cells);
    st.blockCells = cells < kVMBlockCells ? kVMBlockCells : cells;
    RValue* runArguments = st.BlockEnd() - n;
    if (argc > 0) std::memcpy(static_cast<void*>(runArguments), arguments, sizeof(RValue) * static_cast<size_t>(argc));
    for (RValue* cell = runArguments + argc; cell < runArguments + n; ++cell) vm::SetUndefined(cell);

    // These describe the code that was running before; finish puts them back however the run ends.
    RValue* const savedArea = Argument_GetCurrentArea();
    const int32_t savedCount = Argument_GetCurrentCount();
    const int32_t savedCapacity = Argument_GetCurrentCapacity();
    const int64_t savedOwner = Array_GetCurrentOwner();
    ScriptStackFrame* const savedHead = ScriptStack_Head();

    st.self = self;
    st.other = other;
    st.firstArgumentId = BuiltinVariable_FirstGlobal() + 2;
    st.arguments = runArguments;
    st.argumentCount = n;
    st.passedCount = argc;
    st.base = n;
    st.sp = runArguments;
    FrameStack& frames = Frames();
    st.frameBase = static_cast<int32_t>(frames.size());
    // Filled before EnterCode, so the first frame names no caller code. VM_CallerViews stops at
    // that.
    FillFrame(&frames.push_back(), &st);
    EnterCode(&st, code, check);
    LinkCallStack(&frames.back(), code);
    Argument_SetCurrent(runArguments, argc, n);
    Array_SetCurrentOwner(ArrayOwner_FromSelf(self));
    SetLocals(&st, code, locals);
    // Locals given without an arguments object (a watch evaluated in a paused call's locals) keep the
    // one their own call holds.
    if (argumentsObject || !st.localsGiven) KeepArgumentsObject(st.locals, argumentsObject);
    st.older = g_current;
    if (g_current) g_current->newer = &st;
    // From here on the collector sees the run, so its stack, locals and frame have to be set up by
    // now.
    g_current = &st;
    ++g_nestedRuns;

    auto finish = [&]() {
        g_current = st.older;
        if (g_current) g_current->newer = nullptr;
        if (--g_nestedRuns == 0) {
            VMTry_RunsEnded();
            VM_ReleaseArrayHolders();
        }
        // Removes the first frame as well, together with calls left by an exception thrown while
        // they were being entered.
        while (static_cast<int32_t>(frames.size()) > st.frameBase) {
            VMTry_FreeRecords(&frames.back());
            frames.pop_back();
        }
        Argument_SetCurrent(savedArea, savedCount, savedCapacity);
        Array_SetCurrentOwner(savedOwner);
        ScriptStack_RestoreHead(savedHead);
        if (!st.localsGiven) DisposeLocals(st.locals);
    };

    auto abandon = [&]() {
        // Unwinding comes first because it needs the run's frames and block; the block is given
        // back last.
        UnwindRun(&st, st.BlockEnd() - n);
        // The given arguments take what the run left in them: the values they held may be gone.
        if (argc > 0)
            std::memcpy(static_cast<void*>(arguments), st.BlockEnd() - n, sizeof(RValue) * static_cast<size_t>(argc));
        // Just the cells added for missing arguments are freed. The passed ones have gone back to
        // the caller.
        FreeCells(st.BlockEnd() - n + argc, st.BlockEnd());
        finish();
        GiveBlock(st.block, st.blockCells);
    };
    // A script exception that a try of this run catches resumes the run at its handler; any other
    // leaves the run (an outer run's try may catch it there).
    for (bool done = false; !done;) {
        // When a try of this run takes the exception, VMTry_Resume prepares the state and the loop
        // enters RunLoop again.
        try {
            RunLoop(&st);
            done = true;
        } catch (const PLTWCException& e) {
            bool resumed = false;
            try {
                // Resuming can itself throw, and the run must then be torn down before that
                // exception travels on.
                resumed = VMTry_Resume(&st, e.Value());
            } catch (...) {
                abandon();
                throw;
            }
            if (!resumed) {
                abandon();
                throw;
            }
        } catch (...) {
            abandon();
            throw;
        }
    }
    // Grow may have replaced the block during the run, so the address computed at the start may be
    // stale.
    runArguments = st.BlockEnd() - n;
    RValue* sp = st.sp;
    if (st.callDepthEnd) {
        // An error ended the run while errors were suppressed: no result.
        UnwindRun(&st, runArguments);
        // UnwindRun has already freed the cells below the arguments; moving sp up keeps them from
        // being freed a second time.
        sp = runArguments;
    } else if (sp < runArguments && result) {
        RValue_FreeToUndefined(result);
        RValue_CopyWords(result, sp);
        // The value now belongs to the result, so its cell is emptied before FreeCells passes over
        // it.
        vm::SetUndefined(sp);
    }
    FreeCells(sp, runArguments);
    if (argc > 0) std::memcpy(static_cast<void*>(arguments), runArguments, sizeof(RValue) * static_cast<size_t>(argc));
    FreeCells(runArguments + argc, st.BlockEnd());
    finish();
    GiveBlock(st.block, st.blockCells);
}

bool VM_RunScript(CScript* script, PLObjectBase* self, PLObjectBase* other, RValue* result, int32_t argc,
                  RValue* arguments) {
    // False means nothing ran and the result was not touched.
    CCode* code = script ? script->GetCode() : nullptr;
    if (!code || !code->vmBuffer) return false;
    VM_ExecCode(code, self, other, result, nullptr, argc, arguments);
    return true;
}

void VM_UpdateCallStackLines() {
    FrameStack& frames = Frames();
    for (VMState* st = g_current; st; st = st->older) {
        int32_t offset = VM_CurrentOffset(st);
        const VMPrepared* p = st->prepared;
        // Each frame's entry names the code it entered, while its callerIndex tells where the code
        // below it stopped. At depth 2, frame 2 takes its line from the state, frame 1 from frame
        // 2's index and frame 0 from frame 1's.
        for (int32_t k = st->callDepth; k >= 0; --k) {
            VMFrame& f = frames[static_cast<size_t>(st->frameBase + k)];
            f.callStack.line = p ? p->LineAt(offset) : -1;
            p = f.callerCode ? f.callerCode->vmCheck->prepared : nullptr;
            offset = OffsetBefore(p, f.callerIndex);
        }
    }
}

int32_t VM_CallerViews(const VMState* st, VMCallerView* out, int32_t limit) {
    if (!st) return 0;
    FrameStack& frames = Frames();
    int32_t written = 0;
    // Lists the suspended callers of one run, nearest first; the running code itself is not among
    // them. It returns how many were written, at most `limit`.
    for (int32_t k = st->callDepth; k >= 0 && written < limit; --k) {
        const VMFrame& f = frames[static_cast<size_t>(st->frameBase + k)];
        if (!f.callerCode) break;
        VMCallerView& view = out[written++];
        view.code = f.callerCode;
        view.offset = OffsetBefore(f.callerCode->vmCheck ? f.callerCode->vmCheck->prepared : nullptr, f.callerIndex);
        view.self = f.callerSelf;
        view.other = f.callerOther;
        view.locals = f.callerLocals;
        // The stored distance becomes a pointer into the present block, so the view holds only
        // until the stack grows.
        view.arguments = st->BlockEnd() - f.callerArguments;
        view.argumentCount = f.callerArgumentCount;
    }
    return written;
}

bool VM_GetActiveRunErrorInfo(VMRunErrorInfo* info) {
    VMState* st = g_current;
    if (!st) return false;
    // Brings the lines of the whole call stack up to date as well, for whoever reads it along with
    // this information.
    VM_UpdateCallStackLines();
    info->self = st->self;
    info->other = st->other;
    info->codeName = st->code && st->code->name ? st->code->name : "<unnamed>";
    const int32_t line = st->prepared ? st->prepared->LineAt(VM_CurrentOffset(st)) : -1;
    info->hasDebugInfo = line >= 0;
    info->scriptName = info->codeName;
    info->line = line;
    info->sourceLine = nullptr;
    return true;
}

PLObjectBase* VM_GetRunningStaticObject() {
    VMState* st = g_current;
    // Reads the field as it stands, so the answer is null when no run is active or the code has no
    // static object yet.
    return st && st->code ? st->code->staticObject : nullptr;
}
