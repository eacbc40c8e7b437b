/*
 * Checks the script-level map functions by calling them by name with script values and comparing
 * results, error texts and the state left in g_DsMapTable. Each test makes its maps and lists
 * through the create functions, changes them through further calls, then reads back through
 * lookups, walks or the table itself. Indices travel as reals, as they do in scripts, and several
 * tests rely on the kind a value is passed with. Much of the checking concerns ownership: an entry
 * may carry a mark in its kind word that makes the map destroy the list or map it names. Within a
 * test the calls build on one another, so their order matters.
 */
#include "engine/library/ds_map_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_proxy.h"
#include "engine/library/ds_tables.h"
#include "tests/library/ds_builtin_calls.h"

namespace {

using ds_calls::Arg;
using ds_calls::Call;
using ds_calls::DsBuiltinsTest;
using ds_calls::ErrorOf;
using ds_calls::RealOf;
using valuetext::Owned;

// Expected for an index that is negative, past the table or in an emptied slot. Destroy is the
// exception: it accepts an emptied slot silently.
constexpr const char* kBadIndex = "Data structure with index does not exist.";
using Strings = std::vector<std::string>;

// Maps and lists come from the built-ins, so tests hold the same indices a script would.
// StoredKind goes around the built-ins to the table, because lookups hand values out without their
// marks.
class DsMapBuiltins : public DsBuiltinsTest {
  protected:
    int32_t NewMap() { return static_cast<int32_t>(RealOf("ds_map_create", {})); }
    int32_t NewList() { return static_cast<int32_t>(RealOf("ds_list_create", {})); }

    // A value's text form, strings quoted.
    static std::string Shown(const Owned& value) {
        // Undefined gets a fixed word of its own and only strings get quotes, so the number 2
        // shows as 2 and the string as "2". A result of the wrong kind then fails a text
        // comparison.
        if (value.v.Kind() == VALUE_UNDEFINED) return "undefined";
        return value.v.Kind() == VALUE_STRING ? "\"" + valuetext::Text(value) + "\"" : valuetext::Text(value);
    }

    // The items of an array value in text form.
    static Strings ArrayItems(const Owned& array) {
        Strings items;
        RefDynamicArrayOfRValue* a = RValue_GetArray(array.get());
        // A missing array gives an empty list here rather than a crash, so the caller's comparison
        // reports it.
        for (int32_t i = 0; a && i < a->length; ++i) {
            Owned item = ds_calls::CopyOf(&a->items[i]);
            items.push_back(Shown(item));
        }
        return items;
    }

