// The collector: allocation rate of small structs with the collector running every frame, the time
// of a full mark over a live heap (reported per million live objects), and the distribution of
// incremental step times under the default 100 microsecond budget; and the sort by address that orders
// the cells and arrays a collection frees, for cells from one run of pages and from two far apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/platform/timing.h"

namespace {

// A generation-4 root (as the global object is) holding `arrays` arrays of `perArray` structs.
struct LiveHeap {
    PLObjectBase* root = nullptr;

    LiveHeap(int arrays, int perArray) {
        GC_SetNewGeneration(4);
        root = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        GC_SetNewGeneration(0);
        GC_AddExtraRoot(GC_GetGeneration(4), root);
        int32_t base = Code_Variable_FindAllocSlot("bench_gc_array0");
        for (int a = 0; a < arrays; ++a) {
            RefDynamicArrayOfRValue* array = Array_Create();
            array->Grow(perArray);
            for (int i = 0; i < perArray; ++i) {
                PLObjectBase* s = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
                RValue v;
                v.obj = s;
                v.flags = 0;
                v.kind = VALUE_OBJECT;
                GCRootScope scope(array);
                RValue_Copy(&array->items[i], &v);
            }
            RValue* cell = root->FindOrAddSlot(base + a);
            cell->arr = array; // the creation reference moves into the cell
            cell->flags = 0;
            cell->kind = VALUE_ARRAY;
            GC_WriteBarrier(root, array);
        }
        // Promote everything to the old generations as a long-running game's heap would be.
        GC_CollectGenerations(4);
        GC_CollectGenerations(4);
    }
    ~LiveHeap() {
        GC_RemoveFromGenerationSets(root);
        GC_GetGeneration(4)->Remove(root);
        GC_CollectGenerations(4);
        GC_RunDecrefList();
    }
};

struct CollectorOn {
    CollectorOn() {
        GCEnabled = true;
        GCMultithreaded = false;
        GCTargetFrameTime = 100;
    }
    ~CollectorOn() { GCEnabled = false; }
};

void BM_AllocateSmallStructs(benchmark::State& state) {
    CollectorOn on;
    int32_t x = Code_Variable_FindAllocSlot("bench_gc_x");
    int32_t y = Code_Variable_FindAllocSlot("bench_gc_y");
    int64_t made = 0;
    for (auto _ : state) {
        PLObjectBase* s = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        *s->FindOrAddSlot(x) = RValue_MakeReal(1.0);
        *s->FindOrAddSlot(y) = RValue_MakeReal(2.0);
        benchmark::DoNotOptimize(s);
        // One collector step per "frame" of 1000 allocations, as the frame loop runs it.
        if (++made % 1000 == 0) GC_CollectGenerations(-1);
    }
    GC_CollectGenerations(4);
    GC_RunDecrefList();
    state.SetItemsProcessed(made);
}
BENCHMARK(BM_AllocateSmallStructs);

void BM_FullMarkPerMillionLive(benchmark::State& state) {
    CollectorOn on;
    const int perArray = 1000;
    const int arrays = static_cast<int>(state.range(0)) / perArray;
    LiveHeap heap(arrays, perArray);
    for (auto _ : state) {
        GC_CollectGenerations(4);
    }
    double live = static_cast<double>(arrays) * (perArray + 1);
    state.counters["live_objects"] = live;
    state.counters["us_per_million_live"] = benchmark::Counter(
        1.0e6 / live, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    (void)heap;
}
BENCHMARK(BM_FullMarkPerMillionLive)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Incremental steps under the 100 us budget over a large live heap, with allocation between steps.
// Marking steps (those that pause with the collection still in progress) are what the budget bounds;
// the step that completes a collection also sweeps and promotes, which is not budgeted.
void PrintDistribution(benchmark::State& state, const char* name, std::vector<double>& steps) {
    if (steps.empty()) return;
    std::sort(steps.begin(), steps.end());
    auto percentile = [&](double p) { return steps[static_cast<size_t>(p * static_cast<double>(steps.size() - 1))]; };
    std::string key(name);
    state.counters[key + "_p50_us"] = percentile(0.50);
    state.counters[key + "_p99_us"] = percentile(0.99);
    std::printf("%s step times (us): p50 %.0f  p90 %.0f  p99 %.0f  p99.9 %.0f  max %.0f over %zu steps\n", name,
                percentile(0.50), percentile(0.90), percentile(0.99), percentile(0.999), steps.back(), steps.size());
}

int64_t ThreadCpuMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void BM_IncrementalStepTimes(benchmark::State& state) {
    CollectorOn on;
    LiveHeap heap(200, 1000);
    std::vector<double> marking;
    std::vector<double> markingCpu;
    std::vector<double> completing;
    for (auto _ : state) {
        for (int frame = 0; frame < 3000; ++frame) {
            for (int i = 0; i < 50; ++i) PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
            if (!GC_IsCollecting()) GCNextDepth = 4; // always a deep, long collection in progress
            int64_t start = Timing_Time();
            int64_t cpuStart = ThreadCpuMicroseconds();
            GC_CollectGenerations(-1);
            double elapsed = static_cast<double>(Timing_Time() - start);
            if (GC_IsCollecting()) {
                marking.push_back(elapsed);
                markingCpu.push_back(static_cast<double>(ThreadCpuMicroseconds() - cpuStart));
            } else {
                completing.push_back(elapsed);
            }
        }
    }
    PrintDistribution(state, "marking", marking);
    // The same steps in thread CPU time: wall-clock outliers on a loaded machine are preemption.
    PrintDistribution(state, "marking_cpu", markingCpu);
    PrintDistribution(state, "completing", completing);
    (void)heap;
}
BENCHMARK(BM_IncrementalStepTimes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// 600,000 cell addresses in the order a sweep frees them (shuffled), from one 32 MiB run of pages
// (range 0) or from two runs far apart, as pages from the heap and from mappings lie (range 1).
void BM_SortByAddress(benchmark::State& state) {
    const bool twoRuns = state.range(0) != 0;
    std::mt19937_64 random(7);
    std::vector<void*> freed(600000);
    for (size_t i = 0; i < freed.size(); ++i) {
        const uintptr_t base = twoRuns && i % 2 ? 0x7f9b8d5f6000 : 0x561cbc4a4540;
        freed[i] = reinterpret_cast<void*>((base + random() % (uintptr_t(1) << 25)) & ~uintptr_t(15));
    }
    std::vector<void*> pointers;
    for (auto _ : state) {
        state.PauseTiming();
        pointers = freed;
        state.ResumeTiming();
        SortByAddress(pointers.data(), pointers.size());
        benchmark::DoNotOptimize(pointers.data());
    }
}
BENCHMARK(BM_SortByAddress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
