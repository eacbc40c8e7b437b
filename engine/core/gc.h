// The garbage collector: a generational, incremental mark-and-sweep collector that owns every
// PLObjectBase.
//
// Every collectable object is registered in one object table (its index there is the object's
// tableSlot). A collection of depth d collects generations 0 to d: it marks from the remembered set
// of generation d (plus the extra roots of that record) into a bitmap over the table, then sweeps the
// unmarked objects of generations 0 to d inside the collection's slot range and hands them to the
// collector thread (gc_thread.h), or frees them at once when threaded freeing is off. Marking is
// spread over frames under a time budget (GCTargetFrameTime microseconds per step). A step that finishes
// marking while the collector thread is still freeing the last sweep's objects leaves its sweep to a
// later step, unless the heap or the object table has grown past that sweep by as much again (at least
// 64 MB or 131072 objects): then it collects afresh to completion and waits until the thread has freed
// what it found, so the program's memory does not follow the thread's speed. Generations run
// from 0 (youngest) to 4; objects made while the game data loads live in generation 4 for the whole
// run, objects made afterwards start in generation 0 and are promoted by collections of depth 2 and
// more.
//
// Old-to-young references are recorded by the write barrier, which must see every store of an
// object or array reference into another object. The root stack does not keep anything alive: its top
// object is the holder that value copies report to the write barrier when no explicit holder is known.
//
// Collections run only where no script code is on the native stack (the frame loop's collector step,
// game end, restart), or at a safe point that code on the stack chooses (GC_CollectAtSafePoint): native
// locals are not scanned, so an object reachable only from a C++ local dies in the next collection that
// covers its generation. State that lives outside the collector's objects for longer (a machine's value
// stack) is marked through a root hook.
//
// Subclasses that hold collectable references override Mark: call PLObjectBase::Mark first and, when
// it returns true (newly marked), queue what they hold with GC_QueueObject / GC_QueueValue. Method
// objects queue their scope, bound self and static object in their own Mark override.
//
// Everything here runs on the main thread, except what gc_thread.h names.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "engine/core/object_base.h"

class PtrHashMap;
struct RValue;

inline constexpr int kGCGenerationCount = 5;
inline constexpr int kGCOldestGeneration = 4;

// ---------------------------------------------------------------------------------------------------
// Settings and state (read and written by the collector built-ins and the frame loop).

// Automatic collection on. Off until start-up switches it on (GC_ApplyStartupSettings: off with
// -headless), so that code running outside a game never has objects collected behind its back. While
// false, a step does nothing unless a collection was requested.
extern bool GCEnabled;
// A collection is forced at the next collector step (of depth GCNextDepth); the step clears it.
extern bool GCCollectRequested;
// The depth (highest generation, 0 to 4) of the next collection; the policy adapts it.
extern int32_t GCNextDepth;
// Microseconds one collector step may spend marking before it pauses (negative values count as 0).
extern int64_t GCTargetFrameTime;
// Number of collector steps that ran a collection (the collector frame number).
extern int32_t GCFrameCount;
// The depth of the last collection started.
extern int32_t GCLastDepth;
// The current step completed a collection; cleared at the start of every step.
extern bool GCLastCollectionComplete;
// Microseconds the collector thread spent in its last freeing pass (0 when the last sweep handed it
// nothing).
extern std::atomic<uint32_t> GCLastFreeTime;
// Threaded freeing requested ("MultithreadGCOn"/"MultithreadGCOff"); a sweep takes it when it starts.
extern bool GCMultithreaded;

// Sets GCEnabled from the start-up settings (off with -headless). Called at load.
void GC_ApplyStartupSettings();

// ---------------------------------------------------------------------------------------------------
// Generation records

struct GCGeneration {
    PtrHashMap* rememberedSet = nullptr; // objects treated as roots by a collection of this depth
    PLObjectBase** rootItems = nullptr;  // extra roots gathered when a collection of this depth starts
    int32_t rootCount = 0;
    int32_t rootCapacity = 0;
    int32_t rootTag = 0;       // the record's own generation: an unforced AddRoot takes only these
    int32_t slotLow = INT_MAX; // lowest table slot given to an object of this generation
    int32_t slotHigh = -1;     // highest one
    int32_t lastFrame = -1;    // collector frame of the last collection of this depth, -1 never
    int32_t refMarked = 0;     // marked and freed counts of the reference collection (depth policy)
    int32_t refFreed = 0;
    int32_t lastMarked = 0;    // objects marked by the last collection of this depth
    int32_t lastFreed = 0;     // objects freed (or given their dispose call) by it
    float freeRatio = 4096.0f;
    int32_t previousAge = 0;
    int32_t oldestAge = 0;
    int32_t statsDepth = 0;
    int64_t markTime = 0;      // microseconds spent by the last collection of this depth

    // Removes the object from the remembered set when present (null: nothing).
    void Remove(PLObjectBase* object);
    // Adds an extra root: taken when forced or when the object's generation equals rootTag.
    void AddRoot(PLObjectBase* object, bool force);
    // Empties the remembered set (capacity kept) and the root list, and resets every other field.
    void Reset();
};

