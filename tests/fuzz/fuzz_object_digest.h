// Digests of collectable objects for the fuzz programs that keep objects from one input to the next
// and make them again only when an input changed them: the standard objects (the object runtime
// target, the built-in target) and the objects of the built-in target's small world.
//
// An object's digest covers what a script or a built-in can see or change of it: its address (so a
// replaced object differs), type, class name, prototype, extensibility, the side block's callbacks,
// scope link and weak references, its properties in any order (id, kind, attribute flags and payload
// bits; objects, arrays and strings by address), its slot array, an array's items, and the fields a
// subclass adds (the raw bytes of the object's heap block past the PLObjectBase part, which the
// address sanitizer knows the size of). The collector's own fields (generation, table slot, marks)
// and the text maker's stamp are left out: a collection or a conversion to text changes nothing an
// input can see.
//
// Digests are made between inputs and are the harness's own work: they count no coverage.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script_array.h"

#define FUZZ_DIGEST_UNCOUNTED __attribute__((no_sanitize("coverage")))

namespace fuzzdigest {

// FNV-1a over bytes and words.
class Hash {
public:
    FUZZ_DIGEST_UNCOUNTED void Mix(uint64_t v) {
        m_h ^= v;
        m_h *= 1099511628211ull;
    }
    FUZZ_DIGEST_UNCOUNTED void Bytes(const void* data, size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, b + i, 8);
            Mix(word);
        }
        for (; i < size; ++i) Mix(b[i]);
        Mix(size);
    }
    uint64_t Value() const { return m_h; }

private:
    uint64_t m_h = 1469598103934665603ull;
};

// A value as a cell holds it: kind, flags and payload bits.
FUZZ_DIGEST_UNCOUNTED inline uint64_t ValueHash(const RValue& v) {
    Hash h;
    h.Mix(v.Kind());
    h.Mix(v.flags);
    h.Mix(static_cast<uint64_t>(v.i64));
    return h.Value();
}

// The objects a value refers to (for walks).
FUZZ_DIGEST_UNCOUNTED inline PLObjectBase* ValueObject(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        return v.obj;
    case VALUE_ARRAY:
        return v.arr;
    default:
        return nullptr;
    }
}

// Calls visit(value) for every value the object holds: properties (map or inline cells), slots and,
// for an array, its items.
template <typename Visit>
FUZZ_DIGEST_UNCOUNTED void ForEachValue(const PLObjectBase* o, Visit&& visit) {
    if (const IntHashMap* map = o->properties) {
        for (int32_t i = 0; i < map->capacity; ++i) {
            const IntHashMap::Entry& e = map->entries[i];
            if (e.hash != 0 && e.value) visit(e.key, *e.value);
        }
    } else {
        for (int32_t i = 0; i < o->inlineCount; ++i)
            visit(static_cast<int32_t>(PLObjectBase::kInlineKeyBase + o->inlineKeys[i]), o->inlineCells[i]);
    }
    if (const PLObjectExtra* extra = o->extra; extra && extra->slots)
        for (int32_t i = 0; i < o->slotCount; ++i) visit(-1 - i, extra->slots[i]);
    if (o->objectType == OBJECT_TYPE_ARRAY) {
        const auto* array = static_cast<const RefDynamicArrayOfRValue*>(o);
        for (int32_t i = 0; i < array->length && array->items; ++i) visit(i, array->items[i]);
    }
}

// One object's own state (see the top of the file).
FUZZ_DIGEST_UNCOUNTED inline uint64_t ObjectHash(const PLObjectBase* o) {
    Hash h;
    h.Mix(reinterpret_cast<uintptr_t>(o));
    h.Mix(static_cast<uint64_t>(o->objectType));
    h.Mix(reinterpret_cast<uintptr_t>(o->className));
    h.Mix(reinterpret_cast<uintptr_t>(o->prototype));
    h.Mix(o->flags & (kObjectFlagExtensible | kObjectFlagConstructor | kObjectFlagClassNameLocked));
    h.Mix(static_cast<uint64_t>(o->slotCount));
    h.Mix(static_cast<uint64_t>(o->defaultKind));
    if (const PLObjectExtra* extra = o->extra) {
        h.Mix(reinterpret_cast<uintptr_t>(extra->getOwnPropertyFn));
        h.Mix(reinterpret_cast<uintptr_t>(extra->putPropertyFn));
        h.Mix(reinterpret_cast<uintptr_t>(extra->deletePropertyFn));
        h.Mix(reinterpret_cast<uintptr_t>(extra->regex));
        h.Mix(reinterpret_cast<uintptr_t>(extra->scopeLink));
        h.Mix(extra->weakRefCount);
    }
    // Properties in any order: a property removed and added again may sit elsewhere in the map.
    uint64_t values = 0;
    int32_t count = 0;
    ForEachValue(o, [&](int32_t key, const RValue& v) {
        Hash one;
        one.Mix(static_cast<uint64_t>(static_cast<uint32_t>(key)));
        one.Mix(ValueHash(v));
        values += one.Value();
        ++count;
    });
    h.Mix(values);
    h.Mix(static_cast<uint64_t>(count));
    // A subclass's own fields: the rest of the object's heap block.
    if (__sanitizer_get_ownership(o)) {
        const size_t size = __sanitizer_get_allocated_size(o);
        if (size > sizeof(PLObjectBase)) h.Bytes(reinterpret_cast<const char*>(o) + sizeof(PLObjectBase), size - sizeof(PLObjectBase));
    }
    return h.Value();
}

