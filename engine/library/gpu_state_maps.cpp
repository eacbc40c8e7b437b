/*
 * Connects the GPU state built-ins to ds_maps through two functions, one making a map from key and
 * number pairs, the other visiting a map's entries, both under the ds lock.
 */
#include "engine/library/gpu_state_maps.h"

#include <vector>

#include "engine/gpu/gpu_state_builtins.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"

namespace {

int32_t CreateMap(int32_t count, const GpuStateMapPair* pairs) {
    std::vector<DsMapPair> entries;
    // A negative count would become a huge size_t in reserve.
    entries.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int32_t i = 0; i < count; ++i)
        entries.push_back({pairs[i].key, pairs[i].value, nullptr});
    DsMutexLock lock;
    return DsMap_CreateFromPairs(static_cast<int32_t>(entries.size()), entries.data());
}

bool ForEachEntry(int32_t index, void (*visit)(void* context, const RValue* key, const RValue* value),
                  void* context) {
    // Held for the whole walk, so visit runs under the lock.
    DsMutexLock lock;
    const CDS_Map* map = g_DsMapTable.Get(index);
    // An empty map still returns true.
    if (map == nullptr) return false;
    for (const IntKeyHash::Node* node = map->hash->First(); node != nullptr; node = map->hash->Next(node))
        visit(context, &node->entry.key, &node->entry.value);
    return true;
}

} // namespace

void GpuStateMaps_Install() {
    GpuStateBuiltins_SetMapAccess({CreateMap, ForEachEntry});
}
