// Script arrays for benchmarks that run without the collector: made with an owner, destroyed by hand.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

namespace bench {

// The collector is not running here, so the benchmark destroys its arrays itself.
inline void DestroyArray(RValue* v) {
    RefDynamicArrayOfRValue* array = RValue_GetArray(v);
    RValue_FreeToUndefined(v);
    delete array;
}

// An array value holding a new empty array of that owner.
inline RValue NewArray(int64_t owner) {
    RValue v;
    v.arr = Array_Create();
    v.arr->owner = owner;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    return v;
}

} // namespace bench
