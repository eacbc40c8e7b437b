// The value comparison and the value operators on their hot path: two reals compared (as ==, lenient,
// and as <, strict), two reals added through the binary operator and through +=, and, for contrast,
// an int32 against a real and a string against a real. Each iteration runs kBatch operations over an
// array of operands, so the counter "per_op" is the time of one operation.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/rvalue.h"
#include "engine/core/value_compare.h"
#include "engine/core/value_operators.h"

namespace {

// Times value comparison and addition over arrays of 1024 operands, so that loop and timer
// overhead is spread thinly. Each benchmark builds its operands before the timed loop, runs one
// operation per index inside it, and hands the outcome to DoNotOptimize so that the work cannot be
// discarded. ReportPerOperation then runs once after the loop, when the iteration count is final.
constexpr size_t kBatch = 1024;

void ReportPerOperation(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
    // The rate flag multiplies kBatch by the iterations and divides by the elapsed time; kInvert
    // turns that into time per operation. A pass of 2048 ns over 1024 operations reports 2 ns.
    state.counters["per_op"] = benchmark::Counter(
        static_cast<double>(kBatch), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}



// Operands that vary (some equal within the epsilon, some not) so that no branch is always taken.
std::vector<RValue> Reals(double offset) {
    std::vector<RValue> values;
    values.reserve(kBatch);
    // The values cycle through seven steps, 0 to 3.0, plus the offset: index 9 gives 2 * 0.5 = 1.0
    // before it.
    for (size_t i = 0; i < kBatch; ++i) values.push_back(RValue_MakeReal(static_cast<double>(i % 7) * 0.5 + offset));
    return values;
}

void BM_CompareRealsEqual(benchmark::State& state) {
    const std::vector<RValue> a = Reals(0.0);
    const std::vector<RValue> b = Reals(0.000001);
    for (auto _ : state) {
        int32_t sum = 0;
        // The stride of 3 shares no factor with 1024, so each element of b is used once per pass.
        // Index 1 pairs 0.5 with about 1.5, while index 7 pairs 0 with 0.000001, a near match.
        for (size_t i = 0; i < kBatch; ++i) sum += RValue_Compare(&a[i], &b[(i * 3) % kBatch], MathEpsilon, false);
        benchmark::DoNotOptimize(sum);
    }
    ReportPerOperation(state);
}
BENCHMARK(BM_CompareRealsEqual)->Name("Compare/real-real/lenient");

void BM_CompareRealsLess(benchmark::State& state) {
    const std::vector<RValue> a = Reals(0.0);
    // A quarter is half a step, so no pair is equal and the closest ones still differ by 0.25.
    const std::vector<RValue> b = Reals(0.25);
    for (auto _ : state) {
        int32_t less = 0;
        for (size_t i = 0; i < kBatch; ++i) {
            less += CompareResult_Less(RValue_Compare(&a[i], &b[(i * 5) % kBatch], MathEpsilon, true)) ? 1 : 0;
        }
        benchmark::DoNotOptimize(less);
    }
    ReportPerOperation(state);
}
BENCHMARK(BM_CompareRealsLess)->Name("Compare/real-real/strict");

void BM_CompareInt32Real(benchmark::State& state) {
    std::vector<RValue> a;
    for (size_t i = 0; i < kBatch; ++i) a.push_back(RValue_MakeInt32(static_cast<int32_t>(i % 7)));
    const std::vector<RValue> b = Reals(0.0);
    for (auto _ : state) {
        int32_t sum = 0;
        // Both sides use the same index, so the integer i % 7 meets half its value: 0 against 0,
        // then 1 against 0.5. They match only when i is a multiple of 7.
        for (size_t i = 0; i < kBatch; ++i) sum += RValue_Compare(&a[i], &b[i], MathEpsilon, false);
        benchmark::DoNotOptimize(sum);
    }
    ReportPerOperation(state);
}
BENCHMARK(BM_CompareInt32Real)->Name("Compare/int32-real");

void BM_CompareStringReal(benchmark::State& state) {
    RValue text;
    RValue_InitString(&text, "12.5");
    text.flags = 0;
    // The reals run from 12.0 to 15.0, and every index with i % 7 == 1 holds 12.5, the number in
    // the text.
    const std::vector<RValue> b = Reals(12.0);
    for (auto _ : state) {
        int32_t sum = 0;
        for (size_t i = 0; i < kBatch; ++i) sum += RValue_Compare(&text, &b[i], MathEpsilon, false);
        benchmark::DoNotOptimize(sum);
    }
    ReportPerOperation(state);
    // The string is released after the loop, outside the timing.
    text.Free();
}
BENCHMARK(BM_CompareStringReal)->Name("Compare/string-real");

void BM_AddReals(benchmark::State& state) {
    const std::vector<RValue> a = Reals(0.0);
    const std::vector<RValue> b = Reals(1.0);
    std::vector<RValue> results(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) RValue_Add(&results[i], &a[i], &b[(i * 3) % kBatch]);
        benchmark::DoNotOptimize(results.data());
        // Makes the compiler treat the stored results as read, so each pass must really write
        // them.
        benchmark::ClobberMemory();
    }
    ReportPerOperation(state);
}
BENCHMARK(BM_AddReals)->Name("Add/real-real");

void BM_AddAssignReals(benchmark::State& state) {
    std::vector<RValue> a = Reals(0.0);
    const std::vector<RValue> b = Reals(1e-9);
    for (auto _ : state) {
        // The sums are not reset between iterations, so a keeps growing: a[1] starts at 0.5 and
        // gains about 1.5 on each pass.
        for (size_t i = 0; i < kBatch; ++i) a[i].AddAssign(b[(i * 3) % kBatch]);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    ReportPerOperation(state);
}
BENCHMARK(BM_AddAssignReals)->Name("AddAssign/real-real");

void BM_AddInt32Real(benchmark::State& state) {
    std::vector<RValue> a;
    for (size_t i = 0; i < kBatch; ++i) a.push_back(RValue_MakeInt32(static_cast<int32_t>(i)));
    const std::vector<RValue> b = Reals(1.0);
    std::vector<RValue> results(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) RValue_Add(&results[i], &a[i], &b[i]);
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    ReportPerOperation(state);
}
BENCHMARK(BM_AddInt32Real)->Name("Add/int32-real");

} // namespace

BENCHMARK_MAIN();
