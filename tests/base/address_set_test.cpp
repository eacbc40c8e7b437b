#include "engine/base/address_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

const void* Address(uintptr_t n) { return reinterpret_cast<const void*>(n); }

// Random inserts and removals checked against std::set after every step, over address patterns an
// allocator hands out: cells 16 bytes apart (which crowd together in the table), large strides, and
// addresses anywhere. Removal shifts entries back; a fault there leaves an entry unfindable or finds
// a removed one.
TEST(AddressSet, FollowsAReferenceSetThroughInsertsAndRemovals) {
    struct Pattern {
        const char* name;
        uintptr_t base;
        uintptr_t stride;
        uint32_t spread; // addresses are base + stride * (random below spread)
    };
    const Pattern patterns[] = {
        {"16-byte cells", 0x602000000010, 16, 20000},
        {"pages", 0x7f0000000000, 4096, 5000},
        {"few addresses, much churn", 0x1000, 8, 64},
        {"anywhere", 0x10, 1, 0x7fffffff},
    };
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        std::mt19937 random(7);
        std::uniform_int_distribution<uint32_t> pick(0, pattern.spread - 1);
        AddressSet set;
        std::set<const void*> reference;
        for (int step = 0; step < 60000; ++step) {
            const void* p = Address(pattern.base + pattern.stride * pick(random));
            // Two inserts for every removal while growing, then as many of each.
            const bool insert = step < 30000 ? random() % 3 != 0 : random() % 2 == 0;
            if (insert) {
                ASSERT_TRUE(set.Insert(p));
                reference.insert(p);
            } else {
                ASSERT_EQ(set.Erase(p), reference.erase(p) == 1);
            }
            ASSERT_EQ(set.Size(), reference.size());
            if (step % 997 == 0) {
                for (const void* q : reference) ASSERT_TRUE(set.Contains(q));
            }
            ASSERT_EQ(set.Contains(p), reference.count(p) == 1);
        }
        std::vector<const void*> seen;
        set.ForEach([&](const void* q) { seen.push_back(q); });
        EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()), reference);
        EXPECT_EQ(seen.size(), reference.size());
        for (const void* q : reference) ASSERT_TRUE(set.Erase(q));
        EXPECT_TRUE(set.Empty());
        EXPECT_FALSE(set.Contains(Address(pattern.base)));
    }
}

TEST(AddressSet, AnEmptySetFindsNothing) {
    AddressSet set;
    EXPECT_FALSE(set.Contains(Address(0x1234)));
    EXPECT_FALSE(set.Erase(Address(0x1234)));
    set.ForEach([](const void*) { FAIL() << "an empty set has no entries"; });
}

} // namespace
