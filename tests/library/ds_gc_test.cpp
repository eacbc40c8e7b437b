// Containers and the collector: what a container holds stays alive through its proxy, and is freed
// once the container lets go of it.
#include <gtest/gtest.h>

#include "engine/core/gc.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_proxy.h"
#include "tests/core/collector_test_scope.h"
#include "tests/library/ds_collector_fixture.h"
#include "tests/core/gc_test_support.h"
#include "tests/library/ds_test_support.h"

namespace {

using DsCollectorTest = ds_test::CollectorFixture;

// After the caller's release the list's proxy is the only thing that leads to the array. The array
// has to live through a full and a generational collection, and go once the list is destroyed.
TEST_F(DsCollectorTest, ArrayHeldOnlyByAListSurvivesAndIsFreedAfterTheList) {
    const int32_t index = ds_test::NewTableList();
    RValue array = NewArray();
    // Kept as an address to ask about later. After the last collection it may point to freed
    // memory, so it is only passed to Alive and not read.
    PLObjectBase* object = array.arr;
    ds_test::ListAt(index)->Add(&array);
    array.Free();
    // The proxy has to be fetched now, since the list that points to it is gone after
    // DsList_DestroyIndex.
    DS_GCProxy* proxy = ds_test::ListAt(index)->proxy;

    GC_CollectAll();
    GC_CollectGenerations(4);
    EXPECT_TRUE(CollectorTestScope::Alive(object));
    EXPECT_TRUE(CollectorTestScope::Alive(proxy));
    EXPECT_EQ(ds_test::ListAt(index)->GetItem(0)->arr->length, 3);

    DsList_DestroyIndex(index);
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(object));
    EXPECT_FALSE(CollectorTestScope::Alive(proxy));
}

// Covers three ways a map can keep an array alive: as a key, as a value, and inside a list nested
// in the map.
TEST_F(DsCollectorTest, MapKeysAndValuesAndNestedChainsStayAlive) {
    const int32_t outer = ds_test::NewTableMap();
    const int32_t list = ds_test::NewTableList();
    RValue keyArray = NewArray();
    RValue valueArray = NewArray();
    RValue listArray = NewArray();
    PLObjectBase* objects[] = {keyArray.arr, valueArray.arr, listArray.arr};
    const RValue one = RValue_MakeReal(1);
    ds_test::MapAt(outer)->Add(&keyArray, &one);
    RValue key = ds_test::Str("v");
    ds_test::MapAt(outer)->Set(&key, &valueArray, nullptr);
    key.Free();
    ds_test::ListAt(list)->Add(&listArray);
    // The number alone would be a plain real. The mark makes it a nested list, which lets the
    // collector follow it and makes the map destroy it.
    RValue nested = ds_test::Marked(list, kDsNestedListMark);
    RValue nestedKey = ds_test::Str("list");
    ds_test::MapAt(outer)->Add(&nestedKey, &nested);
    nestedKey.Free();
    // From here on the containers hold the only references, so the survival check below depends on
    // them alone.
    for (RValue* v : {&keyArray, &valueArray, &listArray}) v->Free();

    GC_CollectAll();
    for (PLObjectBase* o : objects) EXPECT_TRUE(CollectorTestScope::Alive(o));

    DsMap_DestroyIndex(outer); // takes the nested list with it
    EXPECT_FALSE(g_DsListTable.IsLive(list));
    GC_CollectAll();
    for (PLObjectBase* o : objects) EXPECT_FALSE(CollectorTestScope::Alive(o));
}

// Assign gives the copy a proxy of its own. With a shared one, clearing the source would also drop
// the array the copy still holds.
TEST_F(DsCollectorTest, ACopyKeepsItsArraysAfterTheSourceIsCleared) {
    CDS_List source;
    RValue array = NewArray();
    PLObjectBase* object = array.arr;
    source.Add(&array);
    array.Free();
    CDS_List copy;
    copy.Assign(&source);
    ASSERT_NE(copy.proxy, nullptr);
    EXPECT_NE(copy.proxy, source.proxy);
    source.Clear();
    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(object));
    // Clearing is enough to let go of the array; the list itself still exists when the collector
    // runs.
    copy.Clear();
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(object));
}

} // namespace

namespace {

// The incremental case: an array stored into a list whose proxy the collector has already marked must
// reach the collector through the write barrier (the proxy as holder), or the sweep frees it.
class DsIncrementalCollectorTest : public gc_test::CollectorFixture {
protected:
    // The scope is opened after the base fixture is ready and closed before the base restores its
    // state, so the two nest properly.
    void SetUp() override {
        CollectorFixture::SetUp();
        scope = new CollectorTestScope();
    }
    void TearDown() override {
        delete scope;
        CollectorFixture::TearDown();
    }
    CollectorTestScope* scope = nullptr;
};

// Brings about the one moment that matters: the proxy is marked, the array is not, and the array
// then moves into the list. The collector will not look through the proxy again in this cycle, so
// only the write barrier can report the array.
TEST_F(DsIncrementalCollectorTest, ArrayStoredAfterTheProxyWasMarkedSurvives) {
    CDS_List list;
    RValue first = NewArrayValue(1, 1);
    // The first item is added so that the list has a proxy to wait for.
    list.Add(&first);
    first.Free();
    DS_GCProxy* proxy = list.proxy;
    // A long chain, reached only through the list, delays the holder that carries the array.
    PLObjectBase* start = NewStruct(-1);
    RValue chain = RValue_MakeObject(start);
    list.Add(&chain);
    PLObjectBase* link = HangChain(start);
    RValue moved = NewArrayValue(2, 1);
    StoreProperty(link, Code_Variable_FindAllocSlot("carry"), moved);
    PLObjectBase* movedObject = moved.arr;
    moved.Free();

    StepUntilMarked(proxy);
    // These two checks stop the test if the collection has already ended or reached the array,
    // because the rest would then pass without using the barrier.
    ASSERT_TRUE(GC_IsCollecting());
    ASSERT_FALSE(GC_IsMarked(movedObject));
    RValue carried;
    RValue_Copy(&carried, link->FindSlot(Code_Variable_FindAllocSlot("carry")));
    // The store under test. It must come before the property is overwritten, so that the array is
    // held at every moment.
    list.Add(&carried);
    carried.Free();
    // Cuts the old path to the array. Otherwise the collector could still find it along the chain
    // and a missing barrier would go unnoticed.
    StoreProperty(link, Code_Variable_FindAllocSlot("carry"), RValue_MakeReal(0));
    while (GC_IsCollecting()) GC_CollectGenerations(-1);
    // The array made with tag 2 is still found after the sweep, at the same address.
    EXPECT_EQ(FindByTag(2), movedObject);
    list.Clear();
}

} // namespace
