/*
 * Exercises the index tables that number the data structures, and the lock that guards work on
 * them. The fixture tests drive a private table, where a structure enters in two steps: NewIndex
 * reserves a number, then Store puts the pointer under it. Take empties the slot again, and
 * GetChecked raises a script error for a dead index. The later tests run on the global tables
 * shared with other tests, so they compare against the current count instead of fixed numbers and
 * destroy what they create.
 */
#include "engine/library/ds_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/core/runtime_error.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "tests/library/ds_test_support.h"
#include "tests/support/wait_until.h"

namespace {

struct Dummy {};

// A table of its own, so the allocation rule is seen from an empty start whatever other tests did.
class DsIndexTableTest : public ::testing::Test {
protected:
    // Only the slot array is heap memory of the table; the pointers in it lead to the dummies
    // member, which goes away with the fixture.
    ~DsIndexTableTest() override { MemoryManager_Free(table.slots); }
    // Each index gets the dummy of the same number, so a returned pointer shows which slot it came
    // from. A test may not go past index 63.
    int32_t Create() {
        const int32_t i = table.NewIndex();
        table.Store(i, &dummies[i]);
        return i;
    }
    DsIndexTable<Dummy> table;
    Dummy dummies[64];
};

TEST_F(DsIndexTableTest, LowestFreeIndexIsReusedAndCountNeverFalls) {
    EXPECT_EQ(Create(), 0);
    EXPECT_EQ(Create(), 1);
    EXPECT_EQ(Create(), 2);
    EXPECT_EQ(table.Take(1), &dummies[1]);
    EXPECT_EQ(table.Take(1), nullptr); // already empty
    EXPECT_FALSE(table.IsLive(1));
    // The count is one past the highest index handed out, so emptying slot 1 leaves it at 3 while
    // the live count drops to 2.
    EXPECT_EQ(table.count, 3);
    EXPECT_EQ(table.LiveCount(), 2);
    table.Take(2);
    EXPECT_EQ(Create(), 1); // the lowest free slot, although 2 is free too
    EXPECT_EQ(table.count, 3);
    EXPECT_EQ(table.capacity, 16);
}

TEST_F(DsIndexTableTest, SeventeenthStructureGrowsTheTableBySixteen) {
    for (int32_t i = 0; i < 16; ++i) Create();
    EXPECT_EQ(table.capacity, 16);
    EXPECT_EQ(Create(), 16);
    EXPECT_EQ(table.capacity, 32);
    EXPECT_EQ(table.count, 17);
    for (int32_t i = 0; i <= 16; ++i) EXPECT_TRUE(table.IsLive(i)) << i;
    for (int32_t i = 17; i < 32; ++i) EXPECT_EQ(table.slots[i], nullptr) << i;
}

TEST_F(DsIndexTableTest, DeadIndicesFailTheHandleCheckWithTheMessage) {
    Create();
    // With one structure stored, these are an index below the range, an unused one inside the 16
    // slots, the first one past them, and the largest possible.
    for (int32_t index : {-1, 1, 16, INT32_MAX}) {
        try {
            table.GetChecked(index);
            ADD_FAILURE() << index << " passed the handle check";
        } catch (const ScriptRuntimeError& e) {
            EXPECT_STREQ(e.what(), "Data structure with index does not exist.");
        }
    }
    EXPECT_EQ(table.GetChecked(0), &dummies[0]);
}

TEST(DsExistsTest, AnswersPerKindAndRejectsOtherKinds) {
    const int32_t list = ds_test::NewTableList();
    // A table's count is the first index it has not handed out yet, so it is dead whatever other
    // tests left behind.
    struct Case {
        int32_t index;
        int32_t kind;
        bool expected;
    } cases[] = {
        {list, kDsKindList, true},
        {-1, kDsKindList, false},
        {g_DsListTable.count, kDsKindList, false},
        {list, 0, false},
        {list, 7, false},
        {g_DsMapTable.count, kDsKindMap, false},
        {g_DsGridTable.count, kDsKindGrid, false},
    };
    for (const Case& c : cases) EXPECT_EQ(DS_Exists(c.index, c.kind), c.expected) << c.index << "/" << c.kind;
    // Indices are per kind: a list index names no map unless a map has it.
    EXPECT_EQ(DS_Exists(list, kDsKindMap), g_DsMapTable.IsLive(list));
    EXPECT_EQ(DsList_Get(list), ds_test::ListAt(list));
    DsList_DestroyIndex(list);
    EXPECT_FALSE(DS_Exists(list, kDsKindList));
    EXPECT_THROW(DsList_Get(list), ScriptRuntimeError);
}

TEST(DsMutexTest, IsRecursiveAndAnErrorRaisedWhileHoldingItReleasesIt) {
    const int32_t map = ds_test::NewTableMap();
    try {
        DsMutexLock outer;
        DsMutexLock inner; // recursive
        RValue key = RValue_MakeUndefined();
        key.kind = VALUE_NULL;
        RValue value = RValue_MakeReal(1);
        // The error leaves this block by unwinding, which destroys inner and then outer, so the
        // lock must be released twice before the other thread can get it.
        ds_test::MapAt(map)->Set(&key, &value, nullptr); // raises "Illegal key type for ds_map"
        ADD_FAILURE() << "no error raised";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_STREQ(e.what(), "Illegal key type for ds_map");
    }
    // Another thread (as the asynchronous event code does) can now take the lock.
    std::atomic<bool> taken{false};
    std::thread other([&] {
        DsMutexLock lock;
        taken = true;
    });
    EXPECT_TRUE(test_support::WaitUntil([&] { return taken.load(); }));
    other.join();
    DsMap_DestroyIndex(map);
}

} // namespace
