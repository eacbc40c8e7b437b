// The texts a player's program makes, at their limits (game/lang/text_limits.h): the text of nested
// arrays that each hold the array below twice (2^depth empty arrays at the bottom, far more text than
// either limit), made the way print makes it (cut at 64 KB and marked) and the way a join or the text
// of a value for a string makes it (made up to the string limit, 256 MB, where it is refused). Each
// is one instruction of a program, so its time is what one instruction can take: the counters
// "text_bytes" and "arrays_visited" show that the walk stops at the limit.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/base/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_text.h"
#include "game/lang/text_limits.h"

namespace {

// The nested arrays, made once and kept for the process (the collector is not running here).
const RValue& DoublingArrays() {
    static const RValue top = [] {
        RValue array;
        array.arr = Array_Create();
        array.flags = 0;
        array.kind = VALUE_ARRAY;
        for (int depth = 0; depth < 30; ++depth) {
            RValue outer;
            outer.arr = Array_Create();
            outer.flags = 0;
            outer.kind = VALUE_ARRAY;
            Array_SetValue(&outer, &array, nullptr, 0);
            Array_SetValue(&outer, &array, nullptr, 1);
            array = outer;
        }
        return array;
    }();
    return top;
}

// Makes the text of the arrays up to `limit` bytes, as the machine makes it.
void MakeText(benchmark::State& state, int64_t limit) {
    const RValue& arrays = DoublingArrays();
    int64_t bytes = 0;
    int64_t visited = 0;
    for (auto _ : state) {
        char* start = nullptr;
        char* position = nullptr;
        int32_t capacity = 0;
        const int32_t stampBefore = ValueText_NextStamp();
        const bool whole = RValue_ToTextLimited(&position, &start, &capacity, &arrays, limit);
        visited = ValueText_NextStamp() - stampBefore - 1;
        bytes = start ? position - start : 0;
        benchmark::DoNotOptimize(whole);
        MemoryManager_Free(start);
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.counters["arrays_visited"] = static_cast<double>(visited);
}

void BM_PrintTextOfNestedArrays(benchmark::State& state) { MakeText(state, lang::kPrintTextLimit); }
BENCHMARK(BM_PrintTextOfNestedArrays)->Unit(benchmark::kMillisecond);

void BM_StringTextOfNestedArrays(benchmark::State& state) { MakeText(state, lang::kStringLimit); }
BENCHMARK(BM_StringTextOfNestedArrays)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
