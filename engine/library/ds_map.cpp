/*
 * Implements a map from script values to script values, plus the table helpers through which
 * engine code makes, finds and destroys maps. CDS_Map turns a key into a 32-bit hash and
 * IntKeyHash stores nodes under that number; different keys can share one, so FindNode compares
 * the keys themselves afterwards. Nodes start in one list sorted by bucket, move to a bucket array
 * as the count grows, and gain a lookup index when there are many, with the same iteration order
 * in all three forms. A stored node never moves in memory. Clearing a map destroys the structures
 * its marked values own, under DsMutex.
 */
#include "engine/library/ds_map.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/base/crc32.h"
#include "engine/base/memory_manager.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value_conversion.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_slots.h"
#include "engine/library/ds_tables.h"

namespace {

// Works on the bytes of the double, so numbers of different kinds must be converted first: int32
// 3, int64 3 and real 3.0 then share one hash and can find each other's entries.
uint32_t HashReal(double d) { return Crc32_Compute(&d, sizeof d); }

// Only CDS_Map::Set asks this; Add and Replace take a key of any kind. Among objects only methods
// pass.
bool IsLegalSetKey(const RValue* key) {
    switch (key->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return true;
    case VALUE_OBJECT:
        return key->obj && key->obj->objectType == OBJECT_TYPE_METHOD;
    default:
        return false;
    }
}

// DS_Compare(stored, key) == 0, with the two common cases answered here: two plain reals that are
// equal (which the comparison takes as equal whatever the precision) and one shared string record.
inline bool SameKey(const RValue* stored, const RValue* key) {
    // The whole kind word is compared, marks included. NaN, mixed number kinds and equal texts in
    // two separate records fail the shortcuts and go on to DS_Compare.
    if (stored->kind == key->kind) {
        if (key->kind == VALUE_REAL && stored->real == key->real) return true;
        if (key->kind == VALUE_STRING && stored->str == key->str) return true;
    }
    return DS_Compare(stored, key) == 0;
}

int32_t BucketCountFor(int32_t requested) {
    // A positive count is used as given (mask = count - 1, so only a power of two reaches every bucket,
    // and `hash & mask` never passes the last bucket); 0 or below gives one bucket, and counts above
    // the limit give the limit.
    return requested > 0 ? std::min(requested, CDS_Map::kMaxBuckets) : 1;
}

} // namespace

