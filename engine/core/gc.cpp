#include "engine/core/gc.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/ptr_hash_map.h"
#include "engine/base/settings.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc_thread.h"
#include "engine/core/object_container.h"
#include "engine/core/object_base.h"
#include "engine/core/object_prefetch.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script_call_stack.h"
#include "engine/platform/timing.h"

bool g_GCCollecting = false;
bool GCEnabled = false;
bool GCCollectRequested = false;
int32_t GCNextDepth = 0;
int64_t GCTargetFrameTime = 100;
int32_t GCFrameCount = 0;
int32_t GCLastDepth = 0;
bool GCLastCollectionComplete = false;
std::atomic<uint32_t> GCLastFreeTime{0};
bool GCMultithreaded = true;

namespace {

// The collector is always active in this system (the switch exists for the record only).
constexpr bool kCollectorActive = true;
constexpr int32_t kInitialTableCapacity = 128;
constexpr int32_t kClockCheckInterval = 32;
constexpr int32_t kRememberedSetCapacity = 16;
// What the program may add after a sweep before a collection that finds that sweep's dead objects still
// being freed on the collector thread waits for the thread instead of letting the program go on: as
// many heap bytes again as were in use at the sweep, or as many table entries again, each at least
// this much. Far more than a frame allocates while the thread keeps up.
constexpr int64_t kPendingGrowthBytes = int64_t{64} << 20;
constexpr int32_t kPendingGrowthObjects = 1 << 17;

struct WorkEntry {
    void* pointer;
    uint8_t isValue;
    uint8_t force; // kNotForced, kForced or kRememberedRoot
};

constexpr uint8_t kNotForced = 0;
constexpr uint8_t kForced = 1;
// Forced, as an entry of the remembered set of the collection's depth (QueueRoots).
constexpr uint8_t kRememberedRoot = 2;

struct Collector {
    // Object table.
    std::vector<PLObjectBase*> entries;
    int32_t live = 0;
    int32_t cursor = 0;
    std::vector<int32_t> freeStack;

    // Mark bitmap, one bit per table slot.
    std::vector<uint32_t> bitmap;

    // Work list: the objects and values queued and not yet marked, taken from the back.
    std::vector<WorkEntry> work;

    uint32_t counter = 1;
    bool& inProgress = g_GCCollecting; // the barrier reads it without a call
    int32_t depth = 0;
    int32_t rangeLow = 0;
    int32_t rangeHigh = 0;
    int32_t markedCount = 0;
    // The youngest generation among the objects queued since it was last reset (GC_QueueObject lowers
    // it): what a remembered holder's marking found it holds (DrainWorkList).
    int32_t childFloor = kGCGenerationCount;
    int32_t generationLimit = kGCGenerationCount;
    bool force = false;
    int64_t deadline = 0;
    int32_t notedAge = 0;
    double minimumWorkEstimate = 0.0;
    int32_t previousLive = -1;
    bool threadedCurrent = true;
    int newGeneration = 0;
    // The heap bytes in use and the table's entries when the last sweep ended.
    int64_t heapAtSweep = 0;
    int32_t liveAtSweep = 0;

    GCGeneration generations[kGCGenerationCount];

    struct RootHook {
        GCRootHook hook;
        void* context;
    };
    std::vector<RootHook> rootHooks;

    Collector() {
        entries.assign(kInitialTableCapacity, nullptr);
        // Every slot on the free stack, slot 0 on top.
        for (int32_t s = kInitialTableCapacity - 1; s >= 0; --s) freeStack.push_back(s);
        for (int g = 0; g < kGCGenerationCount; ++g) {
            generations[g].rememberedSet = PtrHashMap::Create(kRememberedSetCapacity);
            generations[g].rootTag = g;
        }
    }
};

// Lives for the whole process: objects may still leave the table while statics are destroyed. Made
// by the first object's registration, before any other thread runs; every later call (each object's
// registration among them) is one load and a test.
Collector* g_collector = nullptr;

[[gnu::noinline]] Collector& MakeCollector() {
    static auto* collector = new Collector();
    g_collector = collector;
    return *collector;
}

inline Collector& C() {
    if (Collector* c = g_collector) [[likely]] return *c;
    return MakeCollector();
}

inline int32_t Capacity() { return static_cast<int32_t>(C().entries.size()); }

// An emptied work list or free-slot stack gives its storage back once it has grown past this many
// entries: marking one large array, or one large growth of the table, must not keep megabytes for the
// rest of the run.
constexpr size_t kKeptListEntries = size_t{1} << 14;

template <typename T>
void ClearList(std::vector<T>& list) {
    if (list.capacity() > kKeptListEntries)
        std::vector<T>().swap(list);
    else
        list.clear();
}

inline bool InRange(const Collector& c, int32_t slot) { return slot >= c.rangeLow && slot < c.rangeHigh; }

inline void SetBit(Collector& c, int32_t slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < c.bitmap.size() * 32)
        c.bitmap[static_cast<size_t>(slot) >> 5] |= 1u << (slot & 31);
}

inline void ClearBit(Collector& c, int32_t slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < c.bitmap.size() * 32)
        c.bitmap[static_cast<size_t>(slot) >> 5] &= ~(1u << (slot & 31));
}

