/*
 * Replaces one element of a live data structure on a debugger's request. Ds_DebugSet picks the
 * setter by kind; the setter looks up the index, tests the position against the current size,
 * finds the cell in the container's own storage and overwrites it through the container's proxy.
 * Sizes, map keys and priorities stay as they were.
 */
#include "engine/library/ds_debug_set.h"

#include "engine/library/ds_grid.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_slots.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_tables.h"

namespace {

template <typename T>
T* Live(const DsIndexTable<T>& table, int32_t index) {
    // A dead index gives null here, which the setters turn into false; GetChecked would report an
    // error instead.
    return table.Get(index);
}

bool InRange(int32_t position, int32_t size) { return position >= 0 && position < size; }

bool Store(DS_GCProxy* proxy, RValue* cell, const RValue* value) {
    DsSlot_Overwrite(proxy, cell, value);
    return true;
}

} // namespace

bool DsList_DebugSetItem(int32_t index, int32_t position, const RValue* value) {
    CDS_List* list = Live(g_DsListTable, index);
    if (!list || !InRange(position, list->count)) return false;
    return Store(list->proxy, &list->items[position], value);
}

bool DsMap_DebugSetValue(int32_t index, int32_t n, const RValue* value) {
    // Held until the return, so the entry found below is still the one in the map when it is
    // overwritten.
    DsMutexLock lock;
    CDS_Map* map = Live(g_DsMapTable, index);
    if (!map || !InRange(n, map->Size())) return false;
    const RValue* key = map->FindFirst();
    // Walks n steps from the first key, so n = 2 calls FindNext twice; a null key ends the walk
    // early and the setter returns false.
    for (int32_t k = 0; key && k < n; ++k) key = map->FindNext(key);
    DsMapEntry* entry = key ? map->Find(key) : nullptr;
    if (!entry) return false;
    return Store(map->proxy, &entry->value, value);
}

bool DsStack_DebugSetItem(int32_t index, int32_t position, const RValue* value) {
    CDS_Stack* stack = Live(g_DsStackTable, index);
    if (!stack || !InRange(position, stack->count)) return false;
    // The top is the last element: with a count of 5, position 0 is data[4] and position 4 is
    // data[0].
    return Store(stack->proxy, &stack->data[stack->count - 1 - position], value);
}

bool DsQueue_DebugSetItem(int32_t index, int32_t position, const RValue* value) {
    CDS_Queue* queue = Live(g_DsQueueTable, index);
    if (!queue || !InRange(position, queue->Size())) return false;
    // Positions are relative to head: with head at 3, position 1 is data[4].
    return Store(queue->proxy, &queue->data[queue->head + position], value);
}

bool DsPriority_DebugSetItem(int32_t index, int32_t position, const RValue* value) {
    CDS_Priority* priority = Live(g_DsPriorityTable, index);
    if (!priority || !InRange(position, priority->count)) return false;
    return Store(priority->proxy, &priority->values[position], value);
}

bool DsGrid_DebugSetCell(int32_t index, int32_t x, int32_t y, const RValue* value) {
    CDS_Grid* grid = Live(g_DsGridTable, index);
    if (!grid || !InRange(x, grid->width) || !InRange(y, grid->height)) return false;
    // This call computes the cell without a bounds check, so both coordinates must have been
    // tested before it.
    DS_WrapValueForGrid(grid, x, y, value);
    return true;
}

// The second coordinate matters for grids alone, as the row.
bool Ds_DebugSet(int32_t kind, int32_t index, int32_t position, int32_t second, const RValue* value) {
    switch (kind) {
    case kDebugDsList: return DsList_DebugSetItem(index, position, value);
    case kDebugDsMap: return DsMap_DebugSetValue(index, position, value);
    case kDebugDsStack: return DsStack_DebugSetItem(index, position, value);
    case kDebugDsQueue: return DsQueue_DebugSetItem(index, position, value);
    case kDebugDsPriority: return DsPriority_DebugSetItem(index, position, value);
    case kDebugDsGrid: return DsGrid_DebugSetCell(index, position, second, value);
    default: return false;
    }
}
