#include "engine/core/script_call_stack.h"

#include "engine/core/script_array.h"
#include "engine/platform/crash_handler.h"

namespace {

ScriptStackFrame* g_EngineCallStackHead = nullptr;

// A crash report lists the frames as they are, from the head outwards, without locks; a line as
// debug_get_callstack shows it (counted from 1).
bool ReadFrameForCrashReport(const void* position, CrashStackFrame* out) {
    const ScriptStackFrame* frame =
        position ? static_cast<const ScriptStackFrame*>(position)->previous : ScriptStack_Head();
    if (frame == nullptr) return false;
    out->name = frame->name;
    out->line = frame->line >= 0 ? frame->line + 1 : -1;
    out->position = frame;
    return true;
}

[[maybe_unused]] const bool s_crashReaderInstalled = (Crash_SetScriptStackReader(ReadFrameForCrashReport), true);

} // namespace

ScriptStackFrame** g_CallStackHead = &g_EngineCallStackHead;

void ScriptStack_SetHeadVariable(ScriptStackFrame** variable) {
    ScriptStackFrame* head = *g_CallStackHead;
    g_CallStackHead = variable ? variable : &g_EngineCallStackHead;
    *g_CallStackHead = head;
}

int ScriptStack_Depth() {
    int depth = 0;
    for (const ScriptStackFrame* frame = ScriptStack_Head(); frame; frame = frame->previous)
        ++depth;
    return depth;
}


