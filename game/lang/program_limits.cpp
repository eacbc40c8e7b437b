#include "game/lang/program_limits.h"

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
    return MemoryManager_GetTotals().heapBytesInUse +
           int64_t(GCObjectTable::LiveCount()) * kObjectRecordBytes;
}

} // namespace lang
