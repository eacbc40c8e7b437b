// Runtime errors of the machine: one report per active frame, innermost first, each with its frame's
// line and the trace of the frames reported so far, then the stack reset. A deep trace (a runaway
// recursion reaches thousands of frames) is shortened: only its kTraceInnermostFrames innermost and
// kTraceOutermostFrames outermost frames are reported and traced, and the trace line
// " ... N more frames ... " stands for the N between them, so that one error's reports stay a bounded
// size whatever the depth.
#include "engine/core/code/global_object.h"
#include "game/lang/error_list.h"
#include "game/lang/script_support.h"
#include "game/lang/vm.h"
#include "game/lang/vm_internal.h"

namespace lang {

namespace {

// The line of code element `index` of a function, by its chunk's getLine.
ScriptValue LineOf(const ScriptEntry& s, PLObjectBase* function, int32_t index) {
    PLObjectBase* chunk = FieldObject(function, v_chunk);
    if (!chunk) return ScriptValue(0);
    const ScriptValue chunkValue = ScriptValue::Object(chunk);
    return s.CallMethod(chunkValue, ScriptEntry::Field(chunkValue, v_getLine), {ScriptValue(index)});
}

} // namespace

void VirtualMachine::RuntimeError(const std::string& message) {
    PLObjectBase* global = Variable_GetGlobalObject();
    RValue ignored = RValue_MakeUndefined();
    {
        ScriptEntry s("twc_Script_VirtualMachine_runtimeError", global, global, ignored);
        std::string text = message;
        const int32_t count = m_frameCount;
        // Leaving out a single frame would not make the trace any shorter.
        const int32_t shown = kTraceInnermostFrames + kTraceOutermostFrames;
        const int32_t leftOut = count > shown + 1 ? count - shown : 0;
        for (int32_t k = 0; k < count; ++k) { // k: frames inside this one
            if (leftOut > 0 && k == kTraceInnermostFrames) {
                text += " ... " + std::to_string(leftOut) + " more frames ... \n";
                k += leftOut - 1;
                continue;
            }
            const CallFrame& frame = m_frames[count - 1 - k];
            const ScriptValue line = LineOf(s, frame.function, frame.ip - 1);
            const RValue* name = FieldOf(frame.function, v_name);
            if (!name || name->Kind() == VALUE_UNDEFINED)
                text += " script \n";
            else
                text += " " + std::string(StringOf(*name).Text()) + " \n";
            ReportRuntimeError(s, line, Text(text));
        }
    }
    RValue_FreeToUndefined(&ignored);
    ResetStack();
}

int64_t VirtualMachine::Fail(const std::string& message) {
    RuntimeError(message);
    return kRunRuntimeError;
}

} // namespace lang
