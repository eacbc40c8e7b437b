// Script objects: PLObjectBase, the one base class of every script-visible object that the collector
// owns (structs, instances, method values, arrays, weak references, accessor and property objects,
// the prototypes of the object runtime, data-structure proxies, sequence objects).
//
// An object keeps its properties by variable id (ids 100000 and up for user variables) in a property
// map from id to a 16-byte value cell (a small object may keep its first few inline instead: see
// inlineFields), or directly in a fixed slot array indexed by id. A cell's address
// stays valid until the property's object is freed, so callers keep the pointer while they write.
// Reading an absent property creates it with the object's default kind; writing a property that only
// the prototype has shadows it with an own copy. Only one prototype level is searched by the slot
// operations (the object runtime's by-name lookup walks the whole chain).
//
// Engine code never deletes an object directly: the collector does. Every store of an object or array
// reference into another object passes the write barrier (engine/core/gc.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/robin_hood_map.h"
#include "engine/core/rvalue.h"

class CWeakRef;
class PLObjectBase;

// Object type codes (21 reuse lists, codes 0 to 20).
enum ObjectType : int32_t {
    OBJECT_TYPE_PLAIN = 0,
    OBJECT_TYPE_INSTANCE = 1,
    OBJECT_TYPE_ACCESSOR = 2,
    OBJECT_TYPE_METHOD = 3,
    OBJECT_TYPE_PROPERTY = 4,
    OBJECT_TYPE_ARRAY = 5,
    OBJECT_TYPE_WEAKREF = 6,
    OBJECT_TYPE_CONTAINER = 7,
    OBJECT_TYPE_SEQUENCE = 8,
    OBJECT_TYPE_SEQUENCE_INSTANCE = 9,
    OBJECT_TYPE_SEQUENCE_TRACK = 10,
    OBJECT_TYPE_ANIM_CURVE = 11,
    OBJECT_TYPE_ANIM_CURVE_CHANNEL = 12,
    OBJECT_TYPE_CURVE_POINT = 13,
    OBJECT_TYPE_KEYFRAME_STORE = 14,
    OBJECT_TYPE_KEYFRAME = 15,
    OBJECT_TYPE_TRACK_KEY = 16,
    OBJECT_TYPE_TRACK_EVAL_NODE = 18,
    OBJECT_TYPE_NINE_SLICE = 20,
};
inline constexpr int kObjectTypeCount = 21;

// Object flag bits.
inline constexpr uint32_t kObjectFlagExtensible = 1;      // new properties may be added
inline constexpr uint32_t kObjectFlagDisposed = 2;        // "dispose" ran since last reached
inline constexpr uint32_t kObjectFlagConstructor = 4;     // a method object usable with new
inline constexpr uint32_t kObjectFlagClassNameLocked = 8; // the first class name given sticks
inline constexpr uint32_t kObjectFlagQueued = 16;         // on the collector's work list
inline constexpr uint32_t kObjectFlagRemembered = 32;     // entered into a remembered set since made
// Fields not yet made: the object's maker keeps what some of its fields will hold in a form of its
// own, in the object's inline cells (values the collector marks and releases as usual), and makes the
// fields on the first look at them. Every look-up of an own property (FindSlot, and so every accessor
// built on it) first calls the installed maker (Object_SetDeferredFieldsMaker) with the id looked up;
// building the map (Map, and every walk of the properties) and adding a property call it with
// kAllDeferredFields. The maker makes the fields and clears both flags, or, for an id that names none
// of the deferred fields, may leave them, and may answer that the object has no own property under
// the id (the look-up then finds none). The collector never calls it.
inline constexpr uint32_t kObjectFlagFieldsDeferred = 64;
inline constexpr uint32_t kObjectFlagDeferredVariant = 128; // the maker's own while the fields are deferred
// The collector's marks for holders that the exact write barrier (GC_WriteBarrierInto, gc.h) remembered:
// remembered so at least once (a collection may then take it out of a remembered set in which it no
// longer holds anything young); in the remembered set of every generation below its own (that
// barrier's quick test); and an extra root (GC_AddExtraRoot), which no collection takes out of a set.
inline constexpr uint32_t kObjectFlagExactHolder = 256;
inline constexpr uint32_t kObjectFlagHolderInAllSets = 512;
inline constexpr uint32_t kObjectFlagExtraRoot = 1024;