void WidenRange(GCGeneration& g, int32_t slot) {
    g.slotLow = std::min(g.slotLow, slot);
    g.slotHigh = std::max(g.slotHigh, slot);
}

// Empties a table entry without touching the remembered sets (the sweep removed the object already).
inline void ReleaseTableSlot(Collector& c, int32_t slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= c.entries.size() || !c.entries[static_cast<size_t>(slot)]) return;
    c.entries[static_cast<size_t>(slot)] = nullptr;
    c.freeStack.push_back(slot);
    --c.live;
    if (slot < c.cursor) c.cursor = slot;
    ClearBit(c, slot);
}

void ResetWorkList(Collector& c) {
    for (WorkEntry& e : c.work) {
        if (!e.isValue && e.pointer) static_cast<PLObjectBase*>(e.pointer)->flags &= ~kObjectFlagQueued;
    }
    c.work.clear();
}

void AbandonCollection(Collector& c) {
    ResetWorkList(c);
    c.inProgress = false;
    c.rangeLow = c.rangeHigh = 0;
    c.generationLimit = kGCGenerationCount;
    c.force = false;
}

// Shrinks a remembered set that is far larger than its contents.
void ShrinkRememberedSet(PtrHashMap* set) {
    if (!set || set->capacity <= kRememberedSetCapacity || set->capacity <= 16 * set->count) return;
    int32_t wanted = set->count * 5 / 3;
    int32_t capacity = kRememberedSetCapacity;
    while (capacity < wanted) capacity <<= 1;
    set->Resize(capacity);
}

void QueueObject(Collector& c, PLObjectBase* object, uint8_t force) {
    if (!object || !c.inProgress) return;
    c.childFloor = std::min(c.childFloor, static_cast<int32_t>(object->generation));
    if (object->flags & kObjectFlagQueued) return;
    if (object->markStamp == c.counter) return;
    if (force == kNotForced && object->generation > c.generationLimit) return;
    object->flags |= kObjectFlagQueued;
    c.work.push_back(WorkEntry{object, 0, force});
}

// A remembered holder that a collection may take out of its depth's set once marking it found nothing
// young enough in it: one the exact barrier remembered, not an extra root, older than the depth, and
// of a kind whose marking queues everything it holds (the plain objects' and arrays' own).
bool MayLeaveSet(const Collector& c, const PLObjectBase* object) {
    return (object->flags & (kObjectFlagExactHolder | kObjectFlagExtraRoot)) == kObjectFlagExactHolder &&
           object->generation > c.depth &&
           (object->objectType == OBJECT_TYPE_PLAIN || object->objectType == OBJECT_TYPE_ARRAY);
}

// Marks an entry of the remembered set of the collection's depth; a holder that holds nothing of that
// depth or younger any more leaves the set (a later store of a young object puts it back).
void MarkRememberedRoot(Collector& c, PLObjectBase* object) {
    if (!MayLeaveSet(c, object)) {
        object->Mark(c.bitmap.data(), static_cast<int32_t>(c.bitmap.size() * 32));
        return;
    }
    c.childFloor = kGCGenerationCount;
    // True when newly marked: everything it holds was queued just now, each lowering the floor.
    const bool walked = object->Mark(c.bitmap.data(), static_cast<int32_t>(c.bitmap.size() * 32));
    if (walked && c.childFloor > c.depth) {
        c.generations[c.depth].rememberedSet->Erase(object);
        object->flags &= ~kObjectFlagHolderInAllSets;
    }
}

void ProcessValue(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_ARRAY:
        GC_QueueObject(reinterpret_cast<PLObjectBase*>(value->arr), false);
        break;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        GC_QueueObject(value->obj, false);
        break;
    default:
        break;
    }
}

// Processes the work list. False when the budget ran out first. Work is counted in entries processed
// plus entries queued, so that one entry whose marking queues a thousand children (a large array or
// map) counts for what it costs and the clock is still checked about every 32 units of work.
bool DrainWorkList(Collector& c, GCGeneration& g, bool toCompletion, int64_t start) {
    int64_t minimum = static_cast<int64_t>(c.minimumWorkEstimate);
    int64_t work = 0;
    int64_t nextCheck = kClockCheckInterval;
    while (!c.work.empty()) {
        // Last in, first out: an object's children are marked right after it, while its neighbours
        // in memory are still cached, and the list stays as short as the deepest path.
        WorkEntry e = c.work.back();
        c.work.pop_back();
        size_t queuedBefore = c.work.size();
        if (e.isValue) {
            GC_MarkQueuedValue(static_cast<const RValue*>(e.pointer));
        } else if (e.pointer) {
            auto* object = static_cast<PLObjectBase*>(e.pointer);
            c.force = e.force != kNotForced;
            if (e.force == kRememberedRoot)
                MarkRememberedRoot(c, object);
            else
                object->Mark(c.bitmap.data(), static_cast<int32_t>(c.bitmap.size() * 32));
            c.force = false;
            object->flags &= ~kObjectFlagQueued;
        }
        work += 1 + static_cast<int64_t>(c.work.size() - queuedBefore);
        if (!toCompletion && work >= nextCheck) {
            nextCheck = work + kClockCheckInterval;
            if (work < minimum) continue;
            int64_t now = Timing_Time();
            if (now > c.deadline) {
                g.markTime += now - start;
                return false;
            }
        }
    }
    ClearList(c.work);
    return true;
}

