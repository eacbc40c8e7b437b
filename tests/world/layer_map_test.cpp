#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/world/layer_map.h"

namespace {

void* Tag(intptr_t n) { return reinterpret_cast<void*>(n); }

// Keys whose ideal slot in a map of `capacity` slots is `slot`, in increasing key order.
std::vector<int32_t> KeysForSlot(int32_t capacity, uint32_t slot, size_t count) {
    std::vector<int32_t> keys;
    for (int32_t k = 1; keys.size() < count; ++k)
        if ((CHashMap::StoredHash(k) & static_cast<uint32_t>(capacity - 1)) == slot) keys.push_back(k);
    return keys;
}

TEST(LayerMapTest, HashIsTheMultiplicativeIntegerHash) {
    struct Row {
        int32_t key;
        uint32_t hash;
    };
    const Row rows[] = {{0, 1u}, {1, 0x9E3779B2u}, {-1, 0x61C88650u}, {2, 0x3C6EF363u}};
    for (const Row& r : rows) EXPECT_EQ(HashIntKey(r.key), r.hash) << r.key;
    EXPECT_EQ(CHashMap::StoredHash(1), 0x1E3779B2u); // bit 31 cleared
}

TEST(LayerMapTest, TheSeventyEighthInsertGrowsTheMapFirst) {
    CHashMap map(128);
    EXPECT_EQ(map.GrowThreshold(), 76);
    for (int32_t k = 0; k < 77; ++k) map.Insert(k, Tag(k + 1));
    EXPECT_EQ(map.Capacity(), 128);
    EXPECT_EQ(map.Count(), 77);
    map.Insert(77, Tag(78));
    EXPECT_EQ(map.Capacity(), 256);
    EXPECT_EQ(map.GrowThreshold(), 153);
    EXPECT_EQ(map.Count(), 78);
    for (int32_t k = 0; k < 78; ++k) EXPECT_EQ(map.Find(k), Tag(k + 1)) << k;
}

TEST(LayerMapTest, InsertingAPresentKeyReplacesItsValue) {
    CHashMap map(128);
    const std::vector<int32_t> run = KeysForSlot(128, 5, 3);
    for (int32_t k : run) map.Insert(k, Tag(k));
    map.Insert(run[1], Tag(-7));
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.Find(run[1]), Tag(-7));
    EXPECT_EQ(map.Find(run[0]), Tag(run[0]));
    EXPECT_EQ(map.Find(run[2]), Tag(run[2]));
}

// Removing any member of a run of colliding keys (with a neighbour run after it) leaves every other
// key findable and every slot at or after its ideal slot.
TEST(LayerMapTest, BackwardShiftRemovalKeepsCollisionRunsFindable) {
    const std::vector<int32_t> run = KeysForSlot(128, 127, 4);  // wraps round the end of the slots
    const std::vector<int32_t> next = KeysForSlot(128, 0, 2);
    for (size_t removed = 0; removed < run.size(); ++removed) {
        CHashMap map(128);
        for (int32_t k : run) map.Insert(k, Tag(k));
        for (int32_t k : next) map.Insert(k, Tag(k));
        ASSERT_TRUE(map.Remove(run[removed]));
        EXPECT_EQ(map.Count(), 5);
        EXPECT_EQ(map.FindIndex(run[removed]), -1);
        for (size_t i = 0; i < run.size(); ++i) {
            if (i == removed) continue;
            EXPECT_EQ(map.Find(run[i]), Tag(run[i])) << removed << " " << i;
        }
        for (int32_t k : next) EXPECT_EQ(map.Find(k), Tag(k)) << removed;
        EXPECT_FALSE(map.Remove(run[removed]));
        EXPECT_EQ(map.Count(), 5);
    }
}

TEST(LayerMapTest, KeysSharingTheirHashDoNotAlias) {
    // Keys that differ by 2^31 differ only in bit 31 of their hash, which the map clears.
    const int32_t a = 12345;
    const int32_t b = static_cast<int32_t>(static_cast<uint32_t>(a) ^ 0x80000000u);
    ASSERT_EQ(CHashMap::StoredHash(a), CHashMap::StoredHash(b));
    CHashMap map(128);
    map.Insert(a, Tag(1));
    EXPECT_EQ(map.Find(b), nullptr);
    map.Insert(b, Tag(2));
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Find(a), Tag(1));
    EXPECT_EQ(map.Find(b), Tag(2));
    map.Remove(a);
    EXPECT_EQ(map.Find(a), nullptr);
    EXPECT_EQ(map.Find(b), Tag(2));
}

TEST(LayerMapTest, AKeyWhoseHashIsZeroIsStillStored) {
    // key x 0x9E3779B1 + 1 = 0x80000000: the 31-bit hash is 0, which marks an empty slot.
    uint32_t inverse = 0x9E3779B1u; // the multiplier's inverse modulo 2^32, by Newton's iteration
    for (int i = 0; i < 5; ++i) inverse *= 2u - 0x9E3779B1u * inverse;
    const auto key = static_cast<int32_t>(0xFFFFFFFFu * inverse);
    ASSERT_EQ(HashIntKey(key) & 0x7FFFFFFFu, 0u);
    CHashMap map(8);
    map.Insert(key, Tag(9));
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Find(key), Tag(9));
    EXPECT_TRUE(map.Remove(key));
    EXPECT_EQ(map.Count(), 0);
}

TEST(LayerMapTest, AFreedMapFindsNothingAndInitMakesItUsableAgain) {
    CHashMap map(128);
    map.Insert(3, Tag(3));
    map.Free();
    EXPECT_FALSE(map.HasSlots());
    EXPECT_EQ(map.Find(3), nullptr);
    EXPECT_FALSE(map.Remove(3));
    map.Init(128);
    EXPECT_EQ(map.Count(), 0);
    map.Insert(3, Tag(4));
    EXPECT_EQ(map.Find(3), Tag(4));
}

} // namespace