// Makes an object's deferred fields (see kObjectFlagFieldsDeferred) when `id` names one of them or is
// kAllDeferredFields. True when the object surely has no own property under `id` (a real id), fields
// made or not.
using DeferredFieldsMaker = bool (*)(PLObjectBase* object, int32_t id);
inline constexpr int32_t kAllDeferredFields = INT32_MIN;
// Installed once by the module that defers fields, before it defers any.
void Object_SetDeferredFieldsMaker(DeferredFieldsMaker maker);

// Native property callbacks of the object runtime (by name).
using GetOwnPropertyFn = void (*)(PLObjectBase* object, RValue* result, const char* name);
// Returns 1 defined, 0 rejected, 2 rejected with the throw flag set.
using PutPropertyFn = int (*)(PLObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
using DeletePropertyFn = void (*)(PLObjectBase* object, RValue* result, const char* name, bool strict);

// Property map: id -> value cell, open addressing with robin-hood linear probing.
// hash(k) = (1 + k * 0x9E3779B1 mod 2^32) & 0x7FFFFFFF, with 0 marking an empty entry; a key whose hash
// works out to 0 is stored under hash 1 (keys are compared as well as hashes, so nothing collides).
// Capacity starts at 8 and doubles when an insert finds the count above 60% of the capacity.
class IntHashMap {
public:
    struct Entry {
        RValue* value; // the property's cell
        int32_t key;   // the variable id
        uint32_t hash; // 0: empty
    };

    static constexpr int32_t kInitialCapacity = 8;

    int32_t capacity;
    int32_t count;
    int32_t mask;
    int32_t threshold;
    Entry* entries; // zeroed block from the memory manager

    // An empty map; the capacity is rounded up to a power of two, at least 8.
    static IntHashMap* Create(int32_t capacity = kInitialCapacity);
    // Frees the entry block and the map (not the cells).
    static void Destroy(IntHashMap* map);

    static uint32_t Hash(int32_t key);

    // Index of the entry for key, or -1.
    int32_t Find(int32_t key) const;
    // Inserts or replaces the cell of key.
    void Insert(int32_t key, RValue* cell);
    void Grow();
    // Removes the entry at index (backward-shift deletion keeps every other key reachable). The cell is
    // not touched; the caller owns it.
    void RemoveAt(int32_t index);

    // Walks entries in index order: returns the entry at or after *cursor with a positive hash (its
    // key in *key) and advances *cursor past it; null at the end. Start with *cursor = 0.
    Entry* Next(int32_t* cursor, int32_t* key);
    // Like Next, but also empties the entry it returns (used when the whole map is released).
    bool TakeNext(int32_t* cursor, int32_t* key, RValue** cell);
    // Empties every entry (count 0), keeping the capacity.
    void Clear();
};

// The map that successive AddNewSlot calls with a fixed list of ids give an empty map of the initial
// capacity (robin-hood placement depends only on the keys, their order and the capacity): worked out
// once for the list, then copied into each new object's map by PLObjectBase::AddNewSlots.
class NewSlotLayout {
public:
    // The most ids the initial capacity takes before an insert grows it.
    static constexpr int32_t kMaxIds = 5;

    // Works the layout out for the ids unless it holds them already. False, leaving the layout
    // unusable, for more than kMaxIds ids or an id given twice.
    bool Prepare(const int32_t* ids, int32_t count) {
        if (count == m_count) {
            int32_t i = 0;
            while (i < count && ids[i] == m_ids[i]) ++i;
            if (i == count) return true;
        }
        return Make(ids, count);
    }
    // The ids of the layout; -1 when none is prepared.
    int32_t Count() const { return m_count; }
    int32_t Id(int32_t i) const { return m_ids[i]; }

private:
    friend class PLObjectBase;
    bool Make(const int32_t* ids, int32_t count);

    int32_t m_count = -1;
    int32_t m_ids[kMaxIds] = {};
    int8_t m_entryOf[kMaxIds] = {}; // the entry index that id i lands on
    bool m_inlineKeys = false;      // every id fits an inline key
    IntHashMap::Entry m_entries[IntHashMap::kInitialCapacity] = {}; // cell pointers null
};

// Value cells: 16-byte cells from a private pool with 1 MiB pages; released cells are reused.
RValue* ValueCell_Alloc();
void ValueCell_Free(RValue* cell);
// Frees many cells at once (null entries skipped), as ValueCell_Free on each from the last entry to
// the first, so that the first entry is handed out again first. From 64 cells on the array is sorted
// by address first: a collection frees cells in no useful order, and reusing them by ascending
// address keeps the allocations that follow on neighbouring cache lines.
void ValueCell_FreeMany(RValue** cells, size_t count);
size_t ValueCell_PoolFreeBytes();
// Bytes of the cells handed out and not freed.
size_t ValueCell_PoolBytesInUse();
// Sorts pointers by ascending address (a radix sort from 64 entries).
void SortByAddress(void** pointers, size_t count);

// What only a few objects use, kept beside the object instead of in it: the native property
// callbacks of the object runtime, the regular-expression data, the weak references that point at
// the object and the scope link. An object points at a block of its own (made at its first write,
// freed with the object) or at a shared block, a static table of callbacks that many objects use at
// once: a shared block is never written or freed, and an object that writes into it gets a copy of
// its own first.
struct PLObjectExtra {
    GetOwnPropertyFn getOwnPropertyFn = nullptr;
    DeletePropertyFn deletePropertyFn = nullptr;
    PutPropertyFn putPropertyFn = nullptr;
    void* regex = nullptr;
    void* regexExtra = nullptr;
    CWeakRef** weakRefs = nullptr; // from the memory manager
    // The next object of a chain of scopes (the global object's).
    PLObjectBase* scopeLink = nullptr;
    // The slot array (slotCount entries), which only a few kinds of object have.
    RValue* slots = nullptr;
    uint32_t weakRefCount = 0;
    // The text maker's stamp (see ValueText_NextStamp).
    int32_t printStamp = 0;
    bool shared = false;
};

// An object's default value kind in one byte: the kinds' codes below 255 as themselves, VALUE_UNSET
// as 255. Reads and writes as the kind.
class PackedKind {
public:
    PackedKind(uint32_t kind) : m_code(Encode(kind)) {} // NOLINT: stands for the kind
    PackedKind& operator=(uint32_t kind) {
        m_code = Encode(kind);
        return *this;
    }
    operator uint32_t() const { return m_code == kUnsetCode ? static_cast<uint32_t>(VALUE_UNSET) : m_code; }

private:
    static constexpr uint8_t kUnsetCode = 0xFF;
    static uint8_t Encode(uint32_t kind) { return kind < kUnsetCode ? static_cast<uint8_t>(kind) : kUnsetCode; }
    uint8_t m_code;
};

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    virtual RValue* GetSlotForRead(int32_t id) = 0;
    virtual RValue* GetSlotForWrite(int32_t id) = 0;
};

