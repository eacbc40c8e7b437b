/*
 * Holds the tables that tell which objects and instances exist, and answers lookups by id, list
 * position or object index. One World holds them all, and the World_ functions change several
 * tables together so that they keep agreeing. Objects have to be entered before their instances,
 * because an instance is filed under its object and ancestors only as far as the parent chain is
 * known. A lookup that finds nothing gives null, 0, -1 or false and adds no entry.
 */
#include "engine/core/instance_selection.h"

#include <map>
#include <unordered_map>
#include <vector>

#include <algorithm>

#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"

namespace {

// What is known of an instance beside its pointer. The active list is sorted by this depth, while
// a CInstance's own flags and object index go before the copies here when they are asked for.
struct InstanceRecord {
    int32_t id;
    int32_t objectIndex;
    uint32_t flags;
    float depth;
};

// The pointers are not owned: taking an instance out of these tables does not free it.
struct World {
    // Indexed by the value of InstanceListKind, so a new kind needs a larger array.
    std::vector<PLObjectBase*> lists[4];
    std::unordered_map<const PLObjectBase*, InstanceRecord> instances;
    std::map<int32_t, int32_t> parents; // object index -> parent index
    // With 5 the parent of 7, an instance of 7 stands here under both 7 and 5, but in ownInstances
    // under 7 only.
    std::map<int32_t, std::vector<PLObjectBase*>> objectInstances;
    std::map<int32_t, std::vector<PLObjectBase*>> ownInstances;
    std::unordered_map<int32_t, PLObjectBase*> byId;
};

World& W() {
    // Built at the first call, so the tables are ready whichever caller comes first.
    static World world;
    return world;
}

std::vector<PLObjectBase*>& List(InstanceListKind list) { return W().lists[static_cast<int>(list)]; }

bool Skipped(const PLObjectBase* instance) {
    return (Instance_GetFlags(instance) & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) != 0;
}

} // namespace

int32_t InstanceList_Count(InstanceListKind list) { return static_cast<int32_t>(List(list).size()); }

PLObjectBase* InstanceList_At(InstanceListKind list, int32_t position) {
    auto& items = List(list);
    // A cursor left past the end by a list that has shrunk gets null, not a read out of bounds.
    return position >= 0 && position < static_cast<int32_t>(items.size()) ? items[static_cast<size_t>(position)]
                                                                           : nullptr;
}

PLObjectBase* CInstance_Find(int32_t id) {
    if (id < 0) return nullptr;
    auto it = W().byId.find(id);
    return it == W().byId.end() ? nullptr : it->second;
}

// The parent table doubles as the register of objects, so an object without a parent needs an
// entry too, with a negative parent.
bool Object_Exists(int32_t objectIndex) { return W().parents.count(objectIndex) != 0; }

namespace {

// The count of an object's list in one of the per-object tables, and an entry of it (null outside).
template <typename Lists> int32_t ListCount(const Lists& lists, int32_t objectIndex) {
    auto it = lists.find(objectIndex);
    return it == lists.end() ? 0 : static_cast<int32_t>(it->second.size());
}
template <typename Lists> PLObjectBase* ListEntry(const Lists& lists, int32_t objectIndex, int32_t position) {
    auto it = lists.find(objectIndex);
    if (it == lists.end() || position < 0 || position >= static_cast<int32_t>(it->second.size())) return nullptr;
    return it->second[static_cast<size_t>(position)];
}

} // namespace

int32_t Object_InstanceCount(int32_t objectIndex) { return ListCount(W().objectInstances, objectIndex); }

PLObjectBase* Object_InstanceAt(int32_t objectIndex, int32_t position) {
    return ListEntry(W().objectInstances, objectIndex, position);
}

int32_t Object_OwnInstanceCount(int32_t objectIndex) { return ListCount(W().ownInstances, objectIndex); }

PLObjectBase* Object_OwnInstanceAt(int32_t objectIndex, int32_t position) {
    return ListEntry(W().ownInstances, objectIndex, position);
}

bool Object_IsDescendantOf(int32_t objectIndex, int32_t ancestor) {
    // The guard ends the climb if the parent links form a loop. With 7 under 5 and 5 under -1,
    // asking whether 7 descends from 9 tries 7, then 5, and stops at -1 with false.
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
    // An instance given a new object answers as that object at once (its lists follow later).
    if (const auto* i = dynamic_cast<const CInstance*>(instance)) return i->objectIndex;
    auto it = W().instances.find(instance);
    return it == W().instances.end() ? -1 : it->second.objectIndex;
}

