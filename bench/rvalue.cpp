// The value primitives that compiled scripts run on almost every statement: copy, free and assign of
// reals, strings (a shared record: one count change per operation) and arrays, and string addition
// (joining two texts and making a string value of the result). The counter "per_op" is the time of one
// operation (the batch benchmarks run kBatch operations per iteration).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

namespace {

// Large enough that pausing the clock around the other half of a batch costs little per value.
constexpr size_t kBatch = 16384;

// Reports the time of one operation as the counter "per_op" (items per iteration given).
void ReportPerOperation(benchmark::State& state, size_t operationsPerIteration) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * operationsPerIteration));
    state.counters["per_op"] = benchmark::Counter(
        static_cast<double>(operationsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

enum class Kind { Real, String, Array };

// A source value of the kind and a second, different one (so that assignments change references).
struct Sources {
    RValue a;
    RValue b;

    explicit Sources(Kind kind) {
        switch (kind) {
        case Kind::Real:
            RValue_SetUndefinedRaw(&a);
            RValue_SetUndefinedRaw(&b);
            RValue_SetReal(&a, 1.5);
            RValue_SetReal(&b, -2.0);
            break;
        case Kind::String:
            RValue_InitString(&a, "a shared string text");
            RValue_InitString(&b, "another shared text!");
            a.flags = b.flags = 0;
            break;
        case Kind::Array:
            a = MakeArray();
            b = MakeArray();
            break;
        }
    }
    ~Sources() {
        a.Free();
        b.Free();
    }
    Sources(const Sources&) = delete;
    Sources& operator=(const Sources&) = delete;

    static RValue MakeArray() {
        RValue v;
        v.arr = Array_Create();
        v.flags = 0;
        v.kind = VALUE_ARRAY;
        return v;
    }
};

// Copy into raw storage: the time of the copies alone (the frees run with the clock paused).
template <Kind K> void BM_Copy(benchmark::State& state) {
    Sources sources(K);
    std::vector<RValue> values(kBatch);
    for (auto _ : state) {
        for (RValue& v : values) RValue_Copy(&v, &sources.a);
        benchmark::DoNotOptimize(values.data());
        state.PauseTiming();
        for (RValue& v : values) v.Free();
        state.ResumeTiming();
    }
    ReportPerOperation(state, kBatch);
}

// Free of values holding a reference: the time of the frees alone (the copies run paused).
template <Kind K> void BM_Free(benchmark::State& state) {
    Sources sources(K);
    std::vector<RValue> values(kBatch);
    for (auto _ : state) {
        state.PauseTiming();
        for (RValue& v : values) RValue_Copy(&v, &sources.a);
        state.ResumeTiming();
        for (RValue& v : values) v.Free();
        benchmark::DoNotOptimize(values.data());
    }
    ReportPerOperation(state, kBatch);
}

// Copy and free of one value at a time, the common pattern of a temporary.
template <Kind K> void BM_CopyFree(benchmark::State& state) {
    Sources sources(K);
    RValue v;
    for (auto _ : state) {
        RValue_Copy(&v, &sources.a);
        benchmark::DoNotOptimize(&v);
        v.Free();
    }
    ReportPerOperation(state, 1);
}

// Assignment over an initialised value, alternating between two sources so that every assignment
// releases one reference and takes another.
template <Kind K> void BM_Assign(benchmark::State& state) {
    Sources sources(K);
    RValue v;
    RValue_Copy(&v, &sources.b);
    for (auto _ : state) {
        v.Assign(sources.a);
        benchmark::DoNotOptimize(&v);
        v.Assign(sources.b);
        benchmark::DoNotOptimize(&v);
    }
    ReportPerOperation(state, 2);
    v.Free();
}

// String addition: join two 20-character texts, make a string value of the result, free the joined
// text, and release the value's previous text.
void BM_StringConcat(benchmark::State& state) {
    const char* left = "player_name_prefix__";
    const char* right = "__score_suffix_text_";
    RValue v;
    RValue_SetUndefinedRaw(&v);
    for (auto _ : state) {
        char* joined = String_Concat(left, right);
        RValue_SetString(&v, joined);
        MemoryManager_Free(joined);
        benchmark::DoNotOptimize(&v);
    }
    v.Free();
    ReportPerOperation(state, 1);
}

BENCHMARK(BM_Copy<Kind::Real>)->Name("Copy/real");
BENCHMARK(BM_Copy<Kind::String>)->Name("Copy/string");
BENCHMARK(BM_Copy<Kind::Array>)->Name("Copy/array");
BENCHMARK(BM_Free<Kind::Real>)->Name("Free/real");
BENCHMARK(BM_Free<Kind::String>)->Name("Free/string");
BENCHMARK(BM_Free<Kind::Array>)->Name("Free/array");
BENCHMARK(BM_CopyFree<Kind::Real>)->Name("CopyFree/real");
BENCHMARK(BM_CopyFree<Kind::String>)->Name("CopyFree/string");
BENCHMARK(BM_CopyFree<Kind::Array>)->Name("CopyFree/array");
BENCHMARK(BM_Assign<Kind::Real>)->Name("Assign/real");
BENCHMARK(BM_Assign<Kind::String>)->Name("Assign/string");
BENCHMARK(BM_Assign<Kind::Array>)->Name("Assign/array");
BENCHMARK(BM_StringConcat)->Name("StringConcat/20+20");

} // namespace

BENCHMARK_MAIN();