    // The stored kind word of a key's value (marks included).
    static uint32_t StoredKind(int32_t map, const char* key) {
        Owned k = valuetext::Str(key);
        // The raw kind word is read, not Kind(), to keep the mark bits. The result of Find is used
        // unchecked, so the map must be live and the key present.
        return g_DsMapTable.Get(map)->Find(k.get())->value.kind;
    }
};

TEST_F(DsMapBuiltins, RegistrationOrderAndArgumentCounts) {
    // Emptying the function table first makes the map functions start at entry 0, which is where
    // the comparison below begins reading.
    Code_Function_FreeAll();
    DsMap_RegisterFunctions();
    // The count is what is registered, not a limit on what the tests pass: create is listed with 0
    // yet takes a bucket count, and read with 2 yet takes a third argument. The two array
    // functions have -1 and are called with one or two arguments.
    const std::vector<std::pair<std::string, int32_t>> expected = {{"ds_map_create", 0},
                                                                   {"ds_map_destroy", 1},
                                                                   {"ds_map_clear", 1},
                                                                   {"ds_map_copy", 2},
                                                                   {"ds_map_size", 1},
                                                                   {"ds_map_empty", 1},
                                                                   {"ds_map_add", 3},
                                                                   {"ds_map_set", 3},
                                                                   {"ds_map_set_pre", 3},
                                                                   {"ds_map_set_post", 3},
                                                                   {"ds_map_add_list", 3},
                                                                   {"ds_map_add_map", 3},
                                                                   {"ds_map_replace", 3},
                                                                   {"ds_map_replace_list", 3},
                                                                   {"ds_map_replace_map", 3},
                                                                   {"ds_map_delete", 2},
                                                                   {"ds_map_exists", 2},
                                                                   {"ds_map_keys_to_array", -1},
                                                                   {"ds_map_values_to_array", -1},
                                                                   {"ds_map_find_value", 2},
                                                                   {"ds_map_is_map", 2},
                                                                   {"ds_map_is_list", 2},
                                                                   {"ds_map_find_previous", 2},
                                                                   {"ds_map_find_next", 2},
                                                                   {"ds_map_find_first", 1},
                                                                   {"ds_map_find_last", 1},
                                                                   {"ds_map_write", 1},
                                                                   {"ds_map_read", 2},
                                                                   {"ds_map_secure_save", 2},
                                                                   {"ds_map_secure_load", 1},
                                                                   {"ds_map_secure_load_buffer", 1},
                                                                   {"ds_map_secure_save_buffer", 2}};
    // Comparing the whole vector fixes the order as well as the names and counts, so a new
    // function has to be put at its matching place in the list.
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

TEST_F(DsMapBuiltins, CreateTakesAnOptionalBucketCount) {
    const int32_t plain = NewMap();
    const int32_t sized = static_cast<int32_t>(RealOf("ds_map_create", {16}));
    const int32_t none = static_cast<int32_t>(RealOf("ds_map_create", {0}));
    EXPECT_EQ(g_DsMapTable.Get(plain)->BucketCount(), 256);
    EXPECT_EQ(g_DsMapTable.Get(sized)->BucketCount(), 16);
    // For a count of 0 the exact number of buckets is left open. What matters is that at least one
    // exists, since a key's bucket is looked up by masking its hash; the add and find below show
    // such a map works.
    EXPECT_GE(g_DsMapTable.Get(none)->BucketCount(), 1);
    Call("ds_map_add", {none, "k", 1});
    EXPECT_EQ(RealOf("ds_map_find_value", {none, "k"}), 1.0);
}

TEST_F(DsMapBuiltins, BucketCountsAboveTheLimitAreRefusedAndMakeNoMap) {
    // 2^28 buckets and more is a block the memory manager refuses; the map must never keep a mask
    // over a missing block.
    for (double buckets : {CDS_Map::kMaxBuckets + 1.0, 268435456.0, 2147483647.0}) {
        // The cast to int64_t makes the count print as 16777217 and not 16777217.000000. The three
        // counts are one past the limit, 2^28 and the largest int32_t.
        EXPECT_EQ(ErrorOf("ds_map_create", {buckets}),
                  "ds_map_create :: " + std::to_string(static_cast<int64_t>(buckets)) +
                      " buckets asked for, at most 16777216 can be made")
            << buckets;
    }
    // A refused create must not leave a live map behind in the table.
    EXPECT_EQ(DsMap_LiveCount(), 0);
    // A map made directly with too many buckets gets the limit and works.
    CDS_Map direct(268435456);
    // The constructor lowers the count to the limit where the built-in raises an error, so code
    // that makes a CDS_Map directly gets a working map with fewer buckets than it asked for.
    EXPECT_EQ(direct.BucketCount(), CDS_Map::kMaxBuckets);
    RValue key = RValue_MakeReal(3), value = RValue_MakeReal(4);
    EXPECT_TRUE(direct.Add(&key, &value));
    EXPECT_TRUE(direct.Exists(&key));
}

TEST_F(DsMapBuiltins, AGivenBucketCountIsUsedAsItIsAndDecidesTheIterationOrder) {
    // The keys a, b and c hash to ...BC, ...06 and ...90. With 256 buckets they sit in buckets 188, 6 and
    // 144; with 100 buckets (mask 99, not rounded up to 128) in buckets 32, 2 and 0.
    const struct {
        // With 3 buckets the mask is 2, binary 10. BC and 90 have that bit clear and go to bucket
        // 0, while 06 has it set and goes to bucket 2. Within bucket 0 insertion order holds, so a
        // comes before c, and b is last. Rounding the count to a power of two would change the
        // mask and with it the order scripts see.
        double buckets;
        Strings order;
    } cases[] = {{256, {"\"b\"", "\"c\"", "\"a\""}},
                 {100, {"\"c\"", "\"b\"", "\"a\""}},
                 {3, {"\"a\"", "\"c\"", "\"b\""}}};
    for (const auto& c : cases) {
        const int32_t m = static_cast<int32_t>(RealOf("ds_map_create", {c.buckets}));
        EXPECT_EQ(g_DsMapTable.Get(m)->BucketCount(), static_cast<int32_t>(c.buckets));
        for (const char* key : {"a", "b", "c"}) Call("ds_map_add", {m, key, 1});
        EXPECT_EQ(ArrayItems(Call("ds_map_keys_to_array", {m})), c.order) << c.buckets;
        // Find-first has to agree with the front of the array, as both start from the lowest
        // bucket in use.
        EXPECT_EQ(Shown(Call("ds_map_find_first", {m})), c.order.front()) << c.buckets;
    }
}

TEST_F(DsMapBuiltins, AddSetReplaceDeleteAndTheirResults) {
    const int32_t m = NewMap();
    // The steps run on one map, so each result depends on the rows above it. Moving or removing a
    // row changes what later rows should expect.
    const struct {
        const char* name;
        const char* key;
        double value;
        std::string result; // text form of the result
        std::string stored; // the key's value afterwards
    } steps[] = {
        {"ds_map_add", "a", 1, "1", "1"},
        {"ds_map_add", "a", 2, "0", "1"},     // an existing key keeps its value
        {"ds_map_replace", "b", 3, "0", "3"}, // a new key is added
        {"ds_map_replace", "b", 4, "1", "4"},
        {"ds_map_set", "c", 5, "undefined", "5"},
        {"ds_map_set_post", "d", 6, "6", "6"}, // a new key gives the new value
        {"ds_map_set_post", "d", 7, "6", "7"}, // an existing one the old value
        {"ds_map_set_pre", "d", 8, "8", "8"},
        {"ds_map_set_pre", "e", 9, "9", "9"},
    };
    for (const auto& step : steps) {
        Owned result = Call(step.name, {m, step.key, step.value});
        // The results differ by function: add gives 1 when it stored the value, replace gives 1
        // when the key was already there, and set gives undefined.
        EXPECT_EQ(Shown(result), step.result) << step.name << " " << step.key;
        Owned stored = Call("ds_map_find_value", {m, step.key});
        EXPECT_EQ(Shown(stored), step.stored) << step.name << " " << step.key;
    }
    // The steps leave the five keys a to e, however often each was written.
    EXPECT_EQ(RealOf("ds_map_size", {m}), 5.0);
    EXPECT_EQ(RealOf("ds_map_exists", {m, "c"}), 1.0);
    Call("ds_map_delete", {m, "c"});
    // Deleting a key that was not added is an ordinary call, with no error expected.
    Call("ds_map_delete", {m, "never"});
    EXPECT_EQ(RealOf("ds_map_exists", {m, "c"}), 0.0);
    // Undefined is how a script tells an absent key from one that holds 0.
    EXPECT_EQ(Call("ds_map_find_value", {m, "c"}).v.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(RealOf("ds_map_empty", {m}), 0.0);
    Call("ds_map_clear", {m});
    EXPECT_EQ(RealOf("ds_map_size", {m}), 0.0);
    EXPECT_EQ(RealOf("ds_map_empty", {m}), 1.0);
}

TEST_F(DsMapBuiltins, EveryBuiltInChecksItsMapIndex) {
    const int32_t live = NewMap();
    // The single entry is there for the copy check at the end, which needs something that a failed
    // copy could lose.
    Call("ds_map_add", {live, "k", 1});
    // Made after the live map and destroyed at once. No map is created later in the test, so the
    // slot stays empty instead of being reused.
    const int32_t dead = NewMap();
    Call("ds_map_destroy", {dead});
    const struct {
        const char* name;
        int extra; // number of arguments after the index
    } calls[] = {
        {"ds_map_clear", 0},         {"ds_map_size", 0},
        {"ds_map_empty", 0},         {"ds_map_add", 2},
        {"ds_map_set", 2},           {"ds_map_set_pre", 2},
        {"ds_map_set_post", 2},      {"ds_map_add_list", 2},
        {"ds_map_add_map", 2},       {"ds_map_replace", 2},
        {"ds_map_replace_list", 2},  {"ds_map_replace_map", 2},
        {"ds_map_delete", 1},        {"ds_map_exists", 1},
        {"ds_map_keys_to_array", 0}, {"ds_map_values_to_array", 0},
        {"ds_map_find_value", 1},    {"ds_map_is_map", 1},
        {"ds_map_is_list", 1},       {"ds_map_find_previous", 1},
        {"ds_map_find_next", 1},     {"ds_map_find_first", 0},
        {"ds_map_find_last", 0},     {"ds_map_write", 0},
        {"ds_map_copy", 1},
    };
    for (const auto& call : calls) {
        // Three ways to be wrong: a slot inside the table that was emptied, a negative index and
        // one far past the end.
        for (int index : {dead, -1, 1000}) {
            std::vector<double> reals{static_cast<double>(index)};
            // The remaining arguments all hold the live map's index, so a copy has a good source
            // and only the first argument is at fault. No list exists in this test, so the list
            // functions would report an invalid list index if they looked at the value before the
            // map.
            reals.insert(reals.end(), static_cast<size_t>(call.extra), static_cast<double>(live));
            const std::string message = builtincall::ErrorOfReals(call.name, reals);
            EXPECT_EQ(message, kBadIndex) << call.name << " " << index;
        }
    }
    // Read stands apart from the table above because its second argument is a string, and the
    // table passes reals alone.
    EXPECT_EQ(ErrorOf("ds_map_read", {dead, "00"}), kBadIndex);
    // The copy checks the map first, then the source; a failed copy leaves the map as it was.
    EXPECT_EQ(ErrorOf("ds_map_copy", {live, dead}), kBadIndex);
    // Clearing the target before looking up the source would give 0 here.
    EXPECT_EQ(RealOf("ds_map_size", {live}), 1.0);
}

TEST_F(DsMapBuiltins, DestroyIgnoresAnEmptiedSlotButNotAnIndexOutsideTheTable) {
    const int32_t a = NewMap();
    const int32_t b = NewMap();
    Call("ds_map_destroy", {a});
    // ErrorOf gives this text when the call raised no error, so destroying the same map twice is
    // accepted.
    EXPECT_EQ(ErrorOf("ds_map_destroy", {a}), "<no error>");
    EXPECT_FALSE(DS_Exists(a, kDsKindMap));
    EXPECT_TRUE(DS_Exists(b, kDsKindMap));
    // The table's count is the first index outside it and count - 1 the last inside, which pins
    // the edge between error and silence.
    EXPECT_EQ(ErrorOf("ds_map_destroy", {g_DsMapTable.count}), kBadIndex);
    EXPECT_EQ(ErrorOf("ds_map_destroy", {g_DsMapTable.count - 1}), "<no error>");
    EXPECT_EQ(ErrorOf("ds_map_destroy", {-1}), kBadIndex);
    // An emptied slot is handed out again, so an index a script kept after destroying its map can
    // come to name another map.
    EXPECT_EQ(NewMap(), a);
}

TEST_F(DsMapBuiltins, AddListAndAddMapTakeOnlyAPlainRealNamingALiveStructure) {
    const int32_t m = NewMap();
    const int32_t l = NewList();
    const int32_t m2 = NewMap();
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each row can
        // then wrap the index in a different kind, although the index itself is known only once
        // the structures exist.
        Owned (*value)(int32_t index);
        int32_t index;
        const char* error;
    } refused[] = {
        {"ds_map_add_list", [](int32_t i) { return valuetext::Str(std::to_string(i).c_str()); }, l,
         "Invalid list index for value"},
        {"ds_map_add_list", [](int32_t i) { return valuetext::Int32(i); }, l, "Invalid list index for value"},
        {"ds_map_add_list", [](int32_t i) { return valuetext::Real(i); }, l + 1,
         "Invalid list index for value"},
        {"ds_map_add_list", [](int32_t i) { return valuetext::Real(i); }, -1, "Invalid list index for value"},
        {"ds_map_add_map", [](int32_t i) { return valuetext::Bool(i); }, m2, "Invalid map index for value"},
        {"ds_map_add_map", [](int32_t i) { return valuetext::Real(i); }, m2 + 1,
         "Invalid map index for value"},
    };
    // The string, int32 and bool rows name structures that do exist, so it is the kind that gets
    // them refused. The other rows pass a real, which is the right kind, but no live structure has
    // that index.
    for (const auto& r : refused) {
        EXPECT_EQ(ErrorOf(r.name, {m, "k", r.value(r.index)}), r.error) << r.name << " " << r.index;
        // A refused value must leave no entry behind, not even an unmarked one.
        EXPECT_EQ(RealOf("ds_map_size", {m}), 0.0);
    }

    EXPECT_EQ(RealOf("ds_map_add_list", {m, "list", l}), 1.0);
    // As with a plain add, an existing key is kept and the result is 0.
    EXPECT_EQ(RealOf("ds_map_add_list", {m, "list", l}), 0.0);
    // The fraction is dropped to find the structure, so m2 + 0.75 names m2, but the stored value
    // keeps it, as the lookup further down shows.
    EXPECT_EQ(RealOf("ds_map_add_map", {m, "map", m2 + 0.75}), 1.0);
    EXPECT_EQ(StoredKind(m, "list"), kDsNestedListMark);
    EXPECT_EQ(StoredKind(m, "map"), kDsNestedMapMark);

    const struct {
        const char* name;
        const char* key;
        bool expected;
    } marks[] = {{"ds_map_is_list", "list", true},
                 {"ds_map_is_map", "list", false},
                 {"ds_map_is_list", "map", false},
                 {"ds_map_is_map", "map", true}};
    for (const auto& mark : marks) {
        Owned flag = Call(mark.name, {m, mark.key});
        EXPECT_EQ(flag.v.kind, static_cast<uint32_t>(VALUE_BOOL)) << mark.name << mark.key;
        // The flag is a bool whose number sits in the real field as 1.0 or 0.0.
        EXPECT_EQ(flag.v.real, mark.expected ? 1.0 : 0.0) << mark.name << mark.key;
    }
    // An absent key gives undefined, not false, so scripts can tell it from a key holding an
    // ordinary value.
    EXPECT_EQ(Call("ds_map_is_map", {m, "absent"}).v.kind, static_cast<uint32_t>(VALUE_UNDEFINED));

    // Lookups give the index without its mark; clearing destroys what the marks own.
    Owned found = Call("ds_map_find_value", {m, "map"});
    // The whole kind word is compared, so a mark left on the value would fail here. A script
    // holding a marked copy could become a second owner.
    EXPECT_EQ(found.v.kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(found.v.real, m2 + 0.75);
    Call("ds_map_clear", {m});
    EXPECT_FALSE(DS_Exists(l, kDsKindList));
    EXPECT_FALSE(DS_Exists(m2, kDsKindMap));
}

TEST_F(DsMapBuiltins, ReplaceListAndReplaceMap) {
    const int32_t m = NewMap();
    const int32_t l = NewList();
    const int32_t m2 = NewMap();
    // Replace refuses to nest a map in itself, whereas ds_map_add_map allows it.
    EXPECT_EQ(ErrorOf("ds_map_replace_map", {m, "k", m}), "Unable to use same map for replace");
    EXPECT_EQ(ErrorOf("ds_map_replace_map", {m, "k", m2 + 1}), "Invalid map index for value");
    EXPECT_EQ(ErrorOf("ds_map_replace_list", {m, "k", l + 1}), "Invalid list index for value");
    EXPECT_EQ(RealOf("ds_map_size", {m}), 0.0);

    EXPECT_EQ(RealOf("ds_map_replace_list", {m, "k", l}), 0.0);
    EXPECT_EQ(StoredKind(m, "k"), VALUE_REAL | kDsNestedListMark);
    // The value keeps its own kind: an int32 index is stored as an int32, marked.
    EXPECT_EQ(RealOf("ds_map_replace_map", {m, "k", valuetext::Int32(m2)}), 1.0);
    // Unlike ds_map_add_map, replace accepts an int32 index. Code that reads a nested index back
    // must therefore cope with both number kinds under a mark.
    EXPECT_EQ(StoredKind(m, "k"), VALUE_INT32 | kDsNestedMapMark);
    EXPECT_EQ(Call("ds_map_is_map", {m, "k"}).v.real, 1.0);

    // Destroying the map has to follow the int32 index to m2. The list was let go when its entry
    // was overwritten, so whoever replaces a nested value must destroy the old structure
    // separately.
    Call("ds_map_destroy", {m});
    EXPECT_FALSE(DS_Exists(m2, kDsKindMap));
    // Replacing a marked value drops the mark without destroying what it owned.
    EXPECT_TRUE(DS_Exists(l, kDsKindList));
}

TEST_F(DsMapBuiltins, KeysAndValuesToArray) {
    const int32_t m = NewMap();
    for (const char* name : {"ds_map_keys_to_array", "ds_map_values_to_array"}) {
        // An empty map without an array makes none.
        EXPECT_EQ(Call(name, {m}).v.kind, static_cast<uint32_t>(VALUE_UNDEFINED)) << name;
        // The array argument is checked even though the map is empty and has nothing to write. The
        // message ends in a line break.
        EXPECT_EQ(ErrorOf(name, {m, 5}), "expected array got number\n") << name;
        EXPECT_EQ(ErrorOf(name, {m, "s"}), "expected array got string\n") << name;
    }
    Owned empty = valuetext::Array();
    Owned same = Call("ds_map_keys_to_array", {m, empty});
    // Comparing pointers shows that the caller's own array comes back, not an equal copy.
    EXPECT_EQ(same.v.arr, empty.v.arr);

    const int32_t l = NewList();
    Call("ds_map_add", {m, "x", 1});
    Call("ds_map_add", {m, 2, "two"});
    Call("ds_map_add_list", {m, "nested", l});

    // Both follow the iteration order of find-first / find-next.
    Strings walk;
    for (Owned key = Call("ds_map_find_first", {m}); key.v.Kind() != VALUE_UNDEFINED;
         key = Call("ds_map_find_next", {m, key}))
        walk.push_back(Shown(key));
    // The walk ends at the first undefined key. Checking the length first keeps the comparisons
    // below from passing on two empty lists.
    ASSERT_EQ(walk.size(), 3u);
    Owned keys = Call("ds_map_keys_to_array", {m});
    EXPECT_EQ(ArrayItems(keys), walk);

    Owned values = Call("ds_map_values_to_array", {m});
    Strings expectedValues;
    for (Owned key = Call("ds_map_find_first", {m}); key.v.Kind() != VALUE_UNDEFINED;
         key = Call("ds_map_find_next", {m, key}))
        expectedValues.push_back(Shown(Call("ds_map_find_value", {m, key})));
    // The nested entry compares equal because find-value also leaves the mark out.
    EXPECT_EQ(ArrayItems(values), expectedValues);

    // With an array, the items follow its current length and the result is that array.
    Owned a = valuetext::Array();
    valuetext::SetItem(a, 0, valuetext::Str("p"));
    valuetext::SetItem(a, 1, valuetext::Str("q"));
    Owned appended = Call("ds_map_keys_to_array", {m, a});
    EXPECT_EQ(appended.v.arr, a.v.arr);
    Strings expected{"\"p\"", "\"q\""};
    // The result should be p, q and then the three keys in walk order, five items in all.
    expected.insert(expected.end(), walk.begin(), walk.end());
    EXPECT_EQ(ArrayItems(appended), expected);
}

TEST_F(DsMapBuiltins, ValuesToArrayNeverHandsOutANestingMark) {
    // An array item carrying the map's mark, added to a list, would make the list a second owner.
    const int32_t m = NewMap();
    const int32_t inner = NewMap();
    Call("ds_map_add_map", {m, "inner", inner});
    Owned values = Call("ds_map_values_to_array", {m});
    // Stops the test on a wrong length, since the next lines read item 0 directly.
    ASSERT_EQ(Array_GetLength(values.v.arr), 1);
    EXPECT_EQ(values.v.arr->items[0].kind, static_cast<uint32_t>(VALUE_REAL));

    const int32_t l = NewList();
    Call("ds_list_add", {l, ds_calls::CopyOf(&values.v.arr->items[0])});
    // Destroying the list destroys what its marked items own. Had the item kept its mark, inner
    // would go with the list while the map still named it.
    Call("ds_list_destroy", {l});
    EXPECT_TRUE(DS_Exists(inner, kDsKindMap));
}

TEST_F(DsMapBuiltins, FindFirstNextPreviousLastWalk) {
    const int32_t m = NewMap();
    for (const char* name : {"ds_map_find_first", "ds_map_find_last"})
        EXPECT_EQ(Call(name, {m}).v.kind, static_cast<uint32_t>(VALUE_UNDEFINED)) << name;
    for (int i = 0; i < 6; ++i)
        Call("ds_map_add", {m, i * 10, i});
    Call("ds_map_add", {m, "s", 0});

    Strings forward;
    for (Owned key = Call("ds_map_find_first", {m}); key.v.Kind() != VALUE_UNDEFINED;
         key = Call("ds_map_find_next", {m, key})) {
        // Keys handed to scripts must have no bits outside the kind mask.
        EXPECT_EQ(key.v.kind & ~kKindMask, 0u);
        forward.push_back(Shown(key));
    }
    Strings backward;
    for (Owned key = Call("ds_map_find_last", {m}); key.v.Kind() != VALUE_UNDEFINED;
         key = Call("ds_map_find_previous", {m, key}))
        backward.push_back(Shown(key));
    // Six numbers and one string. A walk that stopped early in both directions could otherwise
    // still look symmetrical.
    ASSERT_EQ(forward.size(), 7u);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
    Strings sorted = forward;
    std::sort(sorted.begin(), sorted.end());
    // The order of the walk depends on the hashes, so the set of keys is checked on a sorted copy.
    // The quote character sorts before the digits, which puts "s" first.
    EXPECT_EQ(sorted, (Strings{"\"s\"", "0", "10", "20", "30", "40", "50"}));

    for (const char* name : {"ds_map_find_next", "ds_map_find_previous"})
        EXPECT_EQ(Call(name, {m, "absent"}).v.kind, static_cast<uint32_t>(VALUE_UNDEFINED)) << name;
}

TEST_F(DsMapBuiltins, CopyTakesEntriesButNotOwnership) {
    const int32_t m = NewMap();
    const int32_t inner = NewList();
    Call("ds_map_add", {m, "a", "text"});
    Call("ds_map_add_list", {m, "l", inner});
    const int32_t copy = NewMap();
    // This entry should vanish: a copy replaces the target's content instead of merging into it,
    // hence size 2 and not 3.
    Call("ds_map_add", {copy, "old", 1});
    Call("ds_map_copy", {copy, m});
    EXPECT_EQ(RealOf("ds_map_size", {copy}), 2.0);
    EXPECT_EQ(RealOf("ds_map_exists", {copy, "old"}), 0.0);
    // The index is copied without its mark, so the original stays the one owner. With two marked
    // entries, destroying the copy would take the list away from the original.
    EXPECT_EQ(Call("ds_map_is_list", {copy, "l"}).v.real, 0.0);
    Call("ds_map_destroy", {copy});
    EXPECT_TRUE(DS_Exists(inner, kDsKindList));
}

TEST_F(DsMapBuiltins, AMapNestedInItselfIsClearedAndDestroyedOnce) {
    const int32_t m = NewMap();
    EXPECT_EQ(RealOf("ds_map_add_map", {m, "self", m}), 1.0);
    // A second entry with a string gives the clear something besides the self-reference to
    // release.
    Call("ds_map_add", {m, "x", "text"});
    Call("ds_map_clear", {m});
    // Clearing destroys what marked entries own, which here is the map being cleared. It must come
    // out empty but still live.
    EXPECT_TRUE(DS_Exists(m, kDsKindMap));
    EXPECT_EQ(RealOf("ds_map_size", {m}), 0.0);

    Call("ds_map_add_map", {m, "self", m});
    Call("ds_map_destroy", {m});
    EXPECT_FALSE(DS_Exists(m, kDsKindMap));

    // Two maps owning each other: destroying either destroys both, once each.
    const int32_t a = NewMap();
    const int32_t b = NewMap();
    Call("ds_map_add_map", {a, "b", b});
    Call("ds_map_add_map", {b, "a", a});
    // Destroying a reaches b, whose entry leads back to a. The second arrival at a has to do
    // nothing, or a would be released twice.
    Call("ds_map_destroy", {a});
    EXPECT_FALSE(DS_Exists(a, kDsKindMap));
    EXPECT_FALSE(DS_Exists(b, kDsKindMap));
}

TEST_F(DsMapBuiltins, WriteAndReadRoundTrip) {
    const int32_t source = NewMap();
    // A fractional value and, on the next line, a number as key with a string as value, so the
    // text form has to keep kinds on both sides.
    Call("ds_map_add", {source, "a", 1.5});
    Call("ds_map_add", {source, 7, "seven"});
    Owned text = Call("ds_map_write", {source});
    ASSERT_EQ(text.v.kind, static_cast<uint32_t>(VALUE_STRING));
    // The third argument of read selects the legacy mode, and text written now must load the same
    // with it on or off.
    for (int legacy : {0, 1}) {
        const int32_t target = NewMap();
        Call("ds_map_add", {target, "old", 1});
        Call("ds_map_read", {target, text, legacy});
        // Two entries, not three: reading drops what the target held before.
        EXPECT_EQ(RealOf("ds_map_size", {target}), 2.0) << legacy;
        EXPECT_EQ(RealOf("ds_map_find_value", {target, "a"}), 1.5) << legacy;
        // Looking up the number 7 shows that the key came back as a number, since a string key "7"
        // would be a different key.
        EXPECT_EQ(Shown(Call("ds_map_find_value", {target, 7})), "\"seven\"") << legacy;
    }
}

} // namespace
