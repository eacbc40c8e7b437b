#include "engine/core/script_call_stack.h"

#include "engine/core/script_array.h"

namespace {

ScriptStackFrame* g_EngineCallStackHead = nullptr;
ScriptStackFrame** g_CallStackHead = &g_EngineCallStackHead;

} // namespace

ScriptStackFrame* ScriptStack_Head() {
    return *g_CallStackHead;
}

void ScriptStack_RestoreHead(ScriptStackFrame* saved) {
    *g_CallStackHead = saved;
}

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

void ArrayOwner_Restore(int64_t savedOwner) {
    Array_SetCurrentOwner(savedOwner);
}

ScriptStackFrameScope::ScriptStackFrameScope(const char* name, PLObjectBase* self, int32_t line)
    : m_frame{ScriptStack_Head(), name, line}, m_savedHead(m_frame.previous),
      m_savedOwner(Array_GetCurrentOwner()) {
    ScriptStack_RestoreHead(&m_frame);
    Array_SetCurrentOwner(ArrayOwner_FromSelf(self));
}

ScriptStackFrameScope::~ScriptStackFrameScope() {
    ScriptStack_RestoreHead(m_savedHead);
    ArrayOwner_Restore(m_savedOwner);
}