// "dispose" members of dying structs. A struct whose dispose member is called is kept for a later
// collection (the call may revive it), and so is everything it reaches, so that the call never sees a
// freed object and a revived struct never points at one.
void RunDyingDisposeCalls(Collector& c, int32_t depth) {
    // Nothing runs during the scan, so what holds at its start holds for every object in it.
    // Without the collector thread the sweep releases on the main thread, where every game has them.
    const bool mainThread = !c.threadedCurrent;
    if (!PLObjectBase_DisposeCallsPossible(mainThread)) return;
    std::vector<PLObjectBase*> dying;
    for (int32_t slot = c.rangeLow; slot < c.rangeHigh && slot < Capacity(); ++slot) {
        PLObjectBase* object = c.entries[static_cast<size_t>(slot)];
        if (!object || object->markStamp == c.counter || object->generation > depth) continue;
        if (object->objectType == OBJECT_TYPE_METHOD) continue;
        RValue method = PLObjectBase_PeekDispose(object, mainThread);
        if (method.Kind() != VALUE_UNSET) dying.push_back(object);
    }
    if (dying.empty()) return;
    for (PLObjectBase* object : dying) GC_QueueObject(object, true);
    DrainWorkList(c, c.generations[depth], true, 0);
    GCGeneration& g = c.generations[depth];
    for (PLObjectBase* object : dying) {
        RValue method = PLObjectBase_PeekDispose(object, mainThread);
        object->flags |= kObjectFlagDisposed;
        ++g.lastFreed;
        if (method.Kind() == VALUE_UNSET) continue;
        RValue result = RValue_MakeUndefined();
        Method_TryCall(object, &result, &method, 0, nullptr);
        RValue_FreeToUndefined(&result);
        RValue_FreeToUndefined(&method);
    }
}

// How many table slots ahead the sweep fetches the object it comes to later.
constexpr int32_t kSweepAhead = 8;

void Sweep(Collector& c, int32_t depth) {
    GCGeneration& g = c.generations[depth];
    g.lastFreed = 0;
    RunDyingDisposeCalls(c, depth);
    int32_t liveAtStart = c.live;
    int32_t seen = 0;
    int32_t slot = c.rangeLow;
    int32_t end = std::min(c.rangeHigh, Capacity());
    while (slot < end && seen < liveAtStart) {
        if ((slot & 31) == 0 && slot + 32 <= end && c.bitmap[static_cast<size_t>(slot) >> 5] == ~0u) {
            seen += 32;
            slot += 32;
            continue;
        }
        // The object that many slots on is fetched now when the bitmap leaves it to be looked at.
        if (const int32_t ahead = slot + kSweepAhead; ahead < end) {
            PLObjectBase* later = c.entries[static_cast<size_t>(ahead)];
            if (later && !((c.bitmap[static_cast<size_t>(ahead) >> 5] >> (ahead & 31)) & 1u)) PrefetchObject(later);
        }
        PLObjectBase* object = c.entries[static_cast<size_t>(slot)];
        if (!object) {
            ++slot;
            continue;
        }
        ++seen;
        bool marked = (c.bitmap[static_cast<size_t>(slot) >> 5] >> (slot & 31)) & 1u;
        if (marked || object->markStamp == c.counter || object->generation > depth) {
            ++slot;
            continue;
        }
        if (object->tableSlot != slot) {
            DebugConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", object->tableSlot, slot);
        }
        // Every set, not only 0 to depth: an extra root entered into an older set must not outlive it.
        // An object never entered into one has nothing to remove.
        if (object->flags & kObjectFlagRemembered)
            for (GCGeneration& set : c.generations) set.Remove(object);
        ++g.lastFreed;
        if (object->objectType != OBJECT_TYPE_METHOD) {
            // Detached now. A plain struct holding nothing whose release could reach another object
            // (the common short-lived one) is emptied and parked at once; any other object's contents
            // are released on the collector thread (threaded mode) or right after the sweep, in both
            // cases through the defer list, so that no dead object's release touches another dead
            // object that was already deleted.
            ReleaseTableSlot(c, slot);
            object->tableSlot = -1;
            if (!PLObjectBase_ParkIfSimple(object)) {
                object->PreFree();
                GC_BatchAppend(object);
            }
        } else {
            PLObjectBase_Dispose(object, false);
        }
        ++slot;
    }
    GC_BatchPublish(c.threadedCurrent);
}

