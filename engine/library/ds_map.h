// CDS_Map: the hash map from script values to script values behind the map built-ins, and the map
// helpers the rest of the engine fills maps through (asynchronous events, JSON, system information).
//
// Entries live in a chained hash table with a fixed bucket count (256 unless given; never grows). A
// key's hash picks its bucket; within a bucket entries stay in insertion order. Iteration order, which
// games see (find-first/next, copies, text form, keys to arrays), is bucket 0 to the last, head to
// tail. A large map also keeps a lookup index from a full hash to its first entry (IntKeyHash below),
// which changes no order and no result. Key hashes (DsMap_HashKey) are CRC-32 (engine/base/crc32.h) of:
//   real                                   the 8 bytes of the double
//   string                                 the text's bytes (0xFFFFFFFF for no text)
//   array, pointer, vec3, object, vec4,    the full reference (8 bytes on this 64-bit build)
//   matrix, accessor
//   int32, int64, bool, null, iterator     the value as a real (so int32 5 and real 5 are one key)
//   undefined, unset                       no CRC: the hash is 0
// Only entries with the same hash are compared (the container comparison, entry key first), so two
// reals within the precision but with different bits are different keys, while find-next and
// find-previous, which compare every key, take them as equal.
//
// A value may carry a nesting mark (bit 30 list, bit 31 map): clearing or destroying the map destroys
// the structure it owns. Keys carry none. Stored arrays, structs and methods (as keys or values) are
// kept alive by the map's collector proxy (type 1).
//
// Every access to a map, reading included, is made under DsMutex (ds_tables.h).
#pragma once

#include <cstdint>

#include "engine/base/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_proxy.h"

struct DsMapEntry {
    RValue key;
    RValue value;

    // Release the entry's key or value, then store the given one (a copy is taken first, so the given
    // value may be the entry's own).
    void SetKey(DS_GCProxy* proxy, const RValue* k);
    void SetValue(DS_GCProxy* proxy, const RValue* v);
};

// The chained hash table with 32-bit integer keys (the entries' hashes). Each node owns its entry.
//
// A table of at most kListMaximum nodes needs no bucket array: its nodes form one list in iteration
// order (by bucket, then chain order; `previous` and `next` link that list). The insert that takes it
// past kListMaximum moves the nodes into the bucket array, where `previous` and `next` link each
// bucket's chain; the array then stays until the table is destroyed. Both forms give the same orders
// and results. Most maps are small and many are short-lived (one per asynchronous event, say), so they
// cost no bucket array at all.
//
// Past IndexThreshold() entries the table also keeps a lookup index: an open-addressing table from a
// full key to the first node in chain order with that key, the nodes sharing a key linked from there
// in chain order (sameKeyNext). The index only speeds up finding a key's nodes: buckets, chains and
// every order stay as they are. It is built when an insert takes the count past the threshold, kept in
// step by Insert and Delete, and dropped by Clear and when a delete leaves the table empty.
struct IntKeyHash {
    MEMORY_MANAGER_OBJECTS

    struct Node {
        Node* previous;
        Node* next;
        Node* sameKeyNext; // with an index: the next node in chain order with this key; else unused
        int32_t key;
        DsMapEntry entry;
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };
    struct IndexSlot {
        Node* node; // null: a free slot
        uint32_t key;
    };

    // The index is built once the count passes kIndexChainLength entries per bucket (at least
    // kIndexMinimum entries): 1,024 for the default 256 buckets. Below that a lookup walks a chain of
    // four nodes on average, cheaper than keeping the index up to date.
    static constexpr int64_t kIndexChainLength = 4;
    static constexpr int64_t kIndexMinimum = 64;
    int64_t IndexThreshold() const;

    // The largest table kept in the list form.
    static constexpr int32_t kListMaximum = 16;

    // bucketCount is at least 1.
    explicit IntKeyHash(int32_t bucketCount);
    ~IntKeyHash();
    IntKeyHash(const IntKeyHash&) = delete;
    IntKeyHash& operator=(const IntKeyHash&) = delete;

    // Appends a node with a zeroed entry at the tail of bucket key & mask; count += 1.
    Node* Insert(int32_t key);
    // Unlinks the node and frees it with its entry (key and value released); count -= 1.
    void Delete(Node* node);
    // Frees every node with its entry, bucket by bucket, the index and the spare nodes; count 0.
    void Clear();

    // The first node in iteration order (null when empty), the node after one, and the last node.
    Node* First() const;
    Node* Next(const Node* node) const;
    Node* Last() const;

    // The first node in chain order with the key (null when there is none), and the next node after
    // one with the same key: through the index when there is one, else along the key's bucket chain
    // (the list in the list form).
    Node* FirstWithKey(int32_t key) const;
    Node* NextWithKey(const Node* node) const;
    bool Indexed() const { return index != nullptr; }

    int32_t mask;
    int32_t count = 0;

private:
    // The list form: the nodes in iteration order. Both null in the bucket form.
    Node* listHead = nullptr;
    Node* listTail = nullptr;
    uint32_t BucketOf(const Node* node) const { return static_cast<uint32_t>(node->key) & static_cast<uint32_t>(mask); }

