/*
 * Checks the list built-ins the way a script reaches them: by registered name, with loose argument
 * values. NewList builds a list through ds_list_create and ds_list_add, and Items reads it back
 * through ds_list_size and ds_list_find_value, so a break in one of those four shows up in tests
 * about other built-ins too. Nested-structure marks do not come out through ds_list_find_value, so
 * StoredKind looks into g_DsListTable for them. The tests share the global structure tables and
 * the ErrorConsole pointer, and the first list of a test is expected to get index 0.
 */
#include "engine/library/ds_list_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/rvalue.h"
#include "engine/library/ds_list.h"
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

// The same text is expected for an emptied slot, a negative index and an index past the table, and
// also when ds_list_add gets no value.
constexpr const char* kBadIndex = "Data structure with index does not exist.";

class DsListBuiltins : public DsBuiltinsTest {
  protected:
    // A new list holding the values in order.
    int32_t NewList(std::initializer_list<Arg> values) {
        const int32_t list = static_cast<int32_t>(RealOf("ds_list_create", {}));
        for (const Arg& v : values) {
            // Values go in one per call, so a list made here does not depend on the several-values
            // form of ds_list_add, which has its own test.
            Owned index = valuetext::Real(list);
            builtincall::CallValues("ds_list_add", {index.get(), v.value.get()});
        }
        return list;
    }

    // The list's items in text form (strings quoted, reals as numbers), through ds_list_find_value.
    std::vector<std::string> Items(int32_t list) {
        std::vector<std::string> items;
        const int32_t size = static_cast<int32_t>(RealOf("ds_list_size", {list}));
        for (int32_t i = 0; i < size; ++i) {
            Owned item = Call("ds_list_find_value", {list, i});
            // The quotes keep kinds apart: the string 1 comes out as "1" with quotes and the real
            // 1 without, so a value stored under the wrong kind fails the comparison.
            items.push_back(item.v.Kind() == VALUE_STRING ? "\"" + valuetext::Text(item) + "\""
                                                          : valuetext::Text(item));
        }
        return items;
    }

    // The kind word of an item as the list holds it (marks included).
    static uint32_t StoredKind(int32_t list, int32_t pos) {
        // Both pointers are dereferenced unchecked, so the list must be live and pos must name an
        // existing item.
        return g_DsListTable.Get(list)->GetItem(pos)->kind;
    }

    using Strings = std::vector<std::string>;
};

TEST_F(DsListBuiltins, RegistrationOrderAndArgumentCounts) {
    // The -1 belongs to ds_list_add, which takes one or more values after the index. The
    // registered 2 of ds_list_read is not a limit on the call: a later test passes it up to four
    // arguments.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"ds_list_create", 0},      {"ds_list_destroy", 1},    {"ds_list_clear", 1},
        {"ds_list_copy", 2},        {"ds_list_size", 1},       {"ds_list_empty", 1},
        {"ds_list_add", -1},        {"ds_list_insert", 3},     {"ds_list_replace", 3},
        {"ds_list_delete", 2},      {"ds_list_find_index", 2}, {"ds_list_find_value", 2},
        {"ds_list_is_map", 2},      {"ds_list_is_list", 2},    {"ds_list_mark_as_list", 2},
        {"ds_list_mark_as_map", 2}, {"ds_list_sort", 2},       {"ds_list_shuffle", 1},
        {"ds_list_write", 1},       {"ds_list_read", 2},       {"ds_list_set", 3},
        {"ds_list_set_post", 3},    {"ds_list_set_pre", 3}};
    auto entries = builtincall::EntriesFrom(0);
    // Cuts the table down to the 23 expected entries, so whatever is registered after the list
    // built-ins does not matter. With fewer than 23 entries the padding differs from the expected
    // pairs and the test still fails.
    entries.resize(expected.size());
    EXPECT_EQ(entries, expected);
}

