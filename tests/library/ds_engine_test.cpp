/*
 * Exercises the functions through which engine code makes, fills and destroys data structures by
 * table index, without a script call. Results are read back through the global tables or the
 * script built-ins, which shows that both routes see the same structures. Most helpers raise an
 * error for an index that names nothing, but several accept some such indices quietly, and the
 * tests pin down which. The base fixture empties the tables around each test, so indices start at
 * 0.
 */
#include "engine/library/ds_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/rvalue.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_proxy.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_tables.h"
#include "engine/world/async_event.h"
#include "tests/library/ds_builtin_calls.h"

namespace {

using ds_calls::Call;
using ds_calls::DsBuiltinsTest;
using ds_calls::RealOf;
using valuetext::Owned;

constexpr const char* kBadIndex = "Data structure with index does not exist.";

// Adds ways to look inside a map and to set up a queue without going through the built-ins, as the
// base fixture registers only the list and map families.
class DsEngineHelpers : public DsBuiltinsTest {
  protected:
    // The value stored under a string key (a test failure and undefined when absent).
    static Owned ValueOf(int32_t map, const char* key) {
        Owned k = valuetext::Str(key);
        const DsMapEntry* entry = g_DsMapTable.Get(map)->Find(k.get());
        EXPECT_NE(entry, nullptr) << key;
        Owned v;
        // The entry belongs to the map, so its value is copied out; the result stays usable after
        // the map changes.
        if (entry) RValue_Copy(&v.v, &entry->value);
        return v;
    }