// The record of generation g (0 to 4), or null for any other g.
GCGeneration* GC_GetGeneration(int g);

// Inserts the object into the record's remembered set (nothing for null).
void GC_AddExtraRoot(GCGeneration* generation, PLObjectBase* object);

// Root hooks: a function that every collection calls when it gathers its roots, with the context it
// was registered with, to queue what its owner holds outside the collector's objects
// (GC_QueueValue, GC_QueueObject). A hook is registered once per context; removing one that is not
// registered does nothing.
using GCRootHook = void (*)(void* context);
void GC_AddRootHook(GCRootHook hook, void* context);
void GC_RemoveRootHook(GCRootHook hook, void* context);
// Removes the object from the remembered sets of generations 0 up to its own. Used before a
// temporary object is freed at once.
void GC_RemoveFromGenerationSets(PLObjectBase* object);

// ---------------------------------------------------------------------------------------------------
// Collection

// One collector step. -1 lets the policy choose the depth and resumes a collection in progress under
// the time budget (the frame loop calls it so at the end of every frame); 0 to 4 abandons any
// collection in progress and runs one of that depth to completion (4: game end, restart).
void GC_CollectGenerations(int depth);
// A complete collection of every generation, also while disabled (not with -headless); in threaded
// mode it waits for the collector thread and runs the main-thread follow-up. Used at shutdown.
void GC_CollectAll();
// A collection of the depth the policy chose (GCNextDepth), run to completion at once and followed by
// the main-thread release of what it freed (GC_RunDecrefList), so that the object table and the
// allocator's totals show only what survived. Any collection in progress is abandoned first. For code
// that runs for long stretches with script code on the native stack, at points where everything that
// code holds is reachable from the roots and root hooks. Nothing while automatic collection is off.
void GC_CollectAtSafePoint();
// Test hook: a collection of depth 3, the deepest the game runs while it plays (generation 4, what
// the game data made, is collected only at game end), to completion at once, also with script code
// on the native stack; then the reuse lists are emptied so that the memory of every freed object goes
// back to the allocator (a sanitizer then reports any later use). Only for stress tests of code that
// keeps everything it holds reachable from the roots and root hooks.
void GC_StressCollect();
// Built-in gc_collect: forces a collection at the next step and makes its depth 3.
void GC_RequestCollect();
// True while a collection is in progress (between incremental steps).
bool GC_IsCollecting();
// The slot range [low, high) of the collection in progress (both 0 outside collections).
void GC_GetCollectionRange(int32_t* low, int32_t* high);

// What GC_IsCollecting reports, for the write barrier's quick test.
extern bool g_GCCollecting;
// The write barrier's work for a store it cannot pass over at once.
void GC_WriteBarrierSlow(PLObjectBase* holder, PLObjectBase* stored);

// Must be called whenever a reference to an object or array is stored into another object. Nothing
// for a null holder or object; outside a collection, nothing either unless the holder is older than
// the object it takes (that store is remembered).
__attribute__((always_inline)) inline void GC_WriteBarrier(PLObjectBase* holder, PLObjectBase* stored) {
    if (!holder || !stored) return;
    if (!g_GCCollecting && stored->generation >= holder->generation) return;
    GC_WriteBarrierSlow(holder, stored);
}

// The write barrier for a store into a cell or item of `holder` itself: the holder named must be the
// object that now holds the reference (not the top root standing in for an unknown one). When the
// holder is older than the object it takes, the holder, rather than the object, enters the remembered
// sets from the object's generation up to the holder's, so that collections mark what the holder
// holds when they run, and an object it let go of since is not kept. A collection takes such a holder
// out of its depth's set when none of what it holds is young enough to need it there. Outside a
// collection, a holder already in the set of every generation below its own costs one test.
void GC_WriteBarrierIntoSlow(PLObjectBase* holder, PLObjectBase* stored);
__attribute__((always_inline)) inline void GC_WriteBarrierInto(PLObjectBase* holder, PLObjectBase* stored) {
    if (!holder || !stored) return;
    if (!g_GCCollecting &&
        (stored->generation >= holder->generation || (holder->flags & kObjectFlagHolderInAllSets)))
        return;
    GC_WriteBarrierIntoSlow(holder, stored);
}

// Marking work: queue an object (force: mark it even when its generation is above the depth).
void GC_QueueObject(PLObjectBase* object, bool force);
// Queues the object of a value of kind array, object or accessor; other kinds are ignored (inline: the
// marking loops pass over numbers without a call).
inline void GC_QueueValue(const RValue* value) {
    if (!value) return;
    const uint32_t kind = value->Kind();
    if (kind == VALUE_ARRAY)
        GC_QueueObject(reinterpret_cast<PLObjectBase*>(value->arr), false);
    else if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR)
        GC_QueueObject(value->obj, false);
}
// The same, for a value entry taken from the work list.
void GC_MarkQueuedValue(const RValue* value);
// Marks an object during a collection: records it as marked (its bitmap bit and markStamp), counts it
// and clears its dispose-done flag. False when it was already marked or lies above the generation
// limit (unless forced). Used by PLObjectBase::Mark and MarkSelf.
bool GC_MarkObject(PLObjectBase* object);
// Records the object as marked without the generation test (MarkSelf). False when already marked.
bool GC_SetMarked(PLObjectBase* object);
// Whether the object carries the current collection's mark.
bool GC_IsMarked(const PLObjectBase* object);

