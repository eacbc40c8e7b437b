// The script call stack: one frame per running compiled script, for error reports and the debugger.
//
// Every compiled script links a ScriptStackFrame on entry (the frame lives in the script's own
// machine frame) and unlinks it on every exit, normal or by exception. The innermost frame is the
// call-stack head; the head is null when no script runs (between events).
//
// The head is kept in one variable. The engine provides its own; a compiled game whose link record
// names a head variable of its own makes the engine use that one instead, so that the game's scripts
// and the engine's error reports see the same stack.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/script_array.h"

struct ScriptStackFrame {
    ScriptStackFrame* previous; // the caller's frame; null for the outermost
    const char* name;           // the script's full name
    int32_t line;               // the source line being executed; negative: none
};

// The variable the head is kept in (see ScriptStack_SetHeadVariable).
extern ScriptStackFrame** g_CallStackHead;

// The innermost frame, or null.
inline ScriptStackFrame* ScriptStack_Head() { return *g_CallStackHead; }
// Sets the head to a frame saved earlier (the bytecode call paths use it when a call returns or
// unwinds).
inline void ScriptStack_RestoreHead(ScriptStackFrame* saved) { *g_CallStackHead = saved; }
// Makes the engine read and write the head through `variable` (null: the engine's own variable
// again). The current head is carried over into the new variable.
void ScriptStack_SetHeadVariable(ScriptStackFrame** variable);
// Number of frames from the head outward.
int ScriptStack_Depth();

// Sets the current array owner to a value saved earlier.
inline void ArrayOwner_Restore(int64_t savedOwner) { Array_SetCurrentOwner(savedOwner); }

// The array-owner tag of a script's self: the pointer value, sign-extended to 64 bits.
inline int64_t ArrayOwner_FromSelf(const PLObjectBase* self) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
}

// The entry guard of a compiled script: on construction saves the head and the current array owner,
// links its frame (previous = head, head = frame) and makes `self` the current array owner; on
// destruction, normal or during unwinding, puts both saved values back.
class ScriptStackFrameScope {
  public:
    ScriptStackFrameScope(const char* name, PLObjectBase* self, int32_t line = 0)
        : m_frame{ScriptStack_Head(), name, line}, m_savedHead(m_frame.previous),
          m_savedOwner(Array_GetCurrentOwner()) {
        ScriptStack_RestoreHead(&m_frame);
        Array_SetCurrentOwner(ArrayOwner_FromSelf(self));
    }
    ~ScriptStackFrameScope() {
        ScriptStack_RestoreHead(m_savedHead);
        ArrayOwner_Restore(m_savedOwner);
    }
    ScriptStackFrameScope(const ScriptStackFrameScope&) = delete;
    ScriptStackFrameScope& operator=(const ScriptStackFrameScope&) = delete;

    // The script updates its line as it runs.
    void SetLine(int32_t line) { m_frame.line = line; }
    ScriptStackFrame& Frame() { return m_frame; }

  private:
    ScriptStackFrame m_frame;
    ScriptStackFrame* m_savedHead;
    int64_t m_savedOwner;
};
