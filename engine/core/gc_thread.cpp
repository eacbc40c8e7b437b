#include "engine/core/gc_thread.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/thread.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/game_speed.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/object_prefetch.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script_array.h"
#include "engine/platform/timing.h"

namespace {

constexpr int64_t kMaxWindow = 40000; // microseconds
// How many objects ahead the loops over dead objects fetch the one they come to later.
constexpr size_t kFetchAhead = 8;

struct DeferredValue {
    RValue* cell;
    bool poolCell;
};

struct DeferredSlotArray {
    RValue* slots;
    int32_t count;
};

// Filled only by the collector thread (or by the main thread while no batch is published).
struct DeferList {
    std::vector<RValue*> returningCells;
    std::vector<DeferredValue> values;
    std::vector<RefDynamicArrayOfRValue*> arrays;
    std::vector<DeferredSlotArray> slotArrays;
    std::vector<PLObjectBase*> returned[kObjectTypeCount];
};

struct Hand {
    std::vector<PLObjectBase*> batch; // filled by the sweep, freed by the thread once published
    std::atomic<uint32_t> requested{0};
    std::atomic<uint32_t> done{0};
    DeferList defer;
    Thread* thread = nullptr;
    // Tests: the thread leaves published batches alone until the main thread waits for one. Apart from
    // the counters, so that the thread's polls do not share their cache line.
    alignas(64) std::atomic<bool> held{false};
    std::atomic<bool> awaited{false};
};

Hand& H() {
    static auto* hand = new Hand();
    return *hand;
}

inline bool NeedsMainThreadRelease(const RValue* v) {
    switch (v->Kind()) {
    case VALUE_STRING:
        return v->str != nullptr;
    case VALUE_ARRAY:
        return v->arr != nullptr;
    case VALUE_PTR:
        return (v->flags & kValueFlagOwned) != 0 && v->ptr != nullptr;
    default:
        return false;
    }
}

bool IsParkedType(int32_t type) {
    return type == OBJECT_TYPE_PLAIN || type == OBJECT_TYPE_ACCESSOR || type == OBJECT_TYPE_PROPERTY;
}

// Frees every object of the published batch (on whichever thread runs this). An object that will be
// parked keeps a small emptied property map for its next life.
void FreeBatch(Hand& h) {
    const size_t n = h.batch.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kFetchAhead < n) PrefetchObject(h.batch[i + kFetchAhead]);
        PLObjectBase* object = h.batch[i];
        GC_FreeOnThreadStep(object, IsParkedType(object->objectType), &h.defer);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Defer list

void GC_DeferValue(void* deferList, RValue* cell, bool poolCell) {
    static_cast<DeferList*>(deferList)->values.push_back(DeferredValue{cell, poolCell});
}

void GC_DeferReturnCell(void* deferList, RValue* cell) {
    static_cast<DeferList*>(deferList)->returningCells.push_back(cell);
}

void GC_DeferArray(void* deferList, RefDynamicArrayOfRValue* array) {
    static_cast<DeferList*>(deferList)->arrays.push_back(array);
}

void GC_DeferSlotArray(void* deferList, RValue* slots, int32_t count) {
    static_cast<DeferList*>(deferList)->slotArrays.push_back(DeferredSlotArray{slots, count});
}

bool GC_ReleaseCellValue(void* deferList, RValue* cell, bool poolCell) {
    if (deferList && NeedsMainThreadRelease(cell)) {
        GC_DeferValue(deferList, cell, poolCell);
        return true;
    }
    RValue_FreeToUndefined(cell);
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Batch and thread

void GC_BatchAppend(PLObjectBase* object) { H().batch.push_back(object); }

void GC_BatchPublish(bool threaded) {
    Hand& h = H();
    if (h.batch.empty()) {
        if (threaded) GCLastFreeTime.store(0, std::memory_order_relaxed);
        return;
    }
    if (threaded && h.thread) {
        h.requested.fetch_add(1, std::memory_order_release);
        return;
    }
    int64_t start = Timing_Time();
    FreeBatch(h);
    if (threaded) GCLastFreeTime.store(static_cast<uint32_t>(Timing_Time() - start), std::memory_order_relaxed);
    GC_RunDecrefList();
}

bool GC_BatchPending() {
    Hand& h = H();
    return h.done.load(std::memory_order_acquire) != h.requested.load(std::memory_order_relaxed);
}

uint32_t GC_RequestedCount() { return H().requested.load(std::memory_order_relaxed); }
uint32_t GC_DoneCount() { return H().done.load(std::memory_order_acquire); }

uint32_t GC_ThreadMain(Thread* thread) {
    Hand& h = H();
    bool havePrevious = false;
    int64_t previous = 0;
    bool haveSleep = false;
    int64_t lastSleep = 0;
    while (!thread->stopRequested.load(std::memory_order_acquire)) {
        int64_t now = Timing_Time();
        uint32_t done = h.done.load(std::memory_order_relaxed);
        bool pending = h.requested.load(std::memory_order_acquire) != done;
        if (pending && h.held.load(std::memory_order_relaxed) && !h.awaited.load(std::memory_order_acquire))
            pending = false;
        bool haveDeadline = havePrevious;
        int64_t deadline = 0;
        if (haveDeadline) {
            double fps = GameSpeed_GetFPS();
            if (fps <= 1.0) fps = 1.0;
            auto period = static_cast<int64_t>(1000000.0 / fps);
            int64_t window = pending ? now - previous : period;
            window = std::min(window, std::min(period, kMaxWindow));
            deadline = now + window;
        }
        if (pending) {
            FreeBatch(h);
            GCLastFreeTime.store(static_cast<uint32_t>(Timing_Time() - now), std::memory_order_relaxed);
            h.done.store(done + 1, std::memory_order_release);
        }
        previous = now;
        havePrevious = true;
        if (!haveDeadline) continue;
        int64_t remaining = deadline - Timing_Time();
        int64_t sleep;
        if (!haveSleep) sleep = 0;
        else if (lastSleep > remaining) sleep = static_cast<int64_t>(static_cast<double>(remaining) * 0.7);
        else sleep = lastSleep + static_cast<int64_t>(static_cast<double>(remaining - lastSleep) * 0.02);
        if (sleep < 0) sleep = 0;
        // Never sleep less than a millisecond between polls while idle, so the thread never spins.
        if (!pending && sleep < 1000) sleep = 1000;
        Timing_Wait(sleep, false);
        lastSleep = sleep;
        haveSleep = true;
    }
    return 0;
}

void GC_StartThread() {
    Hand& h = H();
    if (h.thread) return;
    auto* thread = new Thread();
    if (!thread->Start(GC_ThreadMain, nullptr, "GC Thread", kThreadPriorityNormal)) {
        delete thread;
        return;
    }
    h.thread = thread;
}

void GC_StopThread() {
    Hand& h = H();
    if (!h.thread) return;
    // Finish what was published first, so the batch is not left half freed.
    GC_WaitForThread();
    h.thread->RequestStop();
    h.thread->Join();
    delete h.thread;
    h.thread = nullptr;
}

bool GC_ThreadRunning() { return H().thread != nullptr; }

void GC_FreeOnThreadStep(PLObjectBase* object, bool keepMap, void* deferList) {
    int32_t type = object->objectType;
    object->FreeOnThread(keepMap, deferList);
    if (type == OBJECT_TYPE_PLAIN || type == OBJECT_TYPE_ACCESSOR || type == OBJECT_TYPE_METHOD ||
        type == OBJECT_TYPE_PROPERTY) {
        object->SetScopeLink(nullptr); // the second link word
        static_cast<DeferList*>(deferList)->returned[type].push_back(object);
    }
}

void GC_WaitForThread() {
    Hand& h = H();
    // A held thread (tests) is told that the batch is waited for; otherwise nothing is written here.
    const bool held = h.held.load(std::memory_order_relaxed);
    if (held) h.awaited.store(true, std::memory_order_release);
    while (GC_BatchPending()) {
        if (!h.thread) {
            // Nobody else will free it: do it here.
            FreeBatch(h);
            h.done.store(h.requested.load(std::memory_order_relaxed), std::memory_order_release);
            break;
        }
        Thread_Sleep(0);
    }
    if (held) h.awaited.store(false, std::memory_order_relaxed);
}

void GC_HoldThreadForTests(bool held) { H().held.store(held, std::memory_order_relaxed); }

void GC_RunDecrefList() {
    GC_WaitForThread();
    Hand& h = H();
    DeferList& d = h.defer;
    // Deferred values first: a value may sit in an inline cell of a dead object, which must not be
    // revived (parked) or deleted before its value is released.
    for (size_t i = d.values.size(); i-- > 0;) {
        RValue* cell = d.values[i].cell;
        switch (cell->Kind()) {
        case VALUE_STRING:
        case VALUE_ARRAY:
        case VALUE_PTR:
            cell->Free();
            break;
        default:
            DebugConsole->Output("Invalid rval found in decref list\n");
            break;
        }
        RValue_SetUnset(cell);
        if (d.values[i].poolCell) ValueCell_Free(cell);
    }
    for (int type = 0; type < kObjectTypeCount; ++type) {
        // The sweep found the dead in no useful order. Parked from the highest address down, they
        // are revived by ascending address, so objects made one after another lie close together.
        std::vector<PLObjectBase*>& returned = d.returned[type];
        if (IsParkedType(type)) SortByAddress(reinterpret_cast<void**>(returned.data()), returned.size());
        for (size_t i = returned.size(); i-- > 0;) {
            if (i >= kFetchAhead) PrefetchObject(returned[i - kFetchAhead]);
            PLObjectBase* object = returned[i];
            if (type == OBJECT_TYPE_METHOD) delete object;
            else PLObjectBase_Park(object);
        }
        d.returned[type].clear();
    }
    for (const DeferredSlotArray& block : d.slotArrays) {
        for (int32_t i = 0; i < block.count; ++i) RValue_FreeToUndefined(&block.slots[i]);
        MemoryManager_Free(block.slots);
    }
    // Deleted from the highest address down, so that the allocator hands the lowest out first.
    SortByAddress(reinterpret_cast<void**>(d.arrays.data()), d.arrays.size());
    for (size_t i = d.arrays.size(); i-- > 0;) {
        if (!d.arrays[i]) {
            DebugConsole->Output("NULL array found in free list\n");
            continue;
        }
        Array_Discard(d.arrays[i]);
    }
    ValueCell_FreeMany(d.returningCells.data(), d.returningCells.size());
    d.returningCells.clear();
    d.values.clear();
    d.arrays.clear();
    d.slotArrays.clear();
    h.batch.clear();
}

void GC_RunDisposeList() {}

// ---------------------------------------------------------------------------------------------------
// Main-thread release and "dispose"

bool PLObjectBase_DisposeCallsPossible(bool mainThread) {
    return (g_HeaderObjectRuntime || mainThread) && Code_Variable_Find("dispose") >= 0;
}

RValue PLObjectBase_PeekDispose(PLObjectBase* object, bool mainThread) {
    RValue none;
    none.i64 = 0;
    RValue_SetUnset(&none);
    if (!(g_HeaderObjectRuntime || mainThread) || !object || object->objectType != OBJECT_TYPE_PLAIN ||
        object->Slots() || (object->flags & kObjectFlagDisposed))
        return none;
    int32_t id = Code_Variable_Find("dispose");
    if (id < 0) return none;
    int depth = 0;
    for (PLObjectBase* o = object; o && depth < 10000; o = o->prototype, ++depth) {
        RValue* cell = o->FindSlot(id);
        if (!cell || cell->Kind() == VALUE_UNSET) continue;
        if (!JS_IsMethodValue(cell)) return none;
        return *cell; // an object value: nothing counted
    }
    return none;
}

void PLObjectBase_Dispose(PLObjectBase* object, bool keepMap) {
    if (!object) return;
    if (object->objectType == OBJECT_TYPE_METHOD) {
        if (object->tableSlot >= 0) GCObjectTable::FreeSlot(object->tableSlot);
        object->tableSlot = -1;
        object->PreFree();
        delete object;
        return;
    }
    if (object->tableSlot >= 0) GCObjectTable::FreeSlot(object->tableSlot);
    object->tableSlot = -1;
    object->generation = 0;
    RValue method = PLObjectBase_PeekDispose(object, true);
    if (method.Kind() != VALUE_UNSET) {
        object->flags |= kObjectFlagDisposed;
        RValue result = RValue_MakeUndefined();
        Method_TryCall(object, &result, &method, 0, nullptr);
        RValue_FreeToUndefined(&result);
    }
    object->className = nullptr;
    object->prototype = nullptr;
    object->flags = kObjectFlagExtensible;
    int32_t type = object->objectType;
    object->Free(keepMap);
    if (type == OBJECT_TYPE_PLAIN || type == OBJECT_TYPE_ACCESSOR || type == OBJECT_TYPE_PROPERTY) {
        object->SetScopeLink(nullptr);
        PLObjectBase_Park(object);
    }
}
