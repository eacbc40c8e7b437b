// Script object properties: reads and writes by variable id on a struct of about ten properties (the
// work of every member access in a compiled script), a read that falls through to the prototype, and
// building and dropping small structs through the reuse lists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"

namespace {

constexpr int kProperties = 10;

std::vector<int32_t> PropertyIds() {
    std::vector<int32_t> ids;
    for (int i = 0; i < kProperties; ++i) ids.push_back(Code_Variable_FindAllocSlot(("bench_p" + std::to_string(i)).c_str()));
    return ids;
}

PLObjectBase* MakeStruct(const std::vector<int32_t>& ids) {
    PLObjectBase* object = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    for (size_t i = 0; i < ids.size(); ++i) {
        RValue* cell = object->GetSlotForWrite(ids[i]);
        cell->kind = VALUE_REAL;
        cell->real = static_cast<double>(i);
    }
    return object;
}

void DropStruct(PLObjectBase* object) {
    object->Free(true);
    PLObjectBase_Park(object);
}

void BM_GetSlotForReadHit(benchmark::State& state) {
    std::vector<int32_t> ids = PropertyIds();
    PLObjectBase* object = MakeStruct(ids);
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += object->GetSlotForRead(ids[i])->real;
        if (++i == ids.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    DropStruct(object);
}
BENCHMARK(BM_GetSlotForReadHit);

void BM_GetSlotForWriteHit(benchmark::State& state) {
    std::vector<int32_t> ids = PropertyIds();
    PLObjectBase* object = MakeStruct(ids);
    size_t i = 0;
    for (auto _ : state) {
        object->GetSlotForWrite(ids[i])->real += 1.0;
        if (++i == ids.size()) i = 0;
    }
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations());
    DropStruct(object);
}
BENCHMARK(BM_GetSlotForWriteHit);

// The property lives on the prototype only: a miss in the own map, then a hit one level up.
void BM_GetSlotForReadThroughPrototype(benchmark::State& state) {
    std::vector<int32_t> ids = PropertyIds();
    PLObjectBase* proto = MakeStruct(ids);
    PLObjectBase* object = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    PLObjectBase_SetPrototype(object, proto);
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += object->GetSlotForRead(ids[i])->real;
        if (++i == ids.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    DropStruct(object);
    DropStruct(proto);
}
BENCHMARK(BM_GetSlotForReadThroughPrototype);

// Create a struct, give it state.range(0) real properties, release it and park it; the next
// iteration revives it. Up to five properties the kept 8-entry map is reused.
void BM_StructBuildAndDrop(benchmark::State& state) {
    std::vector<int32_t> ids = PropertyIds();
    ids.resize(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        PLObjectBase* object = MakeStruct(ids);
        benchmark::DoNotOptimize(object);
        DropStruct(object);
    }
    state.SetItemsProcessed(state.iterations());
    PLObjectBase_FreeReuseLists();
}
BENCHMARK(BM_StructBuildAndDrop)->Arg(1)->Arg(4)->Arg(8);

} // namespace

BENCHMARK_MAIN();
