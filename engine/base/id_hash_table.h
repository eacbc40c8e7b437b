// IdHashTable: a chained hash table keyed by a 32-bit integer (the object table maps object indices to
// object resources with it, the surfaces surface ids to their records). Buckets are a power-of-two array; a key's bucket is key & mask; within a
// bucket the nodes form a doubly linked list from head to tail, in the order they were appended.
// Nodes come from the memory manager.
//
// Removing a node disposes of its value by a mode:
//   kIdHashKeep         the value is left alone;
//   kIdHashDelete       the value is destroyed and released as an object (delete);
//   kIdHashFree         the value is freed as a plain memory block (MemoryManager_Free);
//   kIdHashDestroyFree  the value's destructor runs, then it is freed as a plain memory block.
//
// Not thread-safe.
#pragma once

#include <cstdint>

#include "engine/base/memory_manager.h"

enum IdHashDisposal : int32_t {
    kIdHashKeep = 0,
    kIdHashDelete = 1,
    kIdHashFree = 2,
    kIdHashDestroyFree = 3,
};

template <typename T> class IdHashTable {
public:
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

    // An empty table of 2^bits buckets (bits 0 to 24).
    explicit IdHashTable(int32_t bits) : m_mask((1 << (bits < 0 ? 0 : bits > 24 ? 24 : bits)) - 1) {
        m_buckets = new Bucket[static_cast<size_t>(m_mask) + 1]();
    }
    ~IdHashTable() {
        FreeAll(kIdHashKeep);
        delete[] m_buckets;
    }
    IdHashTable(const IdHashTable&) = delete;
    IdHashTable& operator=(const IdHashTable&) = delete;

    int32_t Mask() const { return m_mask; }
    int32_t Count() const { return m_count; }
    const Bucket& BucketOf(int32_t key) const { return m_buckets[Index(key)]; }

    // A new node {key, value} at the tail of the key's bucket; a node with the same key is not looked
    // for (the earlier one stays first).
    void Append(int32_t key, T* value) {
        auto* node = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true));
        if (!node) return;
        Bucket& b = m_buckets[Index(key)];
        node->previous = b.tail;
        node->next = nullptr;
        node->key = key;
        node->value = value;
        if (b.tail) b.tail->next = node;
        else b.head = node;
        b.tail = node;
        ++m_count;
    }

    // The value of the first node with the key, or null.
    T* Find(int32_t key) const {
        for (Node* n = m_buckets[Index(key)].head; n; n = n->next)
            if (n->key == key) return n->value;
        return nullptr;
    }

    // Removes the first node with the key, disposing of its value by the mode. False (nothing
    // changed) when the key is absent.
    bool Delete(int32_t key, IdHashDisposal mode) {
        Bucket& b = m_buckets[Index(key)];
        Node* n = b.head;
        while (n && n->key != key) n = n->next;
        if (!n) return false;
        if (n->previous) n->previous->next = n->next;
        else b.head = n->next;
        if (n->next) n->next->previous = n->previous;
        else b.tail = n->previous;
        Dispose(n->value, mode);
        MemoryManager_Free(n);
        --m_count;
        return true;
    }

    // Calls fn(key, value) for every node, bucket by bucket from the first, each bucket from its head.
    // fn must not append or delete.
    template <class Fn> void ForEach(Fn&& fn) const {
        for (int32_t i = 0; i <= m_mask; ++i)
            for (const Node* n = m_buckets[i].head; n; n = n->next) fn(n->key, n->value);
    }

    // Removes every node, buckets from the last to the first and each chain from head to tail,
    // disposing of the values by the mode.
    void FreeAll(IdHashDisposal mode) {
        for (int32_t i = m_mask; i >= 0; --i) {
            Node* n = m_buckets[i].head;
            m_buckets[i] = Bucket{};
            while (n) {
                Node* next = n->next;
                Dispose(n->value, mode);
                MemoryManager_Free(n);
                --m_count;
                n = next;
            }
        }
    }

private:
    int32_t Index(int32_t key) const { return static_cast<int32_t>(static_cast<uint32_t>(key) & static_cast<uint32_t>(m_mask)); }

    static void Dispose(T* value, IdHashDisposal mode) {
        if (!value) return;
        switch (mode) {
        case kIdHashDelete:
            delete value;
            break;
        case kIdHashFree:
            MemoryManager_Free(value);
            break;
        case kIdHashDestroyFree:
            value->~T();
            MemoryManager_Free(value);
            break;
        case kIdHashKeep:
            break;
        }
    }

    Bucket* m_buckets;
    int32_t m_mask;
    int32_t m_count = 0;
};
