/*
 * Holds the six index tables and the one lock, and gives the rest of the engine plain functions
 * over them. Most functions forward to the DsIndexTable of one kind, so the rules for indices stay
 * in that template. Reserving a map index and DS_Exists take the lock themselves; the other
 * functions here do not.
 */
#include "engine/library/ds_tables.h"

#include <type_traits>

#include "engine/base/biased_mutex.h"
#include "engine/core/runtime_error.h"

DsIndexTable<CDS_Map> g_DsMapTable;
DsIndexTable<CDS_List> g_DsListTable;
DsIndexTable<CDS_Stack> g_DsStackTable;
DsIndexTable<CDS_Queue> g_DsQueueTable;
DsIndexTable<CDS_Grid> g_DsGridTable;
DsIndexTable<CDS_Priority> g_DsPriorityTable;

static_assert(std::is_trivially_destructible_v<BiasedMutex>, "DsMutex stays usable while the process exits");
constinit BiasedMutex g_DsMutex("DsMutex");

void DS_RaiseBadIndex() { Error_Runtime("%s", kDsBadIndexMessage); }

int32_t DsList_NewIndex() { return g_DsListTable.NewIndex(); }

int32_t DsMap_NewIndex() {
    // NewIndex may move the slot array while growing it, so the search and the growth both happen
    // under the lock.
    DsMutexLock lock;
    return g_DsMapTable.NewIndex();
}

CDS_Grid** DsGrid_GetTable(int32_t* count) {
    *count = g_DsGridTable.count;
    return g_DsGridTable.slots;
}

CDS_Priority** DsPriority_GetTable(int32_t* count) {
    *count = g_DsPriorityTable.count;
    return g_DsPriorityTable.slots;
}

CDS_Queue** DsQueue_GetTable(int32_t* count) {
    *count = g_DsQueueTable.count;
    return g_DsQueueTable.slots;
}

// The count includes freed slots, so a caller walking the array must skip nulls. The array pointer
// holds only until a NewIndex call grows the table.
CDS_Stack** DsStack_GetTable(int32_t* count) {
    *count = g_DsStackTable.count;
    return g_DsStackTable.slots;
}

int32_t DsGrid_LiveCount() { return g_DsGridTable.LiveCount(); }
int32_t DsList_LiveCount() { return g_DsListTable.LiveCount(); }
int32_t DsMap_LiveCount() { return g_DsMapTable.LiveCount(); }
int32_t DsPriority_LiveCount() { return g_DsPriorityTable.LiveCount(); }
int32_t DsQueue_LiveCount() { return g_DsQueueTable.LiveCount(); }
int32_t DsStack_LiveCount() { return g_DsStackTable.LiveCount(); }

CDS_List* DsList_Get(int32_t index) { return g_DsListTable.GetChecked(index); }

bool DS_Exists(int32_t index, int32_t kind) {
    // One lock covers the lookup for all six kinds, although only some tables need it.
    DsMutexLock lock;
    switch (kind) {
    case kDsKindMap: return g_DsMapTable.IsLive(index);
    case kDsKindList: return g_DsListTable.IsLive(index);
    case kDsKindStack: return g_DsStackTable.IsLive(index);
    case kDsKindQueue: return g_DsQueueTable.IsLive(index);
    case kDsKindGrid: return g_DsGridTable.IsLive(index);
    case kDsKindPriority: return g_DsPriorityTable.IsLive(index);
    default: return false;
    }
}
