/*
 * Tests CDS_List directly, below the script built-ins, and so can check what scripts cannot see:
 * capacity, string reference counts, marks in an item's kind and the collector proxy. Most tests
 * use a list on the stack. The nesting tests put lists and maps into the global tables instead,
 * because a marked item names its structure by table index. Reference counts serve as the leak
 * check: after a list lets go of its items, a string must be back to the test's own single
 * reference.
 */
#include "engine/library/ds_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/random.h"
#include "engine/core/script_array.h"
#include "engine/core/runtime_error.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_map.h"
#include "tests/library/ds_test_support.h"

namespace {

using ds_test::Marked;
using ds_test::Str;

// Reads the real field without looking at the kind, so it suits lists of numbers, marked ones
// included, but not strings.
std::vector<double> Reals(const CDS_List& list) {
    std::vector<double> out;
    for (int32_t i = 0; i < list.Size(); ++i) out.push_back(list.GetItem(i)->real);
    return out;
}

void AddReals(CDS_List& list, std::initializer_list<double> values) {
    for (double d : values) {
        const RValue v = RValue_MakeReal(d);
        list.Add(&v);
    }
}

struct GrowthCase {
    int32_t adds;
    int32_t capacity;
};

TEST(DsListTest, AddGrowsBySixteenOrAnEighth) {
    // Capacity grows by the larger of 16 and an eighth, rounded down. From 128 it goes to 144 by
    // 16, then to 162 by 18, to 182 by 20, to 204 by 22 and to 229 by 25, which is where 205 adds
    // end up.
    const GrowthCase cases[] = {{1, 16}, {16, 16}, {17, 32}, {128, 128}, {129, 144}, {145, 162}, {163, 182}, {205, 229}};
    for (const GrowthCase& c : cases) {
        CDS_List list;
        for (int32_t i = 0; i < c.adds; ++i) {
            const RValue v = RValue_MakeReal(i);
            list.Add(&v);
        }
        EXPECT_EQ(list.capacity, c.capacity) << c.adds << " adds";
        EXPECT_EQ(list.Size(), c.adds);
    }
}

TEST(DsListTest, InsertAndSetGrowToCountPlusSixteen) {
    CDS_List list;
    const RValue v = RValue_MakeReal(7);
    list.Insert(0, &v);
    EXPECT_EQ(list.capacity, 16);
    for (int32_t i = 0; i < 15; ++i) list.Insert(list.Size(), &v); // at count: appends
    EXPECT_EQ(list.capacity, 16);
    list.Insert(list.Size(), &v);
    EXPECT_EQ(list.capacity, 32); // count 16 reached capacity 16
    list.Insert(list.Size() + 1, &v); // beyond count: nothing
    EXPECT_EQ(list.Size(), 17);
    list.Insert(-1, &v);
    EXPECT_EQ(list.Size(), 17);

    CDS_List sparse;
    const RValue nine = RValue_MakeReal(9);
    // Set returns its third argument, so null here means that no previous value was asked for, not
    // that the store failed.
    EXPECT_EQ(sparse.Set(5, &nine, nullptr), nullptr);
    EXPECT_EQ(sparse.Size(), 6);
    // Six items after the store plus 16 slots to spare.
    EXPECT_EQ(sparse.capacity, 22);
    EXPECT_EQ(Reals(sparse), (std::vector<double>{0, 0, 0, 0, 0, 9}));
    // Reals would show 0 for a slot of another kind as well, so the kind of the filler items is
    // checked on its own.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(sparse.GetItem(i)->kind, VALUE_REAL);
    EXPECT_EQ(sparse.GetItem(6), nullptr);
}

TEST(DsListTest, InsertDeleteAndReplaceKeepOrder) {
    CDS_List list;
    AddReals(list, {1, 2, 3});
    const RValue nine = RValue_MakeReal(9);
    list.Insert(1, &nine);
    EXPECT_EQ(Reals(list), (std::vector<double>{1, 9, 2, 3}));
    list.Delete(0);
    list.Delete(3); // out of range
    EXPECT_EQ(Reals(list), (std::vector<double>{9, 2, 3}));
    list.Replace(2, &nine);
    list.Replace(3, &nine); // out of range
    EXPECT_EQ(Reals(list), (std::vector<double>{9, 2, 9}));
    // The slot freed by Delete reads as the real 0 when Set reaches past the items again.
    list.Delete(2);
    list.Set(3, &nine, nullptr);
    EXPECT_EQ(Reals(list), (std::vector<double>{9, 2, 0, 9}));
}

TEST(DsListTest, SetHandsBackThePreviousValueAndRejectsNegativePositions) {
    CDS_List list;
    RValue text = Str("old");
    list.Add(&text);
    RValue previous = RValue_MakeReal(-1);
    const RValue five = RValue_MakeReal(5);
    EXPECT_EQ(list.Set(0, &five, &previous), &previous);
    EXPECT_STREQ(RValue_GetCString(&previous), "old");
    // The list gave up its reference when the 5 went in. A count of 3 would mean the overwritten
    // item was never released, and 1 that the value was handed back without a reference of its
    // own.
    EXPECT_EQ(text.str->count, 2); // the test's own reference and the one handed back
    list.Set(2, &five, &previous);
    EXPECT_EQ(previous.kind, VALUE_REAL); // fresh storage
    EXPECT_EQ(previous.real, 0);

    try {
        list.Set(-1, &five, &previous);
        ADD_FAILURE() << "no error";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_STREQ(e.what(), "DS_LIST index is negative (-1)\n");
    }
    EXPECT_EQ(list.Size(), 3);
    {
        // With errors suppressed the call returns instead of throwing, so Set has to leave by
        // itself before it touches storage. Its null result is then the sign of failure, even
        // though a place for the previous value was given.
        ErrorSuppressionScope quiet;
        EXPECT_EQ(list.Set(-4, &five, &previous), nullptr);
    }
    EXPECT_EQ(list.Size(), 3);
    previous.Free();
    text.Free();
}

TEST(DsListTest, ValueTakenFromTheListItselfSurvivesGrowthAndOverwrite) {
    CDS_List list;
    RValue text = Str("self");
    list.Add(&text);
    text.Free(); // the list holds the only reference now
    // The argument points into the list's own storage, which is replaced when the 17th and the
    // 33rd item go in. Add therefore has to secure the value before the old storage goes away.
    for (int32_t i = 0; i < 40; ++i) list.Add(list.GetItem(0)); // storage moves under the argument
    // Source and destination are the same slot in this call and the next, so releasing the old
    // item before copying the new one would destroy the value being stored.
    list.Replace(0, list.GetItem(0));
    list.Set(0, list.GetItem(0), nullptr);
    list.Insert(0, list.GetItem(0));
    for (int32_t i = 0; i < list.Size(); ++i) ASSERT_STREQ(RValue_GetCString(list.GetItem(i)), "self") << i;
    // One item, 40 adds and one insert make 42 items, each with one reference. Any other count
    // means a reference was leaked or dropped along the way.
    EXPECT_EQ(list.GetItem(0)->str->count, list.Size());
}

TEST(DsListTest, FindIndexComparesItemFirstWithThePrecision) {
    CDS_List list;
    const RValue oneInt = RValue_MakeInt32(1);
    const RValue nearTwo = RValue_MakeReal(2.000000001);
    list.Add(&oneInt);
    list.Add(&nearTwo);
    const RValue one = RValue_MakeReal(1), two = RValue_MakeReal(2), three = RValue_MakeReal(3);
    // An int32 item matches a real of the same value, so the search compares numbers across kinds.
    EXPECT_EQ(list.FindIndex(&one), 0);
    EXPECT_EQ(list.FindIndex(&two), 1);
    EXPECT_EQ(list.FindIndex(&three), -1);
}

TEST(DsListTest, SortOrdersByBytesAndDirection) {
    CDS_List texts;
    for (const char* t : {"b", "a", "B"}) {
        RValue v = Str(t);
        texts.Add(&v);
        v.Free();
    }
    texts.Sort(true);
    std::string order;
    for (int32_t i = 0; i < texts.Size(); ++i) order += RValue_GetCString(texts.GetItem(i));
    // Capital letters have lower byte values than small ones, so B comes before a.
    EXPECT_EQ(order, "Bab");

    CDS_List reals;
    AddReals(reals, {1, 3, 2});
    const RValue marked = Marked(5, kDsNestedMapMark);
    reals.Add(&marked);
    reals.Sort(false);
    EXPECT_EQ(Reals(reals), (std::vector<double>{5, 3, 2, 1}));
    EXPECT_EQ(reals.GetItem(0)->kind, VALUE_REAL | kDsNestedMapMark); // the mark moved with its item
    // Takes the mark off again, so that releasing the list treats 5 as a number and not as a map
    // it owns.
    reals.GetItem(0)->kind = VALUE_REAL;

    // Values without a consistent order (NaN, undefined) never break the sort.
    CDS_List mixed;
    const RValue nan = RValue_MakeReal(std::numeric_limits<double>::quiet_NaN());
    const RValue undefined = RValue_MakeUndefined();
    for (int32_t i = 0; i < 50; ++i) {
        const RValue r = RValue_MakeReal(i % 7);
        // Every third value is NaN, the remaining multiples of five are undefined and the rest run
        // from 0 to 6. No order is defined for such a mix, so the test asks only that the sort
        // ends with all 50 items present.
        mixed.Add(i % 3 == 0 ? &nan : i % 5 == 0 ? &undefined : &r);
    }
    mixed.Sort(true);
    EXPECT_EQ(mixed.Size(), 50);
}

TEST(DsListTest, ShuffleDrawsTwicePerStepAndKeepsTheItems) {
    CDS_List single;
    AddReals(single, {4});
    Random_Seed(77);
    single.Shuffle();
    const uint32_t afterShuffle = Random_Next();
    Random_Seed(77);
    // Shuffling one item takes 16 numbers from the generator although nothing can move. After the
    // same seed, the 17th number must match the one drawn after the shuffle. Changing the number
    // of draws would shift every later random value of a seeded run.
    for (int i = 0; i < 16; ++i) Random_Next();
    EXPECT_EQ(afterShuffle, Random_Next());
    EXPECT_EQ(Reals(single), (std::vector<double>{4}));

    CDS_List many;
    AddReals(many, {1, 2, 3, 4, 5, 6});
    many.Shuffle();
    std::vector<double> items = Reals(many);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<double>{1, 2, 3, 4, 5, 6}));

    CDS_List empty;
    Random_Seed(77);
    // An empty list draws nothing, so the generator stays where the seed put it.
    empty.Shuffle();
    const uint32_t untouched = Random_Next();
    Random_Seed(77);
    EXPECT_EQ(untouched, Random_Next());
}

