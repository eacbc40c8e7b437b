// The common case of the array built-ins' quick get (Array_GetQuick, array_builtins.h), inline for a
// machine's dispatch loop: an item in range that reads as its words. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

// Array_GetQuick for two arguments, an array value holding an array and a real index within it, whose
// item is a number, nil, a boolean or (outside a collection) an object: it clears the index error,
// claims an unowned array and copies the item's words into `result`. False, having done nothing, for
// everything else, which Array_GetQuick then takes.
inline bool Array_GetQuickCommon(int argc, const RValue* args, RValue& result) {
    if (argc != 2 || args[0].Kind() != VALUE_ARRAY || args[1].Kind() != VALUE_REAL) return false;
    RefDynamicArrayOfRValue* array = args[0].arr;
    const double at = args[1].real;
    if (!array || !(at >= 0 && at < static_cast<double>(array->length))) return false;
    const RValue* item = &array->items[static_cast<int32_t>(at)];
    const uint32_t kind = item->Kind();
    if (!(kind == VALUE_REAL || kind == VALUE_UNDEFINED || kind == VALUE_INT64 || kind == VALUE_BOOL ||
          (kind == VALUE_OBJECT && !g_GCCollecting)))
        return false;
    g_ArrayIndexError.failed = 0;
    if (array->owner == 0) [[unlikely]]
        array->owner = g_CurrentArrayOwner;
    RValue_CopyWords(&result, item);
    return true;
}