// Lookup compares a key only with nodes of the same hash, so two keys that should match must hash
// alike here. A change to one number kind has to be made to all of them.
uint32_t DsMap_HashKey(const RValue* key) {
    switch (key->Kind()) {
    case VALUE_REAL:
        return HashReal(key->real);
    case VALUE_STRING:
        // A record keeps its text's CRC once computed; no record hashes as no text.
        return key->str ? key->str->TextHash() : Crc32_ComputeText(nullptr);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_MATRIX:
    case VALUE_ACCESSOR:
        // These kinds hash by the pointer and not by contents: changing an array used as a key
        // does not change its hash, and a second array with equal items normally hashes
        // differently.
        return Crc32_Compute(&key->ptr, sizeof key->ptr);
    case VALUE_INT32:
        return HashReal(static_cast<double>(key->i32));
    case VALUE_INT64:
        return HashReal(static_cast<double>(key->i64));
    case VALUE_BOOL:
        return HashReal(RValue_ToReal(key));
    case VALUE_NULL:
        return HashReal(0.0);
    case VALUE_ITERATOR:
        return HashReal(static_cast<double>(key->word));
    default: // undefined, unset and anything unknown
        // All such keys share hash 0 and so bucket 0; SameKey still tells them apart.
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------------
// DsMapEntry

void DsMapEntry::SetKey(DS_GCProxy* proxy, const RValue* k) { DsSlot_Overwrite(proxy, &key, k); }

void DsMapEntry::SetValue(DS_GCProxy* proxy, const RValue* v) { DsSlot_Overwrite(proxy, &value, v); }

// ---------------------------------------------------------------------------------------------------
// IntKeyHash

namespace {

// Bucket blocks of the spare size, kept for the next table made on this thread.
struct SpareBucketBlocks {
    // The length must equal kMaxSpareBlocks, which the static_assert in MoveToBuckets enforces.
    void* blocks[16] = {};
    // Entries 0 to count - 1 hold blocks, used as a stack: the last one put back is the first one
    // taken.
    int32_t count = 0;
    ~SpareBucketBlocks() {
        while (count > 0) MemoryManager_Free(blocks[--count]);
    }
};
// One pool per thread, so taking and returning blocks needs no lock. The destructor frees what is
// left when the thread ends.
thread_local SpareBucketBlocks t_spareBlocks;

// One block holds the bucket array and, behind it, one occupancy bit per bucket in 64-bit words.
// For 100 buckets that is (100 + 63) / 64 = 2 words, 16 bytes after the buckets.
size_t BlockBytes(int32_t bucketCount) {
    const size_t words = (static_cast<size_t>(bucketCount) + 63) / 64;
    return sizeof(IntKeyHash::Bucket) * static_cast<size_t>(bucketCount) + sizeof(uint64_t) * words;
}

} // namespace

// Called by Insert while the nodes are still in the single list. If there is no memory the list is
// left intact, the table goes on with it, and the next Insert tries again.
bool IntKeyHash::MoveToBuckets() {
    static_assert(kMaxSpareBlocks == sizeof(SpareBucketBlocks::blocks) / sizeof(void*));
    const int32_t bucketCount = mask + 1;
    void* block;
    if (bucketCount == kSpareBucketCount && t_spareBlocks.count > 0)
        block = t_spareBlocks.blocks[--t_spareBlocks.count];
    else
        block = MemoryManager_Alloc(BlockBytes(bucketCount), __FILE__, __LINE__, false);
    if (!block) return false;
    buckets = static_cast<Bucket*>(block);
    occupied = reinterpret_cast<uint64_t*>(buckets + bucketCount);
    // Only the bitmap is zeroed. Bucket heads and tails hold leftovers until their bit is set, so
    // code must test the bit before it reads a bucket.
    std::memset(occupied, 0, sizeof(uint64_t) * static_cast<size_t>(WordCount()));
    // In iteration order, so each bucket's chain keeps its order.
    Node* node = listHead;
    listHead = listTail = nullptr;
    while (node) {
        // Read before BucketInsert, which overwrites node->next.
        Node* next = node->next;
        BucketInsert(node);
        node = next;
    }
    return true;
}

// Frees the block but none of the nodes in it, so Clear has to run first. The bitmap lies in the
// same block and goes with it.
void IntKeyHash::FreeBlock() {
    if (!buckets) return;
    if (mask + 1 == kSpareBucketCount && t_spareBlocks.count < kMaxSpareBlocks)
        t_spareBlocks.blocks[t_spareBlocks.count++] = buckets;
    else
        MemoryManager_Free(buckets);
    buckets = nullptr;
    occupied = nullptr;
}

// No bucket memory is taken here. The mask is fixed now because the small list is already sorted
// by bucket number.
IntKeyHash::IntKeyHash(int32_t bucketCount) : mask(bucketCount - 1) {}

IntKeyHash::~IntKeyHash() {
    Clear();
    FreeBlock();
}

// Returns the first occupied bucket at or after i, or the bucket count when there is none. For i =
// 70 it starts in word 1 and shifts the mask left by 6, which drops buckets 64 to 69.
uint32_t IntKeyHash::OccupiedFrom(uint32_t i) const {
    const uint32_t end = static_cast<uint32_t>(mask) + 1;
    // Next passes the last bucket plus one, which may lie beyond the bitmap.
    if (i >= end) return end;
    uint32_t word = i >> 6;
    uint64_t bits = occupied[word] & (~uint64_t{0} << (i & 63));
    const uint32_t words = static_cast<uint32_t>(WordCount());
    while (!bits) {
        if (++word == words) return end;
        bits = occupied[word];
    }
    return (word << 6) + static_cast<uint32_t>(std::countr_zero(bits));
}

// The mirror of OccupiedFrom: the last occupied bucket at or below i, or -1. For i = 70 the mask
// keeps bits 0 to 6 of word 1; if bucket 69 is the highest one set, 58 leading zeros give 64 + 63
// - 58 = 69.
int64_t IntKeyHash::OccupiedUpTo(uint32_t i) const {
    int64_t word = i >> 6;
    uint64_t bits = occupied[word] & (~uint64_t{0} >> (63 - (i & 63)));
    while (!bits) {
        if (--word < 0) return -1;
        bits = occupied[word];
    }
    return word * 64 + 63 - std::countl_zero(bits);
}

// A node comes back fully zeroed from either source, so its key and value can be copied into
// without clearing them first.
IntKeyHash::Node* IntKeyHash::NewNode() {
    Node* node = spareNodes;
    if (!node) return static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true));
    spareNodes = node->next;
    --spareCount;
    std::memset(static_cast<void*>(node), 0, sizeof(Node));
    return node;
}

