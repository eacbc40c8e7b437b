// The text form of reals, as `string` and debug messages make it: RValue_ToText of a few reals into a
// block that already has room (the common case: no reallocation), and Arg_GetString of a real (text
// made and copied into the argument text scratch). The counter "per_op" is the time of one conversion.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"

namespace {

// Reports the time of one operation as the counter "per_op".
void ReportPerOperation(benchmark::State& state, size_t operationsPerIteration) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * operationsPerIteration));
    state.counters["per_op"] = benchmark::Counter(
        static_cast<double>(operationsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}


// Integral reals ("%lld"), fractional ones ("%.2f"), a large one beyond 64 bits and NaN.
const RValue kReals[] = {
    RValue_MakeReal(0.0),   RValue_MakeReal(3.0),     RValue_MakeReal(-1234567.0), RValue_MakeReal(0.5),
    RValue_MakeReal(-2.25), RValue_MakeReal(1.0 / 3), RValue_MakeReal(123456.789), RValue_MakeReal(1e20),
};
constexpr size_t kRealCount = sizeof(kReals) / sizeof(kReals[0]);

void BM_RealToText(benchmark::State& state) {
    int32_t capacity = 256;
    char* start = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, true));
    for (auto _ : state) {
        for (const RValue& value : kReals) {
            char* position = start;
            RValue_ToText(&position, &start, &capacity, &value);
            benchmark::DoNotOptimize(position);
        }
        benchmark::ClobberMemory();
    }
    MemoryManager_Free(start);
    ReportPerOperation(state, kRealCount);
}
BENCHMARK(BM_RealToText);

void BM_RealArgumentAsString(benchmark::State& state) {
    size_t n = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kRealCount; ++i) benchmark::DoNotOptimize(Arg_GetString(kReals, static_cast<int>(i)));
        if (++n % 64 == 0) CallStack_Reset();
    }
    CallStack_Reset();
    ReportPerOperation(state, kRealCount);
}
BENCHMARK(BM_RealArgumentAsString);

} // namespace

BENCHMARK_MAIN();
