/*
 * Runs bytecode one instruction at a time for debugging, and keeps the breakpoints, the pending
 * step and the pause request that decide where it halts. While a debugger is attached, the loop
 * polls the service hook and tests those three before each instruction, then calls the pause hook
 * on a match. All of this state is global to the process, so nested runs share it.
 */
#include "engine/core/code/vm_debug.h"

#include <algorithm>
#include <array>

#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_watch.h"
#include "engine/platform/timing.h"

namespace {

// A null slot is free, and the condition of slot k is g_conditions[k]. Removal leaves a hole that
// the next add fills.
std::array<const uint8_t*, kBreakpointCapacity> g_breakpoints{};
std::array<std::vector<uint8_t>, kBreakpointCapacity> g_conditions;
int32_t g_breakpointCount = 0;
StepRequest g_step;
bool g_pauseRequest = false;
bool g_attached = false;
VMDebugHooks g_hooks;
int32_t g_pollCounter = 0;
int64_t g_lastPoll = 0;

const uint8_t** Find(const uint8_t* address) {
    for (const uint8_t*& slot : g_breakpoints)
        if (slot && slot == address) return &slot;
    return nullptr;
}

} // namespace

bool Breakpoints_Add(const uint8_t* address, std::vector<uint8_t> condition) {
    if (!address) return false;
    // A duplicate add succeeds but keeps the condition already stored; the new one is dropped.
    if (Find(address)) return true;
    for (size_t k = 0; k < g_breakpoints.size(); ++k) {
        if (!g_breakpoints[k]) {
            g_breakpoints[k] = address;
            g_conditions[k] = std::move(condition);
            ++g_breakpointCount;
            return true;
        }
    }
    return false;
}

bool Breakpoints_Remove(const uint8_t* address) {
    const uint8_t** slot = address ? Find(address) : nullptr;
    if (!slot) return false;
    *slot = nullptr;
    g_conditions[static_cast<size_t>(slot - g_breakpoints.data())].clear();
    --g_breakpointCount;
    return true;
}

bool Breakpoints_Contains(const uint8_t* address) { return address && Find(address); }

void Breakpoints_RemoveAll() {
    g_breakpoints.fill(nullptr);
    for (std::vector<uint8_t>& condition : g_conditions) condition.clear();
    g_breakpointCount = 0;
}

int32_t Breakpoints_Count() { return g_breakpointCount; }

// Hooks and the attached flag survive this; only breakpoints, step, pause request and poll counter
// are reset.
void Breakpoints_Clear() {
    Breakpoints_RemoveAll();
    g_step = StepRequest{};
    g_pauseRequest = false;
    g_pollCounter = 0;
}

void VMDebug_SetStep(const StepRequest& step) { g_step = step; }
StepRequest VMDebug_Step() { return g_step; }

void VMDebug_BeginStep(int32_t mode) {
    StepRequest step;
    step.mode = mode;
    if (const VMState* st = VM_CurrentState()) {
        step.script = st->code;
        step.line = VMDebug_CurrentLine(st);
        step.depth = VMDebug_Depth();
    }
    g_step = step;
}

void VMDebug_RequestPause(bool on) { g_pauseRequest = on; }
bool VMDebug_PauseRequested() { return g_pauseRequest; }

// Sums over nested runs: an inner run with callDepth 2 over an outer one with 0 gives 3 + 1 = 4.
int32_t VMDebug_Depth() {
    int32_t depth = 0;
    for (const VMState* st = VM_CurrentState(); st; st = st->older) depth += st->callDepth + 1;
    return depth;
}

int32_t VMDebug_CurrentLine(const VMState* st) {
    return st && st->prepared ? st->prepared->LineAt(VM_CurrentOffset(st)) : -1;
}

void VMDebug_SetHooks(const VMDebugHooks& hooks) { g_hooks = hooks; }
void VMDebug_SetAttached(bool attached) { g_attached = attached; }
bool VMDebug_Attached() { return g_attached; }

namespace {

// Whether the run stops before the instruction it is at (its index already moved past it).
bool ShouldStop(const VMState* st) {
    if (g_pauseRequest) return true;
    const int32_t offset = VM_CurrentOffset(st);
    if (const uint8_t** slot = Find(st->prepared->code + offset)) {
        const std::vector<uint8_t>& condition = g_conditions[static_cast<size_t>(slot - g_breakpoints.data())];
        if (condition.empty()) return true;
        // The condition's own run is not watched.
        const std::vector<uint8_t> copy = condition;
        g_attached = false;
        // Runs from the local copy, so the bytes stay valid even if the slot's condition is
        // cleared meanwhile.
        const bool holds = VMWatch_ConditionHolds(copy.data(), copy.size());
        g_attached = true;
        if (holds) return true;
    }
    if (g_step.mode < 0) return false;
    const int32_t line = st->prepared->LineAt(offset);
    // Code without debug lines is stepped through.
    if (line < 0) return false;
    // Still on the line where the step began, so its remaining instructions pass without a stop.
    if (st->code == g_step.script && line == g_step.line) return false;
    if (g_step.mode == kStepInto) return true;
    const int32_t depth = VMDebug_Depth();
    // For a step begun at depth 3, a callee at depth 4 runs through; stops resume at depth 3 or
    // less.
    if (depth > g_step.depth) return false;
    return g_step.mode != kStepOut || st->code != g_step.script;
}

void Poll() {
    // Counting first keeps the clock from being read at every instruction.
    if (++g_pollCounter <= kDebugPollInstructions) return;
    g_pollCounter = 0;
    const int64_t now = Timing_Time();
    if (now - g_lastPoll <= kDebugPollMicros) return;
    g_lastPoll = now;
    if (g_hooks.service) g_hooks.service();
}

} // namespace

void VM_RunLoopDebug(VMState* st) {
    RValue* sp = st->sp;
    for (;;) {
        int32_t i;
        while ((i = st->index) < st->count) {
            const VMInstr& in = st->instrs[i];
            st->index = i + 1;
            st->sp = sp;
            if (g_attached) {
                Poll();
                if (ShouldStop(st)) {
                    // Both requests are cleared before the hook runs, so a new step or pause it
                    // sets is kept.
                    g_pauseRequest = false;
                    g_step.mode = kStepNone;
                    if (g_hooks.pause) g_hooks.pause();
                }
            }
            // Each instruction runs on its own (unfused) handler, so that every one of them is seen.
            const VMPrepared* p = st->prepared;
            // The operand comes from the prepared table because in.operand may be a fused run's
            // record, which the unfused handler cannot take.
            sp = p->handlers[static_cast<size_t>(i)](in.word, sp, p->operands[static_cast<size_t>(i)], st);
        }
        // Instructions ran out: an ended or outermost run leaves, while a called script returns to
        // its caller with 0.0 pushed as its result.
        if (st->callDepthEnd || st->callDepth == 0) break;
        sp = VM_Return(sp, st) - 1;
        *sp = RValue_MakeReal(0.0);
    }
    st->sp = sp;
}