// The entry must be released before this call, since NewNode wipes a spare node without looking at
// it. The next field serves as the pool's link.
void IntKeyHash::FreeNode(Node* node) {
    if (spareCount >= kMaxSpareNodes) {
        MemoryManager_Free(node);
        return;
    }
    node->next = spareNodes;
    spareNodes = node;
    ++spareCount;
}

void IntKeyHash::FreeSpareNodes() {
    while (Node* node = spareNodes) {
        spareNodes = node->next;
        MemoryManager_Free(node);
    }
    spareCount = 0;
}

void IntKeyHash::ListInsert(Node* node) {
    // After the last node of the same or an earlier bucket.
    const uint32_t bucket = BucketOf(node);
    // The walk starts at the tail and passes only strictly later buckets, so nodes of one bucket
    // keep their insertion order. With buckets 3, 7, 9 in the list, a new node for bucket 3 lands
    // between 3 and 7.
    Node* before = listTail;
    while (before && BucketOf(before) > bucket) before = before->previous;
    node->previous = before;
    node->next = before ? before->next : listHead;
    if (node->next)
        node->next->previous = node;
    else
        listTail = node;
    if (before)
        before->next = node;
    else
        listHead = node;
}

void IntKeyHash::BucketInsert(Node* node) {
    const uint32_t i = BucketOf(node);
    Bucket& b = buckets[i];
    node->next = nullptr;
    // The bit decides, not b.head, which may be stale. An empty bucket gets its bit and a new
    // head; otherwise the node joins after the tail.
    if (Occupied(i)) {
        node->previous = b.tail;
        b.tail->next = node;
    } else {
        occupied[i >> 6] |= uint64_t{1} << (i & 63);
        node->previous = nullptr;
        b.head = node;
    }
    b.tail = node;
}

// Does not look for an existing node with this key: several map keys may share a hash, and keeping
// the map keys unique is up to CDS_Map.
IntKeyHash::Node* IntKeyHash::Insert(int32_t key) {
    Node* node = NewNode();
    node->key = key;
    if (!buckets && count >= kListMaximum) MoveToBuckets();
    if (buckets)
        BucketInsert(node);
    else
        ListInsert(node);
    ++count;
    // count already includes the new node, and BuildIndex walks all nodes, so only one of the two
    // may add it. If the index cannot be allocated, a later Insert above the threshold tries
    // again.
    if (index)
        IndexAdd(node);
    else if (count > IndexThreshold())
        BuildIndex();
    return node;
}

// Unlinks the node and releases its key and value without destroying a nested structure the value
// may own.
void IntKeyHash::Delete(Node* node) {
    // Must come before the node is released and recycled, as the index finds it by its key and its
    // sameKeyNext links.
    if (index) IndexRemove(node);
    Node** head = &listHead;
    Node** tail = &listTail;
    const uint32_t i = BucketOf(node);
    if (buckets) {
        head = &buckets[i].head;
        tail = &buckets[i].tail;
    }
    if (node->previous)
        node->previous->next = node->next;
    else
        *head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        *tail = node->previous;
    // An emptied bucket must lose its bit, or the next reader would follow its null head as if it
    // held nodes.
    if (buckets && !*head) occupied[i >> 6] &= ~(uint64_t{1} << (i & 63));
    DS_ReleaseValue(&node->entry.key);
    DS_ReleaseValue(&node->entry.value);
    FreeNode(node);
    // The index is dropped only when the table is empty; falling below the threshold keeps it, so
    // a count moving around that line does not rebuild it each time.
    if (--count == 0) DropIndex();
}

