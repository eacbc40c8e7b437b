// Helpers of the data-structure tests: structures stored in their index tables the way the create
// operations store them, and values that own references (released by the test).
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_proxy.h"
#include "engine/library/ds_tables.h"

namespace ds_test {

inline int32_t NewTableList() {
    const int32_t index = DsList_NewIndex();
    g_DsListTable.Store(index, new CDS_List());
    return index;
}

inline int32_t NewTableMap() { return DsMap_Publish(new CDS_Map()); }

inline CDS_List* ListAt(int32_t index) { return g_DsListTable.Get(index); }
inline CDS_Map* MapAt(int32_t index) { return g_DsMapTable.Get(index); }

// A real carrying a nesting mark, as the mark built-ins leave an item.
inline RValue Marked(int32_t index, uint32_t mark) {
    RValue v = RValue_MakeReal(index);
    v.kind |= mark;
    return v;
}

// A string value holding one reference of a new record.
inline RValue Str(const char* text) {
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    v.flags = 0;
    return v;
}

inline RValue Bool(bool b) {
    RValue v = RValue_MakeReal(b ? 1.0 : 0.0);
    v.kind = VALUE_BOOL;
    return v;
}

} // namespace ds_test