uint32_t Instance_GetFlags(const PLObjectBase* instance) {
    if (const auto* i = dynamic_cast<const CInstance*>(instance)) return i->flags;
    auto it = W().instances.find(instance);
    // An instance without a record has no marks, so it counts as live.
    return it == W().instances.end() ? 0 : it->second.flags;
}

PLObjectBase* Instance_FindFirst(PLObjectBase* self, PLObjectBase* other, int32_t number) {
    InstanceIterator it;
    // The test covers single targets too: -1 gives null when self is marked for deletion.
    for (it.Begin(number, self, other); PLObjectBase* i = it.Current(); it.Advance())
        if (!Skipped(i)) return i;
    return nullptr;
}

// Entering an index again replaces its parent, but instances already filed stay in the lists of
// the former ancestors.
void World_AddObject(int32_t objectIndex, int32_t parentIndex) { W().parents[objectIndex] = parentIndex; }

namespace {

// Files the instance under its object and then each ancestor, stopping at a negative or unknown
// index. Nothing checks for an earlier entry, so the instance must be out of these lists
// beforehand.
void EnterObjectLists(PLObjectBase* instance, int32_t objectIndex) {
    if (Object_Exists(objectIndex)) W().ownInstances[objectIndex].push_back(instance);
    int32_t o = objectIndex;
    for (int guard = 0; guard < 10000 && o >= 0 && Object_Exists(o); ++guard) {
        W().objectInstances[o].push_back(instance);
        o = W().parents[o];
    }
}

void Erase(std::vector<PLObjectBase*>& items, PLObjectBase* instance) {
    // Takes out every occurrence and keeps the order of the rest.
    items.erase(std::remove(items.begin(), items.end(), instance), items.end());
}

} // namespace

void World_AddInstance(PLObjectBase* instance, int32_t id, int32_t objectIndex, InstanceListKind list) {
    W().instances[instance] = InstanceRecord{id, objectIndex, 0, 0};
    // If the id is taken, emplace keeps the earlier holder, whereas World_InsertActiveByDepth lets
    // the newcomer replace it.
    if (id >= 0) W().byId.emplace(id, instance);
    List(list).push_back(instance);
    // Instances of the room are in the lists of their object and every ancestor; pending ones are not
    // yet.
    if (list == InstanceListKind::RoomActive) EnterObjectLists(instance, objectIndex);
}

namespace {

// Puts the instance into the active list after the last instance whose depth is at most this one
// (a NaN depth goes first).
void InsertIntoActiveByDepth(PLObjectBase* instance, float depth) {
    World& w = W();
    auto& active = List(InstanceListKind::RoomActive);
    // Searches from the back, which relies on the list being sorted. Putting depth 10 into 0, 10,
    // 10, 20 passes 20, stops at the second 10 and inserts at index 3, so equal depths keep their
    // order of entry.
    size_t at = active.size();
    while (at > 0) {
        auto r = w.instances.find(active[at - 1]);
        const float d = r == w.instances.end() ? 0.0f : r->second.depth;
        if (depth >= d) break;
        --at;
    }
    active.insert(active.begin() + static_cast<std::ptrdiff_t>(at), instance);
}

} // namespace

void World_InsertActiveByDepth(PLObjectBase* instance, int32_t id, int32_t objectIndex, float depth) {
    World& w = W();
    w.instances[instance] = InstanceRecord{id, objectIndex, 0, depth};
    if (id >= 0) w.byId[id] = instance;
    InsertIntoActiveByDepth(instance, depth);
    EnterObjectLists(instance, objectIndex);
}

void World_RemoveInstance(PLObjectBase* instance) {
    World& w = W();
    auto it = w.instances.find(instance);
    if (it == w.instances.end()) return;
    // The id has to be read before the record is erased. It may by now belong to another instance,
    // whose entry must stay, hence the comparison of pointers.
    auto byId = w.byId.find(it->second.id);
    if (byId != w.byId.end() && byId->second == instance) w.byId.erase(byId);
    w.instances.erase(it);
    for (auto& l : w.lists) Erase(l, instance);
    // Looks through every object's list, not just the recorded chain, so it also works after a
    // parent has changed.
    for (auto& [o, items] : w.objectInstances) Erase(items, instance);
    for (auto& [o, items] : w.ownInstances) Erase(items, instance);
}

// Instances of the object stay in the other tables and in its ancestors' lists. Objects below it
// keep their link to this index, and filing their instances stops there until it is entered again.
void World_RemoveObject(int32_t objectIndex) {
    W().parents.erase(objectIndex);
    W().objectInstances.erase(objectIndex);
    W().ownInstances.erase(objectIndex);
}