TEST_F(DsListBuiltins, EditingOperationsChangeTheItemsAsTheContainerDoes) {
    const int32_t l = NewList({});
    EXPECT_EQ(l, 0);
    EXPECT_EQ(RealOf("ds_list_empty", {l}), 1.0);
    Call("ds_list_add", {l, 1, 2, 3});
    EXPECT_EQ(Items(l), (Strings{"1", "2", "3"}));
    EXPECT_EQ(RealOf("ds_list_empty", {l}), 0.0);

    // The steps build on one another: each after is the state the next step starts from. Inserting
    // at 4 into four items appends, while inserting at 6 into five items does nothing. Replace and
    // delete at 5 miss as well, since the last position is then 4.
    const struct {
        const char* name;
        int pos;
        const char* value; // null: the built-in takes no value
        Strings after;
    } steps[] = {
        {"ds_list_insert", 1, "x", {"1", "\"x\"", "2", "3"}},
        {"ds_list_insert", 4, "end", {"1", "\"x\"", "2", "3", "\"end\""}},
        {"ds_list_insert", 6, "far", {"1", "\"x\"", "2", "3", "\"end\""}},
        {"ds_list_replace", 0, "r", {"\"r\"", "\"x\"", "2", "3", "\"end\""}},
        {"ds_list_replace", 5, "no", {"\"r\"", "\"x\"", "2", "3", "\"end\""}},
        {"ds_list_delete", 5, nullptr, {"\"r\"", "\"x\"", "2", "3", "\"end\""}},
        {"ds_list_delete", -1, nullptr, {"\"r\"", "\"x\"", "2", "3", "\"end\""}},
        {"ds_list_delete", 1, nullptr, {"\"r\"", "2", "3", "\"end\""}},
    };
    for (const auto& step : steps) {
        // A null value selects the two-argument call that ds_list_delete is registered with.
        if (step.value)
            Call(step.name, {l, step.pos, step.value});
        else
            Call(step.name, {l, step.pos});
        EXPECT_EQ(Items(l), step.after) << step.name << " " << step.pos;
    }
    EXPECT_EQ(RealOf("ds_list_size", {l}), 4.0);

    // Positions of the first equal item, within the containers' precision.
    EXPECT_EQ(RealOf("ds_list_find_index", {l, 3}), 2.0);
    // The stored 3 and the sought value differ by 0.000000001, which still counts as equal.
    EXPECT_EQ(RealOf("ds_list_find_index", {l, 3.000000001}), 2.0);
    EXPECT_EQ(RealOf("ds_list_find_index", {l, "end"}), 3.0);
    EXPECT_EQ(RealOf("ds_list_find_index", {l, "nothing"}), -1.0);

    Call("ds_list_clear", {l});
    EXPECT_EQ(RealOf("ds_list_size", {l}), 0.0);
    EXPECT_EQ(RealOf("ds_list_empty", {l}), 1.0);
}

TEST_F(DsListBuiltins, AddNeedsAValueWhateverTheIndex) {
    const int32_t l = NewList({});
    // The index is live here; the missing value alone brings the bad-index message, and the list
    // stays empty.
    EXPECT_EQ(ErrorOf("ds_list_add", {l}), kBadIndex);
    EXPECT_EQ(RealOf("ds_list_size", {l}), 0.0);
}

TEST_F(DsListBuiltins, EveryBuiltInChecksItsListIndex) {
    const int32_t live = NewList({1});
    const int32_t dead = NewList({});
    Call("ds_list_destroy", {dead});
    // The tails are arguments that would suit a live list, so the index is what makes the call
    // fail. ds_list_copy gets a live source for the same reason. ds_list_read needs a string and
    // is checked after the loop, and ds_list_destroy follows a different rule tested on its own.
    const struct {
        const char* name;
        std::vector<double> tail; // arguments after the index
    } calls[] = {
        {"ds_list_clear", {}},        {"ds_list_size", {}},
        {"ds_list_empty", {}},        {"ds_list_add", {1}},
        {"ds_list_insert", {0, 1}},   {"ds_list_replace", {0, 1}},
        {"ds_list_delete", {0}},      {"ds_list_find_index", {1}},
        {"ds_list_find_value", {0}},  {"ds_list_is_map", {0}},
        {"ds_list_is_list", {0}},     {"ds_list_mark_as_list", {0}},
        {"ds_list_mark_as_map", {0}}, {"ds_list_sort", {1}},
        {"ds_list_shuffle", {}},      {"ds_list_write", {}},
        {"ds_list_set", {0, 1}},      {"ds_list_set_post", {0, 1}},
        {"ds_list_set_pre", {0, 1}},  {"ds_list_copy", {static_cast<double>(live)}},
    };
    for (const auto& call : calls) {
        // Three ways to be wrong: a slot that was emptied, an index below the table and an index
        // beyond it.
        for (double index : {static_cast<double>(dead), -1.0, 1000.0}) {
            std::vector<double> reals{index};
            reals.insert(reals.end(), call.tail.begin(), call.tail.end());
            const std::string message = builtincall::ErrorOfReals(call.name, reals);
            EXPECT_EQ(message, kBadIndex) << call.name << " " << index;
        }
    }
    EXPECT_EQ(ErrorOf("ds_list_read", {dead, "00"}), kBadIndex);

    // The copy checks the list first, then the source; a failed copy leaves the list as it was.
    EXPECT_EQ(ErrorOf("ds_list_copy", {live, dead}), kBadIndex);
    EXPECT_EQ(Items(live), (Strings{"1"}));
}

