// The chained id table: bucket placement by key AND mask (negative keys included), duplicates kept in
// insertion order with lookups and removals taking the first, unlinking at the head, middle and tail
// of a bucket, and the free modes of removal and clearing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/chained_int_hash_map.h"
#include "engine/base/memory_manager.h"

namespace {

// Counts its destructions, so a test sees which values a free mode deleted.
struct Counted {
    explicit Counted(int tag, int* deaths) : tag(tag), deaths(deaths) {}
    ~Counted() { ++*deaths; }
    int tag;
    int* deaths;
};

// The keys of a bucket from head to tail, walked both ways (a broken back link shows as a mismatch).
std::vector<int32_t> BucketKeys(const ChainedIntHashMap<Counted>& map, int32_t bucket) {
    std::vector<int32_t> forward, backward;
    const auto* last = map.buckets[bucket].tail;
    for (const auto* n = map.buckets[bucket].head; n; n = n->next)
        forward.push_back(n->key);
    for (const auto* n = last; n; n = n->previous)
        backward.insert(backward.begin(), n->key);
    EXPECT_EQ(forward, backward) << "bucket " << bucket;
    return forward;
}

TEST(ChainedIntHashMap, KeysLandInTheBucketOfTheirLowBits) {
    int deaths = 0;
    ChainedIntHashMap<Counted> map(128);
    const struct {
        int32_t key, bucket;
    } table[] = {{0, 0}, {5, 5}, {127, 127}, {128, 0}, {133, 5}, {-1, 127}, {-128, 0}, {INT32_MIN, 0}};
    for (const auto& row : table)
        IntHashMap_Insert(map, row.key, new Counted(row.key, &deaths));
    EXPECT_EQ(map.count, 8);
    EXPECT_EQ(BucketKeys(map, 0), (std::vector<int32_t>{0, 128, -128, INT32_MIN}));
    EXPECT_EQ(BucketKeys(map, 5), (std::vector<int32_t>{5, 133}));
    EXPECT_EQ(BucketKeys(map, 127), (std::vector<int32_t>{127, -1}));
    for (const auto& row : table) {
        Counted* found = IntHashMap_Find(map, row.key);
        ASSERT_NE(found, nullptr) << row.key;
        EXPECT_EQ(found->tag, row.key);
    }
    EXPECT_EQ(IntHashMap_Find(map, 256 + 5), nullptr);
    IntHashMap_Clear(map, 1);
    EXPECT_EQ(deaths, 8);
}

TEST(ChainedIntHashMap, DuplicatesAreKeptAndTheFirstIsFoundAndRemovedFirst) {
    int deaths = 0;
    ChainedIntHashMap<Counted> map(4);
    IntHashMap_Insert(map, 2, new Counted(1, &deaths));
    IntHashMap_Insert(map, 2, new Counted(2, &deaths));
    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(IntHashMap_Find(map, 2)->tag, 1);
    EXPECT_TRUE(IntHashMap_Remove(map, 2, 1));
    EXPECT_EQ(IntHashMap_Find(map, 2)->tag, 2);
    EXPECT_TRUE(IntHashMap_Remove(map, 2, 1));
    EXPECT_FALSE(IntHashMap_Remove(map, 2, 1));
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(deaths, 2);
}

// Removing each position of a three-node bucket keeps the other two linked both ways.
TEST(ChainedIntHashMap, RemovalUnlinksHeadMiddleAndTail) {
    const struct {
        int32_t removed;
        std::vector<int32_t> left;
    } table[] = {{1, {9, 17}}, {9, {1, 17}}, {17, {1, 9}}};
    for (const auto& row : table) {
        int deaths = 0;
        ChainedIntHashMap<Counted> map(8);
        for (int32_t key : {1, 9, 17})
            IntHashMap_Insert(map, key, new Counted(key, &deaths));
        EXPECT_TRUE(IntHashMap_Remove(map, row.removed, 1));
        EXPECT_EQ(BucketKeys(map, 1), row.left) << "removed " << row.removed;
        EXPECT_EQ(IntHashMap_Find(map, row.removed), nullptr);
        // A node appended after the removal goes to the right tail.
        IntHashMap_Insert(map, 25, new Counted(25, &deaths));
        std::vector<int32_t> expected = row.left;
        expected.push_back(25);
        EXPECT_EQ(BucketKeys(map, 1), expected);
        IntHashMap_Clear(map, 1);
        EXPECT_EQ(deaths, 4);
        EXPECT_EQ(map.count, 0);
    }
}

TEST(ChainedIntHashMap, FreeModesOfRemoveAndClear) {
    // Mode 0 leaves the value to its owner; mode 1 deletes it.
    int deaths = 0;
    ChainedIntHashMap<Counted> map(2);
    Counted kept(0, &deaths);
    IntHashMap_Insert(map, 0, &kept);
    IntHashMap_Insert(map, 1, new Counted(1, &deaths));
    IntHashMap_Insert(map, 3, new Counted(3, &deaths));
    EXPECT_TRUE(IntHashMap_Remove(map, 0, 0));
    EXPECT_EQ(deaths, 0);
    IntHashMap_Clear(map, 1);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.buckets[1].head, nullptr);
    EXPECT_EQ(map.buckets[1].tail, nullptr);

    // Modes 2 and 3 hand the value back to the memory manager.
    ChainedIntHashMap<char> blocks(2);
    for (int32_t key = 0; key < 3; ++key)
        IntHashMap_Insert(blocks, key, static_cast<char*>(MemoryManager_Alloc(16, __FILE__, __LINE__, true)));
    EXPECT_TRUE(IntHashMap_Remove(blocks, 1, 2));
    IntHashMap_Clear(blocks, 3);
    EXPECT_EQ(blocks.count, 0);
}

} // namespace