class PLObjectBase : public CInstanceBase {
public:
    // Every pointer null, flags 1, slotCount as given (no slot array allocated),
    // createdAt the collection counter, tableSlot -1, the default kind as given, the rest 0. Does not
    // register the object with the collector: PLObjectBase_Create and the subclass constructors do.
    PLObjectBase(int32_t slotCount, uint32_t defaultKind);
    // Releases contents: property cells (back to the cell pool), the map, the slot array, the side
    // block, the compiled expression; prototype null and counts 0.
    ~PLObjectBase() override;

    PLObjectBase(const PLObjectBase&) = delete;
    PLObjectBase& operator=(const PLObjectBase&) = delete;

    RValue* GetSlotForRead(int32_t id) override;
    RValue* GetSlotForWrite(int32_t id) override;

    // Collector operations (marking, releasing contents on the main thread or on the collector thread,
    // clearing weak references before freeing).
    virtual bool Mark(uint32_t* bitmap, int32_t bitCount);
    virtual bool MarkSelf(uint32_t* bitmap, int32_t bitCount);
    virtual bool MarkChildren(uint32_t* bitmap, int32_t bitCount);
    virtual void Free(bool keepMap);
    virtual void FreeOnThread(bool keepMap, void* deferList);
    virtual void PreFree();

