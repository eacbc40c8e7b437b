#include "engine/world/object_event_lists.h"

#include <algorithm>
#include <unordered_set>

#include "engine/world/events.h"
#include "engine/world/object_table.h"

namespace {

constexpr int32_t kTypes = 15;
constexpr int32_t kSubtypes = 256;

// Made at the first fill or look-up: a program that never builds them (the runner) never pays for the
// 3840 empty lists.
std::vector<std::vector<int32_t>>* g_lists = nullptr;

std::vector<std::vector<int32_t>>& Lists() {
    if (!g_lists) g_lists = new std::vector<std::vector<int32_t>>(kTypes * kSubtypes);
    return *g_lists;
}

// The last subtype listed for each type; -1: no lists.
constexpr int32_t kLast[kTypes] = {0, 0, 12, 16, -1, 128, 128, 128, 77, 128, 128, -1, -1, 128, 0};

int32_t TypeOf(int64_t key) { return static_cast<int32_t>(static_cast<uint64_t>(key) >> 32); }
int32_t SubtypeOf(int64_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key)); }

// One walk over the objects in index order and over each one's handlers: every list receives its
// objects in index order, and the work is the objects plus their handlers.
void Fill(const std::vector<CObjectResource*>& objects) {
    for (size_t o = 0; o < objects.size(); ++o) {
        const CObjectResource* object = objects[o];
        if (!object) continue;
        for (const auto& [key, event] : object->events) {
            const int32_t type = TypeOf(key), subtype = SubtypeOf(key);
            if (!event || type < 0 || type >= kTypes || subtype < 0 || subtype > kLast[type]) continue;
            Lists()[static_cast<size_t>(type * kSubtypes + subtype)].push_back(static_cast<int32_t>(o));
        }
    }
}

std::vector<CollisionPair>& Pairs() {
    static auto& pairs = *new std::vector<CollisionPair>();
    return pairs;
}

bool g_collisionFunctionsUsed = true;

} // namespace

void ObjectLists_SetCollisionFunctionsUsed(bool used) { g_collisionFunctionsUsed = used; }

const std::vector<CollisionPair>& ObjectLists_GetCollisionPairs() { return Pairs(); }

void ObjectLists_BuildCollisionPairs() {
    Pairs().clear();
    const std::vector<CObjectResource*> objects = Object_IndexTable();
    bool physics = false;
    for (const CObjectResource* object : objects)
        if (object) physics |= object->usesPhysics;
    const bool listed = g_collisionFunctionsUsed || physics;
    const int32_t count = static_cast<int32_t>(objects.size());
    // The pairs listed so far, as (lower index, higher index).
    std::unordered_set<uint64_t> known;
    for (int32_t i = 0; i < count; ++i) {
        CObjectResource* a = objects[static_cast<size_t>(i)];
        if (!a) continue;
        // The collision handlers against objects 0 to count - 1, in object order.
        const auto end = a->events.lower_bound(CObjectResource::EventKey(kEventCollision, count));
        for (auto it = a->events.lower_bound(CObjectResource::EventKey(kEventCollision, 0)); it != end; ++it) {
            if (!it->second) continue;
            const int32_t j = SubtypeOf(it->first);
            CObjectResource* b = objects[static_cast<size_t>(j)];
            if (listed) {
                const uint64_t pair = (static_cast<uint64_t>(std::min(i, j)) << 32) | static_cast<uint32_t>(std::max(i, j));
                if (!known.insert(pair).second) continue;
                Pairs().push_back(CollisionPair{i, j});
            }
            a->flags |= kObjectFlagCollisions;
            if (b) b->flags |= kObjectFlagCollisions;
        }
    }
}

void ObjectLists_Rebuild() {
    ObjectLists_FreeAll();
    Fill(Object_IndexTable());
    ObjectLists_BuildCollisionPairs();
}

const std::vector<int32_t>& ObjectLists_Get(int32_t type, int32_t subtype) {
    static const std::vector<int32_t> kEmpty;
    if (type < 0 || type >= kTypes || subtype < 0 || subtype >= kSubtypes) return kEmpty;
    return Lists()[static_cast<size_t>(type * kSubtypes + subtype)];
}

void ObjectLists_FreeAll() {
    if (g_lists)
        for (auto& l : *g_lists) l.clear();
    Pairs().clear();
}
