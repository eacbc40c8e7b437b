// Collector behaviour: slot allocation, the write barrier across generations and during incremental
// collections, promotion, "dispose" calls, the forced request and the statistics.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/ptr_hash_map.h"
#include "engine/base/memory_manager.h"
#include "engine/core/method_value.h"
#include "engine/core/script_call_stack.h"
#include "tests/core/gc_test_support.h"
#include "tests/support/wait_until.h"

namespace {

using gc_test::CollectorFixture;

class GCTest : public CollectorFixture {};

TEST(GCObjectTableTest, FirstObjectsTakeSlotsInOrderAndTheTableGrowsByHalf) {
    if (GCObjectTable::LiveCount() != 0 || GCObjectTable::Capacity() != 128)
        GTEST_SKIP() << "needs a fresh object table (run on its own, as ctest does)";
    std::vector<PLObjectBase*> objects;
    for (int i = 0; i < 129; ++i) {
        objects.push_back(PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false));
        EXPECT_EQ(objects.back()->tableSlot, i);
    }
    EXPECT_EQ(GCObjectTable::Capacity(), 192);
    for (PLObjectBase* o : objects) delete o;
    EXPECT_EQ(GCObjectTable::LiveCount(), 0);
}

// Between collections a new object takes the entry emptied last (the free stack), and once no
// emptied entry is left, the first empty entry from the one taken before it on; the table grows by
// half when full.
TEST_F(GCTest, BetweenCollectionsNewObjectsTakeTheLastEmptiedEntryThenTheNextEmptyOne) {
    GC_CollectGenerations(0);
    ASSERT_FALSE(GC_IsCollecting());
    std::vector<PLObjectBase*> made;
    for (int i = 0; i < 40; ++i) made.push_back(NewStruct(i));
    const int32_t emptied[] = {made[5]->tableSlot, made[9]->tableSlot, made[7]->tableSlot};
    delete made[5];
    delete made[9];
    delete made[7];
    for (int i = 2; i >= 0; --i) {
        PLObjectBase* o = NewStruct(100 + i);
        EXPECT_EQ(o->tableSlot, emptied[i]) << "the entry emptied last comes back first";
        made.push_back(o);
    }
    // A collection forgets the emptied entries (the table is compacted): from then on each new object
    // takes the first empty entry after the one taken before, and the table grows when it is full.
    GC_CollectGenerations(4);
    int32_t previous = NewStruct(200)->tableSlot;
    const int32_t capacity = GCObjectTable::Capacity();
    for (int i = 0; i < capacity + 10; ++i) {
        int32_t expected = previous;
        while (expected < GCObjectTable::Capacity() && GCObjectTable::Get(expected)) ++expected;
        const bool full = GCObjectTable::LiveCount() == GCObjectTable::Capacity();
        PLObjectBase* o = NewStruct(300 + i);
        if (!full && expected < GCObjectTable::Capacity()) {
            ASSERT_EQ(o->tableSlot, expected) << i;
        }
        previous = o->tableSlot;
    }
    EXPECT_GT(GCObjectTable::Capacity(), capacity);
}

TEST_F(GCTest, ObjectsMadeDuringACollectionNeverTakeASlotOfItsRange) {
    std::vector<PLObjectBase*> keep;
    for (int i = 0; i < 400; ++i) {
        PLObjectBase* o = NewStruct(i);
        if (i % 2 == 0) StoreProperty(root, ("keep" + std::to_string(i)).c_str(), o);
    }
    GCTargetFrameTime = 0;
    GCNextDepth = 0;
    GC_CollectGenerations(-1);
    ASSERT_TRUE(GC_IsCollecting());
    int32_t low, high;
    GC_GetCollectionRange(&low, &high);
    ASSERT_LT(low, high);
    for (int i = 0; i < 300; ++i) {
        PLObjectBase* o = NewStruct(-1);
        EXPECT_TRUE(o->tableSlot < low || o->tableSlot >= high) << o->tableSlot;
        StoreProperty(root, ("late" + std::to_string(i)).c_str(), o);
    }
    GC_CollectGenerations(0);
    for (int i = 0; i < 400; i += 2) EXPECT_NE(FindByTag(i), nullptr) << i;
    EXPECT_EQ(FindByTag(1), nullptr);
}

// Where the only reference to a young object lives decides which remembered set keeps it.
struct BarrierCase {
    const char* name;
    int holderGeneration; // generation the holder is made in (reachable from the root)
    int depth;            // collection run after the store
};

class GCBarrierTest : public CollectorFixture, public ::testing::WithParamInterface<BarrierCase> {};

