// The debugging built-ins debug_event and show_debug_overlay, and the switches debug_event sets.
//
// Main thread only.
#pragma once

#include <cstdint>

// debug_event("VMBadRefsIgnore") and "VMBadRefsCrash" switch the interpreter's g_VMBadRefsIgnore.
#include "engine/core/code/vm_exec.h"

// Set by debug_event("BreakOnError"): a fatal error first traps into an attached native debugger.
extern bool g_DebugBreakOnError;

// Acts on a debug_event text: sent to the debugger as an event message first; then each command matches by its leading characters (so a longer text that
// starts with them matches too), the first match in table order acts. "ResourceCounts" prints the
// live counts of the resource kinds to the debug console; kinds this engine does not keep yet count 0.
void DebugEvent_Run(const char* text);

// debug_event 1, show_debug_overlay 1.
void Misc_RegisterDebugEventFunction();
void Misc_RegisterDebugOverlayFunction();
