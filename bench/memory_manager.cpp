// Small-block allocation: the engine allocator against the C heap. Prints the ratio of their times at
// the end (above 1: the engine allocator is slower); with --benchmark_repetitions, of their medians.
//
// The runs happen in a process with a second, idle thread, as the engine always has (its collector
// thread): the C library drops atomic operations from its locks while a process has one thread only,
// which would measure a case the engine never meets, for the allocator lock and the C heap alike.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "engine/base/memory_manager.h"

namespace {

constexpr size_t kSizes[] = {8, 16, 24, 32, 48, 64, 100, 128, 200, 256, 400, 512};
constexpr size_t kBatch = 1024;

struct EngineAllocator {
    static void* Alloc(size_t n) { return MemoryManager_Alloc(n, __FILE__, __LINE__, false); }
    static void Free(void* p) { MemoryManager_Free(p); }
};

struct CHeap {
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

// One block at a time: allocate and free at once.
template <typename A>
void AllocFreePairs(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        void* p = A::Alloc(kSizes[i++ % std::size(kSizes)]);
        benchmark::DoNotOptimize(p);
        A::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// A batch of live blocks of mixed sizes, freed in allocation order.
template <typename A>
void AllocFreeBatch(benchmark::State& state) {
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) blocks[i] = A::Alloc(kSizes[i % std::size(kSizes)]);
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < kBatch; ++i) A::Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(AllocFreePairs<EngineAllocator>)->Name("Pairs/MemoryManager");
BENCHMARK(AllocFreePairs<CHeap>)->Name("Pairs/malloc");
BENCHMARK(AllocFreeBatch<EngineAllocator>)->Name("Batch/MemoryManager");
BENCHMARK(AllocFreeBatch<CHeap>)->Name("Batch/malloc");

} // namespace

// A thread that waits, doing nothing, until the object is destroyed.
class IdleThread {
public:
    IdleThread() : thread([this] {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait(hold, [this] { return done; });
    }) {}
    ~IdleThread() {
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        wake.notify_one();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    {
        IdleThread second;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    for (const char* kind : {"Pairs", "Batch"}) {
        reporter.PrintRatio(std::string(kind) + "/MemoryManager", std::string(kind) + "/malloc",
                            (std::string(kind) + ", MemoryManager / malloc").c_str());
    }
    benchmark::Shutdown();
    return 0;
}
