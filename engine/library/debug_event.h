// State set by the built-in debug_event.
//
// First form: the flag exists with its start value; the built-in library sets it once debug_event
// exists.
#pragma once

// Set by debug_event("BreakOnError"): a fatal error first traps into an attached native debugger.
extern bool g_DebugBreakOnError;
