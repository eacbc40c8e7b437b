// Array built-ins against std::vector<double>: appending N reals one call at a time through the body of
// array_push, and reading N elements through the compiled read entry point (Array_GetIntrinsic).
// The printed ratios are the built-in's time over the vector's.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/bench_arrays.h"
#include "bench/support/ratio_reporter.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/array_builtins.h"

namespace {

constexpr int64_t kOwner = 0x1000;
constexpr int64_t kCount = 100000;

RValue NewArray() { return bench::NewArray(kOwner); }

void Push_Builtin(benchmark::State& state) {
    ArrayOwnerScope owner(kOwner);
    for (auto _ : state) {
        RValue args[2];
        args[0] = NewArray();
        RValue result = RValue_MakeUndefined();
        for (int64_t i = 0; i < kCount; ++i) {
            args[1] = RValue_MakeReal(static_cast<double>(i));
            F_ArrayPush(result, nullptr, nullptr, 2, args);
        }
        benchmark::DoNotOptimize(args[0].arr->items);
        bench::DestroyArray(&args[0]);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void Push_Vector(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> v;
        for (int64_t i = 0; i < kCount; ++i) v.push_back(static_cast<double>(i));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void Read_Intrinsic(benchmark::State& state) {
    ArrayOwnerScope owner(kOwner);
    RValue array = NewArray();
    for (int64_t i = 0; i < kCount; ++i) {
        const RValue x = RValue_MakeReal(static_cast<double>(i));
        Array_SetValue(&array, &x, nullptr, static_cast<int32_t>(i));
    }
    RValue element = RValue_MakeUndefined();
    for (auto _ : state) {
        double sum = 0;
        for (int64_t i = 0; i < kCount; ++i) sum += Array_GetIntrinsic(element, &array, static_cast<int32_t>(i), false).real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    bench::DestroyArray(&array);
}

void Read_Vector(benchmark::State& state) {
    std::vector<double> v(static_cast<size_t>(kCount));
    for (int64_t i = 0; i < kCount; ++i) v[static_cast<size_t>(i)] = static_cast<double>(i);
    for (auto _ : state) {
        double sum = 0;
        for (int64_t i = 0; i < kCount; ++i) sum += v[static_cast<size_t>(i)];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(Push_Builtin)->Name("Push/builtin")->Unit(benchmark::kMicrosecond);
BENCHMARK(Push_Vector)->Name("Push/std::vector")->Unit(benchmark::kMicrosecond);
BENCHMARK(Read_Intrinsic)->Name("Read/builtin")->Unit(benchmark::kMicrosecond);
BENCHMARK(Read_Vector)->Name("Read/std::vector")->Unit(benchmark::kMicrosecond);

} // namespace

// Freed blocks stay with the process (no trimming, no separate mappings for large blocks), so that
// every run after the first appends into warm memory and the figures show the array's own cost rather
// than the kernel's first-touch page faults.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, -1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"Push", "Read"}) {
        reporter.PrintRatio(std::string(kind) + "/builtin", std::string(kind) + "/std::vector",
                            (std::string(kind) + ", built-in / std::vector").c_str());
    }
    benchmark::Shutdown();
    CallStack_Reset();
    return 0;
}
