// The math family's registration gives every name its fixed function id and argument count, and the
// paired spellings share one body.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/code/builtin_table.h"
#include "engine/core/argument_readers.h"
#include "engine/library/math_builtins.h"

namespace {

// An expected entry of the function table. It holds no id because its index in kFamily is the id.
struct Registered {
    const char* name;
    int32_t count;
};

// Every name of the family, in registration order.
constexpr Registered kFamily[] = {
    {"is_bool", 1}, {"is_real", 1}, {"is_numeric", 1}, {"is_string", 1}, {"is_array", 1},
    {"is_undefined", 1}, {"is_int32", 1}, {"is_int64", 1}, {"is_ptr", 1}, {"is_vec3", 1},
    {"is_vec4", 1}, {"is_matrix", 1}, {"is_struct", 1}, {"plAsm", 1}, {"method", 2},
    {"method_get_index", 1}, {"method_get_self", 1}, {"is_method", 1}, {"is_nan", 1},
    {"is_infinity", 1}, {"typeof", 1}, {"instanceof", 1},
    {"array_length", 1}, {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1},
    {"array_get", 2}, {"array_set", 3}, {"array_set_pre", 3}, {"array_set_post", 3},
    {"array_get_2D", 2}, {"array_set_2D", 3}, {"array_set_2D_pre", 3}, {"array_set_2D_post", 3},
    {"array_equals", 2}, {"array_create", -1}, {"array_copy", 5}, {"array_resize", 2},
    {"array_push", -1}, {"array_pop", 1}, {"array_insert", -1}, {"array_delete", 3},
    {"array_sort", 2}, {"@@array_set_owner@@", 1},
    {"random", 1}, {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1},
    {"random_get_seed", 0}, {"randomize", 0}, {"randomise", 0}, {"abs", 1}, {"round", 1},
    {"floor", 1}, {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1},
    {"ln", 1}, {"log2", 1}, {"log10", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"arcsin", 1},
    {"arccos", 1}, {"arctan", 1}, {"arctan2", 2}, {"dsin", 1}, {"dcos", 1}, {"dtan", 1},
    {"darcsin", 1}, {"darccos", 1}, {"darctan", 1}, {"darctan2", 2}, {"degtorad", 1},
    {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", -1}, {"max", -1}, {"mean", -1},
    {"median", -1}, {"choose", -1}, {"clamp", 3}, {"lerp", 3},
    {"real", 1}, {"bool", 1},
    {"string", 1},
    {"int64", 1}, {"ptr", 1},
    {"string_format", 3}, {"chr", 1}, {"ansi_char", 1}, {"ord", 1}, {"string_length", 1},
    {"string_pos", 2}, {"string_pos_ext", 3}, {"string_last_pos", 2}, {"string_last_pos_ext", 3},
    {"string_copy", 3}, {"string_char_at", 2}, {"string_ord_at", 2}, {"string_byte_length", 1},
    {"string_byte_at", 2}, {"string_set_byte_at", 3}, {"string_delete", 3}, {"string_insert", 3},
    {"string_lower", 1}, {"string_upper", 1}, {"string_repeat", 2}, {"string_letters", 1},
    {"string_digits", 1}, {"string_lettersdigits", 1}, {"string_replace", 3},
    {"string_replace_all", 3}, {"string_count", 2}, {"string_hash_to_newline", 1},
    {"point_distance", 4}, {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2},
    {"point_distance_3d", 6}, {"dot_product", 4}, {"dot_product_normalised", 4},
    {"dot_product_normalized", 4}, {"dot_product_3d", 6}, {"dot_product_3d_normalised", 6},
    {"dot_product_3d_normalized", 6}, {"math_set_epsilon", 1}, {"math_get_epsilon", 0},
    {"angle_difference", 1},
    {"weak_ref_create", 1}, {"weak_ref_alive", 1}, {"weak_ref_any_alive", -1},
};

class MathRegistration : public ::testing::Test {
protected:
    // Registers the whole family in one call, into an emptied table, so that ids start at 0 and
    // line up with the indices of kFamily. The number and vector runs are not adjacent here: the
    // conversion and string functions come between them.
    void SetUp() override {
        Code_Function_FreeAll();
        Math_RegisterFunctions();
    }
    // The call stack is reset as well as the table, since both outlive a single test in the same
    // process.
    void TearDown() override {
        Code_Function_FreeAll();
        CallStack_Reset();
    }
    // Goes from name to id and then reads the entry through out parameters, of which only the body
    // is returned. The locals start as null and 0, so if nothing is written the result is a null
    // pointer and not an uninitialised one.
    static BuiltinFunctionPtr BodyOf(const char* name) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        const char* registered = nullptr;
        BuiltinFunctionPtr body = nullptr;
        int32_t count = 0;
        Code_Function_GetEx(id, &registered, &body, &count);
        return body;
    }
};

TEST_F(MathRegistration, EveryNameHasItsIdAndCount) {
    constexpr int32_t kCount = static_cast<int32_t>(std::size(kFamily));
    // A wrong total stops the test here. Past this point the loop visits ids that exist, and a
    // function added at the end without a row in kFamily can't go unnoticed.
    ASSERT_EQ(Code_Function_GetCount(), kCount);
    for (int32_t id = 0; id < kCount; ++id) {
        const char* name = nullptr;
        BuiltinFunctionPtr body = nullptr;
        int32_t count = 0;
        Code_Function_GetEx(id, &name, &body, &count);
        // Building a std::string from a null pointer is undefined, so a null name must end the
        // test before the next comparison.
        ASSERT_NE(name, nullptr) << id;
        // Names are compared as strings because == on two char pointers would compare addresses.
        // One name inserted in the middle makes this fail for the ids after it too, so the first
        // failure reported is the one to look at.
        EXPECT_EQ(std::string(name), kFamily[id].name) << "id " << id;
        EXPECT_EQ(count, kFamily[id].count) << kFamily[id].name;
        EXPECT_NE(body, nullptr) << kFamily[id].name;
    }
}

TEST_F(MathRegistration, PairedSpellingsShareOneBody) {
    const char* pairs[][2] = {
        {"array_length", "array_length_1d"},
        {"randomize", "randomise"},
        {"dot_product_normalised", "dot_product_normalized"},
        {"dot_product_3d_normalised", "dot_product_3d_normalized"},
    };
    // Two null bodies would also compare equal; EveryNameHasItsIdAndCount rules that out by
    // requiring a body for each id.
    for (const auto& pair : pairs) EXPECT_EQ(BodyOf(pair[0]), BodyOf(pair[1])) << pair[0];
}

} // namespace
