// Registration of the data-structure built-ins (names, argument counts and the order that fixes their
// function ids), ds_exists and ds_set_precision.
#include "engine/library/ds_registration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_grid_builtins.h"
#include "engine/library/ds_tables.h"
#include "tests/library/builtin_call_support.h"

namespace {

// The function table and the precision are global, so each test starts with a fresh registration
// and leaves neither its functions nor its precision behind.
class DsRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        // Function ids are positions in the table. Entries left by an earlier test would shift all
        // the ids that are checked here.
        Code_Function_FreeAll();
        DS_RegisterFunctions();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        DS_SetPrecision(kDefaultDsPrecision);
    }
};

// The full name is the prefix followed by the short name, so "ds_map_" and "add" give ds_map_add.
struct Group {
    const char* prefix;
    std::vector<std::pair<const char*, int32_t>> names;
};

// Every data-structure built-in in registration order, with its registered argument count.
const std::vector<Group>& ExpectedOrder() {
    // The order of the groups counts as much as the order inside them: the sizes 2, 11, 12, 23,
    // 32, 16 and 40 put ds_stack_create at id 2, ds_queue_create at 13 and ds_list_create at 25.
    // Inserting a name moves all later ids by one. A count of -1 is not a literal number of
    // arguments; ds_list_add is registered with it and called below with two.
    static const std::vector<Group> groups = {
        {"ds_", {{"set_precision", 1}, {"exists", 2}}},
        {"ds_stack_",
         {{"create", 0}, {"destroy", 1}, {"clear", 1}, {"copy", 2}, {"size", 1}, {"empty", 1}, {"push", -1},
          {"pop", 1}, {"top", 1}, {"write", 1}, {"read", 2}}},
        {"ds_queue_",
         {{"create", 0}, {"destroy", 1}, {"clear", 1}, {"copy", 2}, {"size", 1}, {"empty", 1}, {"enqueue", -1},
          {"dequeue", 1}, {"head", 1}, {"tail", 1}, {"write", 1}, {"read", 2}}},
        {"ds_list_",
         {{"create", 0}, {"destroy", 1}, {"clear", 1}, {"copy", 2}, {"size", 1}, {"empty", 1}, {"add", -1},
          {"insert", 3}, {"replace", 3}, {"delete", 2}, {"find_index", 2}, {"find_value", 2}, {"is_map", 2},
          {"is_list", 2}, {"mark_as_list", 2}, {"mark_as_map", 2}, {"sort", 2}, {"shuffle", 1}, {"write", 1},
          {"read", 2}, {"set", 3}, {"set_post", 3}, {"set_pre", 3}}},
        {"ds_map_",
         {{"create", 0},         {"destroy", 1},         {"clear", 1},           {"copy", 2},
          {"size", 1},           {"empty", 1},           {"add", 3},             {"set", 3},
          {"set_pre", 3},        {"set_post", 3},        {"add_list", 3},        {"add_map", 3},
          {"replace", 3},        {"replace_list", 3},    {"replace_map", 3},     {"delete", 2},
          {"exists", 2},         {"keys_to_array", -1},  {"values_to_array", -1}, {"find_value", 2},
          {"is_map", 2},         {"is_list", 2},         {"find_previous", 2},   {"find_next", 2},
          {"find_first", 1},     {"find_last", 1},       {"write", 1},           {"read", 2},
          {"secure_save", 2},    {"secure_load", 1},     {"secure_load_buffer", 1}, {"secure_save_buffer", 2}}},
        {"ds_priority_",
         {{"create", 0}, {"destroy", 1}, {"clear", 1}, {"copy", 2}, {"size", 1}, {"empty", 1}, {"add", 3},
          {"change_priority", 3}, {"find_priority", 2}, {"delete_value", 2}, {"delete_min", 1}, {"find_min", 1},
          {"delete_max", 1}, {"find_max", 1}, {"write", 1}, {"read", 2}}},
        {"ds_grid_",
         {{"create", 2},           {"destroy", 1},           {"copy", 2},
          {"resize", 3},           {"width", 1},             {"height", 1},
          {"clear", 2},            {"set", 4},               {"set_pre", 4},
          {"set_post", 4},         {"add", 4},               {"multiply", 4},
          {"set_region", 6},       {"add_region", 6},        {"multiply_region", 6},
          {"set_disk", 5},         {"add_disk", 5},          {"multiply_disk", 5},
          {"set_grid_region", 8},  {"add_grid_region", 8},   {"multiply_grid_region", 8},
          {"get", 3},              {"get_sum", 5},           {"get_max", 5},
          {"get_min", 5},          {"get_mean", 5},          {"get_disk_sum", 4},
          {"get_disk_max", 4},     {"get_disk_min", 4},      {"get_disk_mean", 4},
          {"value_exists", 6},     {"value_x", 6},           {"value_y", 6},
          {"value_disk_exists", 5}, {"value_disk_x", 5},     {"value_disk_y", 5},
          {"shuffle", 1},          {"write", 1},             {"read", 2},
          {"sort", 3}}},
    };
    return groups;
}