namespace {
// Frees directly and bypasses the spare pool, because Clear, its only caller, empties that pool
// right afterwards.
void FreeChain(IntKeyHash::Node* node) {
    while (node) {
        IntKeyHash::Node* next = node->next;
        DS_ReleaseValue(&node->entry.key);
        DS_ReleaseValue(&node->entry.value);
        MemoryManager_Free(node);
        node = next;
    }
}
} // namespace

// The bucket block survives, so a table that once moved to buckets stays in that form. Zeroing the
// bitmap is enough to empty it; the old heads and tails are no longer read.
void IntKeyHash::Clear() {
    // The index slots point at the nodes about to be freed.
    DropIndex();
    if (buckets) {
        if (count > 0) {
            // OccupiedFrom answers mask + 1 when nothing is left, which ends the loop.
            for (uint32_t i = OccupiedFrom(0); i <= static_cast<uint32_t>(mask); i = OccupiedFrom(i + 1))
                FreeChain(buckets[i].head);
            std::memset(occupied, 0, sizeof(uint64_t) * static_cast<size_t>(WordCount()));
        }
    } else {
        FreeChain(listHead);
        listHead = listTail = nullptr;
    }
    count = 0;
    FreeSpareNodes();
}

IntKeyHash::Node* IntKeyHash::First() const {
    if (!buckets) return listHead;
    const uint32_t i = OccupiedFrom(0);
    return i <= static_cast<uint32_t>(mask) ? buckets[i].head : nullptr;
}

IntKeyHash::Node* IntKeyHash::Next(const Node* node) const {
    // In the list form a null next is the true end; with buckets it only ends the chain, and the
    // search goes on from the following bucket.
    if (node->next || !buckets) return node->next;
    const uint32_t i = OccupiedFrom(BucketOf(node) + 1);
    return i <= static_cast<uint32_t>(mask) ? buckets[i].head : nullptr;
}

IntKeyHash::Node* IntKeyHash::Last() const {
    if (!buckets) return listTail;
    const int64_t i = OccupiedUpTo(static_cast<uint32_t>(mask));
    return i >= 0 ? buckets[i].tail : nullptr;
}

// An index pays off once chains are long, so the limit grows with the bucket count but never falls
// below kIndexMinimum. The product is formed in 64 bits so that a large bucket count cannot
// overflow it.
int64_t IntKeyHash::IndexThreshold() const {
    const int64_t perBuckets = kIndexChainLength * (static_cast<int64_t>(mask) + 1);
    return perBuckets > kIndexMinimum ? perBuckets : kIndexMinimum;
}

IntKeyHash::Node* IntKeyHash::FirstWithKey(int32_t key) const {
    if (index) {
        const IndexSlot* slot = FindSlot(static_cast<uint32_t>(key));
        // For an absent key FindSlot returns an empty slot, whose null node is the right answer.
        return slot->node;
    }
    Node* node = listHead;
    if (buckets) {
        const uint32_t i = static_cast<uint32_t>(key) & static_cast<uint32_t>(mask);
        node = Occupied(i) ? buckets[i].head : nullptr;
    }
    // The chain holds every hash that falls into this bucket, so the full key is compared. In the
    // list form this walks all nodes.
    for (; node; node = node->next)
        if (node->key == key) return node;
    return nullptr;
}

// Both ways give the nodes of one key in chain order, so building or dropping the index never
// changes which entry a lookup meets first.
IntKeyHash::Node* IntKeyHash::NextWithKey(const Node* node) const {
    if (index) return node->sameKeyNext;
    for (Node* n = node->next; n; n = n->next)
        if (n->key == node->key) return n;
    return nullptr;
}

