#include "game/lang/program_limits.h"

#include "engine/base/memory_manager.h"
#include "engine/core/gc.h"

namespace lang {

int64_t g_maxArrayItems = kMaxArrayItems;
int64_t g_programDataBudget = kProgramDataBudgetBytes;

void SetMaxArrayItems(int64_t items) {
    g_maxArrayItems = items > 0 ? items : kMaxArrayItems;
}

void SetProgramDataBudget(int64_t bytes) {
    g_programDataBudget = bytes > 0 ? bytes : kProgramDataBudgetBytes;
}

int64_t ProgramDataBytes() {
    return MemoryManager_GetTotals().heapBytesInUse +
           int64_t(GCObjectTable::LiveCount()) * kObjectRecordBytes;
}

} // namespace lang