TEST_P(GCBarrierTest, StoredObjectSurvivesEveryDepth) {
    const BarrierCase& c = GetParam();
    GC_SetNewGeneration(c.holderGeneration);
    PLObjectBase* holder = NewStruct(1);
    GC_SetNewGeneration(0);
    StoreProperty(root, "holder", holder);
    PLObjectBase* young = NewStruct(2);
    StoreProperty(holder, "child", young);
    for (int depth = 0; depth <= 4; ++depth) {
        GC_CollectGenerations(depth == 5 ? 0 : (depth + c.depth) % 5);
        ASSERT_EQ(FindByTag(2), young) << "after depth " << (depth + c.depth) % 5;
        ASSERT_EQ(holder->FindSlotByName("child")->obj, young);
    }
    // Dropped, it dies in the first collection that covers its generation.
    StoreProperty(holder, Code_Variable_FindAllocSlot("child"), RValue_MakeReal(0));
    GC_CollectGenerations(4);
    EXPECT_EQ(FindByTag(2), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, GCBarrierTest,
                         ::testing::Values(BarrierCase{"oldHolderDepth0First", 4, 0},
                                           BarrierCase{"gen2HolderDepth0First", 2, 0},
                                           BarrierCase{"gen3HolderDepth1First", 3, 1},
                                           BarrierCase{"youngHolderDepth2First", 0, 2},
                                           BarrierCase{"gen1HolderDepth3First", 1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Holders remembered by the exact barrier (GC_WriteBarrierInto): an older struct or array whose own
// cell or item takes young objects one after the other, as a program's field and item stores do.
class GCExactHolderTest : public CollectorFixture, public ::testing::WithParamInterface<bool> {
protected:
    // An older holder reachable from the root: a struct, or an array (GetParam()) of four items.
    PLObjectBase* NewHolder(int generation) {
        GC_SetNewGeneration(generation);
        PLObjectBase* holder = nullptr;
        if (GetParam()) {
            RValue array = NewArrayValue(-1, 4);
            array.arr->items[0] = RValue_MakeReal(0);
            holder = array.arr;
            StoreProperty(root, Code_Variable_FindAllocSlot("holder"), array);
            RValue_FreeToUndefined(&array);
        } else {
            holder = NewStruct(-1);
            StoreProperty(root, "holder", holder);
            for (const char* field : {"a", "b"}) *holder->FindOrAddSlot(Code_Variable_FindAllocSlot(field)) = RValue_MakeReal(0);
        }
        GC_SetNewGeneration(0);
        return holder;
    }
    // Cell 0 or 1 of the holder (item 1 or 2 of an array, field a or b of a struct).
    RValue* Cell(PLObjectBase* holder, int which) {
        if (GetParam()) return &static_cast<RefDynamicArrayOfRValue*>(holder)->items[1 + which];
        return holder->FindSlotByName(which == 0 ? "a" : "b");
    }
    // The store a program's field or item store makes: the value's words, then the exact barrier.
    void Store(PLObjectBase* holder, int which, PLObjectBase* object) {
        RValue* cell = Cell(holder, which);
        *cell = object ? RValue_MakeObject(object) : RValue_MakeReal(0);
        if (object) GC_WriteBarrierInto(holder, object);
    }
    static bool InSet(int generation, PLObjectBase* object) {
        return GC_GetGeneration(generation)->rememberedSet->Find(object) >= 0;
    }
};

// Young collections keep what the holder holds when they run, and free what it let go of, whatever it
// held before.
TEST_P(GCExactHolderTest, YoungCollectionsKeepWhatTheHolderHoldsNowAndFreeWhatItLetGo) {
    for (int generation : {1, 2, 4}) {
        SCOPED_TRACE(generation);
        PLObjectBase* holder = NewHolder(generation);
        const double base = 100.0 * generation;
        PLObjectBase* first = NewStruct(base + 1);
        Store(holder, 0, first);
        EXPECT_TRUE(InSet(0, holder));
        EXPECT_FALSE(InSet(0, first)) << "the holder is remembered, not what it took";
        GC_CollectGenerations(0);
        ASSERT_EQ(FindByTag(base + 1), first);

        PLObjectBase* second = NewStruct(base + 2);
        Store(holder, 0, second);
        GC_CollectGenerations(0);
        EXPECT_EQ(FindByTag(base + 1), nullptr) << "overwritten: nothing keeps it";
        ASSERT_EQ(FindByTag(base + 2), second);
        EXPECT_EQ(Cell(holder, 0)->obj, second);

        // Holding nothing young any more, the holder leaves generation 0's set; a new young object
        // brings it back.
        Store(holder, 0, nullptr);
        GC_CollectGenerations(0);
        EXPECT_EQ(FindByTag(base + 2), nullptr);
        EXPECT_FALSE(InSet(0, holder));
        PLObjectBase* third = NewStruct(base + 3);
        Store(holder, 1, third);
        EXPECT_TRUE(InSet(0, holder));
        GC_CollectGenerations(0);
        GC_CollectGenerations(1);
        ASSERT_EQ(FindByTag(base + 3), third);
        EXPECT_EQ(Cell(holder, 1)->obj, third);
        Store(holder, 1, nullptr);
    }
}

// However the holder left generation 0's set (its object promoted by a deeper collection, taken out
// of the sets), the next young object it takes puts it back there.
TEST_P(GCExactHolderTest, AHolderTakenOutOfTheYoungSetIsRememberedAgainByItsNextStore) {
    const struct {
        const char* how;
        std::function<void(PLObjectBase* holder)> leave;
    } kWays[] = {
        {"promotion", [](PLObjectBase*) { GC_CollectGenerations(2); }},
        {"removed from the sets", [](PLObjectBase* holder) { GC_RemoveFromGenerationSets(holder); }},
        {"sets reset", [](PLObjectBase*) {
             for (int g = 0; g < kGCOldestGeneration; ++g) GC_GetGeneration(g)->Reset();
         }},
    };
    double tag = 0;
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.how);
        PLObjectBase* holder = NewHolder(3);
        PLObjectBase* kept = NewStruct(++tag);
        Store(holder, 0, kept);
        ASSERT_TRUE(InSet(0, holder));
        way.leave(holder);
        ASSERT_FALSE(InSet(0, holder));
        PLObjectBase* young = NewStruct(++tag);
        Store(holder, 1, young);
        EXPECT_TRUE(InSet(0, holder));
        GC_CollectGenerations(0);
        ASSERT_EQ(FindByTag(tag), young);
        EXPECT_EQ(Cell(holder, 1)->obj, young);
        Store(holder, 0, nullptr);
        Store(holder, 1, nullptr);
    }
}

// During an incremental collection, an object stored into a holder already marked is queued.
TEST_P(GCExactHolderTest, AnObjectStoredIntoAMarkedHolderDuringMarkingSurvives) {
    PLObjectBase* holder = NewHolder(0);
    PLObjectBase* link = HangChain(holder);
    PLObjectBase* moved = NewStruct(2);
    StoreProperty(link, "carry", moved);
    StepUntilMarked(holder);
    ASSERT_TRUE(GC_IsCollecting());
    ASSERT_FALSE(GC_IsMarked(moved));
    Store(holder, 0, moved);
    StoreProperty(link, Code_Variable_FindAllocSlot("carry"), RValue_MakeReal(0));
    while (GC_IsCollecting()) GC_CollectGenerations(-1);
    EXPECT_EQ(FindByTag(2), moved);
    Store(holder, 0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(StructAndArray, GCExactHolderTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Array" : "Struct"); });

// The incremental case: an object moved from a not yet scanned holder into one already marked must
// be queued by the barrier, or the sweep frees it.
TEST_F(GCTest, ObjectMovedIntoAMarkedHolderDuringMarkingSurvives) {
    PLObjectBase* scanned = NewStruct(1);
    StoreProperty(root, "a", scanned);
    // A long chain below the scanned holder delays the holder that carries the object.
    PLObjectBase* link = HangChain(scanned);
    PLObjectBase* moved = NewStruct(2);
    StoreProperty(link, "carry", moved);
    StepUntilMarked(scanned);
    ASSERT_TRUE(GC_IsCollecting());
    ASSERT_TRUE(GC_IsMarked(scanned));
    ASSERT_FALSE(GC_IsMarked(moved));
    StoreProperty(scanned, "carry", moved);
    StoreProperty(link, Code_Variable_FindAllocSlot("carry"), RValue_MakeReal(0));
    while (GC_IsCollecting()) GC_CollectGenerations(-1);
    EXPECT_EQ(FindByTag(2), moved);
}

// The root stack reports its innermost entry at any depth (past its first block too), never pops
// below empty, and forgets an object deleted while it is still pushed.
TEST_F(GCTest, RootStackReportsTheInnermostRootAtAnyDepth) {
    ASSERT_EQ(GC_TopRoot(), nullptr);
    std::vector<PLObjectBase*> objects;
    for (int i = 0; i < 1000; ++i) {
        objects.push_back(NewStruct(-1));
        EXPECT_EQ(GC_PushRoot(objects.back()), objects.back());
        ASSERT_EQ(GC_TopRoot(), objects.back()) << i;
    }
    for (int i = 999; i >= 0; --i) {
        ASSERT_EQ(GC_TopRoot(), objects[static_cast<size_t>(i)]) << i;
        GC_PopRoot();
    }
    EXPECT_EQ(GC_TopRoot(), nullptr);
    GC_PopRoot();
    EXPECT_EQ(GC_TopRoot(), nullptr);

    for (int i = 0; i < 3; ++i) GC_PushRoot(objects[static_cast<size_t>(i)]);
    GC_PopRoots(2);
    EXPECT_EQ(GC_TopRoot(), objects[0]);
    GC_PopRoots(5);
    EXPECT_EQ(GC_TopRoot(), nullptr);
    GC_PushRoot(objects[1]);
    EXPECT_EQ(GC_TopRoot(), objects[1]);

    PLObjectBase* doomed = NewStruct(-1);
    {
        GCRootScope scope(doomed);
        EXPECT_EQ(GC_TopRoot(), doomed);
        delete doomed;
        EXPECT_EQ(GC_TopRoot(), nullptr);
    }
    EXPECT_EQ(GC_TopRoot(), objects[1]);
    GC_PopRoot();
    EXPECT_EQ(GC_TopRoot(), nullptr);
}

TEST_F(GCTest, PromotionMovesOneGenerationAtDepthTwoAndMore) {
    PLObjectBase* a = NewStruct(1);
    StoreProperty(root, "a", a);
    GC_CollectGenerations(0);
    GC_CollectGenerations(1);
    EXPECT_EQ(a->generation, 0) << "depths 0 and 1 never promote";
    GC_CollectGenerations(2);
    EXPECT_EQ(a->generation, 1);
    GC_CollectGenerations(2);
    EXPECT_EQ(a->generation, 1) << "generation 1 stays at depth 2";
    GC_CollectGenerations(4);
    EXPECT_EQ(a->generation, 2);
    EXPECT_EQ(GCObjectTable::Get(a->tableSlot), a);
}

// A "dispose" member: counts its calls and, while asked to, revives the struct through the root.
int g_disposeCalls = 0;
PLObjectBase* g_reviveInto = nullptr;
RValue& DisposeMember(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    ++g_disposeCalls;
    if (g_reviveInto) CollectorFixture::StoreProperty(g_reviveInto, "revived", self);
    return result;
}

class GCDisposeTest : public CollectorFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        GCMultithreaded = GetParam();
        g_HeaderObjectRuntime = true;
        g_disposeCalls = 0;
        g_reviveInto = nullptr;
        proto = NewStruct(-1);
        StoreProperty(root, "proto", proto);
        RValue method;
        RValue_MakeMethod(&method, DisposeMember, nullptr);
        StoreProperty(proto, Code_Variable_FindAllocSlot("dispose"), method);
    }
    PLObjectBase* MakeDying() {
        PLObjectBase* s = NewStruct(7);
        s->prototype = proto;
        GC_WriteBarrier(s, proto);
        PLObjectBase* child = NewStruct(8);
        StoreProperty(s, "child", child);
        return s;
    }
    PLObjectBase* proto = nullptr;
};

TEST_P(GCDisposeTest, CalledOnceThenFreedByALaterCollection) {
    MakeDying();
    GC_CollectGenerations(0);
    EXPECT_EQ(g_disposeCalls, 1);
    ASSERT_NE(FindByTag(7), nullptr) << "kept for a later collection";
    EXPECT_NE(FindByTag(8), nullptr) << "what it reaches stays intact for the call";
    GC_CollectGenerations(0);
    GC_RunDecrefList();
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(FindByTag(7), nullptr);
    EXPECT_EQ(FindByTag(8), nullptr);
}

TEST_P(GCDisposeTest, RevivedStructStaysIntactAndIsDisposedAgainWhenItDiesAgain) {
    MakeDying();
    g_reviveInto = root;
    GC_CollectGenerations(0);
    g_reviveInto = nullptr;
    ASSERT_EQ(g_disposeCalls, 1);
    for (int i = 0; i < 3; ++i) GC_CollectGenerations(i);
    GC_RunDecrefList();
    PLObjectBase* revived = FindByTag(7);
    ASSERT_NE(revived, nullptr);
    EXPECT_EQ(root->FindSlotByName("revived")->obj, revived);
    ASSERT_NE(FindByTag(8), nullptr);
    EXPECT_EQ(revived->FindSlotByName("child")->obj, FindByTag(8));
    EXPECT_EQ(g_disposeCalls, 1);
    StoreProperty(root, Code_Variable_FindAllocSlot("revived"), RValue_MakeReal(0));
    GC_CollectGenerations(4);
    EXPECT_EQ(g_disposeCalls, 2);
    GC_CollectGenerations(4);
    GC_RunDecrefList();
    EXPECT_EQ(FindByTag(7), nullptr);
}

// In a game without the object runtime only the main-thread release calls "dispose".
TEST_P(GCDisposeTest, WithoutTheObjectRuntimeOnlyTheMainThreadReleaseCallsIt) {
    g_HeaderObjectRuntime = false;
    MakeDying();
    GC_CollectGenerations(0);
    GC_CollectGenerations(0);
    GC_RunDecrefList();
    EXPECT_EQ(g_disposeCalls, GetParam() ? 0 : 1);
    EXPECT_EQ(FindByTag(7), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Threading, GCDisposeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "threaded" : "mainThread"; });

TEST_F(GCTest, RequestRunsACompleteDepthThreeCollectionWhileDisabled) {
    NewStruct(1);
    GCEnabled = false;
    GC_CollectGenerations(-1);
    EXPECT_FALSE(GCLastCollectionComplete);
    EXPECT_NE(FindByTag(1), nullptr);
    GC_RequestCollect();
    GCTargetFrameTime = 0;
    GC_CollectGenerations(-1);
    EXPECT_TRUE(GCLastCollectionComplete);
    EXPECT_EQ(GCLastDepth, 3);
    EXPECT_FALSE(GCCollectRequested);
    EXPECT_EQ(FindByTag(1), nullptr);
}

// State held outside the collector's objects stays alive through a root hook, at every depth, until
// the hook is removed.
TEST_F(GCTest, RootHookKeepsWhatItQueuesUntilRemoved) {
    struct Held {
        PLObjectBase* object;
        RValue array;
    } held{NewStruct(1), NewArrayValue(2, 1)};
    const GCRootHook hook = [](void* context) {
        Held& h = *static_cast<Held*>(context);
        GC_QueueObject(h.object, false);
        GC_QueueValue(&h.array);
    };
    GC_AddRootHook(hook, &held);
    GC_AddRootHook(hook, &held); // once per context: one removal is enough
    for (int depth = 0; depth <= kGCOldestGeneration; ++depth) {
        GC_CollectGenerations(depth);
        EXPECT_EQ(FindByTag(1), held.object) << depth;
        EXPECT_NE(FindByTag(2), nullptr) << depth;
    }
    GC_RemoveRootHook(hook, &held);
    RValue_SetUndefinedRaw(&held.array); // its reference dies with the array
    GC_CollectGenerations(kGCOldestGeneration);
    EXPECT_EQ(FindByTag(1), nullptr);
    EXPECT_EQ(FindByTag(2), nullptr);
}

// The stress tests' collection: to completion, allowed with a script on the stack, and the freed
// objects' memory handed back rather than parked for reuse.
TEST_F(GCTest, StressCollectRunsWithAScriptOnTheStackAndEmptiesTheReuseLists) {
    PLObjectBase* kept = NewStruct(1);
    StoreProperty(root, "kept", kept);
    NewStruct(2);
    {
        ScriptStackFrameScope frame("gc_test_script", nullptr);
        GC_StressCollect();
    }
    EXPECT_EQ(FindByTag(1), kept);
    EXPECT_EQ(FindByTag(2), nullptr);
    EXPECT_EQ(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), 0);
}

TEST_F(GCTest, StatisticsDescribeTheLastCollection) {
    for (int i = 0; i < 10; ++i) StoreProperty(root, ("s" + std::to_string(i)).c_str(), NewStruct(-1));
    for (int i = 0; i < 5; ++i) NewStruct(-1);
    GC_CollectGenerations(4); // settle what earlier code left
    for (int i = 0; i < 6; ++i) NewStruct(-1);
    int32_t frame = GCFrameCount;
    GC_CollectGenerations(4);
    GCStats s = GC_GetStats();
    EXPECT_EQ(s.objectsCollected, 6);
    EXPECT_GE(s.objectsTouched, 11); // the root and its ten structs at least
    EXPECT_EQ(s.generationCollected, 4);
    EXPECT_EQ(s.gcFrame, frame + 1);
    EXPECT_EQ(s.numGenerations, 5);
    int total = 0;
    for (int n : s.numObjectsInGeneration) total += n;
    EXPECT_EQ(total, GCObjectTable::LiveCount());
    EXPECT_GE(s.numObjectsInGeneration[4], 1);
}

// Dead plain objects are parked from the highest address down, so that new objects come back by
// ascending address; each keeps its emptied property map when that is the small initial one.
TEST_F(GCTest, DeadStructsAreRevivedByAscendingAddressWithTheirSmallMaps) {
    constexpr int kCount = 100;
    std::vector<PLObjectBase*> dead;
    for (int i = 0; i < kCount; ++i) dead.push_back(NewStruct(i));
    PLObjectBase* large = NewStruct(kCount);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "gc_test_p" + std::to_string(i);
        StoreProperty(large, Code_Variable_FindAllocSlot(name.c_str()), RValue_MakeReal(i));
    }
    ASSERT_GT(large->properties->capacity, IntHashMap::kInitialCapacity);
    dead.push_back(large);
    GC_CollectGenerations(0);
    GC_RunDecrefList();
    std::vector<PLObjectBase*> revived;
    for (int i = 0; i <= kCount; ++i) revived.push_back(PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false));
    EXPECT_TRUE(std::is_sorted(revived.begin(), revived.end()));
    std::vector<PLObjectBase*> expected = dead;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(revived, expected);
    for (PLObjectBase* o : revived) {
        if (o == large) {
            EXPECT_EQ(o->properties, nullptr) << "a grown map is freed";
            continue;
        }
        ASSERT_NE(o->properties, nullptr);
        EXPECT_EQ(o->properties->count, 0);
        EXPECT_EQ(o->properties->capacity, IntHashMap::kInitialCapacity);
    }
}