// The index is linear probing from a multiplicative spread of the key, kept at most three quarters
// full; a removed key's slot is refilled by shifting later slots of its probe run back, so there are
// no tombstones. Without memory for it the table simply goes on without an index.
namespace {

inline uint32_t IndexHome(uint32_t key, uint32_t indexMask) {
    return static_cast<uint32_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32) & indexMask;
}

} // namespace

// Returns the slot of the key, or the empty slot where it would go. The loop ends because the
// index is kept at most three quarters full, so there is an empty slot to meet.
IntKeyHash::IndexSlot* IntKeyHash::FindSlot(uint32_t key) const {
    for (uint32_t i = IndexHome(key, indexMask);; i = (i + 1) & indexMask) {
        IndexSlot* slot = &index[i];
        if (!slot->node || slot->key == key) return slot;
    }
}

void IntKeyHash::IndexAdd(Node* node) {
    node->sameKeyNext = nullptr;
    IndexSlot* slot = FindSlot(static_cast<uint32_t>(node->key));
    if (slot->node) {
        // Nodes are appended at their chain's tail, so the new node is the last one with its key.
        Node* last = slot->node;
        while (last->sameKeyNext) last = last->sameKeyNext;
        last->sameKeyNext = node;
        return;
    }
    slot->node = node;
    slot->key = static_cast<uint32_t>(node->key);
    // Counts distinct keys, not nodes. With 128 slots the limit is 96, so the 97th key makes the
    // index grow.
    if (++indexKeys > static_cast<int32_t>((indexMask + 1) / 4 * 3)) GrowIndex();
}

// The node must be in the index, since the walk below has no stop for a missing one. Only the
// removal of a key's last node empties a slot.
void IntKeyHash::IndexRemove(Node* node) {
    IndexSlot* slot = FindSlot(static_cast<uint32_t>(node->key));
    if (slot->node != node) {
        Node* before = slot->node;
        while (before->sameKeyNext != node) before = before->sameKeyNext;
        before->sameKeyNext = node->sameKeyNext;
        return;
    }
    if (node->sameKeyNext) {
        slot->node = node->sameKeyNext;
        return;
    }
    // The key's last node: empty the slot, then move back every later slot of the run that may sit
    // there (one whose home is not cyclically within (hole, slot]).
    uint32_t hole = static_cast<uint32_t>(slot - index);
    for (uint32_t i = (hole + 1) & indexMask; index[i].node; i = (i + 1) & indexMask) {
        const uint32_t home = IndexHome(index[i].key, indexMask);
        // Moves the slot when its home lies at or before the hole. With the hole at 10 and i = 12,
        // home 9 gives 3 >= 2 and moves; home 11 gives 1 >= 2 and stays, as a probe from 11 would
        // never look at 10.
        if (((i - home) & indexMask) >= ((i - hole) & indexMask)) {
            index[hole] = index[i];
            hole = i;
        }
    }
    index[hole].node = nullptr;
    --indexKeys;
}

void IntKeyHash::BuildIndex() {
    // Room for twice the present count before the first growth.
    uint32_t capacity = 128;
    while (capacity / 4 * 3 < static_cast<uint32_t>(count) * 2) capacity *= 2;
    // Zeroed memory is needed because a null node marks an empty slot. For 1000 nodes the loop
    // above stops at 4096 slots, where 3072 covers the wanted 2000. This room also means IndexAdd
    // cannot trigger growth while the nodes are being added below.
    index = static_cast<IndexSlot*>(
        MemoryManager_Alloc(sizeof(IndexSlot) * capacity, __FILE__, __LINE__, true));
    if (!index) return;
    indexMask = capacity - 1;
    indexKeys = 0;
    // In iteration order, so that each key's nodes are linked in chain order.
    for (Node* node = First(); node; node = Next(node)) IndexAdd(node);
}

