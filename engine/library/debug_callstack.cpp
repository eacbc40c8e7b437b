/*
 * Answers debug_get_callstack by walking the script call stack from its head through the previous
 * links and writing one text per frame.
 */
#include "engine/library/debug_callstack.h"

#include <algorithm>
#include <string>

#include "engine/core/code/vm_exec.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "engine/core/value_conversion.h"

void F_DebugGetCallstack(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    // Has to run before the walk, which reads each frame's line.
    VM_UpdateCallStackLines();
    const int32_t depth = argc > 0 ? RValue_ToInt32(&args[0]) : 100;
    // A negative depth counts as 0 and leaves only the closing 0 element: with 3 frames, depth 2
    // gives 2 texts plus the 0.
    const int32_t n = std::max(0, std::min(ScriptStack_Depth(), depth));
    RValue_FreeToUndefined(&result);
    // Filled from the last element, so that the array is sized once.
    if (RValue* last = RValue_ArrayElementForWrite(&result, n)) *last = RValue_MakeReal(0.0);
    const ScriptStackFrame* frame = ScriptStack_Head();
    for (int32_t i = 0; i < n && frame; ++i, frame = frame->previous) {
        std::string text = frame->name ? frame->name : "";
        if (frame->line >= 0) text += ":" + std::to_string(frame->line + 1);
        if (RValue* element = RValue_ArrayElementForWrite(&result, i)) {
            RValue_FreeToUndefined(element);
            RValue_SetString(element, text.c_str());
        }
    }
}
