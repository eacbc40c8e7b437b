/*
 * Turns script values and the data structures holding them into the bytes of a debugger answer.
 * Debug_WriteDsPage finds a structure in its table and hands it to the writer for its kind. Apart
 * from the grid's, the page writers first call DebugBuffer_WriteCappedCount, which sends the size
 * and the number of entries to follow and settles the start they then index from. That announced
 * count is a promise: the entries written after it must match it, or the rest of the answer is
 * read out of step.
 */
#include "engine/debug/debug_views.h"

#include <algorithm>

#include "engine/base/debug_console.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_base.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/debug/debug_object_ids.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_tables.h"
#include "engine/net/debugger_link.h"

// The payload's length depends on the kind, so a reader must know the kind before it can skip a
// value. Arrays and objects go out as ids and not as contents, which keeps a structure that holds
// itself from recursing here.
void DebugBuffer_WriteValue(DebugAnswer& out, const RValue& value) {
    out.U32(value.kind);
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: out.F64(value.real); break;
    // A value without a string or without text still writes a string, so the payload is there
    // whatever the pointers hold.
    case VALUE_STRING: out.String(value.str && value.str->text ? value.str->text : ""); break;
    case VALUE_ARRAY: out.U64(DebugLink_ObjectId(value.arr)); break;
    case VALUE_PTR: out.U64(0); break;
    case VALUE_OBJECT:
        out.U64(DebugLink_ObjectId(value.obj));
        // The type code is written for a null object too, as 0, so an object's payload keeps the
        // same two fields.
        out.S32(value.obj ? value.obj->objectType : 0);
        break;
    case VALUE_INT32: out.S32(value.i32); break;
    case VALUE_INT64: out.U64(static_cast<uint64_t>(value.i64)); break;
    default: break;
    }
}

// With a total of 120, start 0 gives 50 entries, start 100 gives the last 20, and start -1 gives
// none because 120 is over the page size; a total of 30 with start -1 gives all 30.
int32_t DebugBuffer_WriteCappedCount(DebugAnswer& out, int32_t total, int32_t* start) {
    out.U32(static_cast<uint32_t>(total));
    int32_t count;
    if (*start < 0) {
        *start = 0;
        count = total <= kDebugPageEntries ? total : 0;
    } else {
        count = std::min(total - *start, kDebugPageEntries);
    }
    out.U32(static_cast<uint32_t>(count));
    return count;
}

namespace {

void WriteValues(DebugAnswer& out, const RValue* values, int32_t total, int32_t start) {
    const int32_t count = DebugBuffer_WriteCappedCount(out, total, &start);
    for (int32_t k = 0; k < count; ++k) DebugBuffer_WriteValue(out, values[start + k]);
}

void WriteList(DebugAnswer& out, const CDS_List& list, int32_t start) { WriteValues(out, list.items, list.count, start); }

void WriteQueue(DebugAnswer& out, const CDS_Queue& queue, int32_t start) {
    // The live entries begin at head, so start counts from the front of the queue and not from the
    // beginning of its storage.
    WriteValues(out, queue.data + queue.head, queue.Size(), start);
}

void WriteStack(DebugAnswer& out, const CDS_Stack& stack, int32_t start) {
    const int32_t count = DebugBuffer_WriteCappedCount(out, stack.count, &start);
    // Entries go out from the top of the stack down: with 5 values and start 1, the indices are 3,
    // 2, 1, 0.
    for (int32_t k = 0; k < count; ++k) DebugBuffer_WriteValue(out, stack.data[stack.count - 1 - start - k]);
}

void WritePriority(DebugAnswer& out, const CDS_Priority& priority, int32_t start) {
    const int32_t count = DebugBuffer_WriteCappedCount(out, priority.count, &start);
    for (int32_t k = 0; k < count; ++k) {
        DebugBuffer_WriteValue(out, priority.values[start + k]);
        const RValue& p = priority.priorities[start + k];
        // The priority is a bare f64 with no kind word, so a priority that is neither real nor
        // bool goes out as 0.0.
        out.F64(p.Kind() == VALUE_REAL || p.Kind() == VALUE_BOOL ? p.real : 0.0);
    }
}

void WriteMap(DebugAnswer& out, const CDS_Map& map, int32_t start) {
    const int32_t count = DebugBuffer_WriteCappedCount(out, map.Size(), &start);
    const RValue* key = map.FindFirst();
    // A map has no positions to index, so the start is reached by stepping from key to key; a page
    // far into a large map costs that many lookups before its first entry.
    for (int32_t k = 0; key && k < start; ++k) key = map.FindNext(key);
    for (int32_t k = 0; k < count; ++k) {
        if (!key) {
            // The walk ran out before the count it promised (a key that does not find itself): logged,
            // and an undefined key and value stand in, so the answer holds what it announced.
            DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map.Size(), start,
                                 count);
            const RValue undefined = RValue_MakeUndefined();
            DebugBuffer_WriteValue(out, undefined);
            DebugBuffer_WriteValue(out, undefined);
            continue;
        }
        const DsMapEntry* entry = map.Find(key);
        DebugBuffer_WriteValue(out, *key);
        // A default value stands in when the lookup finds no entry, so each key is still followed
        // by a value.
        if (entry) DebugBuffer_WriteValue(out, entry->value);
        else DebugBuffer_WriteValue(out, RValue{});
        key = map.FindNext(key);
    }
}