    // The slot array entry when there is a slot array and 0 <= id < slotCount, else FindOrAddSlot (an
    // id outside the slot array, which may come from script data, is served by the property map).
    RValue* GetSlot(int32_t id);
    // The slot array entry (same bounds rule as GetSlot), else FindSlot.
    RValue* PeekSlot(int32_t id);
    // Own property map only; null when absent.
    RValue* FindSlot(int32_t id);
    // Own property map; an absent property is created with defaultKind and a zero payload.
    RValue* FindOrAddSlot(int32_t id);
    // FindOrAddSlot for an id the caller knows the map does not hold (each field's first write into
    // a new object): the new cell is inserted without looking for the id first.
    RValue* AddNewSlot(int32_t id);
    // AddNewSlot on each id of a prepared layout in order, in one go: the same map and entries as the
    // successive calls, each new cell holding defaultKind; cells[i] receives the cell of id i. The cells
    // are the object's inline cells (in id order) when none of those is in use and the layout has at
    // most kInlineCells ids, else pool cells taken in id order. A map that is not empty at the initial
    // capacity takes the successive calls; an empty or unprepared layout adds nothing.
    void AddNewSlots(const NewSlotLayout& layout, RValue** cells);
    // The name's id (registered when new), then GetSlot.
    RValue* GetSlotByName(const char* name);
    // Null when the name is not a known variable name; otherwise the slot entry or FindOrAddSlot.
    RValue* FindSlotByName(const char* name);
    // An own property (not the prototype's) whose cell is not unset.
    bool HasProperty(const char* name);
    bool IsExtensible() const { return (flags & kObjectFlagExtensible) != 0; }
    bool FieldsDeferred() const { return (flags & kObjectFlagFieldsDeferred) != 0; }
    // Has the installed maker make the deferred fields when `id` names one of them (see
    // kObjectFlagFieldsDeferred); true when the maker answered that the object has no own property
    // under `id`.
    bool MakeDeferredFields(int32_t id);

    // Removes an own property: its value is released and its cell returned to the pool (an inline
    // cell becomes free for the object's next AddNewSlots). False when the object has no such property
    // in its map.
    bool RemoveProperty(int32_t id);

    // AddNewSlot's own case while the object keeps its properties inline: the next inline cell, holding
    // defaultKind, under an id the object does not hold, when the object has no map, one cell free and
    // no deferred fields, and the id fits the inline keys; null, with nothing done, otherwise.
    __attribute__((always_inline)) RValue* AddInlineSlot(int32_t id) {
        const int32_t n = inlineCount;
        if (properties || !inlineFields || n >= kInlineCells || (flags & kObjectFlagFieldsDeferred) ||
            inlineCellsInUse != (1u << n) - 1 || !FitsInlineKey(id))
            return nullptr;
        RValue* cell = &inlineCells[n];
        cell->i64 = 0;
        cell->flags = 0;
        cell->kind = defaultKind;
        inlineKeys[n] = static_cast<uint16_t>(static_cast<uint32_t>(id) - kInlineKeyBase);
        inlineCellsInUse = static_cast<uint8_t>(inlineCellsInUse | (1u << n));
        inlineCount = static_cast<uint8_t>(n + 1);
        return cell;
    }