void Promote(Collector& c, int32_t depth) {
    for (int k = depth - 2; k >= 0; --k) {
        PtrHashMap* from = c.generations[k].rememberedSet;
        PtrHashMap* to = c.generations[k + 1].rememberedSet;
        int32_t cursor = 0;
        while (PtrHashMap::Entry* e = from->Next(&cursor)) {
            to->Insert(e->value);
            // Generation 0's set is left empty: no holder is in every set below its own any more.
            if (k == 0) e->value->flags &= ~kObjectFlagHolderInAllSets;
        }
        from->Clear();
    }
    int32_t low = INT_MAX;
    int32_t high = -1;
    for (int k = 0; k <= depth; ++k) {
        low = std::min(low, c.generations[k].slotLow);
        high = std::max(high, c.generations[k].slotHigh);
        c.generations[k].slotLow = INT_MAX;
        c.generations[k].slotHigh = -1;
    }
    if (high < 0) {
        ClearList(c.freeStack);
        return;
    }
    int32_t empty = low; // first candidate empty slot
    for (int32_t slot = low; slot <= high && slot < Capacity(); ++slot) {
        PLObjectBase* object = c.entries[static_cast<size_t>(slot)];
        if (!object) continue;
        if (object->generation > depth) continue;
        if (object->generation < depth - 1) ++object->generation;
        while (empty < slot && c.entries[static_cast<size_t>(empty)]) ++empty;
        int32_t finalSlot = slot;
        if (empty < slot) {
            c.entries[static_cast<size_t>(empty)] = object;
            c.entries[static_cast<size_t>(slot)] = nullptr;
            object->tableSlot = empty;
            finalSlot = empty;
            ++empty;
        }
        WidenRange(c.generations[object->generation], finalSlot);
    }
    ClearList(c.freeStack);
    c.cursor = std::min(c.cursor, empty);
}

void RecordStatistics(Collector& c, int32_t depth, int32_t frame, int64_t elapsed) {
    GCGeneration& g = c.generations[depth];
    if (g.lastFrame == -1) {
        g.refMarked = c.markedCount;
        g.refFreed = g.lastFreed;
        g.statsDepth = depth;
    } else if (frame > g.lastFrame + 1) {
        g.statsDepth = depth;
        for (int k = depth + 1; k < kGCGenerationCount; ++k) {
            GCGeneration& older = c.generations[k];
            if (older.lastFrame > g.lastFrame) {
                g.refMarked = c.markedCount;
                g.freeRatio = c.markedCount > 0 ? static_cast<float>(g.lastFreed) / static_cast<float>(c.markedCount)
                                                : 4096.0f;
                g.previousAge = g.oldestAge;
                g.statsDepth = k;
            }
        }
    }
    g.oldestAge = c.notedAge;
    g.lastFrame = frame;
    g.lastMarked = c.markedCount;
    g.markTime += elapsed;
}

// Gathers the roots of a new collection of the given depth.
void QueueRoots(Collector& c, int32_t depth) {
    GCGeneration& g = c.generations[depth];
    int32_t cursor = 0;
    c.notedAge = 0;
    while (PtrHashMap::Entry* e = g.rememberedSet->Next(&cursor)) {
        PLObjectBase* object = e->value;
        QueueObject(c, object, kRememberedRoot);
        if (object->generation == depth)
            c.notedAge = std::max(c.notedAge, static_cast<int32_t>(c.counter - object->createdAt));
    }
    for (int32_t i = 0; i < g.rootCount; ++i) GC_QueueObject(g.rootItems[i], true);
    for (const Collector::RootHook& h : c.rootHooks) h.hook(h.context);
}

// Records what the heap held at a sweep (read just before it: the objects it found dead are freed only
// later, on the collector thread, or right after it otherwise) and what the object table holds once
// it has ended.
void NoteSweep(Collector& c, int64_t heap) {
    c.heapAtSweep = heap;
    c.liveAtSweep = c.live;
}

// Whether the heap or the object table has grown past what the program may add after a sweep (see
// kPendingGrowthBytes).
bool OutgrownSinceSweep(const Collector& c) {
    const int64_t heap = MemoryManager_GetTotals().heapBytesInUse;
    return heap - c.heapAtSweep >= std::max(kPendingGrowthBytes, c.heapAtSweep) ||
           c.live - c.liveAtSweep >= std::max(kPendingGrowthObjects, c.liveAtSweep);
}

// Returns true when the collection completed.
bool MarkAndSweep(int32_t depth, int32_t frame, bool toCompletion) {
    Collector& c = C();
    size_t words = (static_cast<size_t>(Capacity()) + 31) / 32;
    if (c.bitmap.size() != words) c.bitmap.resize(words, 0);
    int64_t start = Timing_Time();
    int64_t budget = std::max<int64_t>(0, GCTargetFrameTime);
    c.deadline = start + budget;
    if (!c.inProgress) {
        if (depth > kGCOldestGeneration || depth < 0) return true;
        ++c.counter;
        c.depth = depth;
        GCLastDepth = depth;
        c.generations[depth].markTime = 0;
        std::fill(c.bitmap.begin(), c.bitmap.end(), 0u);
        int32_t low = INT_MAX;
        int32_t high = -1;
        for (int k = 0; k <= depth; ++k) {
            low = std::min(low, c.generations[k].slotLow);
            high = std::max(high, c.generations[k].slotHigh);
        }
        if (high < 0) low = high = 0;
        else ++high;
        c.rangeLow = low;
        c.rangeHigh = high;
        ResetWorkList(c);
        c.inProgress = true;
        c.markedCount = 0;
        c.generationLimit = depth;
        QueueRoots(c, depth);
    }
    depth = c.depth;
    GCGeneration& g = c.generations[depth];
    if (c.previousLive >= 0) {
        c.minimumWorkEstimate = 0.98 * c.minimumWorkEstimate +
                                0.02 * 3.0 * static_cast<double>(std::max(0, c.live - c.previousLive));
    }
    c.previousLive = c.live;

    if (!DrainWorkList(c, g, toCompletion, start)) return false;

    if (c.threadedCurrent) {
        if (!toCompletion && GC_BatchPending() && GC_ThreadRunning()) {
            g.markTime += Timing_Time() - start;
            return false;
        }
        GC_RunDecrefList();
    }
    c.threadedCurrent = GCMultithreaded;
    c.generationLimit = kGCGenerationCount;
    // The heap is read while the collector thread is idle: once the sweep has handed it a batch, the
    // thread's frees would keep the allocator busy and the read would wait for them.
    const int64_t heap = MemoryManager_GetTotals().heapBytesInUse;
    Sweep(c, depth);
    NoteSweep(c, heap);
    if (depth >= 2) Promote(c, depth);
    RecordStatistics(c, depth, frame, Timing_Time() - start);
    c.inProgress = false;
    c.rangeLow = c.rangeHigh = 0;
    GCLastCollectionComplete = true;
    return true;
}