// A dead struct whose fields live in its inline cells, freed by the collector on the main thread and
// on the collector thread: a string in an inline cell is released (on the thread only by the
// follow-up, before the struct is parked), no inline cell reaches the pool, and the revived struct
// hands its inline cells out again.
class GCInlineCellTest : public CollectorFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(GCInlineCellTest, DeadStructReleasesItsInlineCellsWithoutThePool) {
    const bool threaded = GetParam();
    GCMultithreaded = threaded;
    if (threaded) GC_StartThread();
    const int32_t ids[] = {Code_Variable_FindAllocSlot("gc_inline_text"), Code_Variable_FindAllocSlot("gc_inline_n")};
    static NewSlotLayout layout;
    ASSERT_TRUE(layout.Prepare(ids, 2));
    PLObjectBase* dying = NewStruct(-1);
    RValue* cells[2] = {};
    dying->AddNewSlots(layout, cells);
    ASSERT_TRUE(dying->IsInlineCell(cells[0]));
    RValue text;
    RValue_InitString(&text, "in an inline cell");
    RefString* record = text.str;
    RValue_Copy(cells[0], &text);
    *cells[1] = RValue_MakeReal(2.0);
    const size_t poolFree = ValueCell_PoolFreeBytes();
    const int parked = PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN);
    GC_CollectGenerations(0);
    EXPECT_EQ(dying->tableSlot, -1);
    if (threaded) {
        ASSERT_TRUE(test_support::WaitUntil([] { return GC_DoneCount() == GC_RequestedCount(); }));
        EXPECT_EQ(record->count, 2) << "the thread must not release a string";
        EXPECT_EQ(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), parked);
    }
    GC_RunDecrefList();
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), parked + 1);
    EXPECT_EQ(ValueCell_PoolFreeBytes(), poolFree);
    EXPECT_EQ(dying->inlineCellsInUse, 0);

    PLObjectBase* revived = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    ASSERT_EQ(revived, dying);
    revived->AddNewSlots(layout, cells);
    EXPECT_EQ(cells[0], &revived->inlineCells[0]);
    EXPECT_EQ(cells[0]->Kind(), static_cast<uint32_t>(VALUE_UNSET));
    EXPECT_EQ(ValueCell_PoolFreeBytes(), poolFree);
    RValue_FreeToUndefined(&text);
}