void IntKeyHash::GrowIndex() {
    IndexSlot* old = index;
    const uint32_t oldCapacity = indexMask + 1;
    const uint32_t capacity = oldCapacity * 2;
    index = static_cast<IndexSlot*>(
        MemoryManager_Alloc(sizeof(IndexSlot) * capacity, __FILE__, __LINE__, true));
    if (!index) {
        // The old index is put back only so that DropIndex frees it; lookups then walk the chains.
        index = old;
        DropIndex();
        return;
    }
    indexMask = capacity - 1;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (!old[i].node) continue;
        // Keys in the old index are distinct, so the first empty slot will do without a key
        // comparison. Chains of equal keys hang on the nodes and move along with the slot.
        uint32_t j = IndexHome(old[i].key, indexMask);
        while (index[j].node) j = (j + 1) & indexMask;
        index[j] = old[i];
    }
    MemoryManager_Free(old);
}

// The nodes keep their old sameKeyNext values. NextWithKey reads them only while an index exists,
// and IndexAdd resets them when one is built again.
void IntKeyHash::DropIndex() {
    if (!index) return;
    MemoryManager_Free(index);
    index = nullptr;
    indexMask = 0;
    indexKeys = 0;
}

// ---------------------------------------------------------------------------------------------------
// CDS_Map

CDS_Map::CDS_Map() : hash(new IntKeyHash(kDefaultBuckets)) {}

CDS_Map::CDS_Map(int32_t bucketCount) : hash(new IntKeyHash(BucketCountFor(bucketCount))) {}

CDS_Map::~CDS_Map() {
    // Has to run while the hash is alive: it walks the nodes to destroy nested structures, which
    // the hash's own destructor does not do.
    Clear();
    delete hash;
    hash = nullptr;
    DS_DetachProxy(proxy);
}

// Either argument may be null. Must run before a collectable value is stored, since the proxy is
// what keeps it alive; the result is null while no value has needed one.
DS_GCProxy* CDS_Map::ProxyFor(const RValue* a, const RValue* b) {
    if ((a && DsValue_NeedsProxy(a->kind)) || (b && DsValue_NeedsProxy(b->kind)))
        DS_EnsureProxy(proxy, kDsKindMap, this);
    return proxy;
}

// h must be DsMap_HashKey(key). The loop passes over other keys that happen to share the hash.
IntKeyHash::Node* CDS_Map::FindNode(const RValue* key, uint32_t h) const {
    for (IntKeyHash::Node* node = hash->FirstWithKey(static_cast<int32_t>(h)); node; node = hash->NextWithKey(node))
        if (SameKey(&node->entry.key, key)) return node;
    return nullptr;
}

// The caller has already made sure that no equal key is present and has run ProxyFor, so the proxy
// exists when a value needs it.
void CDS_Map::AppendEntry(uint32_t h, const RValue* key, const RValue* value) {
    // Copied straight into the new node: key and value may live in an entry of this map, but nodes
    // never move, so inserting leaves them where they are. Only a collectable kind needs the proxy
    // held as a root while it is copied.
    IntKeyHash::Node* node = hash->Insert(static_cast<int32_t>(h));
    if (DsValue_NeedsProxy(key->kind) || DsValue_NeedsProxy(value->kind)) {
        GCRootScope root(proxy);
        RValue_Copy(&node->entry.key, key);
        RValue_Copy(&node->entry.value, value);
    } else {
        RValue_Copy(&node->entry.key, key);
        RValue_Copy(&node->entry.value, value);
    }
    node->entry.key.kind &= kKindMask; // keys carry no marks
}

// An equal key that is already present keeps its old value, and the answer is false.
bool CDS_Map::Add(const RValue* key, const RValue* value) {
    const uint32_t h = DsMap_HashKey(key);
    if (FindNode(key, h)) return false;
    ProxyFor(key, value);
    AppendEntry(h, key, value);
    return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out) {
    if (!IsLegalSetKey(key)) Error_Runtime("Illegal key type for ds_map");
    ProxyFor(key, value);
    const uint32_t h = DsMap_HashKey(key);
    if (IntKeyHash::Node* node = FindNode(key, h)) {
        // Taken before the store replaces the value. For a new key, out receives a copy of the new
        // value further down.
        if (out) DS_CopyOut(out, &node->entry.value);
        // A key holding the very string record already stored would be copied over itself: the
        // reference taken and released again, nothing else changed.
        const RValue& stored = node->entry.key;
        if (!(key->kind == VALUE_STRING && stored.kind == VALUE_STRING && stored.str == key->str &&
              stored.flags == key->flags)) {
            // The stored key is replaced along with the value, so an entry made with real 3 holds
            // an int32 3 after a Set with that key. Both share hash h, so the node stays in its
            // place.
            node->entry.SetKey(proxy, key);
            node->entry.key.kind &= kKindMask;
        }
        node->entry.SetValue(proxy, value);
        return;
    }
    if (out) DS_CopyOut(out, value);
    AppendEntry(h, key, value);
}

