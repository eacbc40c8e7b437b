#include "engine/core/gc.h"

#include <vector>

#include "engine/core/object_base.h"

namespace {

std::vector<PLObjectBase*>& RootStack() {
    static auto* stack = new std::vector<PLObjectBase*>();
    return *stack;
}

struct ObjectTable {
    std::vector<PLObjectBase*> entries;
    std::vector<int> freeSlots;
    int live = 0;
};

ObjectTable& Table() {
    static auto* table = new ObjectTable();
    return *table;
}

} // namespace

PLObjectBase* GC_PushRoot(PLObjectBase* object) {
    RootStack().push_back(object);
    return object;
}

void GC_PopRoot() {
    if (!RootStack().empty()) RootStack().pop_back();
}

void GC_PopRoots(int n) {
    auto& stack = RootStack();
    while (n-- > 0 && !stack.empty()) stack.pop_back();
}

PLObjectBase* GC_TopRoot() {
    auto& stack = RootStack();
    return stack.empty() ? nullptr : stack.back();
}

void GC_WriteBarrier(PLObjectBase* /*holder*/, PLObjectBase* /*stored*/) {}

int GC_GetNewGeneration() { return 0; }

uint32_t GC_GetCollectionCounter() { return 1; }

void GC_RegisterNewObject(PLObjectBase* object) {
    object->tableSlot = GCObjectTable::AllocSlot(object);
    object->generation = GC_GetNewGeneration();
    object->createdAt = GC_GetCollectionCounter();
}

int GCObjectTable::AllocSlot(PLObjectBase* object) {
    ObjectTable& table = Table();
    int slot;
    if (!table.freeSlots.empty()) {
        slot = table.freeSlots.back();
        table.freeSlots.pop_back();
        table.entries[static_cast<size_t>(slot)] = object;
    } else {
        slot = static_cast<int>(table.entries.size());
        table.entries.push_back(object);
    }
    ++table.live;
    return slot;
}

void GCObjectTable::FreeSlot(int slot) {
    ObjectTable& table = Table();
    if (slot < 0 || static_cast<size_t>(slot) >= table.entries.size() || !table.entries[static_cast<size_t>(slot)])
        return;
    table.entries[static_cast<size_t>(slot)] = nullptr;
    table.freeSlots.push_back(slot);
    --table.live;
}

PLObjectBase* GCObjectTable::Get(int slot) {
    ObjectTable& table = Table();
    if (slot < 0 || static_cast<size_t>(slot) >= table.entries.size()) return nullptr;
    return table.entries[static_cast<size_t>(slot)];
}

int GCObjectTable::LiveCount() { return Table().live; }