INSTANTIATE_TEST_SUITE_P(MainThreadAndCollectorThread, GCInlineCellTest, ::testing::Bool());

// A struct that keeps its fields inline, without a map: what they hold is kept while the struct is
// reachable, and released with it when it dies (a string only by the follow-up when the collector
// thread freed it); the revived struct keeps nothing of its old fields.
TEST_P(GCInlineCellTest, AStructKeepingItsFieldsInlineKeepsAndReleasesWhatTheyHold) {
    const bool threaded = GetParam();
    GCMultithreaded = threaded;
    if (threaded) GC_StartThread();
    const int32_t childId = Code_Variable_FindAllocSlot("gc_inline_child");
    const int32_t textId = Code_Variable_FindAllocSlot("gc_inline_text");
    PLObjectBase* holder = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    holder->UseInlineFields();
    StoreProperty(root, "gc_inline_holder", holder);
    StoreProperty(holder, childId, ObjectValue(NewStruct(1)));
    RValue text;
    RValue_InitString(&text, "in an inline field");
    RefString* record = text.str;
    StoreProperty(holder, textId, text);
    ASSERT_EQ(holder->properties, nullptr);
    ASSERT_EQ(holder->inlineCount, 2);
    auto settle = [threaded] {
        if (threaded) {
            ASSERT_TRUE(test_support::WaitUntil([] { return GC_DoneCount() == GC_RequestedCount(); }));
        }
        GC_RunDecrefList();
    };

    GC_CollectGenerations(4);
    settle();
    EXPECT_TRUE(Registered(holder));
    EXPECT_NE(FindByTag(1), nullptr) << "an inline field keeps what it holds";
    EXPECT_EQ(record->count, 2);
    EXPECT_EQ(holder->properties, nullptr) << "marking made no map";

    StoreProperty(root, Code_Variable_FindAllocSlot("gc_inline_holder"), RValue_MakeUndefined());
    const int parked = PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN);
    GC_CollectGenerations(4);
    settle();
    EXPECT_EQ(holder->tableSlot, -1);
    EXPECT_EQ(FindByTag(1), nullptr);
    EXPECT_EQ(record->count, 1);
    EXPECT_GT(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), parked);

    PLObjectBase* revived = nullptr;
    const int nowParked = PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN);
    for (int i = 0; i < nowParked && revived != holder; ++i)
        revived = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    ASSERT_EQ(revived, holder);
    EXPECT_EQ(revived->inlineFields, 0);
    EXPECT_EQ(revived->inlineCount, 0);
    EXPECT_EQ(revived->inlineCellsInUse, 0);
    EXPECT_EQ(revived->FindSlot(textId), nullptr);
    EXPECT_EQ(revived->FindSlot(childId), nullptr);
    RValue_FreeToUndefined(&text);
}

