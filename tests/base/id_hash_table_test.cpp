// IdHashTable: bucket chains in append order, bucket placement by key AND mask (negative keys
// included), duplicates kept with lookups and deletions taking the first, unlinking at the head, middle
// and tail of a bucket, the walk over every node, deletion by key, and the disposal modes.
#include "engine/base/id_hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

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


// A value that knows its key and counts its destructions.
struct Tagged {
    Tagged(int32_t tag, int* deaths) : tag(tag), deaths(deaths) {}
    ~Tagged() { ++*deaths; }
    int32_t tag;
    int* deaths;
};

// The keys of the bucket holding `key`, from head to tail, walked both ways (a broken back link shows
// as a mismatch).
std::vector<int32_t> BucketKeys(const IdHashTable<Tagged>& table, int32_t key) {
    std::vector<int32_t> forward, backward;
    const auto& bucket = table.BucketOf(key);
    for (const auto* n = bucket.head; n; n = n->next) forward.push_back(n->key);
    for (const auto* n = bucket.tail; n; n = n->previous) backward.insert(backward.begin(), n->key);
    EXPECT_EQ(forward, backward) << "bucket of " << key;
    return forward;
}

TEST(IdHashTable, KeysLandInTheBucketOfTheirLowBitsNegativesIncluded) {
    int deaths = 0;
    IdHashTable<Tagged> table(7); // 128 buckets
    const int32_t keys[] = {0, 5, 127, 128, 133, -1, -128, INT32_MIN};
    for (int32_t key : keys) table.Append(key, new Tagged(key, &deaths));
    EXPECT_EQ(table.Count(), 8);
    EXPECT_EQ(BucketKeys(table, 0), (std::vector<int32_t>{0, 128, -128, INT32_MIN}));
    EXPECT_EQ(BucketKeys(table, 5), (std::vector<int32_t>{5, 133}));
    EXPECT_EQ(BucketKeys(table, 127), (std::vector<int32_t>{127, -1}));
    for (int32_t key : keys) {
        const Tagged* found = table.Find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->tag, key);
    }
    EXPECT_EQ(table.Find(256 + 5), nullptr);
    // The walk goes bucket by bucket from the first, each from its head.
    std::vector<int32_t> walked;
    table.ForEach([&](int32_t key, const Tagged* value) {
        EXPECT_EQ(value->tag, key);
        walked.push_back(key);
    });
    EXPECT_EQ(walked, (std::vector<int32_t>{0, 128, -128, INT32_MIN, 5, 133, 127, -1}));
    table.FreeAll(kIdHashDelete);
    EXPECT_EQ(deaths, 8);
}

TEST(IdHashTable, DuplicatesAreKeptAndTheFirstIsFoundAndDeletedFirst) {
    int deaths = 0;
    IdHashTable<Tagged> table(2);
    table.Append(2, new Tagged(1, &deaths));
    table.Append(2, new Tagged(2, &deaths));
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Find(2)->tag, 1);
    EXPECT_TRUE(table.Delete(2, kIdHashDelete));
    EXPECT_EQ(table.Find(2)->tag, 2);
    EXPECT_TRUE(table.Delete(2, kIdHashDelete));
    EXPECT_FALSE(table.Delete(2, kIdHashDelete));
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(deaths, 2);
}

// Deleting each position of a three-node bucket keeps the other two linked both ways.
TEST(IdHashTable, DeletionUnlinksHeadMiddleAndTail) {
    const struct {
        int32_t removed;
        std::vector<int32_t> left;
    } rows[] = {{1, {9, 17}}, {9, {1, 17}}, {17, {1, 9}}};
    for (const auto& row : rows) {
        int deaths = 0;
        IdHashTable<Tagged> table(3);
        for (int32_t key : {1, 9, 17}) table.Append(key, new Tagged(key, &deaths));
        EXPECT_TRUE(table.Delete(row.removed, kIdHashDelete));
        EXPECT_EQ(BucketKeys(table, 1), row.left) << "removed " << row.removed;
        EXPECT_EQ(table.Find(row.removed), nullptr);
        // A node appended after the deletion goes to the right tail.
        table.Append(25, new Tagged(25, &deaths));
        std::vector<int32_t> expected = row.left;
        expected.push_back(25);
        EXPECT_EQ(BucketKeys(table, 1), expected);
        table.FreeAll(kIdHashDelete);
        EXPECT_EQ(deaths, 4);
        EXPECT_EQ(table.Count(), 0);
    }
}

} // namespace
