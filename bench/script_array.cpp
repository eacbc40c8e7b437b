// Script arrays: appending one element at a time (the compiled store at index == length) and reading
// elements back. The "per_element" counter is the time per element; for appends it should stay flat
// from 1e3 to 1e6 elements (storage grows geometrically, so an append is amortised constant time).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>

#include "bench/support/bench_arrays.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

namespace {

constexpr int64_t kOwner = 0x1000;

void PerElementCounters(benchmark::State& state, int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
    state.counters["per_element"] = benchmark::Counter(
        static_cast<double>(perIteration), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Builds an array of n reals by appending, timing only the appends.
void Append(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    ArrayOwnerScope owner(kOwner);
    for (auto _ : state) {
        RValue v;
        RValue_SetUndefinedRaw(&v);
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < n; ++i) {
            RValue* slot = RValue_ArrayElementForWrite(&v, Array_GetLength(RValue_GetArray(&v)));
            slot->real = i;
        }
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(v.arr->items);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        bench::DestroyArray(&v);
    }
    PerElementCounters(state, n);
}

// Reads every element of an n-element array through the compiled read path.
void Read(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    ArrayOwnerScope owner(kOwner);
    RValue v;
    RValue_SetUndefinedRaw(&v);
    for (int32_t i = 0; i < n; ++i) RValue_ArrayElementForWrite(&v, i)->real = i;
    for (auto _ : state) {
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += RValue_ArrayIndex(&v, i)->real;
        benchmark::DoNotOptimize(sum);
    }
    PerElementCounters(state, n);
    bench::DestroyArray(&v);
}

BENCHMARK(Append)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Read)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);

} // namespace

// Freed blocks stay with the process (no trimming, no separate mappings for large blocks), so that
// every run after the first appends into warm memory and the figures show the array's own cost rather
// than the kernel's first-touch page faults, which would otherwise grow with the block size.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, -1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
