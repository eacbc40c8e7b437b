// The end of an input for the fuzz programs whose inputs make collected objects: a collection of the
// youngest generation, which frees what the input made and left unreachable without marking what
// start-up made (older by then), and the collector's and the arrays' reuse lists emptied. An input
// then ends with as many blocks as it started with: libFuzzer runs an input that ends with more a
// second time and then runs the leak checker over the whole heap, which costs far more than the input.
//
// Only for inputs that leave nothing of theirs reachable: what survives a young collection moves to an
// older generation, which this collection never frees.
#pragma once

#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"

inline void FuzzCollect_FreeReuseLists() {
    PLObjectBase_FreeReuseLists();
    Array_FreeParked();
}

inline void FuzzCollect_Young() {
    const bool enabled = GCEnabled;
    GCEnabled = true;
    GC_CollectGenerations(0);
    GCEnabled = enabled;
    FuzzCollect_FreeReuseLists();
}

// For a running game: the deepest collection a game runs while it plays (every generation but the
// game data's), then the reuse lists emptied.
inline void FuzzCollect_Playing() {
    const bool enabled = GCEnabled;
    GCEnabled = true;
    GC_CollectGenerations(kGCOldestGeneration - 1);
    GCEnabled = enabled;
    FuzzCollect_FreeReuseLists();
}

// For inputs whose objects may be of any generation (a game data load makes its objects old): a
// collection of every generation, then the reuse lists emptied. (Not GC_CollectAll, which does
// nothing in headless mode, where the programs that register the Interaction family run.)
inline void FuzzCollect_All() {
    const bool enabled = GCEnabled;
    GCEnabled = true;
    GC_CollectGenerations(kGCOldestGeneration);
    GCEnabled = enabled;
    FuzzCollect_FreeReuseLists();
}
