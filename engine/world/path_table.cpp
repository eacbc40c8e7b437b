/*
 * Owns the paths in a vector of slots, where a path's index is its place in the vector. New paths
 * go through Append at the end, and deleting one empties its slot without moving the others, so
 * indices held elsewhere keep their meaning. Lookups go through Path_Data, which turns a bad index
 * or an empty slot into null, and the other functions build their failure results on that.
 */
#include "engine/world/path_table.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime_error.h"

namespace {

struct PathSlot {
    std::unique_ptr<CPath> path;
    std::string name;
};

// Built on first use and never destroyed, so the table can be used during static initialisation
// and at program exit.
std::vector<PathSlot>& Slots() {
    static auto& slots = *new std::vector<PathSlot>();
    return slots;
}

std::string NewName(int32_t index) {
    char name[256];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    return name;
}

bool InTable(int32_t index) { return index >= 0 && index < Path_Number(); }

int32_t Append(std::unique_ptr<CPath> path) {
    std::vector<PathSlot>& slots = Slots();
    const int32_t index = static_cast<int32_t>(slots.size());
    // Grows by half or to 11 slots more than are in use, whichever is larger: from empty the
    // capacity goes 11, 22, 33, 49.
    if (slots.size() == slots.capacity()) slots.reserve(std::max(slots.capacity() * 3 / 2, slots.size() + 11));
    slots.push_back({std::move(path), NewName(index)});
    return index;
}

} // namespace

void Path_Init() { Path_FreeAll(); }
void Path_ResetTable() { Path_FreeAll(); }

// The swap destroys the paths and releases the slot memory too, so pointers from Path_Data and
// Path_GetName are invalid afterwards.
void Path_FreeAll() { std::vector<PathSlot>().swap(Slots()); }

void Path_ResetSlots(int32_t count) {
    Path_FreeAll();
    Slots().resize(static_cast<size_t>(count > 0 ? count : 0));
}

// Takes ownership of the path: one passed with an index outside the table is destroyed on return,
// and one already in the slot is replaced. A null name is stored as empty.
void Path_FillSlot(int32_t index, std::unique_ptr<CPath> path, const char* name) {
    if (!InTable(index)) return;
    PathSlot& slot = Slots()[static_cast<size_t>(index)];
    slot.path = std::move(path);
    slot.name = name ? name : "";
}

// The table keeps ownership. Growing the table moves the slots but not the paths, so the pointer
// holds until the path is deleted, replaced or freed with the table.
CPath* Path_Data(int32_t index) { return InTable(index) ? Slots()[static_cast<size_t>(index)].path.get() : nullptr; }

bool Path_Exists(int32_t index) { return Path_Data(index) != nullptr; }

int32_t Path_Find(const char* name) {
    if (!name) return -1;
    const std::vector<PathSlot>& slots = Slots();
    // Slots without a path are passed over, so an empty name cannot match an empty slot.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].path && slots[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// The text belongs to the slot; copy it before adding or deleting paths, which can move or clear
// it.
const char* Path_GetName(int32_t index) {
    return Path_Exists(index) ? Slots()[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

int32_t Path_Number() { return static_cast<int32_t>(Slots().size()); }

int32_t Path_CountLive() {
    int32_t live = 0;
    for (const PathSlot& slot : Slots()) live += slot.path ? 1 : 0;
    return live;
}

int32_t Path_Add() { return Append(std::make_unique<CPath>()); }

int32_t Path_Duplicate(int32_t source) {
    const CPath* from = Path_Data(source);
    if (!from) return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(*from);
    return Append(std::move(copy));
}

bool Path_Assign(int32_t target, int32_t source) {
    const CPath* from = Path_Data(source);
    // The source is checked first, so assigning an empty slot to itself gives false without
    // raising the error.
    if (!from || !InTable(target)) return false;
    if (target == source) {
        Error_Runtime("ERROR: Can not assign a path to itself!");
        return false;
    }
    PathSlot& slot = Slots()[static_cast<size_t>(target)];
    if (!slot.path) {
        // A slot emptied by a delete lost its name; the refilled path is named as a new one would be.
        slot.path = std::make_unique<CPath>();
        slot.name = NewName(target);
    }
    slot.path->Assign(*from);
    return true;
}

bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    PathSlot& slot = Slots()[static_cast<size_t>(index)];
    // The slot itself stays, so later indices do not shift and Path_Number is unchanged.
    slot.path.reset();
    slot.name.clear();
    return true;
}

float Path_GetLength(int32_t index) {
    const CPath* path = Path_Data(index);
    return path ? path->GetLength() : 0.0f;
}

void Path_GetPoint(int32_t index, float p, float* x, float* y) {
    *x = 0;
    *y = 0;
    if (const CPath* path = Path_Data(index)) {
        const PathPosition at = path->GetPosition(p);
        *x = at.x;
        *y = at.y;
    }
}