// Unlike Set, this leaves the stored key as it is and does no key check. A missing key is added,
// and the answer is false.
bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    const uint32_t h = DsMap_HashKey(key);
    IntKeyHash::Node* node = FindNode(key, h);
    if (!node) {
        Add(key, value);
        return false;
    }
    node->entry.SetValue(ProxyFor(nullptr, value), value);
    return true;
}

void CDS_Map::Delete(const RValue* key) {
    if (IntKeyHash::Node* node = FindNode(key, DsMap_HashKey(key))) hash->Delete(node);
}

// The entry stays valid while other keys are added, as nodes do not move; deleting it or clearing
// the map ends that.
DsMapEntry* CDS_Map::Find(const RValue* key) const {
    IntKeyHash::Node* node = FindNode(key, DsMap_HashKey(key));
    return node ? &node->entry : nullptr;
}

const RValue* CDS_Map::FindFirst() const {
    IntKeyHash::Node* node = hash->First();
    return node ? &node->entry.key : nullptr;
}

// Walks the entries from the front with DS_Compare and does not use the hash, so stepping through
// 1000 entries this way takes about 500,000 comparisons. Null means either that the key was last
// or that it is absent.
const RValue* CDS_Map::FindNext(const RValue* key) const {
    for (IntKeyHash::Node* node = hash->First(); node; node = hash->Next(node)) {
        if (DS_Compare(key, &node->entry.key) == 0) {
            IntKeyHash::Node* next = hash->Next(node);
            return next ? &next->entry.key : nullptr;
        }
    }
    return nullptr;
}

const RValue* CDS_Map::FindPrevious(const RValue* key) const {
    const IntKeyHash::Node* previous = nullptr;
    for (IntKeyHash::Node* node = hash->First(); node; node = hash->Next(node)) {
        if (DS_Compare(key, &node->entry.key) == 0) return previous ? &previous->entry.key : nullptr;
        previous = node;
    }
    return nullptr;
}

const RValue* CDS_Map::FindLast() const {
    const IntKeyHash::Node* node = hash->Last();
    return node ? &node->entry.key : nullptr;
}

void CDS_Map::Assign(const CDS_Map* source) {
    // A null source leaves the map unchanged, whereas CDS_List::Assign clears its list.
    if (!source || source == this) return;
    // Releases the former entries without destroying what their marks owned, unlike
    // CDS_Map::Clear.
    hash->Clear();
    if (!proxy && source->proxy) DS_EnsureProxy(proxy, kDsKindMap, this);
    GCRootScope root(proxy);
    for (IntKeyHash::Node* node = source->hash->First(); node; node = source->hash->Next(node)) {
        // Inserted without a search, since the source's keys are already distinct. The order can
        // differ from the source's when the two maps have different bucket counts.
        IntKeyHash::Node* copy = hash->Insert(static_cast<int32_t>(DsMap_HashKey(&node->entry.key)));
        RValue_Copy(&copy->entry.key, &node->entry.key);
        RValue_Copy(&copy->entry.value, &node->entry.value);
        copy->entry.value.kind &= kKindMask; // one owner per nested structure: the copy owns nothing
    }
}

void CDS_Map::Clear() {
    // Held through the whole run. DS_DestroyNested and the Clear of a nested map take it again on
    // this thread, so DsMutex must allow re-entry.
    DsMutexLock lock;
    const bool wasClearing = clearing;
    // Tells DS_DestroyNested to leave this map alone if one of its descendants names it again.
    clearing = true;
    for (IntKeyHash::Node* node = hash->First(); node; node = hash->Next(node)) {
        // Must come before the release below, as the nested index is read from the value itself.
        if (node->entry.value.kind & kDsNestingMarks) DS_DestroyNested(&node->entry.value);
        DS_ReleaseValue(&node->entry.key);
        DS_ReleaseValue(&node->entry.value);
    }
    hash->Clear();
    clearing = wasClearing;
    DS_DetachProxy(proxy);
}

