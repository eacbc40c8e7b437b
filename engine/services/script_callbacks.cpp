/*
 * Drains a ds_queue of script calls under one lock, turning each run of values into an argument
 * array for Script_RunByIndex. Dequeued values are owned by Taken objects, so they are freed on
 * every way out, a thrown error included.
 */
#include "engine/services/script_callbacks.h"

#include <climits>
#include <cmath>
#include <vector>

#include "engine/base/mutex.h"
#include "engine/core/code/scripts.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_engine.h"

namespace {

Mutex g_lock("comstwccallbacks");
int32_t g_queue = -1;

// A dequeued value that frees itself.
struct Taken {
    RValue v = RValue_MakeUndefined();
    Taken() = default;
    Taken(const Taken&) = delete;
    // The source is set to undefined without a free, so only the new holder frees the value when
    // the vector grows.
    Taken(Taken&& other) noexcept : v(other.v) { RValue_SetUndefinedRaw(&other.v); }
    ~Taken() { v.Free(); }
};

Taken Dequeue() {
    Taken t;
    DsQueue_DequeueByIndex(g_queue, &t.v);
    return t;
}

bool IsReal(const RValue& v) { return v.Kind() == VALUE_REAL; }

// A count as a number (0 for values that are no number).
double Number(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_REAL: return v.real;
    case VALUE_INT32: return v.i32;
    case VALUE_INT64: return static_cast<double>(v.i64);
    default: return 0;
    }
}

} // namespace

void ScriptCallbacks_SetQueue(int32_t queue) { g_queue = queue; }
int32_t ScriptCallbacks_Queue() { return g_queue; }
Mutex& ScriptCallbacks_Lock() { return g_lock; }

void ScriptCallbacks_Drain() {
    MutexLock lock(g_lock);
    if (g_queue == -1) return;
    while (DsQueue_SizeByIndex(g_queue) > 0) {
        Taken first = Dequeue();
        // NaN needs its own test because it compares false with 0.
        if (!IsReal(first.v) || first.v.real < 0 || std::isnan(first.v.real)) continue;
        // An index beyond the script ids names no script; the call's values are taken all the same.
        const int32_t script = first.v.real < 2147483647.0 ? static_cast<int32_t>(first.v.real) : INT32_MAX;
        Taken count = Dequeue();
        const double n = Number(count.v);
        std::vector<Taken> args;
        // A count of 2.5 takes three values, for i at 0, 1 and 2.
        for (double i = 0; i < n && DsQueue_SizeByIndex(g_queue) > 0; ++i) args.push_back(Dequeue());
        // These are shallow copies that args still owns; args must outlive the call, and values
        // must not be freed.
        std::vector<RValue> values;
        values.reserve(args.size());
        for (const Taken& a : args) values.push_back(a.v);
        RValue result = RValue_MakeUndefined();
        // Frees the script's result even when the call throws.
        struct Release {
            RValue& r;
            ~Release() { r.Free(); }
        } release{result};
        Script_RunByIndex(script, nullptr, nullptr, static_cast<int>(values.size()), &result,
                          values.empty() ? nullptr : values.data());
    }
}