    // Lets a fresh object keep its first properties (up to kInlineCells) in its inline cells under
    // inlineKeys, without a property map: see inlineFields. A revived object lets go of the emptied
    // map it kept from its last life. Nothing for an object that has any property already.
    void UseInlineFields();
    // The property map, made first when the object keeps its properties inline: the map that adding
    // them one after the other would have made (null when the object has no properties and no map).
    // Code that walks or reads the map directly goes through this.
    IntHashMap* Map() {
        if (!properties && inlineCount != 0) [[unlikely]]
            MakeMap();
        return properties;
    }
    // The number of own properties, inline or in the map (deferred fields made first).
    int32_t OwnPropertyCount() {
        if (flags & kObjectFlagFieldsDeferred) [[unlikely]]
            MakeDeferredFields(kAllDeferredFields);
        return properties ? properties->count : inlineCount;
    }

    // The add family: nothing when the object is not extensible; otherwise resolves the name as
    // GetSlotByName does, releases the cell's old contents, stores the value and writes the attribute
    // flags into the value's flags word.
    void AddString(const char* name, const char* text, uint32_t attributes);
    void AddValue(const char* name, const RValue* value, uint32_t attributes);
    void AddInt(const char* name, int64_t value, uint32_t attributes);
    void AddReal(const char* name, double value, uint32_t attributes);
    void AddObject(const char* name, PLObjectBase* object, uint32_t attributes);
    // Owned when attributes has kValueFlagOwned.
    void AddPtr(const char* name, void* pointer, uint32_t attributes);
    void AddBool(const char* name, bool value, uint32_t attributes);

    // The value cells kept inside the object (see inlineCells below).
    static constexpr int32_t kInlineCells = 4;
    // Ids of properties kept inline are held less this (user variable ids start there), in 16 bits.
    static constexpr uint32_t kInlineKeyBase = 100000;
    static constexpr uint32_t kMostInlineKey = 0xFFFE;
    // The one inline key no property id gives (FitsInlineKey refuses its id): a cell under it is no
    // property. While an object's fields are deferred (kObjectFlagFieldsDeferred), its maker may keep a
    // value of its own in a cell under this key; every look at the properties makes the fields first.
    static constexpr uint16_t kHiddenInlineKey = 0xFFFF;

    // Fields (the order is the engine's; subclasses append their own).
    // nextFree links a parked object into its type's reuse list. A live object never uses it: while
    // it keeps properties inline, the same word holds their ids (see inlineFields).
    union {
        PLObjectBase* nextFree = nullptr;
        uint16_t inlineKeys[kInlineCells];
    };
    PLObjectBase* prototype = nullptr;
    const char* className = nullptr;
    IntHashMap* properties = nullptr;
    // The side block (see PLObjectExtra); null while the object uses none of it. Read and written
    // through the accessors below.
    PLObjectExtra* extra = nullptr;
    // Entries of the slot array (which holds exactly that many).
    int32_t slotCount = 0;
    uint32_t markStamp = 0;
    uint32_t createdAt = 0;
    int32_t tableSlot = -1;
    uint16_t flags = kObjectFlagExtensible; // kObjectFlag bits
    int8_t generation = 0;                  // the collector's generation, 0 to 4
    int8_t objectType = OBJECT_TYPE_PLAIN;  // an ObjectType code, 0 to kObjectTypeCount - 1

