// Fetching an object's cache lines ahead of use, for the loops that make, sweep, free and park many
// objects one after another: each object was last touched long before, so without this each one
// waits for memory in turn.
#pragma once

#include "engine/core/object_base.h"

// Asks for every cache line of the object (for writing: all these loops write into it).
__attribute__((always_inline)) inline void PrefetchObject(const PLObjectBase* object) {
    const char* bytes = reinterpret_cast<const char*>(object);
    __builtin_prefetch(bytes, 1);
    __builtin_prefetch(bytes + 64, 1);
    __builtin_prefetch(bytes + sizeof(PLObjectBase) - 1, 1);
}
