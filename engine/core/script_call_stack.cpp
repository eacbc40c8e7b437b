#include "engine/core/script_call_stack.h"

#include "engine/core/script_array.h"

namespace {

ScriptStackFrame* g_EngineCallStackHead = nullptr;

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