TEST_F(DsListBuiltins, DestroyIgnoresAnEmptiedSlotButNotAnIndexOutsideTheTable) {
    const int32_t a = NewList({});
    const int32_t b = NewList({});
    Call("ds_list_destroy", {a});
    // The slot still lies inside the table, so destroying it a second time passes quietly, unlike
    // the other built-ins, which raise for such an index.
    EXPECT_EQ(ErrorOf("ds_list_destroy", {a}), "<no error>");
    EXPECT_FALSE(DS_Exists(a, kDsKindList));
    EXPECT_TRUE(DS_Exists(b, kDsKindList));
    // The table's count is the first index outside it, which makes this the closest failing value
    // above the range.
    EXPECT_EQ(ErrorOf("ds_list_destroy", {g_DsListTable.count}), kBadIndex);
    EXPECT_EQ(ErrorOf("ds_list_destroy", {-1}), kBadIndex);
    // The freed index is handed out again.
    EXPECT_EQ(RealOf("ds_list_create", {}), a);
}

TEST_F(DsListBuiltins, LookupsGiveUnmarkedCopiesAndUndefinedWithoutAnItem) {
    const int32_t l = NewList({4, "text"});
    // With two items, 2 is the first position without one. The is_map and is_list queries answer
    // undefined there rather than false, so a script can tell a missing item from an unmarked one.
    const struct {
        const char* name;
        int pos;
    } missing[] = {{"ds_list_find_value", 2},
                   {"ds_list_find_value", -1},
                   {"ds_list_is_map", -1},
                   {"ds_list_is_map", 2},
                   {"ds_list_is_list", 2}};
    for (const auto& m : missing)
        EXPECT_EQ(Call(m.name, {l, m.pos}).v.kind, static_cast<uint32_t>(VALUE_UNDEFINED)) << m.name << m.pos;

    // Marking beyond the items gives -1 and changes nothing.
    EXPECT_EQ(RealOf("ds_list_mark_as_map", {l, 2}), -1.0);
    EXPECT_EQ(RealOf("ds_list_mark_as_list", {l, -1}), -1.0);
    EXPECT_EQ(RealOf("ds_list_size", {l}), 2.0);

    // Marking gives the item without its mark, and the item keeps the mark.
    EXPECT_EQ(RealOf("ds_list_mark_as_map", {l, 0}), 4.0);
    EXPECT_EQ(RealOf("ds_list_find_value", {l, 0}), 4.0);
    // The mark is an extra bit pattern joined to the value kind. Code that compares a stored kind
    // directly with VALUE_REAL would miss this item, so the mark has to be masked off first.
    EXPECT_EQ(StoredKind(l, 0), VALUE_REAL | kDsNestedMapMark);
    // Marking does not look at the item's kind: a string accepts a mark like a number does and
    // still comes back as a plain string.
    Owned text = Call("ds_list_mark_as_list", {l, 1});
    EXPECT_EQ(text.v.kind, static_cast<uint32_t>(VALUE_STRING));
    EXPECT_EQ(valuetext::Text(text), "text");
    EXPECT_EQ(Call("ds_list_find_value", {l, 1}).v.kind, static_cast<uint32_t>(VALUE_STRING));

    const struct {
        const char* name;
        int pos;
        bool expected;
    } marks[] = {{"ds_list_is_map", 0, true},
                 {"ds_list_is_list", 0, false},
                 {"ds_list_is_map", 1, false},
                 {"ds_list_is_list", 1, true}};
    for (const auto& m : marks) {
        Owned flag = Call(m.name, {l, m.pos});
        // The flag is a bool by kind, while its value is read from the real field as 1.0 or 0.0.
        EXPECT_EQ(flag.v.kind, static_cast<uint32_t>(VALUE_BOOL)) << m.name << m.pos;
        EXPECT_EQ(flag.v.real, m.expected ? 1.0 : 0.0) << m.name << m.pos;
    }
}