// ---------------------------------------------------------------------------------------------------
// Root stack
//
// Every array or object copy reads the top, so the stack is a plain array with its operations inline.
// Entry 0 is a permanent null: the top entry is always items[top], and an empty stack (top 0) reports
// null without a test. Main thread only, like the rest of the collector's state.

struct GCRootStack {
    PLObjectBase** items; // items[0] is null; items[1..top] are the pushed roots, innermost last
    int32_t top;          // number of pushed roots
    int32_t capacity;     // entries in items, the null one included
};
extern GCRootStack g_GCRootStack;

// Out of line: doubles the stack's storage (the old entries are kept).
void GC_GrowRootStack();

// Pushes an object as the holder that GC_TopRoot reports while the object is being filled.
inline PLObjectBase* GC_PushRoot(PLObjectBase* object) {
    GCRootStack& stack = g_GCRootStack;
    if (stack.top + 1 >= stack.capacity) [[unlikely]] GC_GrowRootStack();
    stack.items[++stack.top] = object;
    return object;
}
inline void GC_PopRoot() {
    GCRootStack& stack = g_GCRootStack;
    if (stack.top > 0) --stack.top;
}
// Pops n roots, never below empty.
inline void GC_PopRoots(int n) {
    GCRootStack& stack = g_GCRootStack;
    if (n > 0) stack.top = n < stack.top ? stack.top - n : 0;
}
// The innermost root, or null when the stack is empty.
__attribute__((always_inline)) inline PLObjectBase* GC_TopRoot() { return g_GCRootStack.items[g_GCRootStack.top]; }

// RAII root: pushes an object for the scope.
class GCRootScope {
public:
    explicit GCRootScope(PLObjectBase* object) { GC_PushRoot(object); }
    ~GCRootScope() { GC_PopRoot(); }
    GCRootScope(const GCRootScope&) = delete;
    GCRootScope& operator=(const GCRootScope&) = delete;
};

// ---------------------------------------------------------------------------------------------------
// Registration

// Generation given to new objects: 4 while the game data loads, 0 afterwards (and at start).
int GC_GetNewGeneration();
void GC_SetNewGeneration(int generation);
// The collection counter (starts at 1, incremented when a collection starts).
uint32_t GC_GetCollectionCounter();

// Registers a newly made object: takes its object-table slot, sets its generation and creation stamp
// and widens its generation's slot range. Every collectable object's constructor (and the object
// factory) calls this.
void GC_RegisterNewObject(PLObjectBase* object);

struct GCObjectTable {
    // Stores the object in a free entry and returns the entry's index (the object's tableSlot). Never
    // hands out a slot inside the range of the collection in progress.
    static int AllocSlot(PLObjectBase* object);
    // Empties an entry; the object in it also leaves the remembered sets and the marking work list
    // (an object deleted outside the collector must leave nothing behind that points at it).
    static void FreeSlot(int slot);
    // The object in an entry, or null.
    static PLObjectBase* Get(int slot);
    // Number of live entries.
    static int LiveCount();
    // Number of entries.
    static int Capacity();
    // The bytes the collector holds for its objects: the table, its free-entry stack and the mark
    // bitmap as allocated, and the work list that marking every live object fills (its entries as
    // allocated, at least one per live object, the most a collection queues).
    static int64_t BookkeepingBytes();
};

// ---------------------------------------------------------------------------------------------------
// Statistics (gc_get_stats)

struct GCStats {
    int32_t objectsTouched;    // "objects_touched": marked by the last collection of the last depth
    int32_t objectsCollected;  // "objects_collected": freed by it
    int64_t traversalTime;     // "traversal_time": its marking time in microseconds
    int64_t collectionTime;    // "collection_time": the collector thread's last freeing time
    int32_t gcFrame;           // "gc_frame"
    int32_t generationCollected; // "generation_collected"
    int32_t numGenerations;    // "num_generations" (5)
    int32_t numObjectsInGeneration[kGCGenerationCount]; // "num_objects_in_generation"
};
GCStats GC_GetStats();

// ---------------------------------------------------------------------------------------------------
// Shutdown

// Empty hook run first at shutdown.
void GC_ShutdownHook();
// Removes the global object from the remembered sets and forgets the global roots.
void GC_DropGlobalRoots();
// Resets the next depth, the frame number and every generation record (after waiting for the
// collector thread and running its follow-up).
void GC_ResetGenerations();
// The whole shutdown sequence of the collector: hook, drop global roots, collect all, reset, collect
// all again, then stop the collector thread and free the reuse lists.
void GC_Shutdown();

// The collector thread, deferred releases and dispose belong to the same interface.
#include "engine/core/gc_thread.h"