// A small array that dies in a collection (on the main thread and on the collector thread) is kept
// and taken back by the next array made with as much room: registered again in the new generation,
// so that a later collection keeps it while it is reachable (with what it holds), promotes it, and
// keeps it again once it is dead.
class GCKeptArrayTest : public CollectorFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(GCKeptArrayTest, KeptArrayRevivesAsANewObjectOfTheCollector) {
    const bool threaded = GetParam();
    GCMultithreaded = threaded;
    if (threaded) GC_StartThread();
    auto settle = [threaded] {
        if (threaded) {
            ASSERT_TRUE(test_support::WaitUntil([] { return GC_DoneCount() == GC_RequestedCount(); }));
        }
        GC_RunDecrefList();
    };
    Array_FreeParked();
    RefDynamicArrayOfRValue* dying = Array_CreateWithCapacity(2);
    StoreItem(dying, 0, ObjectValue(NewStruct(1)));
    GC_CollectGenerations(0);
    settle();
    EXPECT_EQ(dying->tableSlot, -1);
    ASSERT_EQ(Array_ParkedCount(), 1);
    EXPECT_EQ(FindByTag(1), nullptr) << "what the dead array held died with it";

    RefDynamicArrayOfRValue* revived = Array_CreateWithCapacity(2);
    ASSERT_EQ(revived, dying);
    EXPECT_TRUE(Registered(revived));
    EXPECT_EQ(revived->generation, GC_GetNewGeneration());
    RValue held;
    held.i64 = 0;
    held.flags = 0;
    held.kind = VALUE_ARRAY;
    held.arr = revived;
    StoreProperty(root, Code_Variable_FindAllocSlot("gc_kept_array"), held);
    StoreItem(revived, 0, ObjectValue(NewStruct(2)));
    for (int depth : {0, 2, 4}) {
        GC_CollectGenerations(depth);
        settle();
        EXPECT_TRUE(Registered(revived)) << depth;
        EXPECT_NE(FindByTag(2), nullptr) << depth;
    }
    EXPECT_GT(revived->generation, 0) << "promoted like any object";

