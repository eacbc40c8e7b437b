// What an error report needs to know about the bytecode interpreter: whether a run is active, and
// where it is.
//
// First form: the bytecode interpreter does not exist yet, so no run is ever active; the interpreter
// completes this from its current run state.
#pragma once

#include <cstdint>

class PLObjectBase;

struct VMRunErrorInfo {
    PLObjectBase* self;
    PLObjectBase* other;
    const char* codeName;   // the running code's name
    bool hasDebugInfo;      // the code carries debug information; the next three are valid
    const char* scriptName; // the script of the current instruction (may be null)
    int32_t line;           // its source line
    const char* sourceLine; // the text of that line (may be null)
};

// Fills `info` from the innermost active run and returns true; false when no run is active.
bool VM_GetActiveRunErrorInfo(VMRunErrorInfo* info);

// The static object of the code that the innermost active run executes, or null (no run, or none made).
PLObjectBase* VM_GetRunningStaticObject();
