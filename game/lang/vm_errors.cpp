// Runtime errors of the machine: one Report per active frame, innermost first, each with its frame's
// line and the trace of the frames reported so far, then the stack reset.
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
        for (int32_t i = m_frameCount - 1; i >= 0; --i) {
            const CallFrame& frame = m_frames[i];
            const ScriptValue line = LineOf(s, frame.function, frame.ip - 1);
            const RValue* name = FieldOf(frame.function, v_name);
            if (!name || name->Kind() == VALUE_UNDEFINED)
                text += " script \n";
            else
                text += " " + std::string(StringOf(*name).Text()) + " \n";
            CallScript(twc_Script_Report, s,
                       {line, ScriptValue(-1), ScriptValue("VM"), Text(text), ScriptValue()});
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