void ChooseNextDepth(Collector& c, int32_t d) {
    GCGeneration& g = c.generations[d];
    int32_t next = 0;
    if (g.refMarked == 0) {
        next = 0;
    } else if (g.lastMarked <= 200 && g.markTime <= 500) {
        next = 0;
    } else {
        bool deeper = false;
        double divisor = static_cast<double>(g.refMarked - g.refFreed);
        double growth = divisor < 1.0 ? 0.0 : static_cast<double>(g.lastMarked - g.lastFreed) / divisor;
        if (growth > 2.0) deeper = true;
        if (!deeper && d < 3 && g.lastMarked >= 1 && g.freeRatio == 0.0f) deeper = true;
        if (!deeper && d < 3 && g.lastMarked >= 1 && g.freeRatio > 0.0f) {
            double fraction = static_cast<double>(g.lastFreed) / static_cast<double>(g.lastMarked);
            if (fraction < 4.0 && fraction / g.freeRatio < 0.5) deeper = true;
            g.freeRatio *= 1.1f;
        }
        if (!deeper && (d == 1 || d == 2) && c.generations[d - 1].markTime > 0 &&
            g.markTime > 2 * c.generations[d - 1].markTime)
            deeper = true;
        if (deeper) {
            next = d + 1;
            if (next > 3) {
                next = 3;
                c.generations[3].refMarked = c.generations[3].lastMarked;
            }
        }
    }
    GCNextDepth = next;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Generation records

void GCGeneration::Remove(PLObjectBase* object) {
    // Only an object found in the set is touched: callers may name one already freed.
    if (object && rememberedSet && rememberedSet->count != 0 && rememberedSet->Erase(object))
        object->flags &= ~kObjectFlagHolderInAllSets;
}

void GCGeneration::AddRoot(PLObjectBase* object, bool forceAdd) {
    if (!object || (!forceAdd && object->generation != rootTag)) return;
    if (rootCount >= rootCapacity) {
        int32_t capacity = std::max(1, rootCapacity * 2);
        auto* items = new PLObjectBase*[static_cast<size_t>(capacity)];
        if (rootItems) std::memcpy(items, rootItems, static_cast<size_t>(rootCount) * sizeof(PLObjectBase*));
        delete[] rootItems;
        rootItems = items;
        rootCapacity = capacity;
    }
    rootItems[rootCount++] = object;
}

void GCGeneration::Reset() {
    if (rememberedSet) {
        int32_t cursor = 0;
        while (PtrHashMap::Entry* e = rememberedSet->Next(&cursor)) e->value->flags &= ~kObjectFlagHolderInAllSets;
        rememberedSet->Clear();
    }
    rootCount = 0;
    slotLow = INT_MAX;
    slotHigh = -1;
    lastFrame = -1;
    refMarked = refFreed = lastMarked = lastFreed = 0;
    freeRatio = 4096.0f;
    previousAge = oldestAge = statsDepth = 0;
    markTime = 0;
}

GCGeneration* GC_GetGeneration(int g) {
    if (g < 0 || g >= kGCGenerationCount) return nullptr;
    return &C().generations[g];
}

void GC_AddExtraRoot(GCGeneration* generation, PLObjectBase* object) {
    if (generation && object && generation->rememberedSet) {
        object->flags |= kObjectFlagRemembered | kObjectFlagExtraRoot;
        generation->rememberedSet->Insert(object);
    }
}

void GC_RemoveFromGenerationSets(PLObjectBase* object) {
    if (!object) return;
    Collector& c = C();
    int top = std::clamp<int>(object->generation, 0, kGCOldestGeneration);
    for (int k = 0; k <= top; ++k) c.generations[k].Remove(object);
}

// ---------------------------------------------------------------------------------------------------
// Settings and steps

void GC_ApplyStartupSettings() { GCEnabled = !g_Settings.headless; }

void GC_RequestCollect() {
    GCCollectRequested = true;
    GCNextDepth = 3;
}

bool GC_IsCollecting() { return C().inProgress; }

void GC_GetCollectionRange(int32_t* low, int32_t* high) {
    Collector& c = C();
    *low = c.inProgress ? c.rangeLow : 0;
    *high = c.inProgress ? c.rangeHigh : 0;
}

namespace {

void CollectGenerations(int depth) {
    Collector& c = C();
    bool toCompletion = GCCollectRequested || depth >= 0;
    // A step that finds the collector thread still freeing the last sweep's objects leaves its own
    // sweep to a later step (MarkAndSweep), and the program goes on making objects meanwhile. Once it
    // has grown too far past that sweep, the step collects afresh to completion instead: it waits for
    // the thread, sweeps everything dead by now (the objects made while it waited among them) and
    // waits again until those are freed, so that what the sweep leaves is the program's live data.
    const bool heldBack = !toCompletion && GC_BatchPending() && GC_ThreadRunning() && OutgrownSinceSweep(c);
    if (heldBack) toCompletion = true;
    if (toCompletion && c.inProgress) AbandonCollection(c);
    GCCollectRequested = false;
    if (!c.inProgress) {
        int32_t d = depth >= 0 ? std::min(depth, kGCOldestGeneration) : GCNextDepth;
        d = std::clamp(d, 0, kGCOldestGeneration);
        GCNextDepth = d;
        for (int k = 0; k < d; ++k) ShrinkRememberedSet(c.generations[k].rememberedSet);
        depth = d;
    }
    if (!MarkAndSweep(depth, GCFrameCount, toCompletion)) return;
    if (heldBack && c.threadedCurrent) {
        GC_RunDecrefList();
        NoteSweep(c, MemoryManager_GetTotals().heapBytesInUse);
    }
    ChooseNextDepth(c, c.depth);
    ++GCFrameCount;
}

} // namespace

void GC_CollectGenerations(int depth) {
    GCLastCollectionComplete = false;
    if (!kCollectorActive) return;
    if (!GCEnabled && !GCCollectRequested) return;
    // Native locals are not scanned: collecting while a script runs would free what it holds.
    assert(ScriptStack_Head() == nullptr && "collection with script code on the stack");
    CollectGenerations(depth);
}

void GC_CollectAll() {
    if (!kCollectorActive || g_Settings.headless) return;
    bool enabled = GCEnabled;
    GCEnabled = true;
    GC_CollectGenerations(kGCOldestGeneration);
    if (C().threadedCurrent) GC_RunDecrefList();
    GCEnabled = enabled;
}

void GC_CollectAtSafePoint() {
    GCLastCollectionComplete = false;
    if (!kCollectorActive || !GCEnabled) return;
    CollectGenerations(GCNextDepth);
    if (C().threadedCurrent) GC_RunDecrefList();
}

void GC_StressCollect() {
    if (!kCollectorActive) return;
    GCLastCollectionComplete = false;
    CollectGenerations(kGCOldestGeneration - 1);
    if (C().threadedCurrent) GC_RunDecrefList();
    PLObjectBase_FreeReuseLists();
}

void GC_AddRootHook(GCRootHook hook, void* context) {
    if (!hook) return;
    std::vector<Collector::RootHook>& hooks = C().rootHooks;
    for (const Collector::RootHook& h : hooks)
        if (h.hook == hook && h.context == context) return;
    hooks.push_back({hook, context});
}

void GC_RemoveRootHook(GCRootHook hook, void* context) {
    std::vector<Collector::RootHook>& hooks = C().rootHooks;
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->hook == hook && it->context == context) {
            hooks.erase(it);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Marking

void GC_QueueObject(PLObjectBase* object, bool force) { QueueObject(C(), object, force ? kForced : kNotForced); }

void GC_MarkQueuedValue(const RValue* value) {
    if (value) ProcessValue(value);
}

bool GC_MarkObject(PLObjectBase* object) {
    Collector& c = C();
    if (!c.force && object->generation > c.generationLimit) return false;
    c.force = false;
    return GC_SetMarked(object);
}

bool GC_SetMarked(PLObjectBase* object) {
    Collector& c = C();
    if (object->markStamp == c.counter) return false;
    object->markStamp = c.counter;
    ++c.markedCount;
    object->flags &= ~kObjectFlagDisposed;
    SetBit(c, object->tableSlot);
    return true;
}

bool GC_IsMarked(const PLObjectBase* object) { return object && object->markStamp == C().counter; }

namespace {

// A store during a collection: the stored object is queued when the collection would otherwise miss
// it, its holder having been marked already, lying outside the collection's range, or being older
// than the object (such a holder is not traced).
void QueueStoreDuringCollection(Collector& c, PLObjectBase* holder, PLObjectBase* stored) {
    if (!c.inProgress || !InRange(c, stored->tableSlot) || stored->markStamp == c.counter ||
        stored->generation > c.depth)
        return;
    if (holder->markStamp == c.counter || !InRange(c, holder->tableSlot) || stored->generation < holder->generation)
        GC_QueueObject(stored, false);
}

} // namespace

void GC_WriteBarrierIntoSlow(PLObjectBase* holder, PLObjectBase* stored) {
    if (!kCollectorActive || !holder || !stored) return;
    Collector& c = C();
    QueueStoreDuringCollection(c, holder, stored);
    if (stored->generation >= holder->generation || (holder->flags & kObjectFlagHolderInAllSets)) return;
    const int from = std::clamp<int>(stored->generation, 0, kGCOldestGeneration);
    const int to = std::min<int>(holder->generation, kGCGenerationCount);
    for (int k = from; k < to; ++k) c.generations[k].rememberedSet->Insert(holder);
    holder->flags |= kObjectFlagRemembered | kObjectFlagExactHolder;
    if (from == 0) holder->flags |= kObjectFlagHolderInAllSets;
}

void GC_WriteBarrierSlow(PLObjectBase* holder, PLObjectBase* stored) {
    if (!kCollectorActive || !holder || !stored) return;
    Collector& c = C();
    QueueStoreDuringCollection(c, holder, stored);
    if (stored->generation >= holder->generation) return;
    int storedGeneration = std::clamp<int>(stored->generation, 0, kGCOldestGeneration);
    stored->flags |= kObjectFlagRemembered;
    c.generations[storedGeneration].rememberedSet->Insert(stored);
    int holderGeneration = std::min<int>(holder->generation, kGCGenerationCount);
    if (storedGeneration + 1 < holderGeneration) holder->flags |= kObjectFlagRemembered;
    for (int k = storedGeneration + 1; k < holderGeneration; ++k) c.generations[k].rememberedSet->Insert(holder);
}

// ---------------------------------------------------------------------------------------------------
// Root stack

namespace {

// Deep enough for every nesting the runtime reaches in practice; deeper stacks move to the heap.
constexpr int32_t kInitialRootStackCapacity = 256;
PLObjectBase* g_InitialRootItems[kInitialRootStackCapacity] = {};

} // namespace

// Constant-initialised, so that roots pushed while other statics are made find it ready.
GCRootStack g_GCRootStack = {g_InitialRootItems, 0, kInitialRootStackCapacity};

void GC_GrowRootStack() {
    GCRootStack& stack = g_GCRootStack;
    const int32_t capacity = stack.capacity * 2;
    auto** items = new PLObjectBase*[static_cast<size_t>(capacity)];
    std::memcpy(items, stack.items, static_cast<size_t>(stack.top + 1) * sizeof(PLObjectBase*));
    if (stack.items != g_InitialRootItems) delete[] stack.items;
    stack.items = items;
    stack.capacity = capacity;
}

// ---------------------------------------------------------------------------------------------------
// Registration and the object table

int GC_GetNewGeneration() { return C().newGeneration; }

void GC_SetNewGeneration(int generation) { C().newGeneration = std::clamp(generation, 0, kGCOldestGeneration); }

uint32_t GC_GetCollectionCounter() { return C().counter; }

namespace {

// Between collections, with room in the table, AllocSlot's search takes the entry on top of the free
// stack when it is still free, or with an empty stack the first free entry from the cursor on: that
// much is done here without its bookkeeping for a collection's range, inline in the registration of
// every new object. -1 when it does not apply.
inline int32_t TakeSlotBetweenCollections(Collector& c, PLObjectBase* object) {
    const int32_t tableSize = static_cast<int32_t>(c.entries.size());
    if (c.inProgress || c.live >= tableSize) [[unlikely]] return -1;
    PLObjectBase** entries = c.entries.data();
    int32_t s = -1;
    if (!c.freeStack.empty()) {
        const int32_t top = c.freeStack.back();
        if (top < tableSize && !entries[top]) {
            c.freeStack.pop_back();
            s = top;
        }
    } else {
        for (int32_t i = c.cursor; i < tableSize; ++i) {
            if (!entries[i]) {
                s = i;
                break;
            }
        }
    }
    if (s >= 0) {
        entries[s] = object;
        ++c.live;
        c.cursor = s;
    }
    return s;
}

} // namespace

void GC_RegisterNewObject(PLObjectBase* object) {
    Collector& c = C();
    int32_t slot = TakeSlotBetweenCollections(c, object);
    if (slot < 0) [[unlikely]] slot = GCObjectTable::AllocSlot(object);
    object->tableSlot = slot;
    object->generation = c.newGeneration;
    object->createdAt = c.counter;
    WidenRange(c.generations[c.newGeneration], slot);
}

int GCObjectTable::AllocSlot(PLObjectBase* object) {
    Collector& c = C();
    const int32_t taken = TakeSlotBetweenCollections(c, object);
    if (taken >= 0) [[likely]] return taken;
    int32_t low = c.inProgress ? c.rangeLow : 0;
    int32_t high = c.inProgress ? c.rangeHigh : 0;
    int32_t r = high > low ? high - low : 0;
    int32_t capacity = Capacity();
    if (c.live >= capacity - r) {
        int32_t grown = (capacity + r) * 3 / 2;
        c.entries.resize(static_cast<size_t>(grown), nullptr);
        for (int32_t s = grown - 1; s >= capacity; --s) c.freeStack.push_back(s);
        capacity = grown;
    }
    int32_t chosen = -1;
    while (chosen < 0 && !c.freeStack.empty()) {
        int32_t s = c.freeStack.back();
        c.freeStack.pop_back();
        if ((s < low || s >= high) && s < capacity && !c.entries[static_cast<size_t>(s)]) chosen = s;
    }
    if (chosen < 0) {
        int32_t stop = std::min(low, capacity);
        for (int32_t s = c.cursor; s < stop; ++s) {
            if (!c.entries[static_cast<size_t>(s)]) {
                chosen = s;
                break;
            }
        }
    }
    if (chosen < 0) {
        int32_t s = std::max(c.cursor, high);
        int32_t count = capacity - s + high - r;
        for (int32_t i = 0; i < count; ++i, ++s) {
            if (s >= capacity) s = 0;
            if (!c.entries[static_cast<size_t>(s)]) {
                chosen = s;
                break;
            }
        }
    }
    if (chosen < 0) {
        int32_t stop = std::min(c.cursor, capacity);
        for (int32_t s = high; s < stop; ++s) {
            if (!c.entries[static_cast<size_t>(s)]) {
                chosen = s;
                break;
            }
        }
    }
    assert(chosen >= 0 && "object table has no free entry");
    c.entries[static_cast<size_t>(chosen)] = object;
    ++c.live;
    c.cursor = chosen;
    return chosen;
}

void GCObjectTable::FreeSlot(int slot) {
    Collector& c = C();
    if (slot < 0 || slot >= Capacity()) return;
    PLObjectBase* object = c.entries[static_cast<size_t>(slot)];
    if (!object) return;
    for (GCGeneration& g : c.generations) g.Remove(object);
    if (object->flags & kObjectFlagQueued) {
        for (WorkEntry& e : c.work) {
            if (e.pointer == object && !e.isValue) e.pointer = nullptr;
        }
        object->flags &= ~kObjectFlagQueued;
    }
    GCRootStack& roots = g_GCRootStack;
    for (int32_t i = 1; i <= roots.top; ++i) {
        if (roots.items[i] == object) roots.items[i] = nullptr;
    }
    ReleaseTableSlot(c, slot);
}

PLObjectBase* GCObjectTable::Get(int slot) {
    if (slot < 0 || slot >= Capacity()) return nullptr;
    return C().entries[static_cast<size_t>(slot)];
}

int GCObjectTable::LiveCount() { return C().live; }

int GCObjectTable::Capacity() { return ::Capacity(); }

int64_t GCObjectTable::BookkeepingBytes() {
    const Collector& c = C();
    const int64_t work = std::max<int64_t>(static_cast<int64_t>(c.work.capacity()), c.live);
    return static_cast<int64_t>(c.entries.capacity() * sizeof(PLObjectBase*) +
                                c.freeStack.capacity() * sizeof(int32_t) + c.bitmap.capacity() * sizeof(uint32_t)) +
           work * static_cast<int64_t>(sizeof(WorkEntry));
}

// ---------------------------------------------------------------------------------------------------
// Statistics

GCStats GC_GetStats() {
    Collector& c = C();
    GCStats s{};
    const GCGeneration& g = c.generations[std::clamp(GCLastDepth, 0, kGCOldestGeneration)];
    s.objectsTouched = g.lastMarked;
    s.objectsCollected = g.lastFreed;
    s.traversalTime = g.markTime;
    s.collectionTime = GCLastFreeTime.load(std::memory_order_relaxed);
    s.gcFrame = GCFrameCount;
    s.generationCollected = GCLastDepth;
    s.numGenerations = kGCGenerationCount;
    for (PLObjectBase* object : c.entries) {
        if (object && object->generation >= 0 && object->generation < kGCGenerationCount)
            ++s.numObjectsInGeneration[object->generation];
    }
    return s;
}

// ---------------------------------------------------------------------------------------------------
// Shutdown

void GC_ShutdownHook() {}

void GC_DropGlobalRoots() {
    if (!kCollectorActive) return;
    // The game's container of what must never die goes with the global object, and the shared objects
    // it kept are no longer at hand for another game.
    ObjectContainer_ClearGlobal();
    GC_RunDisposeList();
    GC_RunDecrefList();
    if (PLObjectBase* global = Variable_GetGlobalObject()) {
        Collector& c = C();
        for (int k = 0; k < kGCGenerationCount; ++k) c.generations[k].Remove(global);
    }
}

void GC_ResetGenerations() {
    if (!kCollectorActive) return;
    GC_RunDisposeList();
    GC_RunDecrefList();
    Collector& c = C();
    AbandonCollection(c);
    GCNextDepth = 0;
    GCFrameCount = 0;
    // The oldest generation's remembered set keeps the permanent roots other than the global object
    // (already dropped): the shutdown collections must not free objects those roots still reach.
    for (int k = 0; k < kGCOldestGeneration; ++k) c.generations[k].Reset();
    GCGeneration& oldest = c.generations[kGCOldestGeneration];
    PtrHashMap* kept = oldest.rememberedSet;
    oldest.rememberedSet = nullptr;
    oldest.Reset();
    oldest.rememberedSet = kept;
    // Slot ranges are rebuilt from the table so that later collections still see every object.
    for (int32_t slot = 0; slot < Capacity(); ++slot) {
        if (PLObjectBase* object = c.entries[static_cast<size_t>(slot)])
            WidenRange(c.generations[std::clamp<int>(object->generation, 0, kGCOldestGeneration)], slot);
    }
}

void GC_Shutdown() {
    GC_ShutdownHook();
    GC_DropGlobalRoots();
    GC_CollectAll();
    GC_ResetGenerations();
    GC_CollectAll();
    GC_StopThread();
    GC_RunDecrefList();
    PLObjectBase_FreeReuseLists();
}
