// Data-structure index tables and the "DsMutex" lock.
//
// Script code and the engine address every list, map, grid, stack, queue and priority queue by an
// int32 index into the table of its kind. Each table is a slot array of container pointers (null for a
// free slot), its capacity, and a count that is a high-water mark:
//   - 0 <= count <= capacity, and every slot at or beyond count is null;
//   - destroying a structure nulls its slot but never lowers count;
//   - a new index is the lowest null slot below count; failing that it is count (the array grows by
//     16 zeroed slots when count has reached capacity) and count grows by one.
// Index i is live when 0 <= i < count and slot i is not null. Indices are per kind: list 0 and map 0
// are different structures. The slot arrays stay allocated for the whole process.
//
// "DsMutex" is one process-wide recursive lock. It guards every map and the map table (reading
// included), list clearing (and so list destruction and nested destruction), ds_exists and the
// shutdown step. Grids, stacks, queues and priority queues are main-thread only and not locked. Other
// subsystems (asynchronous events, JSON, networking, the debugger link) take it around every access to
// a map. Code that may raise while holding it uses DsMutexLock so that the error releases it.
#pragma once

#include <cstdint>

#include "engine/base/biased_mutex.h"
#include "engine/base/memory_manager.h"

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// Kinds, as the ds_type_* constants that scripts see.
enum DsKind : int32_t {
    kDsKindMap = 1,
    kDsKindList = 2,
    kDsKindStack = 3,
    kDsKindQueue = 4,
    kDsKindGrid = 5,
    kDsKindPriority = 6,
};

// The message of the handle check.
inline constexpr const char* kDsBadIndexMessage = "Data structure with index does not exist.";

// Raises the handle check's runtime error (returns only while errors are suppressed).
void DS_RaiseBadIndex();

// One index table. The three fields are the module variables of a kind.
template <typename T>
struct DsIndexTable {
    int32_t capacity = 0;
    T** slots = nullptr;
    int32_t count = 0;
    // Every slot below this one is in use, so the search for the lowest null slot starts here.
    int32_t firstFree = 0;

    // Reserves an index by the allocation rule; the slot stays null until the caller stores there.
    int32_t NewIndex() {
        for (int32_t i = firstFree; i < count; ++i) {
            if (!slots[i]) {
                firstFree = i;
                return i;
            }
        }
        firstFree = count;
        if (count >= capacity) {
            const int32_t grown = count + 16;
            MemoryManager_ReallocInto(slots, sizeof(T*) * static_cast<size_t>(grown), __FILE__, __LINE__);
            // The new slots are null (a block that was already large enough comes back unchanged).
            for (int32_t i = capacity; i < grown; ++i) slots[i] = nullptr;
            capacity = grown;
        }
        return count++;
    }

    bool IsLive(int32_t index) const { return index >= 0 && index < count && slots[index] != nullptr; }

    // The structure at a live index, else null.
    T* Get(int32_t index) const { return IsLive(index) ? slots[index] : nullptr; }

    // The handle check: the structure at a live index; otherwise raises "Data structure with index does
    // not exist." (and returns null when the error returns).
    T* GetChecked(int32_t index) const {
        if (IsLive(index)) return slots[index];
        DS_RaiseBadIndex();
        return nullptr;
    }

    // Stores a structure into a reserved slot.
    void Store(int32_t index, T* structure) {
        slots[index] = structure;
        if (!structure && index < firstFree) firstFree = index;
    }

    // Nulls a live slot and returns what it held (null for a dead index). The caller destroys it.
    T* Take(int32_t index) {
        if (!IsLive(index)) return nullptr;
        T* structure = slots[index];
        slots[index] = nullptr;
        if (index < firstFree) firstFree = index;
        return structure;
    }

    // Number of non-null slots below count.
    int32_t LiveCount() const {
        int32_t live = 0;
        for (int32_t i = 0; i < count; ++i)
            if (slots[i]) ++live;
        return live;
    }
};

// The six tables (main-thread use, except the map table, which is read and written under DsMutex).
extern DsIndexTable<CDS_Map> g_DsMapTable;
extern DsIndexTable<CDS_List> g_DsListTable;
extern DsIndexTable<CDS_Stack> g_DsStackTable;
extern DsIndexTable<CDS_Queue> g_DsQueueTable;
extern DsIndexTable<CDS_Grid> g_DsGridTable;
extern DsIndexTable<CDS_Priority> g_DsPriorityTable;

// ---------------------------------------------------------------------------------------------------
// The lock

// The lock itself: constant-initialised and trivially destroyed, so it is usable from the first
// static initialiser to the last exit handler. Recursive. Biased to the main thread, which calls the
// data-structure built-ins: there its uncontended lock and unlock are a few plain loads and stores
// (engine/base/biased_mutex.h), while another thread's lock costs a system call.
extern constinit BiasedMutex g_DsMutex;

inline void DsMutex_Lock() { g_DsMutex.Lock(); }
inline void DsMutex_Unlock() { g_DsMutex.Unlock(); }

// Scoped DsMutex: released when the scope ends, also when a runtime error leaves it.
class DsMutexLock {
public:
    DsMutexLock() { DsMutex_Lock(); }
    ~DsMutexLock() { DsMutex_Unlock(); }
    DsMutexLock(const DsMutexLock&) = delete;
    DsMutexLock& operator=(const DsMutexLock&) = delete;
};

// ---------------------------------------------------------------------------------------------------
// Table operations called by other parts of the engine

// Reserves a list index (no lock) / a map index (under DsMutex).
int32_t DsList_NewIndex();
int32_t DsMap_NewIndex();

// Each kind's slot array, storing its count.
CDS_Grid** DsGrid_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Stack** DsStack_GetTable(int32_t* count);

// Number of live structures of each kind (resource-count report).
int32_t DsGrid_LiveCount();
int32_t DsList_LiveCount();
int32_t DsMap_LiveCount();
int32_t DsPriority_LiveCount();
int32_t DsQueue_LiveCount();
int32_t DsStack_LiveCount();

// The list at a live index; otherwise raises "Data structure with index does not exist." (null when
// the error returns).
CDS_List* DsList_Get(int32_t index);

// Whether index is live in the table of the kind (1 to 6; any other kind: false). Takes DsMutex. The
// body of the built-in ds_exists.
bool DS_Exists(int32_t index, int32_t kind);