    // Value cells inside the object, handed out by AddNewSlots to a fresh object's first fields so that
    // they share the object's cache lines. The map points at them as at pool cells; bit i of
    // inlineCellsInUse is set while cell i belongs to a property. An inline cell never goes to the pool.
    // On the collector thread a cell's value may wait in the defer list after its bit was cleared: the
    // main thread releases those values before a dead object is parked (and so may be revived) or
    // deleted.
    uint8_t inlineCellsInUse = 0;
    // With inlineFields set and no map, the object's properties are inline cells 0 to inlineCount - 1
    // under the ids kInlineKeyBase + inlineKeys[i], in the order they were added (so inlineCellsInUse
    // has their bits). The map is made from them, in that order, when a property is added beyond
    // kInlineCells or with an id outside the keys' range, one is removed, or code asks for the map
    // (Map): the same map, entry for entry, as the adds would have made, holding the same cells;
    // inlineCount is 0 (and nextFree null) from then on. An object without inlineFields always has
    // inlineCount 0.
    uint8_t inlineFields = 0;
    uint8_t inlineCount = 0;
    PackedKind defaultKind = VALUE_UNSET;
    RValue inlineCells[kInlineCells] = {};

    // The side block's contents; null or 0 when the object has no side block.
    GetOwnPropertyFn GetOwnPropertyFunction() const { return extra ? extra->getOwnPropertyFn : nullptr; }
    PutPropertyFn PutPropertyFunction() const { return extra ? extra->putPropertyFn : nullptr; }
    DeletePropertyFn DeletePropertyFunction() const { return extra ? extra->deletePropertyFn : nullptr; }
    void* Regex() const { return extra ? extra->regex : nullptr; }
    void* RegexExtra() const { return extra ? extra->regexExtra : nullptr; }
    CWeakRef** WeakRefs() const { return extra ? extra->weakRefs : nullptr; }
    PLObjectBase* ScopeLink() const { return extra ? extra->scopeLink : nullptr; }
    // The slot array; null when the object has none.
    RValue* Slots() const { return extra ? extra->slots : nullptr; }
    // Null needs no side block: nothing is made for it.
    void SetSlots(RValue* array) {
        if (array || (extra && !extra->shared)) OwnExtra().slots = array;
    }
    int32_t PrintStamp() const { return extra ? extra->printStamp : 0; }
    // 0 needs no side block: nothing is made for it.
    void SetPrintStamp(int32_t stamp) {
        if (stamp != 0 || (extra && !extra->shared)) OwnExtra().printStamp = stamp;
    }
    // Null needs no side block: nothing is made for it.
    void SetScopeLink(PLObjectBase* link) {
        if (link || (extra && !extra->shared)) OwnExtra().scopeLink = link;
    }
    uint32_t WeakRefCount() const { return extra ? extra->weakRefCount : 0; }
    // Sets one callback in a side block of the object's own.
    void SetGetOwnPropertyFunction(GetOwnPropertyFn fn) { OwnExtra().getOwnPropertyFn = fn; }
    // Takes the three callbacks of a shared block: the object points at it unless it has a block of
    // its own (which then receives copies of them).
    void UsePropertyFunctions(const PLObjectExtra& shared);
    // The object's own side block, made first (copying a shared block's callbacks) when it has none.
    PLObjectExtra& OwnExtra();
    // Lets go of the side block (an own block is freed, with its weak-reference list).
    void ReleaseExtra();

    // True when cell is one of this object's inline cells.
    bool IsInlineCell(const RValue* cell) const {
        return reinterpret_cast<uintptr_t>(cell) - reinterpret_cast<uintptr_t>(inlineCells) < sizeof(inlineCells);
    }
    // Gives a property's cell back after its value was released (or handed to the defer list): an
    // inline cell is marked free, a pool cell goes back to the pool.
    void ReturnCell(RValue* cell) {
        if (IsInlineCell(cell)) inlineCellsInUse &= static_cast<uint8_t>(~(1u << (cell - inlineCells)));
        else ValueCell_Free(cell);
    }

protected:
    // A new cell holding defaultKind and a zero payload.
    RValue* NewCell();
    // The map is made at the first look-up or add unless the object keeps its properties inline.
    void PrepareStorage() {
        if (!properties && !inlineFields) properties = IntHashMap::Create();
    }
    // Makes the map from the inline properties, in the order they were added.
    void MakeMap();
    // A new cell under an id the object does not hold: an inline cell while the object keeps its
    // properties inline and one is free, else a pool cell in the map (made first when needed).
    RValue* InsertNewCell(int32_t id);
    static bool FitsInlineKey(int32_t id) {
        return static_cast<uint32_t>(id) - kInlineKeyBase <= kMostInlineKey;
    }
    // Stores a cell with the value of the prototype's cell (references taken) under id.
    RValue* ShadowPrototypeCell(int32_t id, const RValue* inherited);
    // Releases a value held in a cell or slot and resets it to undefined.
    static void ReleaseCell(RValue* cell);
};