    RValue* cell = root->FindOrAddSlot(Code_Variable_FindAllocSlot("gc_kept_array"));
    RValue_FreeToUndefined(cell);
    GC_CollectGenerations(4);
    settle();
    EXPECT_EQ(revived->tableSlot, -1);
    EXPECT_EQ(Array_ParkedCount(), 1);
    EXPECT_EQ(FindByTag(2), nullptr);
    RefDynamicArrayOfRValue* again = Array_CreateWithCapacity(2);
    ASSERT_EQ(again, revived);
    EXPECT_EQ(again->generation, GC_GetNewGeneration());
    EXPECT_TRUE(Registered(again));
}

INSTANTIATE_TEST_SUITE_P(MainThreadAndCollectorThread, GCKeptArrayTest, ::testing::Bool());

using gc_test::GCThreadTest;

// Releases of strings and the reuse of dead structs wait for the main-thread follow-up.
TEST_F(GCThreadTest, DeadStructIsParkedAndItsStringReleasedOnlyByTheFollowUp) {
    GCMultithreaded = true;
    GC_StartThread();
    PLObjectBase* dying = NewStruct(1);
    RValue text;
    RValue_InitString(&text, "kept until the follow-up");
    RefString* record = text.str;
    StoreProperty(dying, Code_Variable_FindAllocSlot("text"), text);
    int parked = PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN);
    GC_CollectGenerations(0);
    EXPECT_EQ(dying->tableSlot, -1);
    ASSERT_TRUE(test_support::WaitUntil([] { return GC_DoneCount() == GC_RequestedCount(); }));
    EXPECT_EQ(record->count, 2) << "the thread must not release a string";
    EXPECT_EQ(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), parked);
    GC_RunDecrefList();
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), parked + 1);
    RValue_FreeToUndefined(&text);
}

