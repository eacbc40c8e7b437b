#include "engine/debug/debug_object_ids.h"

#include <unordered_map>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/weak_ref.h"

namespace {

// Each id's object is held through a weak reference of the collector's own kind: the object's death
// (its sweep, or its disposal) clears the reference's target before the object is freed or reused.
struct IdTable {
    std::vector<CWeakRef*> refs; // id - firstId -> the weak reference (null once its object has gone)
    std::unordered_map<PLObjectBase*, uint64_t> byObject;
    uint64_t firstId = 1; // ids below it were forgotten
    bool hooked = false;
};

IdTable& Table() {
    static auto* table = new IdTable();
    return *table;
}

// Keeps the weak references of live objects; lets those of dead objects go.
void MarkRefs(void*) {
    IdTable& table = Table();
    for (CWeakRef*& ref : table.refs) {
        if (!ref) continue;
        if (ref->target) GC_QueueObject(ref, false);
        else ref = nullptr;
    }
}

PLObjectBase* Target(const IdTable& table, uint64_t id) {
    if (id < table.firstId || id - table.firstId >= table.refs.size()) return nullptr;
    const CWeakRef* ref = table.refs[static_cast<size_t>(id - table.firstId)];
    return ref ? ref->target : nullptr;
}

} // namespace

uint64_t DebugLink_ObjectId(PLObjectBase* object) {
    if (!object) return 0;
    IdTable& table = Table();
    if (auto it = table.byObject.find(object); it != table.byObject.end() && Target(table, it->second) == object)
        return it->second;
    if (!table.hooked) {
        GC_AddRootHook(MarkRefs, nullptr);
        table.hooked = true;
    }
    GCRootScope root(object);
    auto* ref = new CWeakRef();
    ref->SetReference(object);
    WeakRef_Append(object, ref);
    table.refs.push_back(ref);
    const uint64_t id = table.firstId + table.refs.size() - 1;
    table.byObject[object] = id;
    return id;
}

PLObjectBase* DebugLink_ResolveObjectId(uint64_t id) { return Target(Table(), id); }

void DebugLink_ForgetObjectIds() {
    IdTable& table = Table();
    for (CWeakRef* ref : table.refs)
        if (ref && ref->target) {
            WeakRef_Detach(ref->target, ref);
            ref->target = nullptr;
        }
    table.firstId += table.refs.size();
    table.refs.clear();
    table.byObject.clear();
}
