// What an error report needs to know about the bytecode interpreter: whether a run is active, and
// where it is (engine/core/code/vm_exec.cpp keeps the runs).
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

// Fills `info` from the innermost active run and returns true; false when no run is active. Also
// brings the lines of the bytecode frames in the script call stack up to date.
bool VM_GetActiveRunErrorInfo(VMRunErrorInfo* info);

// The static object of the code that the innermost active run executes, or null (no run, or none made).
PLObjectBase* VM_GetRunningStaticObject();