// A dead struct that keeps its fields inline and holds nothing whose release reaches another object
// (numbers, objects, strings) is parked by the sweep itself, its string released there, while the
// collector thread runs; one holding an array, or with a property map, waits for the thread and the
// follow-up as before.
TEST_F(GCThreadTest, SimpleDeadStructsAreParkedByTheSweepItself) {
    GCMultithreaded = true;
    GC_StartThread();
    const int32_t numberId = Code_Variable_FindAllocSlot("gc_simple_number");
    const int32_t otherId = Code_Variable_FindAllocSlot("gc_simple_other");
    const struct {
        const char* what;
        bool inlineFields;
        bool array;
        bool atOnce;
    } kCases[] = {
        {"a number, an object and a string inline", true, false, true},
        {"an array inline", true, true, false},
        {"the same in a property map", false, false, false},
    };
    auto settle = [] {
        GC_CollectGenerations(0);
        ASSERT_TRUE(test_support::WaitUntil([] { return GC_DoneCount() == GC_RequestedCount(); }));
        GC_RunDecrefList();
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        settle(); // what earlier rows left
        PLObjectBase* dying = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        if (c.inlineFields) dying->UseInlineFields();
        StoreProperty(dying, numberId, RValue_MakeReal(7));
        // The other object dies with the struct (or when the array replaces it): it holds nothing (not
        // even the emptied map a revived struct may keep), so it is always parked at once.
        PLObjectBase* other = NewStruct(-1);
        other->UseInlineFields();
        StoreProperty(dying, otherId, ObjectValue(other));
        RValue text;
        RValue_InitString(&text, "released with its struct");
        RefString* record = text.str;
        StoreProperty(dying, tagId, text);
        if (c.array) {
            RValue array = NewArrayValue(-1, 1);
            StoreProperty(dying, otherId, array);
            RValue_FreeToUndefined(&array);
        }
        ASSERT_EQ(dying->properties == nullptr, c.inlineFields);
        const int parked = PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN);
        GC_CollectGenerations(0);
        EXPECT_EQ(dying->tableSlot, -1);
        ASSERT_TRUE(test_support::WaitUntil([] { return GC_DoneCount() == GC_RequestedCount(); }));
        EXPECT_EQ(record->count, c.atOnce ? 1 : 2) << "released by the sweep, or only by the follow-up";
        EXPECT_EQ(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), parked + (c.atOnce ? 2 : 1));
        GC_RunDecrefList();
        EXPECT_EQ(record->count, 1);
        EXPECT_EQ(PLObjectBase_ReuseListLength(OBJECT_TYPE_PLAIN), parked + 2);
        RValue_FreeToUndefined(&text);
        // However it was parked, the struct comes back empty.
        PLObjectBase* revived = nullptr;
        for (int i = 0; i < parked + 2 && revived != dying; ++i)
            revived = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        ASSERT_EQ(revived, dying);
        EXPECT_EQ(revived->inlineCount, 0);
        EXPECT_EQ(revived->inlineCellsInUse, 0);
        EXPECT_EQ(revived->FindSlot(numberId), nullptr);
        EXPECT_EQ(revived->FindSlot(tagId), nullptr);
    }
}

