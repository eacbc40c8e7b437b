/*
 * Checks a string-keyed hash map and the 32-bit MurmurHash3 function. The map keeps the caller's
 * key pointers, so the tests hold their key strings alive while it is in use. Find turns a key
 * into a position, which EntryAt and RemoveAt take, while FindValue goes straight to the value.
 * Growth, replacement, emptying and removal are judged by count, capacity and later lookups.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/name_hash_map.h"
#include "engine/base/murmur_hash.h"

namespace {

TEST(MurmurHashTest, MatchesPublishedValues) {
    struct Case {
        const char* text;
        uint32_t seed;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0, 0u},
        {"", 1, 0x514E28B7u},
        {"a", 0, 0x3C2569B2u},
        {"hello", 0, 0x248BFA47u},
        {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MurmurHash3_32(c.text, std::strlen(c.text), c.seed), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(HashCString("hello"), 0x248BFA47u);
}

TEST(NameHashMapTest, GrowsOnlyWhenTheCountPassesTheThreshold) {
    NameHashMap map;
    ASSERT_EQ(map.Capacity(), 128);
    ASSERT_EQ(map.GrowThreshold(), 76);

    std::vector<std::string> keys;
    // All keys exist before the first insertion, because a vector that reallocates can move short
    // strings and leave earlier c_str() pointers dangling.
    for (int i = 0; i < 200; ++i) keys.push_back("name_" + std::to_string(i));

    // The count before the insertion is what gets compared: the 77th sees 76, which is not above
    // 76, while the 78th sees 77 and doubles the table.
    for (int i = 0; i < 77; ++i) map.Insert(keys[i].c_str(), i);
    EXPECT_EQ(map.Capacity(), 128) << "the 77th insertion must not grow";
    map.Insert(keys[77].c_str(), 77);
    EXPECT_EQ(map.Capacity(), 256) << "the 78th insertion grows first";
    EXPECT_EQ(map.GrowThreshold(), 153);

    for (int i = 78; i < 200; ++i) map.Insert(keys[i].c_str(), i);
    EXPECT_EQ(map.Count(), 200);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(map.FindValue(keys[i].c_str()), i) << keys[i];
    EXPECT_EQ(map.Find("name_200"), -1);
    EXPECT_EQ(map.Find("name_"), -1);
    EXPECT_EQ(map.Find(nullptr), -1);
}

TEST(NameHashMapTest, InsertingAPresentKeyReplacesValueAndKey) {
    NameHashMap map;
    // Equal text at two addresses lets the last check tell which pointer the entry holds.
    char first[] = "speed";
    char second[] = "speed";
    map.Insert(first, 1);
    map.Insert("other", 2);
    map.Insert(second, 3);
    EXPECT_EQ(map.Count(), 2);
    int32_t position = map.Find("speed");
    ASSERT_GE(position, 0);
    EXPECT_EQ(map.EntryAt(position).value, 3);
    EXPECT_EQ(map.EntryAt(position).key, second);
}

TEST(NameHashMapTest, InitEmptiesAtTheCurrentCapacity) {
    NameHashMap map;
    std::vector<std::string> keys;
    for (int i = 0; i < 100; ++i) keys.push_back("k" + std::to_string(i));
    for (int i = 0; i < 100; ++i) map.Insert(keys[i].c_str(), i);
    map.Init();
    EXPECT_EQ(map.Count(), 0);
    // 100 keys passed the threshold of 76, so the table had already doubled from 128.
    EXPECT_EQ(map.Capacity(), 256);
    EXPECT_EQ(map.Find("k5"), -1);
}

// Removing keys from a crowded small map keeps every other key findable (the entries after a removed
// one shift back over the gap) and counts down.
TEST(NameHashMapTest, RemovingKeepsTheOtherKeysFindable) {
    NameHashMap map(8);
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back("key" + std::to_string(i));
    for (int i = 0; i < 40; ++i) map.Insert(keys[i].c_str(), i);
    for (int i = 0; i < 40; i += 3) {
        // Each position is looked up afresh, since an earlier removal may have moved the entry.
        map.RemoveAt(map.Find(keys[i].c_str()));
        EXPECT_EQ(map.Find(keys[i].c_str()), -1) << keys[i];
    }
    EXPECT_EQ(map.Count(), 40 - 14);
    for (int i = 0; i < 40; ++i) {
        if (i % 3 == 0) continue;
        EXPECT_EQ(map.FindValue(keys[i].c_str()), i) << keys[i];
    }
    map.RemoveAt(-1);
    map.RemoveAt(map.Capacity());
    EXPECT_EQ(map.Count(), 40 - 14) << "positions outside the map change nothing";
}

} // namespace
