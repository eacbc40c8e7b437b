#include "engine/world/object_event_lists.h"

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

} // namespace

void ObjectLists_Rebuild() {
    ObjectLists_FreeAll();
    // The last subtype listed for each type; -1: no lists.
    static const int32_t kLast[kTypes] = {0, 0, 12, 16, -1, 128, 128, 128, 77, 128, 128, -1, -1, 128, 0};
    for (int32_t t = 0; t < kTypes; ++t)
        if (kLast[t] >= 0) Fill(t, kLast[t]);
}

const std::vector<int32_t>& ObjectLists_Get(int32_t type, int32_t subtype) {
    static const std::vector<int32_t> kEmpty;
    if (type < 0 || type >= kTypes || subtype < 0 || subtype >= kSubtypes) return kEmpty;
    return Lists()[static_cast<size_t>(type * kSubtypes + subtype)];
}

void ObjectLists_FreeAll() {
    for (auto& l : Lists()) l.clear();
}
