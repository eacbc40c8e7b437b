// The debugger link's watch request (10): u32 count, then per watch u32 its id and its watch code
// (engine/core/code/vm_watch.h). The answer: u32 count, then per watch its id and the value the code
// gave, or the string "Unable to evaluate". Watches after one whose form is cut are not answered.
#pragma once

#include "engine/net/debugger_link.h"

void DebugRequest_Watches(DebugRequest& in, DebugAnswer& out);
