// The debugger link's requests about script objects, named by the ids under which values showed them
// (debug_object_ids.h):
//
//   8 objects: u32 count and the ids (u64); per id the id, then u32 1 and the object's variables with
//     those of its prototypes, by name (Debug_WriteObjectChain), or u32 0 for a null id, an id the
//     link never handed out and one whose object has gone.
//   12 object slots: u32 count, then per entry the id (u64) and an s32 the link does not use; per id
//     the id, u32 n, u32 0, u32 n and n values: an array's items, another object's slots (n is 0 when
//     it has none, and for an id that is refused as above).
#pragma once

#include "engine/net/debugger_link.h"

void DebugRequest_Objects(DebugRequest& in, DebugAnswer& out);
void DebugRequest_ObjectSlots(DebugRequest& in, DebugAnswer& out);