void World_ClearObjectLists() {
    W().objectInstances.clear();
    W().ownInstances.clear();
}

void World_ClearInstances() {
    World& w = W();
    for (auto& l : w.lists) l.clear();
    w.instances.clear();
    w.byId.clear();
    w.objectInstances.clear();
    w.ownInstances.clear();
}

void Instance_DeleteAll() {
    World& w = W();
    std::vector<PLObjectBase*> all;
    all.reserve(w.instances.size());
    for (const auto& entry : w.instances) all.push_back(const_cast<PLObjectBase*>(entry.first));
    // The pointers were copied out first because this empties the table. Clearing before the
    // registry calls means that no table still holds an instance when it is given up.
    World_ClearInstances();
    for (PLObjectBase* instance : all) ObjectRegistry_Remove(instance);
}

// Replaces the whole set of bits: to mark an instance with flags 4 as deleted, pass 5. Both copies
// are written, since Instance_GetFlags reads the record only for objects that are not a CInstance.
void World_SetInstanceFlags(PLObjectBase* instance, uint32_t flags) {
    if (auto* i = dynamic_cast<CInstance*>(instance)) i->flags = flags;
    auto it = W().instances.find(instance);
    if (it != W().instances.end()) it->second.flags = flags;
}

// Unlike World_ClearInstances this drops the parents too, so objects must be entered again before
// instances can be filed under them.
void World_Clear() {
    World& w = W();
    for (auto& l : w.lists) l.clear();
    w.instances.clear();
    w.byId.clear();
    w.parents.clear();
    w.objectInstances.clear();
    w.ownInstances.clear();
}

void World_AppendOnce(PLObjectBase* instance, InstanceListKind list) {
    if (!World_ListContains(list, instance)) List(list).push_back(instance);
}

void World_RemoveFromList(PLObjectBase* instance, InstanceListKind list) { Erase(List(list), instance); }

void World_ClearList(InstanceListKind list) { List(list).clear(); }

bool World_ListContains(InstanceListKind list, const PLObjectBase* instance) {
    const auto& items = List(list);
    return std::find(items.begin(), items.end(), instance) != items.end();
}

// The record, the id and the object lists stay, so World_InsertActive can put the instance back at
// another depth.
bool World_UnlinkActive(PLObjectBase* instance) {
    auto& active = List(InstanceListKind::RoomActive);
    const size_t before = active.size();
    Erase(active, instance);
    return active.size() != before;
}

// Does not look for an earlier entry: unlink the instance first, or it stands in the list twice.
void World_InsertActive(PLObjectBase* instance, float depth) {
    World& w = W();
    auto record = w.instances.find(instance);
    if (record == w.instances.end()) return;
    record->second.depth = depth;
    InsertIntoActiveByDepth(instance, depth);
}

namespace {

void LeaveObjectLists(PLObjectBase* instance) {
    for (auto& [o, items] : W().objectInstances) Erase(items, instance);
    for (auto& [o, items] : W().ownInstances) Erase(items, instance);
}

} // namespace

void World_MoveToDeactivated(PLObjectBase* instance) {
    // A second call stops here, so the instance is not added to the deactivated list twice. The
    // record and id stay, and CInstance_Find still finds it; the flags are left to the caller.
    if (!World_UnlinkActive(instance)) return;
    List(InstanceListKind::RoomDeactivated).push_back(instance);
    LeaveObjectLists(instance);
}

void World_MoveToActive(PLObjectBase* instance, float depth) {
    auto& deactivated = List(InstanceListKind::RoomDeactivated);
    const size_t before = deactivated.size();
    Erase(deactivated, instance);
    if (deactivated.size() == before) return;
    auto record = W().instances.find(instance);
    if (record == W().instances.end()) return;
    World_InsertActive(instance, depth);
    // Files by the recorded object index, which may have changed while the instance was
    // deactivated.
    EnterObjectLists(instance, record->second.objectIndex);
}

void World_ChangeObjectLists(PLObjectBase* instance, int32_t objectIndex) {
    auto record = W().instances.find(instance);
    if (record == W().instances.end()) return;
    record->second.objectIndex = objectIndex;
    // Elsewhere only the record changes: a deactivated instance switched from 5 to 7 enters the
    // lists of 7 in World_MoveToActive.
    if (!World_ListContains(InstanceListKind::RoomActive, instance)) return;
    // Must come before entering: if both objects share a parent, that parent's list would
    // otherwise hold the instance twice.
    LeaveObjectLists(instance);
    EnterObjectLists(instance, objectIndex);
}