    // The bucket form (both null in the list form). A bucket's head and tail are only meaningful while
    // its bit in `occupied` is set (the bucket holds a node), so an emptied table is made empty by
    // zeroing the bits alone. Both arrays live in one block. Blocks of kSpareBucketCount buckets are
    // kept for the next table (per thread).
    static constexpr int32_t kSpareBucketCount = 256;
    static constexpr int32_t kMaxSpareBlocks = 16;
    Bucket* buckets = nullptr;
    uint64_t* occupied = nullptr;
    // Moves the list's nodes into a new bucket array; false (the list form kept) without memory for it.
    bool MoveToBuckets();
    void FreeBlock();
    void ListInsert(Node* node);
    void BucketInsert(Node* node);
    bool Occupied(uint32_t i) const { return (occupied[i >> 6] >> (i & 63)) & 1; }
    // The first occupied bucket at or after i (mask + 1 when there is none), and the last at or
    // before i (-1 when there is none).
    uint32_t OccupiedFrom(uint32_t i) const;
    int64_t OccupiedUpTo(uint32_t i) const;
    int32_t WordCount() const { return (mask >> 6) + 1; }

    IndexSlot* FindSlot(uint32_t key) const;
    void IndexAdd(Node* node);
    void IndexRemove(Node* node);
    void BuildIndex();
    void GrowIndex();
    void DropIndex();

    Node* NewNode();
    void FreeNode(Node* node);
    void FreeSpareNodes();

    IndexSlot* index = nullptr;
    uint32_t indexMask = 0;
    int32_t indexKeys = 0; // distinct keys in the index

    // Deleted nodes kept for the next inserts (linked through `next`), at most kMaxSpareNodes of them:
    // a map that is emptied and filled again reuses its nodes instead of going back to the allocator.
    static constexpr int32_t kMaxSpareNodes = 1024;
    Node* spareNodes = nullptr;
    int32_t spareCount = 0;
};

class CDS_Map {
public:
    MEMORY_MANAGER_OBJECTS

    static constexpr int32_t kDefaultBuckets = 256;
    // The largest bucket count a map takes (256 MiB of buckets); larger requests get this many.
    static constexpr int32_t kMaxBuckets = 1 << 24;

    // An empty map with 256 buckets, or with the given count as it is (0 or below: 1 bucket).
    CDS_Map();
    explicit CDS_Map(int32_t bucketCount);
    // Clear (nested destruction included), then frees the table and detaches the proxy.
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // Adds the entry; false without change when the key exists.
    bool Add(const RValue* key, const RValue* value);
    // Checks the key kind (real, string, array, pointer, undefined, int32, int64, bool, or a method
    // object; anything else raises "Illegal key type for ds_map"), then adds the entry or overwrites
    // both its key and value in place. `out` (an initialised value, or null) receives the former value
    // of an existing key, else the new value.
    void Set(const RValue* key, const RValue* value, RValue* out);
    // Existing key: its value is replaced (the stored key stays) and true. Absent: Add and false.
    bool Replace(const RValue* key, const RValue* value);
    // Removes the key's entry (values released, a nesting mark dropped without destruction).
    void Delete(const RValue* key);
    DsMapEntry* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    // Stored keys in iteration order (callers copy them); null when there is none.
    const RValue* FindFirst() const;
    const RValue* FindNext(const RValue* key) const;
    const RValue* FindPrevious(const RValue* key) const;
    const RValue* FindLast() const;
    int32_t Size() const { return hash->count; }
    bool Empty() const { return hash->count == 0; }
    int32_t BucketCount() const { return hash->mask + 1; }
    // Makes this map a copy of the source (entries rehashed into this map's buckets, in the source's
    // iteration order). The former entries are freed without nested destruction. Copied values never
    // carry nesting marks: the source stays the only owner of its nested structures.
    void Assign(const CDS_Map* source);
    // Removes every entry under DsMutex, destroying the structures marked values own, and detaches the
    // proxy. The bucket count stays.
    void Clear();
    // Queues every key and value for the collector.
    void MarkValues();
    // Text form (ds_text.h): as for the other kinds, except that ReadText empties the map first, also
    // reads the legacy entry text, and ignores the flag.
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);
    // Add of (key text -> the text when given, else the real).
    bool AddKeyValue(const char* keyText, double real, const char* text);

    IntKeyHash* hash;
    uint32_t visitStamp = 0;
    DS_GCProxy* proxy = nullptr;
    // Set while Clear runs: nested destruction never destroys a map that is being cleared further up
    // the stack (a map that reaches itself through nesting marks).
    bool clearing = false;

private:
    IntKeyHash::Node* FindNode(const RValue* key, uint32_t h) const;
    void AppendEntry(uint32_t h, const RValue* key, const RValue* value);
    DS_GCProxy* ProxyFor(const RValue* a, const RValue* b);
};

// The key hash described above.
uint32_t DsMap_HashKey(const RValue* key);

// One {key text, real, text or null} triple of DsMap_CreateFromPairs.
struct DsMapPair {
    const char* key;
    double real;
    const char* text;
};

// A new 256-bucket map filled by Add from the pairs in order (a repeated key keeps its first value),
// published in the map table; returns its index.
int32_t DsMap_CreateFromPairs(int32_t n, const DsMapPair* pairs);
// Adds key text -> real to the live map at index (under DsMutex). False for a null key text or a dead
// index; true otherwise, also when the key existed and nothing was added.
bool DsMap_AddRealChecked(int32_t index, const char* keyText, double real);
// The map at index, or null (read under DsMutex).
CDS_Map* DsMap_Get(int32_t index);
// Stores a map at a new map index, under DsMutex for the whole step (so that two threads never get
// the same free slot), and returns the index.
int32_t DsMap_Publish(CDS_Map* map);
// Destroys the map at a live index under DsMutex: its slot is emptied first, then the map is destroyed.
// Nothing for a dead index.
void DsMap_DestroyIndex(int32_t index);

// Nested destruction of a marked list item or map value: destroys the list (bit 30) or map (bit 31)
// whose index is the value's number, when that index is live, the structure is not already being
// cleared, and its visit stamp is below its kind's current stamp. The structure's slot is emptied
// before it is destroyed. Takes DsMutex.
void DS_DestroyNested(const RValue* value);