// The look-ups every property access makes, inline.

inline uint32_t IntHashMap::Hash(int32_t key) {
    uint32_t h = (1u + static_cast<uint32_t>(key) * 0x9E3779B1u) & 0x7FFFFFFFu;
    // 0 marks an empty entry: the one key class that hashes to 0 is kept under 1 instead.
    return h | static_cast<uint32_t>(h == 0);
}

inline int32_t IntHashMap::Find(int32_t key) const {
    return robin_hood::Find(*this, Hash(key), [key](const Entry& e) { return e.key == key; });
}

inline RValue* PLObjectBase::FindSlot(int32_t id) {
    if (!properties) {
        // A deferred object keeps its fields inline, before and after they are made.
        if (flags & kObjectFlagFieldsDeferred) [[unlikely]]
            if (MakeDeferredFields(id)) return nullptr;
        const uint32_t key = static_cast<uint32_t>(id) - kInlineKeyBase;
        for (int32_t i = 0; i < inlineCount; ++i)
            if (inlineKeys[i] == key) return &inlineCells[i];
        return nullptr;
    }
    int32_t index = properties->Find(id);
    return index >= 0 ? properties->entries[index].value : nullptr;
}

inline RValue* PLObjectBase::PeekSlot(int32_t id) {
    if (RValue* slots = Slots(); slots && static_cast<uint32_t>(id) < static_cast<uint32_t>(slotCount))
        return &slots[id];
    return FindSlot(id);
}

// Creates an object (from the type's reuse list when it has one): see the .cpp for the steps.
PLObjectBase* PLObjectBase_Create(int32_t slotCount, uint32_t defaultKind, int32_t objectType, bool allocateSlots);

PLObjectBase* PLObjectBase_GetPrototype(PLObjectBase* object);
PLObjectBase* PLObjectBase_SetPrototype(PLObjectBase* object, PLObjectBase* prototype);

// Nothing for null or a locked class name; otherwise sets the name and locks it.
void PLObjectBase_SetClassName(PLObjectBase* object, const char* name);

// Releases all contents. keepMap: a map of capacity 8 is emptied and kept for reuse (a larger one is
// freed). A non-null deferList (collector thread) receives the cells holding strings or arrays instead
// of releasing them. The side block is left alone.
void PLObjectBase_FreeSlots(PLObjectBase* object, bool keepMap, void* deferList);

// Parks a dead object of type 0, 2 or 4 (contents already released) on its type's reuse list.
void PLObjectBase_Park(PLObjectBase* object);
// A dead plain struct (already out of the collector's table) whose release touches no other object:
// no property map, no side block of its own (no weak references, slot array or scope link), inline
// cells holding numbers, nil, booleans, objects or strings. Its strings are released (main thread),
// its cells emptied and it is parked at once: true. False, with nothing done, for any other object.
bool PLObjectBase_ParkIfSimple(PLObjectBase* object);
// Deletes every parked object and empties the lists, the kept arrays' too (shutdown).
void PLObjectBase_FreeReuseLists();
// Number of objects parked for a type (for tests and statistics).
int PLObjectBase_ReuseListLength(int32_t objectType);

// The game's instance-variable count: the slot count of new structs.
int32_t Object_GetInstanceVariableCount();
void Object_SetInstanceVariableCount(int32_t count);
