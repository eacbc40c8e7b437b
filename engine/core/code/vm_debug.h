// The interpreter's side of the debugger: the breakpoint table, the step request, the pause request
// and the debug run loop.
//
// Breakpoints name an instruction by the address of its word in a code block. The table never writes
// into the code: the prepared handlers of a block are fixed when it is prepared, and loaded code is
// shared and read-only. Instead, while a debugger is attached, runs take the debug run loop, which
// before each instruction looks the instruction's address up in the table, checks the step request and
// the pause request, and when one of them stops the run calls the pause hook (the debugger link's
// pause loop) before the instruction runs. Without an attached debugger the plain run loop runs and
// none of this costs anything.
//
// Main thread only (the debugger link's commands run on the main thread or while it waits).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/code/vm_exec.h"

class CCode;

inline constexpr int32_t kBreakpointCapacity = 255;
// Step modes.
inline constexpr int32_t kStepNone = -1;
inline constexpr int32_t kStepInto = 0;
inline constexpr int32_t kStepOver = 1;
inline constexpr int32_t kStepOut = 2;
// Instructions between two services of the debugger during a long run, and the time between them.
inline constexpr int32_t kDebugPollInstructions = 20000;
inline constexpr int64_t kDebugPollMicros = 500000;

// Adds a breakpoint at the instruction word `address`, with a condition (watch code, vm_watch.h; none
// when empty): nothing when one is there already or the table (255 entries) is full. True when the
// address is in the table afterwards. A breakpoint with a condition stops only when it holds.
bool Breakpoints_Add(const uint8_t* address, std::vector<uint8_t> condition = {});
// Frees the address's entry; false when there was none.
bool Breakpoints_Remove(const uint8_t* address);
bool Breakpoints_Contains(const uint8_t* address);
// Frees every entry.
void Breakpoints_RemoveAll();
// Start-up: an empty table, no step and no pause request.
void Breakpoints_Clear();
int32_t Breakpoints_Count();

// The step request. `script` is the code the step began in, `line` its line there, `depth` its call
// depth (VMDebug_Depth).
struct StepRequest {
    int32_t mode = kStepNone;
    const CCode* script = nullptr;
    int32_t line = -1;
    int32_t depth = 0;
};
void VMDebug_SetStep(const StepRequest& step);
StepRequest VMDebug_Step();
// Starts a step of the mode from where the innermost run stands (or from nowhere when none runs).
void VMDebug_BeginStep(int32_t mode);
// Asks the run to stop before its next instruction.
void VMDebug_RequestPause(bool on);
bool VMDebug_PauseRequested();

// The call depth of the runs: the sum over the runs of (call depth + 1); 0 when none runs.
int32_t VMDebug_Depth();
// The line of the instruction the run is at (-1 without debug lines).
int32_t VMDebug_CurrentLine(const VMState* state);

// The debugger's hooks: `pause` runs the pause loop (returns when the debugger lets the run go on),
// `service` services the link during a long run (every kDebugPollMicros).
struct VMDebugHooks {
    void (*pause)() = nullptr;
    void (*service)() = nullptr;
};
void VMDebug_SetHooks(const VMDebugHooks& hooks);
// While attached, runs take the debug run loop.
void VMDebug_SetAttached(bool attached);
bool VMDebug_Attached();

// The debug run loop of a run (called by the run loop while attached).
void VM_RunLoopDebug(VMState* state);
