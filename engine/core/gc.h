// The collector's interface to the rest of the engine: the object table every collectable object is
// registered in, the root stack that tells the write barrier which object is being filled, and the
// write barrier itself.
//
// This first form keeps a plain object table and a root stack and records nothing in the barrier; it
// never collects. The generational collector replaces the bodies behind this interface.
#pragma once

#include <cstdint>

class PLObjectBase;

// Pushes an object as a root (the holder that GC_TopRoot reports while the object is being filled).
PLObjectBase* GC_PushRoot(PLObjectBase* object);
void GC_PopRoot();
// Pops n roots, never below empty.
void GC_PopRoots(int n);
// The innermost root, or null when the stack is empty.
PLObjectBase* GC_TopRoot();

// Must be called whenever a reference to an object or array is stored into another object.
void GC_WriteBarrier(PLObjectBase* holder, PLObjectBase* stored);

// Generation given to new objects.
int GC_GetNewGeneration();
// The collection counter (starts at 1).
uint32_t GC_GetCollectionCounter();

// Registers a newly made object: takes its object-table slot, and sets its generation and creation
// stamp. Every collectable object's constructor (and the object factory) calls this.
void GC_RegisterNewObject(PLObjectBase* object);

struct GCObjectTable {
    // Stores the object in a free entry and returns the entry's index (the object's tableSlot).
    static int AllocSlot(PLObjectBase* object);
    // Empties an entry.
    static void FreeSlot(int slot);
    // The object in an entry, or null.
    static PLObjectBase* Get(int slot);
    // Number of live entries.
    static int LiveCount();
};

// RAII root: pushes an object for the scope.
class GCRootScope {
public:
    explicit GCRootScope(PLObjectBase* object) { GC_PushRoot(object); }
    ~GCRootScope() { GC_PopRoot(); }
    GCRootScope(const GCRootScope&) = delete;
    GCRootScope& operator=(const GCRootScope&) = delete;
};