TEST(DsListTest, ClearReleasesStringsAndKeepsStorage) {
    CDS_List list;
    RValue text = Str("held");
    for (int i = 0; i < 20; ++i) list.Add(&text);
    EXPECT_EQ(text.str->count, 21);
    list.Clear();
    EXPECT_EQ(text.str->count, 1);
    EXPECT_EQ(list.Size(), 0);
    // The 17th add raised the capacity from 16 to 32, and Clear leaves it there for the next
    // items.
    EXPECT_EQ(list.capacity, 32);
    list.Add(&text);
    list.Delete(0);
    EXPECT_EQ(text.str->count, 1);
    text.Free();
}

TEST(DsListTest, AssignCopiesItemsWithTheSourceCapacityAndReleasesWhatItHeld) {
    CDS_List source;
    AddReals(source, {1, 2});
    CDS_List target;
    RValue text = Str("former");
    for (int i = 0; i < 40; ++i) target.Add(&text);
    target.Assign(&source);
    EXPECT_EQ(text.str->count, 1); // every former item released, not only those overwritten
    EXPECT_EQ(Reals(target), (std::vector<double>{1, 2}));
    // The target had grown to 48 slots for its 40 items and now takes over the source's 16.
    EXPECT_EQ(target.capacity, 16);
    // Assigning a list to itself must leave it alone; releasing the old items first would wipe the
    // source too.
    target.Assign(&target);
    EXPECT_EQ(Reals(target), (std::vector<double>{1, 2}));
    target.Assign(nullptr);
    EXPECT_EQ(target.Size(), 0);
    text.Free();
}