void CDS_Map::MarkValues() {
    // Keys are queued too, because arrays and methods can be keys.
    for (IntKeyHash::Node* node = hash->First(); node; node = hash->Next(node)) {
        GC_QueueValue(&node->entry.key);
        GC_QueueValue(&node->entry.value);
    }
}

bool CDS_Map::AddKeyValue(const char* keyText, double real, const char* text) {
    RValue key = RValue_MakeUndefined();
    RValue value = RValue_MakeReal(real);
    RValue_SetString(&key, keyText);
    // A text, when given, takes the place of the real. The map stores its own copies, so both
    // temporaries are freed whether or not the key was added.
    if (text) RValue_SetString(&value, text);
    const bool added = Add(&key, &value);
    key.Free();
    value.Free();
    return added;
}

// ---------------------------------------------------------------------------------------------------
// Engine helpers

int32_t DsMap_Publish(CDS_Map* map) {
    // One lock covers choosing the index and filling its slot, so no other holder of the lock can
    // see or take the index in between. The table owns the map from then on.
    DsMutexLock lock;
    const int32_t index = DsMap_NewIndex();
    g_DsMapTable.Store(index, map);
    return index;
}

int32_t DsMap_CreateFromPairs(int32_t n, const DsMapPair* pairs) {
    auto* map = new CDS_Map();
    // The map is filled before it is published, so no lock is needed here. When a key is repeated,
    // the first pair wins.
    for (int32_t i = 0; i < n; ++i) map->AddKeyValue(pairs[i].key, pairs[i].real, pairs[i].text);
    return DsMap_Publish(map);
}

bool DsMap_AddRealChecked(int32_t index, const char* keyText, double real) {
    if (!keyText) return false;
    DsMutexLock lock;
    CDS_Map* map = g_DsMapTable.Get(index);
    if (!map) return false;
    // The lock is still held, so the map cannot be destroyed by another holder during the add.
    // True means that the map exists: a key already present keeps its old value.
    map->AddKeyValue(keyText, real, nullptr);
    return true;
}

CDS_Map* DsMap_Get(int32_t index) {
    DsMutexLock lock;
    return g_DsMapTable.Get(index);
}

void DsMap_DestroyIndex(int32_t index) {
    DsMutexLock lock;
    // Take empties the slot before the destructor runs, so nested marks that lead back to this
    // index find nothing to destroy a second time.
    delete g_DsMapTable.Take(index);
}

void DS_DestroyNested(const RValue* value) {
    // Only a number names a structure; a marked value of another kind (a string, say) owns nothing and
    // must not raise here, as clearing runs inside destructors.
    RValue number = *value;
    // The marks share the kind word with the type, so they are stripped from a local copy; the
    // original still has them for the test below.
    number.kind &= kKindMask;
    switch (number.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        break;
    default:
        return;
    }
    const int32_t index = RValue_ToInt32(&number);
    DsMutexLock lock;
    if (value->kind & kDsNestedMapMark) {
        CDS_Map* map = g_DsMapTable.Get(index);
        // Beyond the clearing flag, the stamp stops a second visit. If the counter stands at 7,
        // the map and DsMapVisitStamp both become 8, and 8 < 8 then turns the same map away.
        if (!map || map->clearing || !(map->visitStamp < DsMapVisitStamp)) return;
        DsMapVisitStamp = map->visitStamp = ++DsVisitCounter;
        delete g_DsMapTable.Take(index);
    } else {
        // Reached for a value with only the list mark. Lists have their own latest stamp but draw
        // from the same counter as maps.
        CDS_List* list = g_DsListTable.Get(index);
        if (!list || list->clearing || !(list->visitStamp < DsListVisitStamp)) return;
        DsListVisitStamp = list->visitStamp = ++DsVisitCounter;
        delete g_DsListTable.Take(index);
    }
}