// A grid is paged by columns: start is a column number, and a start of 0 or more sends one column
// of full height.
void WriteGrid(DebugAnswer& out, const CDS_Grid& grid, int32_t start) {
    out.U32(static_cast<uint32_t>(grid.width));
    out.U32(static_cast<uint32_t>(grid.height));
    int32_t columns = 1;
    if (start < 0) {
        start = 0;
        // A negative start sends the whole grid up to 400 cells: 20 by 20 sends 20 columns, 21 by
        // 20 sends none. The product is taken in 64 bits so large sides cannot overflow it.
        columns = static_cast<int64_t>(grid.width) * grid.height <= 400 ? grid.width : 0;
    }
    // Clamps to the columns that exist: with width 8, start 7 leaves one column and start 8 leaves
    // none.
    columns = std::max(0, std::min(columns, grid.width - start));
    out.U32(static_cast<uint32_t>(columns));
    for (int32_t x = start; x < start + columns; ++x)
        for (int32_t y = 0; y < grid.height; ++y) DebugBuffer_WriteValue(out, *grid.Cell(x, y));
}

} // namespace

void Debug_WriteDsPage(DebugAnswer& out, int32_t kind, int32_t index, int32_t start) {
    switch (kind) {
    case 0:
        if (const CDS_List* list = g_DsListTable.Get(index)) return WriteList(out, *list, start);
        break;
    case 1: {
        // The lock lasts until the return has finished, so the map stays locked during the whole
        // walk and not just the table lookup.
        DsMutexLock lock;
        if (const CDS_Map* map = g_DsMapTable.Get(index)) return WriteMap(out, *map, start);
        break;
    }
    case 2:
        if (const CDS_Stack* stack = g_DsStackTable.Get(index)) return WriteStack(out, *stack, start);
        break;
    case 3:
        if (const CDS_Queue* queue = g_DsQueueTable.Get(index)) return WriteQueue(out, *queue, start);
        break;
    case 4:
        if (const CDS_Priority* priority = g_DsPriorityTable.Get(index)) return WritePriority(out, *priority, start);
        break;
    case 5:
        if (const CDS_Grid* grid = g_DsGridTable.Get(index)) return WriteGrid(out, *grid, start);
        break;
    default: break;
    }
    // Reached for an unknown kind and for an index with no structure, since a writer that ran has
    // already returned.
    out.U32(kDebugMissing);
}

// The order here is the answer's own and differs from the kind numbers of Debug_WriteDsPage:
// stacks come before maps.
void Debug_WriteDsCounts(DebugAnswer& out) {
    out.U32(static_cast<uint32_t>(g_DsListTable.count));
    out.U32(static_cast<uint32_t>(g_DsStackTable.count));
    {
        DsMutexLock lock;
        out.U32(static_cast<uint32_t>(g_DsMapTable.count));
    }
    out.U32(static_cast<uint32_t>(g_DsQueueTable.count));
    out.U32(static_cast<uint32_t>(g_DsPriorityTable.count));
    out.U32(static_cast<uint32_t>(g_DsGridTable.count));
}

void Debug_WriteInstanceList(DebugAnswer& out, bool include) {
    const size_t at = out.Size();
    out.U32(0);
    if (!include) return;
    uint32_t written = 0;
    const int32_t n = InstanceList_Count(InstanceListKind::RoomActive);
    for (int32_t k = 0; k < n; ++k) {
        auto* instance = static_cast<CInstance*>(InstanceList_At(InstanceListKind::RoomActive, k));
        // Skipped entries make the final count unknown in advance, which is why it is patched in
        // afterwards: five list entries with two deactivated give 3.
        if (!instance || (instance->flags & (kInstanceFlagDeleted | kInstanceFlagDeactivated))) continue;
        out.U32(static_cast<uint32_t>(instance->id));
        out.U32(static_cast<uint32_t>(instance->objectIndex));
        ++written;
    }
    out.PatchU32(at, written);
}