// The objects reachable from some roots (through properties, slots, array items and prototypes): the
// sum of their digests and their number. The set of objects seen stays readable until the next walk.
class Walk {
public:
    FUZZ_DIGEST_UNCOUNTED void Start() {
        for (const PLObjectBase* o : m_seenList) {
            size_t i = Slot(o, m_table.size());
            while (m_table[i] != o) i = (i + 1) & (m_table.size() - 1);
            m_table[i] = nullptr;
        }
        m_seenList.clear();
        m_stack.clear();
    }
    FUZZ_DIGEST_UNCOUNTED void Root(const PLObjectBase* o) { Push(o); }
    // Walks everything pushed; the digest of the objects seen.
    FUZZ_DIGEST_UNCOUNTED uint64_t Finish() {
        uint64_t sum = 0;
        while (!m_stack.empty()) {
            const PLObjectBase* o = m_stack.back();
            m_stack.pop_back();
            sum += ObjectHash(o);
            Push(o->prototype);
            ForEachValue(o, [&](int32_t, const RValue& v) { Push(ValueObject(v)); });
        }
        Hash h;
        h.Mix(sum);
        h.Mix(m_seenList.size());
        return h.Value();
    }
    FUZZ_DIGEST_UNCOUNTED bool Seen(const PLObjectBase* o) const {
        size_t i = Slot(o, m_table.size());
        while (m_table[i]) {
            if (m_table[i] == o) return true;
            i = (i + 1) & (m_table.size() - 1);
        }
        return false;
    }

private:
    static size_t Slot(const PLObjectBase* o, size_t size) { return (reinterpret_cast<uintptr_t>(o) >> 4) & (size - 1); }

    // An open-addressed set kept for the run (emptied through the list of what it holds), so that a
    // walk allocates nothing once the set has grown.
    FUZZ_DIGEST_UNCOUNTED void Push(const PLObjectBase* o) {
        if (!o) return;
        if (2 * (m_seenList.size() + 1) > m_table.size()) {
            std::vector<const PLObjectBase*> larger(2 * m_table.size());
            for (const PLObjectBase* s : m_seenList) {
                size_t i = Slot(s, larger.size());
                while (larger[i]) i = (i + 1) & (larger.size() - 1);
                larger[i] = s;
            }
            m_table.swap(larger);
        }
        size_t i = Slot(o, m_table.size());
        while (m_table[i]) {
            if (m_table[i] == o) return;
            i = (i + 1) & (m_table.size() - 1);
        }
        m_table[i] = o;
        m_seenList.push_back(o);
        m_stack.push_back(o);
    }

    std::vector<const PLObjectBase*> m_stack, m_seenList, m_table = std::vector<const PLObjectBase*>(1024);
};

// The standard objects: everything reachable from the global object, the Object constructor and the
// standard prototypes.
FUZZ_DIGEST_UNCOUNTED inline uint64_t StandardObjects(Walk& walk) {
    walk.Start();
    walk.Root(Variable_GetGlobalObject());
    walk.Root(JS_GetObjectConstructor());
    for (int which = 0; which < static_cast<int>(StandardPrototype::Count); ++which)
        walk.Root(JS_GetStandardPrototype(static_cast<StandardPrototype>(which)));
    return walk.Finish();
}

// Every live collectable object the walk did not see, in any order (a collection may move objects
// to other table slots).
FUZZ_DIGEST_UNCOUNTED inline uint64_t OtherObjects(const Walk& seen) {
    uint64_t sum = 0;
    uint64_t count = 0;
    for (int32_t slot = 0; slot < GCObjectTable::Capacity(); ++slot) {
        const PLObjectBase* o = GCObjectTable::Get(slot);
        if (!o || seen.Seen(o)) continue;
        sum += ObjectHash(o);
        ++count;
    }
    Hash h;
    h.Mix(sum);
    h.Mix(count);
    return h.Value();
}

} // namespace fuzzdigest
