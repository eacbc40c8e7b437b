/*
 * Answers a list of watches: reads an id and its code, evaluates the code and writes an entry with
 * the id and the value.
 */
#include "engine/debug/debugger_watch_requests.h"

#include "engine/core/code/vm_watch.h"
#include "engine/core/rvalue.h"
#include "engine/debug/debug_views.h"
#include "engine/debug/debugger_requests.h"

void DebugRequest_Watches(DebugRequest& in, DebugAnswer& out) {
    Debug_WriteEntries(in, out, [&] {
        const uint32_t id = in.U32();
        if (in.Short()) return false;
        RValue result = RValue_MakeUndefined();
        const size_t used = VMWatch_Evaluate(in.Rest(), in.Left(), &result);
        // The byte count used is what finds the next watch, so a count of 0 ends the list.
        if (used == 0) return false;
        in.Bytes(used);
        out.Entry(
            [&] {
                out.U32(id);
                DebugBuffer_WriteValue(out, result);
            },
            [&] {
                out.U32(id);
                out.U32(VALUE_STRING);
                out.String(kWatchFailedText);
            });
        RValue_FreeToUndefined(&result);
        return true;
    });
}