// A collector thread that never keeps up: every step finds the last sweep's objects still being
// freed. Once the program's heap has grown past that sweep by the allowance, a step collects to
// completion, waiting for the thread, so the heap stays bounded however many frames of garbage are
// made (each a few structs holding large texts: few objects, many bytes).
TEST_F(GCThreadTest, AThreadThatFallsBehindHoldsTheProgramBackInsteadOfLettingItGrow) {
    GCMultithreaded = true;
    GC_StartThread();
    struct Hold {
        Hold() { GC_HoldThreadForTests(true); }
        ~Hold() { GC_HoldThreadForTests(false); }
    } hold;
    GCTargetFrameTime = int64_t{1} << 40; // each step marks all it has to: the sweep is what waits
    const int32_t textId = Code_Variable_FindAllocSlot("gc_test_text");
    const std::string large(64 * 1024, 'x');
    constexpr int kObjectsPerFrame = 25;
    const int64_t frameBytes = kObjectsPerFrame * static_cast<int64_t>(large.size());
    GC_CollectGenerations(0);
    const int64_t start = MemoryManager_GetTotals().heapBytesInUse;
    const int64_t allowance = std::max<int64_t>(int64_t{64} << 20, start);
    const int64_t frames = 4 * allowance / frameBytes;
    int64_t peak = start;
    const uint32_t published = GC_RequestedCount();
    for (int64_t frame = 0; frame < frames; ++frame) {
        for (int i = 0; i < kObjectsPerFrame; ++i) {
            RValue text;
            RValue_InitString(&text, large.c_str());
            StoreProperty(NewStruct(-1), textId, text);
            RValue_FreeToUndefined(&text);
        }
        GC_CollectGenerations(-1);
        peak = std::max(peak, MemoryManager_GetTotals().heapBytesInUse);
    }
    EXPECT_GT(GC_RequestedCount() - published, 2u) << "the held thread was waited for again and again";
    EXPECT_LE(peak - start, allowance + 2 * frameBytes) << "peak " << peak << ", start " << start;
    // The collector paces its marking by the objects made between collections: collections with none
    // made bring that pace back to where the tests that follow expect it.
    GC_HoldThreadForTests(false);
    for (int i = 0; i < 500; ++i) GC_CollectGenerations(0);
}

} // namespace

namespace {

// An object's scope link (a closure call's locals to the environment it runs in) keeps its target
// alive, in a full collection and when only the young generation is collected.
TEST_F(GCTest, AScopeLinkKeepsItsTargetAlive) {
    for (const int depth : {kGCOldestGeneration, 0}) {
        PLObjectBase* environment = NewStruct(1);
        PLObjectBase* locals = NewStruct(2);
        locals->SetScopeLink(environment);
        GC_WriteBarrier(locals, environment);
        StoreProperty(root, "locals", locals);
        GC_CollectGenerations(depth);
        while (GC_IsCollecting()) GC_CollectGenerations(-1);
        EXPECT_EQ(FindByTag(2), locals) << depth;
        EXPECT_EQ(FindByTag(1), environment) << depth;
        StoreProperty(root, Code_Variable_FindAllocSlot("locals"), RValue_MakeUndefined());
        GC_CollectGenerations(kGCOldestGeneration);
        while (GC_IsCollecting()) GC_CollectGenerations(-1);
        EXPECT_EQ(FindByTag(1), nullptr) << "unreachable again: " << depth;
    }
}

} // namespace
