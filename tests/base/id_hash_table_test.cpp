// IdHashTable: bucket chains in append order, deletion by key, and the disposal modes.
#include "engine/base/id_hash_table.h"

#include <gtest/gtest.h>

#include <new>

#include "engine/base/memory_manager.h"

namespace {

struct Counted {
    explicit Counted(int* d) : destroyed(d) {}
    ~Counted() { ++*destroyed; }
    int* destroyed;
};

TEST(IdHashTable, KeysSharingABucketKeepAppendOrder) {
    IdHashTable<int> table(3);
    int a = 1, b = 2, c = 3;
    const int32_t other = 5 + table.Mask() + 1;
    table.Append(5, &a);
    table.Append(other, &b);
    table.Append(5, &c); // a second node with the same key is not looked for
    EXPECT_EQ(table.Count(), 3);
    const auto& bucket = table.BucketOf(5);
    ASSERT_NE(bucket.head, nullptr);
    EXPECT_EQ(bucket.head->value, &a);
    EXPECT_EQ(bucket.head->next->value, &b);
    EXPECT_EQ(bucket.tail->value, &c);
    EXPECT_EQ(table.Find(5), &a);

    EXPECT_FALSE(table.Delete(77, kIdHashKeep));
    EXPECT_EQ(table.Count(), 3);
    EXPECT_TRUE(table.Delete(other, kIdHashKeep)); // from the middle
    EXPECT_EQ(bucket.head->next, bucket.tail);
    EXPECT_EQ(bucket.tail->previous, bucket.head);
    EXPECT_TRUE(table.Delete(5, kIdHashKeep));
    EXPECT_EQ(table.Find(5), &c);
    EXPECT_TRUE(table.Delete(5, kIdHashKeep));
    EXPECT_EQ(bucket.head, nullptr);
    EXPECT_EQ(bucket.tail, nullptr);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Find(-3), nullptr); // negative keys use the low bits
}

TEST(IdHashTable, DisposalModes) {
    int destroyed = 0;
    IdHashTable<Counted> table(2);
    Counted kept(&destroyed);
    table.Append(1, &kept);
    table.Append(2, new Counted(&destroyed));
    void* block = MemoryManager_Alloc(sizeof(Counted), __FILE__, __LINE__, true);
    table.Append(3, new (block) Counted(&destroyed));
    table.Append(4, static_cast<Counted*>(MemoryManager_Alloc(sizeof(Counted), __FILE__, __LINE__, true)));

    EXPECT_TRUE(table.Delete(1, kIdHashKeep));
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(table.Delete(2, kIdHashDelete));
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(table.Delete(3, kIdHashDestroyFree));
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(table.Delete(4, kIdHashFree)); // freed without its destructor
    EXPECT_EQ(destroyed, 2);

    for (int32_t k = 0; k < 9; ++k) table.Append(k, new Counted(&destroyed));
    table.FreeAll(kIdHashDelete);
    EXPECT_EQ(destroyed, 11);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Find(0), nullptr);
}

} // namespace
