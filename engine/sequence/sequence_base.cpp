/*
 * Change stamps, freeing, the evaluation stack and text copies for all sequence objects are
 * implemented here. A stamp is taken from the global counter before the counter moves on, so the
 * counter stays ahead of the stamps it gave out and a later edit compares as newer. The stack does
 * not check what it pops, so pushes and pops must pair up.
 */
#include "engine/sequence/sequence_base.h"

#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/gc.h"

SequenceStamp SequenceChangeCounter = 1;

CSequenceBaseClass::CSequenceBaseClass()
    : PLObjectBase(0, VALUE_UNSET), changeStamp(SequenceChangeCounter), derivedStamp(SequenceChangeCounter) {
    ++SequenceChangeCounter;
    GC_RegisterNewObject(this);
}

void CSequenceBaseClass::Free(bool keepMap) {
    // The script slots are released while the object still exists, so this has to come before the
    // delete.
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}

void CSequenceBaseClass::FreeOnThread(bool keepMap, void* deferList) {
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}

// An object made at counter 1 has stamp 1, so asking about stamp 1 gives false. MarkChanged then
// gives it 2, and the same question gives true. derivedStamp makes repeated calls with no edit in
// between skip the refresh, which may have to visit many parts.
bool CSequenceBaseClass::ChangedSince(SequenceStamp stamp) {
    if (derivedStamp < SequenceChangeCounter) {
        RefreshChangeStamp();
        derivedStamp = SequenceChangeCounter;
    }
    return stamp < changeStamp;
}

void CSequenceBaseClass::MarkChanged() { changeStamp = SequenceChangeCounter++; }

void Sequence_QueueChild(PLObjectBase* child) {
    if (child) GC_QueueObject(child, false);
}

namespace {

struct ObjectStack {
    CSequenceBaseClass** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

ObjectStack& Stack() {
    static ObjectStack stack;
    return stack;
}

} // namespace

void SequenceStack_Push(CSequenceBaseClass* object) {
    ObjectStack& s = Stack();
    if (s.count == s.capacity) {
        // Capacity goes 1, 2, 4 and so on and does not shrink when entries are popped.
        const int32_t grown = s.capacity == 0 ? 1 : s.capacity * 2;
        auto* items = static_cast<CSequenceBaseClass**>(
            MemoryManager_Realloc(s.items, sizeof(CSequenceBaseClass*) * static_cast<size_t>(grown), __FILE__, __LINE__));
        if (!items) return;
        s.items = items;
        s.capacity = grown;
    }
    s.items[s.count++] = object;
}

void SequenceStack_Pop() {
    ObjectStack& s = Stack();
    if (s.count > 0) --s.count;
}

int32_t SequenceStack_Count() { return Stack().count; }
int32_t SequenceStack_Capacity() { return Stack().capacity; }

bool SequenceStack_Contains(const CSequenceBaseClass* object) {
    const ObjectStack& s = Stack();
    for (int32_t i = 0; i < s.count; ++i)
        if (s.items[i] == object) return true;
    return false;
}

CSequenceBaseClass** SequenceStack_Snapshot(int32_t* count) {
    const ObjectStack& s = Stack();
    *count = s.count;
    if (s.count == 0) return nullptr;
    // The copy stays valid while later pushes move or overwrite the live array.
    auto* copy = new CSequenceBaseClass*[static_cast<size_t>(s.count)];
    std::memcpy(copy, s.items, sizeof(CSequenceBaseClass*) * static_cast<size_t>(s.count));
    return copy;
}

char* SequenceText_Copy(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

void SequenceText_Free(char* text) { delete[] text; }
