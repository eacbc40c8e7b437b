// What the object runtime's benchmarks share: the runtime started once (global object, the flag, every
// standard object with JSON) and a collection on demand.
#pragma once

#include "engine/core/code/game_header.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/script/runtime_setup.h"
#include "engine/library/json_runtime_object.h"

namespace bench {

// Starts the object runtime the first time it is called.
inline void StartObjectRuntime() {
    static bool started = false;
    if (started) return;
    Variable_CreateGlobalObject(0);
    g_HeaderObjectRuntime = true;
    JS_SetJsonObjectSetup(JS_InitJSONObject);
    JS_InitPrototypes(true);
    started = true;
}

// One collection now, whatever the collector's switch says.
inline void CollectNow() {
    const bool enabled = GCEnabled;
    GCEnabled = true;
    GC_StressCollect();
    GCEnabled = enabled;
}

} // namespace bench
