#include "engine/world/object_event_lists.h"

#include <algorithm>

#include "engine/world/events.h"
#include "engine/world/object_table.h"

namespace {

constexpr int32_t kTypes = 15;
constexpr int32_t kSubtypes = 256;

std::vector<std::vector<int32_t>>& Lists() {
    static std::vector<std::vector<int32_t>> lists(kTypes * kSubtypes);
    return lists;
}

void Fill(int32_t type, int32_t lastSubtype) {
    for (int32_t s = 0; s <= lastSubtype; ++s) {
        std::vector<int32_t>& list = Lists()[static_cast<size_t>(type * kSubtypes + s)];
        for (int32_t o = 0; o < g_ObjectNumber; ++o) {
            CObjectResource* object = Object_Find(o);
            if (object && object->HasEvent(type, s)) list.push_back(o);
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
    bool physics = false;
    for (int32_t o = 0; o < g_ObjectNumber; ++o)
        if (CObjectResource* object = Object_Find(o)) physics |= object->usesPhysics;
    const bool listed = g_collisionFunctionsUsed || physics;
    for (int32_t i = 0; i < g_ObjectNumber; ++i) {
        CObjectResource* a = Object_Find(i);
        if (!a) continue;
        for (int32_t j = 0; j < g_ObjectNumber; ++j) {
            if (!a->HasEvent(kEventCollision, j)) continue;
            CObjectResource* b = Object_Find(j);
            if (listed) {
                const int32_t low = std::min(i, j), high = std::max(i, j);
                bool known = false;
                for (const CollisionPair& p : Pairs()) known |= std::min(p.first, p.second) == low && std::max(p.first, p.second) == high;
                if (known) continue;
                Pairs().push_back(CollisionPair{i, j});
            }
            a->flags |= kObjectFlagCollisions;
            if (b) b->flags |= kObjectFlagCollisions;
        }
    }
}

void ObjectLists_Rebuild() {
    ObjectLists_FreeAll();
    // The last subtype listed for each type; -1: no lists.
    static const int32_t kLast[kTypes] = {0, 0, 12, 16, -1, 128, 128, 128, 77, 128, 128, -1, -1, 128, 0};
    for (int32_t t = 0; t < kTypes; ++t)
        if (kLast[t] >= 0) Fill(t, kLast[t]);
    ObjectLists_BuildCollisionPairs();
}

const std::vector<int32_t>& ObjectLists_Get(int32_t type, int32_t subtype) {
    static const std::vector<int32_t> kEmpty;
    if (type < 0 || type >= kTypes || subtype < 0 || subtype >= kSubtypes) return kEmpty;
    return Lists()[static_cast<size_t>(type * kSubtypes + subtype)];
}

void ObjectLists_FreeAll() {
    for (auto& l : Lists()) l.clear();
    Pairs().clear();
}