TEST_F(DsListBuiltins, MarkedItemsOwnTheirStructures) {
    const int32_t owner = NewList({});
    const int32_t inner = NewList({1});
    const int32_t map = static_cast<int32_t>(RealOf("ds_map_create", {}));
    Call("ds_list_add", {owner, map, inner, 7});
    // Lists and maps are numbered in separate tables, so an index alone does not say which
    // structure it names. The mark does, and it also makes the list responsible for destroying
    // that structure.
    Call("ds_list_mark_as_map", {owner, 0});
    Call("ds_list_mark_as_list", {owner, 1});

    // A copy does not take ownership: clearing the copy destroys nothing.
    const int32_t copy = NewList({"old"});
    Call("ds_list_copy", {copy, owner});
    EXPECT_EQ(Items(copy), (Strings{std::to_string(map), std::to_string(inner), "7"}));
    EXPECT_FALSE(Call("ds_list_is_map", {copy, 0}).v.real);
    Call("ds_list_destroy", {copy});
    EXPECT_TRUE(DS_Exists(map, kDsKindMap));
    EXPECT_TRUE(DS_Exists(inner, kDsKindList));

    // Clearing destroys the two marked structures but leaves the owner live as an empty list. The
    // unmarked 7 is just a number.
    Call("ds_list_clear", {owner});
    EXPECT_FALSE(DS_Exists(map, kDsKindMap));
    EXPECT_FALSE(DS_Exists(inner, kDsKindList));
    EXPECT_TRUE(DS_Exists(owner, kDsKindList));
}

