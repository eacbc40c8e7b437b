#include "game/lang/program_limits.h"

#include <algorithm>

#include "engine/base/memory_manager.h"
#include "engine/core/gc.h"
#include "engine/core/script_array.h"
#include "engine/library/array_builtins.h"

namespace lang {

int64_t g_maxArrayItems = kMaxArrayItems;
int64_t g_programDataBudget = kProgramDataBudgetBytes;

void SetMaxArrayItems(int64_t items) {
    g_maxArrayItems = items > 0 ? items : kMaxArrayItems;
}

void SetProgramDataBudget(int64_t bytes) {
    g_programDataBudget = bytes > 0 ? bytes : kProgramDataBudgetBytes;
}

bool Array_PushQuickWithinLimit(PLObjectBase* self, int argc, const RValue* args, RValue& result) {
    if (argc >= 1 && args[0].Kind() == VALUE_ARRAY && args[0].arr && args[0].arr->length >= MaxArrayItems())
        return false;
    return Array_PushQuick(self, argc, args, result);
}

int64_t ProgramDataBytes() {
    // Every live object but the arrays has its record on the C heap; dead arrays the collector has
    // not deleted yet count as live ones here, a moment's difference.
    const int64_t liveArrays = int64_t(Array_RecordCount()) - Array_ParkedCount();
    const int64_t heapRecords = std::max<int64_t>(0, GCObjectTable::LiveCount() - liveArrays);
    return MemoryManager_GetTotals().heapBytesInUse + int64_t(MemoryManager_PoolBytesInUse()) +
           int64_t(ValueCell_PoolBytesInUse()) + heapRecords * kObjectRecordBytes + GCObjectTable::BookkeepingBytes();
}

} // namespace lang
