// The debugger link's requests about instances and the interpreter's state:
//
//   7 instances: u32 count and the ids; per id u32 id, then u32 1 and the instance's built-in state
//     (DebugLink_WriteInstance) when an instance has it, else u32 0.
//   11 paused state: s32 flags; u32 paused. While paused: the memory figures, then the run the game
//     stopped in (u64 its code address, u32 pc, self, other, its locals (flag bit 4), self's built-in
//     state (flag bit 5), the call stack (flag bit 6); u64 all ones when no run is current), the
//     globals (bit 3), the captured output, the data-structure counts, the room's instances (bit 0),
//     the render section (bit 1), the surfaces (bit 2) and the last error text. While running: the
//     globals (bit 3), the data-structure counts and the room's instances (bit 0).
#pragma once

#include "engine/net/debugger_link.h"

void DebugRequest_Instances(DebugRequest& in, DebugAnswer& out);
void DebugRequest_PausedState(DebugRequest& in, DebugAnswer& out);
