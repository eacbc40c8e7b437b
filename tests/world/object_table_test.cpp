// The object table's shutdown step.
#include "engine/world/object_table.h"

#include <gtest/gtest.h>

namespace {

// Each destructor run adds one to the test's own counter, so the 40 appended resources should
// bring it to 40.
struct CountedResource : CObjectResource {
    explicit CountedResource(int* d) : destroyed(d) {}
    ~CountedResource() override { ++*destroyed; }
    // Not owned; it must outlive the resource, whose destructor writes through it.
    int* destroyed;
};

// Both counters start nonzero, so reading 0 afterwards proves a reset.
TEST(ObjectTable, FreeHashTableDestroysEveryResourceAndForgetsTheTable) {
    int destroyed = 0;
    g_ObjectHash = new IdHashTable<CObjectResource>(4);
    for (int32_t i = 0; i < 40; ++i) g_ObjectHash->Append(i, new CountedResource(&destroyed));
    g_ObjectNumber = 40;
    g_InternalObjectIndex = 39;
    Object_FreeHashTable();
    EXPECT_EQ(destroyed, 40);
    EXPECT_EQ(g_ObjectHash, nullptr);
    EXPECT_EQ(g_ObjectNumber, 0);
    EXPECT_EQ(g_InternalObjectIndex, 0);
    Object_FreeHashTable(); // without a table: nothing
}

} // namespace