    // A queue in the queue table holding the reals given.
    static int32_t NewQueue(std::initializer_list<double> values) {
        const int32_t index = g_DsQueueTable.NewIndex();
        auto* queue = new CDS_Queue();
        for (double d : values) {
            const RValue v = RValue_MakeReal(d);
            queue->Enqueue(&v);
        }
        // The queue is filled first and then stored; from there on it is reached by its index, and
        // DS_FreeAll clears it with the rest.
        g_DsQueueTable.Store(index, queue);
        return index;
    }
};

TEST_F(DsEngineHelpers, CreateIndexHandsOutNewStructures) {
    // Lists and maps are numbered separately, so the first of each gets 0 and the second list gets
    // 1.
    const int32_t l = DsList_CreateIndex();
    const int32_t m = DsMap_CreateIndex();
    EXPECT_EQ(l, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(DsList_CreateIndex(), 1);
    EXPECT_EQ(g_DsMapTable.Get(m)->BucketCount(), CDS_Map::kDefaultBuckets);
    EXPECT_TRUE(g_DsListTable.Get(l)->Empty());
}

TEST_F(DsEngineHelpers, ListHelpers) {
    const int32_t l = DsList_CreateIndex();
    // 2^40 does not fit in 32 bits, so a value cut down to an int32 on the way would show.
    DsList_AddInt64(l, INT64_C(1) << 40);
    const RValue* item = g_DsListTable.Get(l)->GetItem(0);
    EXPECT_EQ(item->kind, static_cast<uint32_t>(VALUE_INT64));
    EXPECT_EQ(item->i64, INT64_C(1) << 40);

    // The added real is marked as a nested map, so clearing the list destroys that map.
    const int32_t m = DsMap_CreateIndex();
    DsList_AddReal(l, m);
    EXPECT_EQ(RealOf("ds_list_find_value", {l, 1}), m);
    // The map index was added last, so its position is the size less one. The answer is a bool,
    // whose 1 is read from the real field.
    Owned isMap = Call("ds_list_is_map", {l, RealOf("ds_list_size", {l}) - 1});
    EXPECT_EQ(isMap.v.kind, static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_EQ(isMap.v.real, 1.0);
    DsList_ClearByIndex(l);
    EXPECT_EQ(RealOf("ds_list_size", {l}), 0.0);
    EXPECT_FALSE(DS_Exists(m, kDsKindMap));

    // Once destroyed, l is an index inside the table that names nothing. Together with -1 and the
    // table's count it covers the three bad cases: freed, below the range and just past it.
    Call("ds_list_destroy", {l});
    const struct {
        const char* name;
        // Lambdas without captures turn into plain function pointers, which lets helpers with
        // different parameters share one table.
        void (*call)(int32_t list);
    } checked[] = {{"DsList_AddInt64", [](int32_t i) { DsList_AddInt64(i, 1); }},
                   {"DsList_AddReal", [](int32_t i) { DsList_AddReal(i, 1); }},
                   {"DsList_ClearByIndex", [](int32_t i) { DsList_ClearByIndex(i); }}};
    for (const auto& c : checked)
        for (int32_t index : {l, -1, g_DsListTable.count})
            EXPECT_EQ(valuetext::ErrorOf([&] { c.call(index); }), kBadIndex) << c.name << " " << index;
}

TEST_F(DsEngineHelpers, DirectMapAdds) {
    const int32_t m = DsMap_CreateIndex();
    // Adding never replaces: the second call with the same key returns false and the first value
    // stays.
    EXPECT_TRUE(DsMap_AddString(m, "s", "text"));
    EXPECT_FALSE(DsMap_AddString(m, "s", "other"));
    EXPECT_TRUE(DsMap_AddReal(m, "r", 2.5));
    EXPECT_FALSE(DsMap_AddReal(m, "r", 3.5));
    EXPECT_EQ(valuetext::Text(ValueOf(m, "s")), "text");
    EXPECT_EQ(ValueOf(m, "r").v.real, 2.5);

    // An index naming no map adds nothing.
    EXPECT_FALSE(DsMap_AddString(g_DsMapTable.count, "s", "text"));
    EXPECT_FALSE(DsMap_AddReal(-1, "r", 1));
}

TEST_F(DsEngineHelpers, MapAddHelpersRunTheAddBuiltIn) {
    const int32_t m = DsMap_CreateIndex();
    DsMapAdd_Int(m, "i", 3);
    DsMapAdd_Int(m, "i", 4); // an existing key keeps its value
    DsMapAdd_Real(m, "r", 0.5);
    DsMapAdd_Int64(m, "w", INT64_C(-5));
    DsMapAdd_String(m, "s", "text");

    // DsMapAdd_Int stores its number as a real, while DsMapAdd_Int64 keeps the 64-bit kind. The
    // key "i" still reads 3 after the second add with 4.
    const struct {
        const char* key;
        uint32_t kind;
        std::string text;
    } expected[] = {{"i", VALUE_REAL, "3"},
                    {"r", VALUE_REAL, "0.50"},
                    {"w", VALUE_INT64, "-5"},
                    {"s", VALUE_STRING, "text"}};
    for (const auto& e : expected) {
        Owned v = ValueOf(m, e.key);
        EXPECT_EQ(v.v.kind, e.kind) << e.key;
        EXPECT_EQ(valuetext::Text(v), e.text) << e.key;
    }
    // The keys are strings.
    Owned first = Call("ds_map_find_first", {m});
    EXPECT_EQ(first.v.Kind(), static_cast<uint32_t>(VALUE_STRING));

    const int32_t l = DsList_CreateIndex();
    // The value is stored with the nested-list mark, so the map owns the list from here on:
    // clearing the map below destroys the list too.
    DsMap_AddListByKey(m, "list", l);
    EXPECT_EQ(ValueOf(m, "list").v.kind, kDsNestedListMark);
    // The map is valid here, so the list index is what gets refused: the table's count is one past
    // the last index.
    EXPECT_EQ(valuetext::ErrorOf([&] { DsMap_AddListByKey(m, "bad", g_DsListTable.count); }),
              "Invalid list index for value");

    DsMapClear_ByIndex(m);
    EXPECT_EQ(RealOf("ds_map_size", {m}), 0.0);
    EXPECT_FALSE(DS_Exists(l, kDsKindList));

    DsMap_DestroyByIndex(m);
    EXPECT_FALSE(DS_Exists(m, kDsKindMap));
    // Destroying a map again is accepted in silence while its index is still within the table.
    // Only an index past the end, checked last in this test, raises the error.
    EXPECT_EQ(valuetext::ErrorOf([&] { DsMap_DestroyByIndex(m); }), "<no error>");

    const struct {
        const char* name;
        void (*call)(int32_t map);
    } checked[] = {{"DsMapAdd_Real", [](int32_t i) { DsMapAdd_Real(i, "k", 1); }},
                   {"DsMapAdd_Int", [](int32_t i) { DsMapAdd_Int(i, "k", 1); }},
                   {"DsMapAdd_Int64", [](int32_t i) { DsMapAdd_Int64(i, "k", 1); }},
                   {"DsMapAdd_String", [](int32_t i) { DsMapAdd_String(i, "k", "v"); }},
                   {"DsMap_AddListByKey", [](int32_t i) { DsMap_AddListByKey(i, "k", 0); }},
                   {"DsMapClear_ByIndex", [](int32_t i) { DsMapClear_ByIndex(i); }}};
    // m was destroyed above, so each helper is tried with a freed index and a negative one.
    // DsMap_DestroyByIndex is left out because it treats a freed index differently.
    for (const auto& c : checked)
        for (int32_t index : {m, -1})
            EXPECT_EQ(valuetext::ErrorOf([&] { c.call(index); }), kBadIndex) << c.name << " " << index;
    EXPECT_EQ(valuetext::ErrorOf([&] { DsMap_DestroyByIndex(g_DsMapTable.count); }), kBadIndex);
}

TEST_F(DsEngineHelpers, QueueHelpers) {
    // For the queue helpers -1 means no queue: nothing is raised, the size is 0 and the output
    // value keeps its text.
    Owned untouched = valuetext::Str("keep");
    DsQueue_DequeueByIndex(-1, untouched.get());
    EXPECT_EQ(valuetext::Text(untouched), "keep");
    EXPECT_EQ(DsQueue_SizeByIndex(-1), 0);

    const int32_t q = NewQueue({1, 2});
    EXPECT_EQ(DsQueue_SizeByIndex(q), 2);
    // Starts with a string to show that the dequeued real replaces both the kind and the content
    // of the output value.
    Owned head = valuetext::Str("old");
    DsQueue_DequeueByIndex(q, head.get());
    EXPECT_EQ(head.v.kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(head.v.real, 1.0);
    EXPECT_EQ(DsQueue_SizeByIndex(q), 1);
    DsQueue_DequeueByIndex(q, head.get());
    // The queue held two values, so this third call finds it empty. It sets the output to
    // undefined instead of leaving the 2 from the call before.
    DsQueue_DequeueByIndex(q, head.get());
    EXPECT_EQ(head.v.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(DsQueue_SizeByIndex(q), 0);

    // An index equal to the count is an error for both helpers, unlike -1.
    const int32_t dead = g_DsQueueTable.count;
    EXPECT_EQ(valuetext::ErrorOf([&] { DsQueue_SizeByIndex(dead); }), kBadIndex);
    EXPECT_EQ(valuetext::ErrorOf([&] { DsQueue_DequeueByIndex(dead, head.get()); }), kBadIndex);
}

TEST_F(DsEngineHelpers, FreeAllEmptiesEveryTableAndKeepsItsShape) {
    // Structures of every kind, some nested, some indices already freed.
    const int32_t outer = DsMap_CreateIndex();
    const int32_t inner = DsMap_CreateIndex();
    // The two maps hold each other, so freeing one leads to the other and back. DS_FreeAll must
    // end on such a ring and must not free a map twice.
    Call("ds_map_add_map", {outer, "inner", inner});
    Call("ds_map_add_map", {inner, "outer", outer});
    const int32_t l = DsList_CreateIndex();
    DsList_AddReal(l, DsMap_CreateIndex());
    Call("ds_list_add", {l, valuetext::Array()});
    Call("ds_list_destroy", {DsList_CreateIndex()});
    DsList_CreateIndex();
    g_DsStackTable.Store(g_DsStackTable.NewIndex(), new CDS_Stack());
    NewQueue({1, 2, 3});
    g_DsGridTable.Store(g_DsGridTable.NewIndex(), new CDS_Grid(3, 2));
    g_DsPriorityTable.Store(g_DsPriorityTable.NewIndex(), new CDS_Priority());
    AsyncLoadMapIndex = 4;

    // Count and capacity of every table, in one value that can be compared before and after.
    auto shapes = [] {
        return std::vector<std::pair<int32_t, int32_t>>{
            {g_DsMapTable.count, g_DsMapTable.capacity},
            {g_DsListTable.count, g_DsListTable.capacity},
            {g_DsStackTable.count, g_DsStackTable.capacity},
            {g_DsQueueTable.count, g_DsQueueTable.capacity},
            {g_DsGridTable.count, g_DsGridTable.capacity},
            {g_DsPriorityTable.count, g_DsPriorityTable.capacity}};
    };
    const auto before = shapes();

    DS_FreeAll();

    // The tables keep their length and storage; only the structures in them go.
    EXPECT_EQ(shapes(), before);
    const struct {
        const char* kind;
        int32_t live;
    } live[] = {{"map", DsMap_LiveCount()},     {"list", DsList_LiveCount()},
                {"stack", DsStack_LiveCount()}, {"queue", DsQueue_LiveCount()},
                {"grid", DsGrid_LiveCount()},   {"priority", DsPriority_LiveCount()}};
    for (const auto& k : live)
        EXPECT_EQ(k.live, 0) << k.kind;
    EXPECT_EQ(AsyncLoadMapIndex, -1);
    // The count did not shrink, yet new structures get index 0, so the emptied slots are used
    // again.
    EXPECT_EQ(RealOf("ds_list_create", {}), 0.0);
    EXPECT_EQ(RealOf("ds_map_create", {}), 0.0);
}

} // namespace