TEST_F(DsRegistration, RegistersAll136BuiltinsInOrderWithTheirCounts) {
    std::vector<std::pair<std::string, int32_t>> expected;
    // Flattens the groups so that the position in expected equals the function id.
    for (const Group& g : ExpectedOrder())
        for (const auto& [name, count] : g.names) expected.emplace_back(std::string(g.prefix) + name, count);
    // Both sizes are asserted before the loop, which would otherwise read past the end of a
    // shorter list.
    ASSERT_EQ(expected.size(), 136u);
    ASSERT_EQ(Code_Function_GetCount(), 136);
    for (int32_t i = 0; i < 136; ++i) {
        const char* name = nullptr;
        BuiltinFunctionPtr function = nullptr;
        // No built-in is registered with -99, so a call that leaves the count unset fails the
        // comparison. The null name and function serve the same purpose.
        int32_t count = -99;
        Code_Function_GetEx(i, &name, &function, &count);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(name, expected[static_cast<size_t>(i)].first) << "index " << i;
        EXPECT_EQ(count, expected[static_cast<size_t>(i)].second) << name;
        EXPECT_NE(function, nullptr) << name;
    }
    // The grid's cell access starts with its checked bodies.
    EXPECT_EQ(Code_Function_GetEntry(builtincall::IdOf("ds_grid_get"))->function, DsGrid_GetChecked);
    // Together with the check for ds_grid_get this ties the two names to particular functions,
    // where the loop only asks for a function that is not null.
    EXPECT_EQ(Code_Function_GetEntry(builtincall::IdOf("ds_grid_set"))->function, DsGrid_SetChecked);
}

TEST_F(DsRegistration, ExistsTellsLiveIndicesPerKind) {
    // Lists and grids are numbered in separate tables, so an index means something only together
    // with its kind.
    const double list = builtincall::Real("ds_list_create", {});
    const double grid = builtincall::Real("ds_grid_create", {1, 1});
    // An unknown kind, a negative index and an index that names nothing live all answer 0 and do
    // not raise an error.
    struct Case {
        double index;
        double kind;
        double expected;
    } cases[] = {
        {list, kDsKindList, 1}, {grid, kDsKindGrid, 1}, {list, 7, 0}, {list, 0, 0}, {-1, kDsKindList, 0},
        {4000, kDsKindGrid, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(builtincall::Real("ds_exists", {c.index, c.kind}), c.expected) << c.index << " kind " << c.kind;
    // An index that was live above must stop existing as soon as its grid is destroyed.
    builtincall::Call("ds_grid_destroy", {grid});
    EXPECT_EQ(builtincall::Real("ds_exists", {grid, kDsKindGrid}), 0);
    // The fixture frees functions but not structures, so the test destroys its list itself.
    builtincall::Call("ds_list_destroy", {list});
}

TEST_F(DsRegistration, SetPrecisionStoresTheMagnitudeUsedBySearches) {
    const double list = builtincall::Real("ds_list_create", {});
    // The distance between 1.3 and the searched 1.0 is 0.3, which lies outside the default
    // precision but inside 0.5.
    builtincall::Call("ds_list_add", {list, 1.3});
    EXPECT_EQ(builtincall::Real("ds_list_find_index", {list, 1.0}), -1);
    EXPECT_EQ(builtincall::Call("ds_set_precision", {-0.5}).v.Kind(), VALUE_UNDEFINED);
    // The sign is dropped: -0.5 is stored as 0.5. A negative tolerance could never be met by a
    // distance.
    EXPECT_EQ(DsPrecision, 0.5);
    // 0.3 is now within 0.5, so the search finds the value at position 0.
    EXPECT_EQ(builtincall::Real("ds_list_find_index", {list, 1.0}), 0);
    // Zero is accepted too and leaves only equal numbers matching, so the same search misses
    // again.
    builtincall::Call("ds_set_precision", {0});
    EXPECT_EQ(builtincall::Real("ds_list_find_index", {list, 1.0}), -1);
    builtincall::Call("ds_list_destroy", {list});
}

} // namespace
