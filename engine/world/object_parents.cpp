#include "engine/world/object_parents.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_table.h"

namespace {

// The number of parent steps from `o` up to `ancestor`, or -1 when `ancestor` is no ancestor of it.
int32_t StepsTo(const CObjectResource& o, int32_t ancestor) {
    int32_t p = o.parentIndex;
    for (int32_t steps = 1; steps <= g_ObjectNumber + 1 && p >= 0; ++steps) {
        if (p == ancestor) return steps;
        const CObjectResource* next = Object_Find(p);
        if (!next) return -1;
        p = next->parentIndex;
    }
    return -1;
}

// Every descendant of the object takes its inherited handlers again, nearest first, so that each one
// inherits from ancestors whose maps are already settled.
void ReinheritDescendants(int32_t index) {
    std::vector<std::pair<int32_t, CObjectResource*>> descendants;
    for (CObjectResource* o : Object_IndexTable())
        if (o && o->index != index)
            if (const int32_t steps = StepsTo(*o, index); steps > 0) descendants.emplace_back(steps, o);
    std::stable_sort(descendants.begin(), descendants.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [steps, o] : descendants) {
        o->RemoveInheritedEvents();
        o->InheritEvents();
    }
}

} // namespace

void Object_SetParent(int32_t index, int32_t parent) {
    CObjectResource* object = Object_Find(index);
    if (index == parent || !object) return;
    object->RemoveInheritedEvents();
    if (parent >= 0) {
        const CObjectResource* newParent = Object_Find(parent);
        const char* error = !newParent                  ? "Setting a non-existing parent."
                            : newParent->IsChildOf(index) ? "Creating a cycle in the parent relation."
                                                          : nullptr;
        if (error) {
            ReinheritDescendants(index);
            ObjectLists_Rebuild();
            Error_Runtime("%s", error);
            return;
        }
    }
    object->parentIndex = parent >= 0 ? parent : -1;
    World_AddObject(index, object->parentIndex);
    object->InheritEvents();
    ReinheritDescendants(index);
    ObjectLists_Rebuild();
}