// Nested structures: a list that owns a map through a marked item.
class DsListNestingTest : public ::testing::Test {
protected:
    void SetUp() override {
        list = ds_test::NewTableList();
        map = ds_test::NewTableMap();
        const RValue marked = Marked(map, kDsNestedMapMark);
        ds_test::ListAt(list)->Add(&marked);
    }
    // The order and the doubled work are harmless: destroying the list may already destroy the map
    // through its mark, and a test may have destroyed either one before. Both calls therefore have
    // to accept an index whose slot is empty.
    void TearDown() override {
        DsList_DestroyIndex(list);
        DsMap_DestroyIndex(map);
    }
    int32_t list = -1;
    int32_t map = -1;
};

TEST_F(DsListNestingTest, ClearDestroysTheMarkedMap) {
    ds_test::ListAt(list)->Clear();
    EXPECT_FALSE(g_DsMapTable.IsLive(map));
    EXPECT_EQ(ds_test::ListAt(list)->Size(), 0);
}

TEST_F(DsListNestingTest, AssignGivesTheCopyNoOwnership) {
    const int32_t copy = ds_test::NewTableList();
    ds_test::ListAt(copy)->Assign(ds_test::ListAt(list));
    EXPECT_EQ(ds_test::ListAt(copy)->GetItem(0)->kind, VALUE_REAL); // the index, unmarked
    EXPECT_EQ(ds_test::ListAt(copy)->GetItem(0)->real, map);
    ds_test::ListAt(list)->Clear(); // the original owner destroys the map
    EXPECT_FALSE(g_DsMapTable.IsLive(map));
    // The freed index is reused by an unrelated map, which clearing the copy must leave alone.
    const int32_t unrelated = ds_test::NewTableMap();
    // The last check means something only if the new map really took the old index, so the test
    // stops here otherwise.
    ASSERT_EQ(unrelated, map);
    DsList_DestroyIndex(copy);
    EXPECT_TRUE(g_DsMapTable.IsLive(unrelated));
}

