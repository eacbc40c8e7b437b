/*
 * Keeps a hand-filled register of objects and instances and answers selections by number from it.
 * All state sits in one World: the World_ functions write it, the others read it. Objects have to
 * be entered before their instances, ancestors included, because an instance is put into the
 * object lists once, along the parent chain known at that moment. The register holds plain
 * pointers and does not own the instances.
 */
#include "engine/world/instance_selection.h"

#include <map>
#include <unordered_map>
#include <vector>

#include "engine/core/object_base.h"

namespace {

struct InstanceRecord {
    int32_t id;
    int32_t objectIndex;
    uint32_t flags;
};

struct World {
    // Indexed by the value of InstanceListKind, so its enumerators have to stay 0 to 2.
    std::vector<PLObjectBase*> lists[3];
    std::unordered_map<const PLObjectBase*, InstanceRecord> instances;
    std::map<int32_t, int32_t> parents; // object index -> parent index
    std::map<int32_t, std::vector<PLObjectBase*>> objectInstances;
};

World& W() {
    static World world;
    return world;
}

std::vector<PLObjectBase*>& List(InstanceListKind list) { return W().lists[static_cast<int>(list)]; }

// Either mark is enough to skip. An instance missing from the table has flags 0 and so is not
// skipped.
bool Skipped(const PLObjectBase* instance) {
    return (Instance_GetFlags(instance) & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) != 0;
}

} // namespace

int32_t InstanceList_Count(InstanceListKind list) { return static_cast<int32_t>(List(list).size()); }

PLObjectBase* InstanceList_At(InstanceListKind list, int32_t position) {
    auto& items = List(list);
    return position >= 0 && position < static_cast<int32_t>(items.size()) ? items[static_cast<size_t>(position)]
                                                                           : nullptr;
}

PLObjectBase* CInstance_Find(int32_t id) {
    if (id < 0) return nullptr;
    // The table is keyed by pointer, so finding an id walks through it; ids are expected to be
    // unique, as the walk order is unspecified.
    for (auto& [instance, record] : W().instances)
        if (record.id == id) return const_cast<PLObjectBase*>(instance);
    return nullptr;
}

bool Object_Exists(int32_t objectIndex) { return W().parents.count(objectIndex) != 0; }

int32_t Object_InstanceCount(int32_t objectIndex) {
    auto it = W().objectInstances.find(objectIndex);
    return it == W().objectInstances.end() ? 0 : static_cast<int32_t>(it->second.size());
}

PLObjectBase* Object_InstanceAt(int32_t objectIndex, int32_t position) {
    auto it = W().objectInstances.find(objectIndex);
    if (it == W().objectInstances.end() || position < 0 || position >= static_cast<int32_t>(it->second.size()))
        return nullptr;
    return it->second[static_cast<size_t>(position)];
}

bool Object_IsDescendantOf(int32_t objectIndex, int32_t ancestor) {
    // The guard ends the walk if the parents form a loop. With 5 under 3 and 3 under -1, asking
    // for 5 and 3 steps once and gives true; asking for 5 and 4 reaches -1 and gives false.
    for (int guard = 0; guard < 10000 && objectIndex >= 0; ++guard) {
        if (objectIndex == ancestor) return true;
        auto it = W().parents.find(objectIndex);
        if (it == W().parents.end()) return false;
        objectIndex = it->second;
    }
    return false;
}

int32_t Instance_GetId(const PLObjectBase* instance) {
    auto it = W().instances.find(instance);
    return it == W().instances.end() ? -1 : it->second.id;
}

int32_t Instance_GetObjectIndex(const PLObjectBase* instance) {
    auto it = W().instances.find(instance);
    return it == W().instances.end() ? -1 : it->second.objectIndex;
}

uint32_t Instance_GetFlags(const PLObjectBase* instance) {
    auto it = W().instances.find(instance);
    return it == W().instances.end() ? 0 : it->second.flags;
}

PLObjectBase* Instance_FindFirst(PLObjectBase* self, PLObjectBase* other, int32_t number) {
    // Self and other are returned as given, null or marked ones included; the marks are tested
    // only for the other targets.
    if (number == -1) return self;
    if (number == -2) return other;
    if (number == -3) {
        for (PLObjectBase* i : List(InstanceListKind::RoomActive))
            if (!Skipped(i)) return i;
        return nullptr;
    }
    // Numbers from 100000 up are instance ids and lower ones object indexes, so an instance
    // entered with a smaller id cannot be selected by it.
    if (number >= 100000) {
        PLObjectBase* i = CInstance_Find(number);
        return i && !Skipped(i) ? i : nullptr;
    }
    if (number >= 0) {
        for (int32_t k = 0; k < Object_InstanceCount(number); ++k) {
            PLObjectBase* i = Object_InstanceAt(number, k);
            if (!Skipped(i)) return i;
        }
    }
    return nullptr;
}

// Entering an index again replaces its parent, but instances already entered stay in the lists of
// the old ancestors.
void World_AddObject(int32_t objectIndex, int32_t parentIndex) { W().parents[objectIndex] = parentIndex; }

void World_AddInstance(PLObjectBase* instance, int32_t id, int32_t objectIndex, InstanceListKind list) {
    // A second entry of the same instance resets its flags to 0 and adds it to the list once more.
    W().instances[instance] = InstanceRecord{id, objectIndex, 0};
    List(list).push_back(instance);
    // Instances of the room are in the lists of their object and every ancestor; pending ones are not
    // yet.
    if (list != InstanceListKind::RoomActive) return;
    int32_t o = objectIndex;
    // With 5 under 3 and 3 under -1, an instance of 5 goes into the lists of 5 and 3.
    // Object_Exists also keeps the parents lookup below from inserting an index that was never
    // entered.
    for (int guard = 0; guard < 10000 && o >= 0 && Object_Exists(o); ++guard) {
        W().objectInstances[o].push_back(instance);
        o = W().parents[o];
    }
}

void World_SetInstanceFlags(PLObjectBase* instance, uint32_t flags) {
    auto it = W().instances.find(instance);
    if (it != W().instances.end()) it->second.flags = flags;
}

void World_Clear() {
    World& w = W();
    for (auto& l : w.lists) l.clear();
    w.instances.clear();
    w.parents.clear();
    w.objectInstances.clear();
}
