// The end of an input for the fuzz programs whose inputs make collected objects: a collection that
// frees what the input made and left unreachable, then the collector's and the arrays' reuse lists
// emptied. An input then ends with as many heap blocks as it started with: libFuzzer runs an input
// that ends with more a second time and then runs the leak checker over the whole heap, which costs
// far more than the input. (So does state an input leaves behind: the programs reset it.)
#pragma once

#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"

inline void FuzzCollect_FreeReuseLists() {
    PLObjectBase_FreeReuseLists();
    Array_FreeParked();
}

// A collection of that depth, run at once also while collection is off, then the reuse lists emptied.
inline void FuzzCollect(int depth) {
    const bool enabled = GCEnabled;
    GCEnabled = true;
    GC_CollectGenerations(depth);
    GCEnabled = enabled;
    FuzzCollect_FreeReuseLists();
}

// The youngest generation (everything but what a game data load or a collection of depth 2 or more
// made old).
inline void FuzzCollect_Young() { FuzzCollect(0); }

// For a running game: the deepest collection a game runs while it plays (every generation but the
// game data's).
inline void FuzzCollect_Playing() { FuzzCollect(kGCOldestGeneration - 1); }

// For inputs whose objects may be of any generation (a game data load makes its objects old): every
// generation. (Not GC_CollectAll, which does nothing in headless mode, where the programs that
// register the Interaction family run.)
inline void FuzzCollect_All() { FuzzCollect(kGCOldestGeneration); }

// Makes everything that exists now old: complete collections until every survivor has reached
// generation 3 (a collection of depth d raises a survivor below d - 1 by one). For a program that
// starts a game once: its inputs' objects are young, and FuzzCollect_AfterAging collects them without
// marking the started game's heap again for every input.
inline void FuzzCollect_AgeEverything() {
    for (int i = 0; i < kGCOldestGeneration - 1; ++i) FuzzCollect(kGCOldestGeneration);
}

// After FuzzCollect_AgeEverything: every generation younger than the aged objects, so also what an
// input made that a collection while it ran moved up (the deepest a game runs promotes to at most
// generation 2).
inline void FuzzCollect_AfterAging() { FuzzCollect(kGCOldestGeneration - 2); }