TEST_F(DsListNestingTest, TwoItemsMarkingOneMapDestroyItOnce) {
    const RValue again = Marked(map, kDsNestedMapMark);
    ds_test::ListAt(list)->Add(&again);
    // The counter is global and carries over between tests, so the test compares it with its value
    // at the start. The second item finds the map already gone and adds nothing to it.
    const uint32_t counterBefore = DsVisitCounter;
    DsList_DestroyIndex(list);
    EXPECT_FALSE(g_DsMapTable.IsLive(map));
    EXPECT_EQ(DsVisitCounter, counterBefore + 1); // one nested destruction
    EXPECT_EQ(DsMapVisitStamp, DsVisitCounter);
}

TEST_F(DsListNestingTest, MarkedItemsThatNameNoStructureAreReleasedLikeValues) {
    CDS_List* l = ds_test::ListAt(list);
    // The three items fail to name a structure in different ways: an index past the table, a
    // negative index and a string. Clear has to check the kind and range of a marked item before
    // it looks into a table.
    const RValue deadList = Marked(g_DsListTable.count + 5, kDsNestedListMark);
    const RValue negative = Marked(-3, kDsNestedMapMark);
    RValue text = Str("not an index");
    RValue markedText;
    RValue_Copy(&markedText, &text);
    markedText.kind |= kDsNestedMapMark;
    l->Add(&deadList);
    l->Add(&negative);
    l->Add(&markedText);
    // Free goes by the kind, so the mark comes off first to let it see a plain string and drop
    // this reference.
    markedText.kind &= kKindMask;
    markedText.Free();
    l->Clear();
    EXPECT_EQ(text.str->count, 1);
    EXPECT_TRUE(g_DsListTable.IsLive(list));
    text.Free();
}

TEST(DsListProxyTest, ProxyMadeOnFirstArrayAndDetachedByClear) {
    CDS_List list;
    RValue text = Str("t");
    const RValue real = RValue_MakeReal(1);
    list.Add(&text);
    list.Add(&real);
    // Strings and reals do not need a proxy; adding the first array creates it.
    EXPECT_EQ(list.proxy, nullptr);
    RValue array = RValue_MakeUndefined();
    array.kind = VALUE_ARRAY;
    array.arr = Array_Create();
    list.Add(&array);
    ASSERT_NE(list.proxy, nullptr);
    // Kept aside because Clear makes the list forget its proxy. The object is still read
    // afterwards: Clear detaches it by setting its dsType to -1 and does not free it on the spot.
    DS_GCProxy* first = list.proxy;
    EXPECT_EQ(first->dsType, kDsKindList);
    EXPECT_EQ(first->objectType, OBJECT_TYPE_CONTAINER);
    list.Clear();
    EXPECT_EQ(list.proxy, nullptr);
    EXPECT_EQ(first->dsType, -1);
    // A detached proxy does not come back into use on its own terms; the list must again have one
    // marked as a list once it holds an array.
    list.Add(&array);
    ASSERT_NE(list.proxy, nullptr);
    EXPECT_EQ(list.proxy->dsType, kDsKindList);
    text.Free();
    array.Free();
}

} // namespace