TEST_F(DsListBuiltins, StoreForms) {
    RecordingConsole console;
    tagIConsole* saved = ErrorConsole;
    ErrorConsole = &console;
    const int32_t l = NewList({"a"});

    // A negative position only writes a line to the output console.
    Call("ds_list_set", {l, -1, "v"});
    // Put back right after the one call being recorded, because the global must not go on pointing
    // at a local object once the test ends.
    ErrorConsole = saved;
    EXPECT_EQ(console.pieces, (Strings{"LIST " + std::to_string(l) + " index is negative (-1)\n"}));
    EXPECT_EQ(Items(l), (Strings{"\"a\""}));
    // The store-with-result form leaves it to the container, which raises.
    EXPECT_EQ(ErrorOf("ds_list_set_post", {l, -1, "v"}), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(ErrorOf("ds_list_set_pre", {l, -1, "v"}), "DS_LIST index is negative (-1)\n");

    // Storing beyond the end grows the list; the gap reads as the real 0.
    Owned none = Call("ds_list_set", {l, 2, "c"});
    // The three forms differ in their result: ds_list_set gives undefined, ds_list_set_post the
    // item as it was before the store, and ds_list_set_pre the item after it.
    EXPECT_EQ(none.v.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(Items(l), (Strings{"\"a\"", "0", "\"c\""}));

    Owned before = Call("ds_list_set_post", {l, 0, "b"});
    EXPECT_EQ(before.v.kind, static_cast<uint32_t>(VALUE_STRING));
    EXPECT_EQ(valuetext::Text(before), "a");
    // Position 1 was part of the gap, so the value handed back is the 0 that filled it.
    EXPECT_EQ(RealOf("ds_list_set_post", {l, 1, 5}), 0.0);

    // The list has three items, so storing at 4 makes it five long, with a 0 at position 3.
    Owned after = Call("ds_list_set_pre", {l, 4, "e"});
    EXPECT_EQ(valuetext::Text(after), "e");
    EXPECT_EQ(Items(l), (Strings{"\"b\"", "5", "\"c\"", "0", "\"e\""}));
}

TEST_F(DsListBuiltins, StoresAtPositionsWhoseSizeCannotBeHeldWriteNothing) {
    // i + 1 items and 16 slots of growth must fit the int32 count and capacity.
    const int32_t l = NewList({"a"});
    // For 2147483647 the new count i + 1 already overflows. For 2147483631 the count 2147483632
    // plus 16 makes 2147483648, one more than an int32 holds; position 2147483630 would be the
    // last to fit.
    for (double pos : {2147483647.0, 2147483631.0})
        for (const char* name : {"ds_list_set", "ds_list_set_post", "ds_list_set_pre"}) {
            Owned result = Call(name, {l, pos, "v"});
            EXPECT_EQ(Items(l), (Strings{"\"a\""})) << name << " " << pos;
            if (std::string(name) == "ds_list_set_post") {
                EXPECT_EQ(result.v.kind, static_cast<uint32_t>(VALUE_UNDEFINED)) << pos;
            }
        }
}

TEST_F(DsListBuiltins, SortAndShuffle) {
    const int32_t l = NewList({3, 1, 2});
    Call("ds_list_sort", {l, 1});
    EXPECT_EQ(Items(l), (Strings{"1", "2", "3"}));
    Call("ds_list_sort", {l, 0});
    EXPECT_EQ(Items(l), (Strings{"3", "2", "1"}));
    Call("ds_list_shuffle", {l});
    // The order is random, so the items are sorted before comparing. This shows that none was lost
    // or doubled, not that the order changed.
    Strings shuffled = Items(l);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (Strings{"1", "2", "3"}));
}

TEST_F(DsListBuiltins, WriteAndReadRoundTrip) {
    const int32_t source = NewList({1.5, "two", 3});
    Owned text = Call("ds_list_write", {source});
    ASSERT_EQ(text.v.kind, static_cast<uint32_t>(VALUE_STRING));
    const int32_t target = NewList({"old"});
    Call("ds_list_read", {target, text});
    // The old item is gone, so reading replaces the contents. The text form prints 1.5 with two
    // decimals and the whole number 3 with none.
    EXPECT_EQ(Items(target), (Strings{"1.50", "\"two\"", "3"}));
}

TEST_F(DsListBuiltins, ReadIsLegacyOnlyWithExactlyThreeArgumentsAndAPositiveThird) {
    // A text written in the current layout does not read in the legacy item layout (each legacy item
    // takes more bytes than this text holds), so a legacy read leaves the list as it was.
    const int32_t source = NewList({5});
    Owned text = Call("ds_list_write", {source});
    // The third argument counts by its whole part: 0.9 becomes 0 and stays with the current
    // layout, while 2.5 becomes 2 and selects the legacy one. Two extra arguments make four in
    // all, so the last form is not legacy although its third argument is 1.
    const struct {
        std::vector<double> extra; // arguments after the text
        bool legacy;
    } forms[] = {
        {{}, false}, {{0}, false}, {{-1}, false}, {{0.9}, false}, {{1}, true}, {{2.5}, true}, {{1, 1}, false},
    };
    for (const auto& form : forms) {
        const int32_t target = NewList({"old"});
        std::vector<Owned> owned;
        owned.push_back(valuetext::Real(target));
        owned.push_back(ds_calls::CopyOf(text.get()));
        for (double e : form.extra)
            owned.push_back(valuetext::Real(e));
        // Pointers are collected only after owned has stopped growing, since a later push_back
        // could move its elements and leave earlier pointers dangling.
        std::vector<const RValue*> values;
        for (const Owned& o : owned)
            values.push_back(o.get());
        builtincall::CallValues("ds_list_read", values);
        EXPECT_EQ(Items(target), form.legacy ? Strings{"\"old\""} : Strings{"5"}) << form.extra.size();
    }
}

} // namespace
