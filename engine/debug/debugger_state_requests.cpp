/*
 * Answers requests for instances by id and for the state of the game, running or paused.
 * DebugRequest_PausedState writes a first word that tells the reader which of two layouts follows;
 * the paused one adds the interpreter's current run, memory figures, captured output, render
 * state, surfaces and the error text. The request's flags decide what the optional sections hold,
 * but a section left out still writes its marker, so the later ones stay findable.
 */
#include "engine/debug/debugger_state_requests.h"

#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/debug/debug_script_views.h"
#include "engine/debug/debug_views.h"
#include "engine/debug/debugger_requests.h"
#include "engine/render/surfaces.h"

namespace {

// Bits of the request's flag word, combined freely: 0x48 asks for globals and the call stack.
enum PausedFlags : int32_t {
    kFlagInstances = 1 << 0,
    kFlagRender = 1 << 1,
    kFlagSurfaces = 1 << 2,
    kFlagGlobals = 1 << 3,
    kFlagLocals = 1 << 4,
    kFlagSelf = 1 << 5,
    kFlagCallStack = 1 << 6,
};

// The form depends on the game's object model: a full value under the prototype model, an instance
// reference otherwise.
void WriteSelfOrOther(DebugAnswer& out, PLObjectBase* object) {
    if (!GameHeader_IsPrototypeObjectModel()) return DebugBuffer_WriteInstanceRef(out, object);
    RValue value{};
    // The pointer is only borrowed for the write, so this value must not be freed.
    value.obj = object;
    value.kind = object ? VALUE_OBJECT : VALUE_UNSET;
    DebugBuffer_WriteValue(out, value);
}

void WriteRun(DebugAnswer& out, int32_t flags) {
    const VMState* st = VM_CurrentState();
    if (!st) {
        // Without a current run this one word stands where the code address would be, and none of
        // the run's other fields follow.
        out.U64(~0ull);
        return;
    }
    out.U64(DebugLink_CodeAddress(st->code, 0));
    out.U32(static_cast<uint32_t>(VM_CurrentOffset(st)));
    WriteSelfOrOther(out, st->self);
    WriteSelfOrOther(out, st->other);
    Debug_WriteStructVars(out, st->locals, (flags & kFlagLocals) != 0);
    // DebugLink_WriteInstance reads built-in instance state, so a self of another type, such as a
    // struct, is answered with 0 even when it was asked for.
    const bool self = (flags & kFlagSelf) != 0 && st->self && st->self->objectType == OBJECT_TYPE_INSTANCE;
    out.U32(self ? 1 : 0);
    if (self) DebugLink_WriteInstance(out, st->self);
    DebugLink_WriteVMCallStack(out, st, (flags & kFlagCallStack) != 0);
}

void WriteSurfaces(DebugAnswer& out, bool include) {
    if (!include) {
        out.U32(0);
        return;
    }
    std::vector<int32_t> ids;
    // The ids are collected first because their number goes out ahead of them. The callback
    // captures nothing and reaches the vector through its context pointer.
    Surface_ForEach([](const SurfaceRecord& record, void* context) { static_cast<std::vector<int32_t>*>(context)->push_back(record.id); },
                    &ids);
    out.S32(static_cast<int32_t>(ids.size()));
    // No surfaces and a section left out look the same, a lone 0. With surfaces 5 and 7 the
    // section is 2, the application surface, 2, 5, 7.
    if (ids.empty()) return;
    out.S32(Surface_GetApplicationSurface());
    out.U32(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) out.U32(static_cast<uint32_t>(id));
}

} // namespace

void DebugRequest_Instances(DebugRequest& in, DebugAnswer& out) {
    Debug_WriteEntries(in, out, [&] {
        const int32_t id = in.S32();
        if (in.Short()) return false;
        out.Entry(
            [&] {
                out.U32(static_cast<uint32_t>(id));
                // Looked up only when the full form is written; an id with no instance gets 0 and
                // no state.
                PLObjectBase* instance = CInstance_Find(id);
                out.U32(instance ? 1 : 0);
                if (instance) DebugLink_WriteInstance(out, instance);
            },
            [&] {
                out.U32(static_cast<uint32_t>(id));
                out.U32(0);
            });
        return true;
    });
}

void DebugRequest_PausedState(DebugRequest& in, DebugAnswer& out) {
    const int32_t flags = in.S32();
    const bool paused = Debugger_IsPaused();
    out.U32(paused ? 1 : 0);
    // The running layout is the short one and has no run, since the interpreter is not stopped at
    // a place that could be shown.
    if (!paused) {
        Debug_WriteGlobals(out, (flags & kFlagGlobals) != 0);
        Debug_WriteDsCounts(out);
        Debug_WriteInstanceList(out, (flags & kFlagInstances) != 0);
        return;
    }
    Debug_WriteMemoryFigures(out);
    WriteRun(out, flags);
    Debug_WriteGlobals(out, (flags & kFlagGlobals) != 0);
    // Taking the capture empties it, so text sent here does not appear again in the next status
    // answer.
    Debug_WriteCapture(out);
    Debug_WriteDsCounts(out);
    Debug_WriteInstanceList(out, (flags & kFlagInstances) != 0);
    DebugLink_WriteRenderState(out, (flags & kFlagRender) != 0);
    WriteSurfaces(out, (flags & kFlagSurfaces) != 0);
    out.String(Debugger_TakeErrorText().c_str());
}
