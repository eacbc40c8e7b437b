// A small chained hash table from 32-bit keys to owned object pointers, for engine tables keyed by
// small ids (surfaces, for one). A key's bucket is key AND mask; each bucket is a doubly linked list
// of nodes in insertion order, and a lookup takes the first node with the key from the bucket's head.
// The bucket count is a power of two fixed at creation.
//
// The operations are IntHashMap_Insert, IntHashMap_Remove, IntHashMap_Find and IntHashMap_Clear. (The
// object runtime's open-addressing property map is a different table, also named IntHashMap; this one
// is ChainedIntHashMap to keep the two apart.)
//
// Values are freed on removal by a free mode:
//   0  left alone
//   1  deleted (delete value)
//   2, 3  freed through the memory manager (MemoryManager_Free)
//
// Main thread only (no lock).
#pragma once

#include <cstdint>

#include "engine/base/memory_manager.h"

template <class T> struct ChainedIntHashMap {
    struct Node {
        Node* previous;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };

    // bucketCount must be a power of two, at least 1.
    explicit ChainedIntHashMap(int32_t bucketCount) : mask(bucketCount - 1) {
        buckets = new Bucket[static_cast<size_t>(bucketCount)]();
    }
    ~ChainedIntHashMap();
    ChainedIntHashMap(const ChainedIntHashMap&) = delete;
    ChainedIntHashMap& operator=(const ChainedIntHashMap&) = delete;

    int32_t BucketOf(int32_t key) const {
        return static_cast<int32_t>(static_cast<uint32_t>(key) & static_cast<uint32_t>(mask));
    }

    Bucket* buckets = nullptr;
    int32_t mask = 0;
    int32_t count = 0;
};

namespace chained_int_hash_map_detail {
template <class T> void FreeValue(T* value, int freeMode) {
    if (!value) return;
    if (freeMode == 1) {
        delete value;
    } else if (freeMode == 2 || freeMode == 3) {
        MemoryManager_Free(value);
    }
}
} // namespace chained_int_hash_map_detail

// Appends a node for the key at the tail of its bucket (a key already present is not checked for) and
// counts it.
template <class T> void IntHashMap_Insert(ChainedIntHashMap<T>& map, int32_t key, T* value) {
    using Node = typename ChainedIntHashMap<T>::Node;
    auto* node = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true));
    node->key = key;
    node->value = value;
    auto& bucket = map.buckets[map.BucketOf(key)];
    node->previous = bucket.tail;
    node->next = nullptr;
    if (bucket.tail) {
        bucket.tail->next = node;
    } else {
        bucket.head = node;
    }
    bucket.tail = node;
    ++map.count;
}

// The value of the first node with the key, or null.
template <class T> T* IntHashMap_Find(const ChainedIntHashMap<T>& map, int32_t key) {
    for (auto* node = map.buckets[map.BucketOf(key)].head; node; node = node->next) {
        if (node->key == key) return node->value;
    }
    return nullptr;
}

// Whether a node with the key is stored.
template <class T> bool IntHashMap_Contains(const ChainedIntHashMap<T>& map, int32_t key) {
    for (auto* node = map.buckets[map.BucketOf(key)].head; node; node = node->next) {
        if (node->key == key) return true;
    }
    return false;
}

// Unlinks the first node with the key, frees its value by freeMode and the node, and uncounts it;
// false when the key is absent.
template <class T> bool IntHashMap_Remove(ChainedIntHashMap<T>& map, int32_t key, int freeMode) {
    auto& bucket = map.buckets[map.BucketOf(key)];
    for (auto* node = bucket.head; node; node = node->next) {
        if (node->key != key) continue;
        if (node->previous) {
            node->previous->next = node->next;
        } else {
            bucket.head = node->next;
        }
        if (node->next) {
            node->next->previous = node->previous;
        } else {
            bucket.tail = node->previous;
        }
        T* value = node->value;
        MemoryManager_Free(node);
        --map.count;
        chained_int_hash_map_detail::FreeValue(value, freeMode);
        return true;
    }
    return false;
}

// Every bucket from the last to the first: detaches its list, then frees each node's value by
// freeMode and the node itself.
template <class T> void IntHashMap_Clear(ChainedIntHashMap<T>& map, int freeMode) {
    for (int32_t i = map.mask; i >= 0; --i) {
        auto* node = map.buckets[i].head;
        map.buckets[i].head = nullptr;
        map.buckets[i].tail = nullptr;
        while (node) {
            auto* next = node->next;
            T* value = node->value;
            MemoryManager_Free(node);
            --map.count;
            chained_int_hash_map_detail::FreeValue(value, freeMode);
            node = next;
        }
    }
}

// Calls fn(key, value) for every node, bucket by bucket from the first, each bucket from its head.
// fn must not insert or remove.
template <class T, class Fn> void IntHashMap_ForEach(const ChainedIntHashMap<T>& map, Fn&& fn) {
    for (int32_t i = 0; i <= map.mask; ++i) {
        for (auto* node = map.buckets[i].head; node; node = node->next)
            fn(node->key, node->value);
    }
}

template <class T> ChainedIntHashMap<T>::~ChainedIntHashMap() {
    // Nodes left over are freed; their values are not (the owner clears with its free mode first).
    IntHashMap_Clear(*this, 0);
    delete[] buckets;
}
