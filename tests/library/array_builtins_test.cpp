#include "engine/library/array_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/code/builtin_table.h"
#include "engine/core/argument_readers.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "tests/library/builtin_call_support.h"

namespace {

using valuetext::Owned;

// ---------------------------------------------------------------------------------------------------
// Values written as text: numbers are reals, 'x' a string, [..] an array, undef undefined. Show gives
// the same notation back (int32, int64, bool and pointer values get their own marks).

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    Owned Value() {
        Skip();
        if (Peek() == '[') {
            ++m_at;
            Owned array = valuetext::Array();
            int32_t i = 0;
            Skip();
            if (Peek() == ']') {
                ++m_at;
                return array;
            }
            for (;;) {
                Owned item = Value();
                valuetext::SetItem(array, i++, item);
                Skip();
                const char c = m_text[m_at++];
                if (c == ']') return array;
                EXPECT_EQ(c, ',') << m_text;
            }
        }
        if (Peek() == '\'') {
            const size_t end = m_text.find('\'', m_at + 1);
            Owned s = valuetext::Str(m_text.substr(m_at + 1, end - m_at - 1).c_str());
            m_at = end + 1;
            return s;
        }
        if (m_text.compare(m_at, 5, "undef") == 0) {
            m_at += 5;
            return valuetext::Undefined();
        }
        char* end = nullptr;
        const double d = std::strtod(m_text.c_str() + m_at, &end);
        m_at = static_cast<size_t>(end - m_text.c_str());
        return valuetext::Real(d);
    }

private:
    char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void Skip() {
        while (Peek() == ' ') ++m_at;
    }

    const std::string& m_text;
    size_t m_at = 0;
};

Owned Parse(const std::string& text) { return Parser(text).Value(); }

std::string Show(const RValue* v) {
    char buffer[64];
    switch (v->Kind()) {
    case VALUE_REAL:
        std::snprintf(buffer, sizeof buffer, "%.10g", v->real);
        return buffer;
    case VALUE_STRING:
        return std::string("'") + (RValue_GetCString(v) ? RValue_GetCString(v) : "") + "'";
    case VALUE_UNDEFINED:
        return "undef";
    case VALUE_BOOL:
        return v->real != 0 ? "true" : "false";
    case VALUE_INT32:
        return "i" + std::to_string(v->i32);
    case VALUE_INT64:
        return "l" + std::to_string(v->i64);
    case VALUE_PTR:
        return "ptr";
    case VALUE_ARRAY: {
        if (!v->arr) return "[null]";
        std::string s = "[";
        for (int32_t i = 0; i < v->arr->length; ++i) s += (i ? "," : "") + Show(&v->arr->items[i]);
        return s + "]";
    }
    default:
        return "kind " + std::to_string(v->Kind());
    }
}
std::string Show(const Owned& v) { return Show(v.get()); }

// An array value without an array object.
Owned NullArray() { return valuetext::Raw(VALUE_ARRAY); }

Owned Immutable(const char* text) {
    Owned a = Parse(text);
    a.v.arr->arrayFlags |= kArrayFlagImmutable;
    return a;
}

// Arguments of a table row: "a" is the array under test, anything else is parsed.
struct Call {
    Owned result;
    std::string error = "<no error>";
};

Call RunBuiltin(const char* name, Owned& subject, const std::vector<std::string>& arguments) {
    std::vector<Owned> parsed;
    std::vector<const RValue*> values;
    parsed.reserve(arguments.size());
    for (const std::string& text : arguments) {
        if (text == "a") {
            values.push_back(subject.get());
        } else {
            parsed.push_back(Parse(text));
            values.push_back(parsed.back().get());
        }
    }
    Call call;
    try {
        call.result = builtincall::CallValues(name, values);
    } catch (const ScriptRuntimeError& e) {
        call.error = e.what();
    }
    return call;
}

std::string ErrorOf(const char* name, std::vector<Owned> values) {
    std::vector<const RValue*> pointers;
    for (const Owned& v : values) pointers.push_back(v.get());
    try {
        builtincall::CallValues(name, pointers);
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}

template <typename... T>
std::vector<Owned> Values(T&&... values) {
    std::vector<Owned> v;
    (v.push_back(std::forward<T>(values)), ...);
    return v;
}

// Each test starts with a table holding exactly the array built-ins, no current owner and no error
// state; the table is emptied again afterwards. The collector never runs here, so arrays stay alive.
class ArrayBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_FreeAll();
        Array_RegisterFunctions();
        Array_SetCurrentOwner(0);
        g_ErrorsSuppressed = false;
        g_ArrayIndexError = {0, 0, 0, 0, -1};
    }
    void TearDown() override {
        Code_Function_FreeAll();
        Array_SetCurrentOwner(0);
        CallStack_Reset();
        EXPECT_EQ(ArraySort_Comparator, nullptr);
    }
};

TEST_F(ArrayBuiltins, RegistersTheFamilyInOrder) {
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"array_length", 1},      {"array_length_1d", 1},    {"array_length_2d", 2},   {"array_height_2d", 1},
        {"array_get", 2},         {"array_set", 3},          {"array_set_pre", 3},     {"array_set_post", 3},
        {"array_get_2D", 2},      {"array_set_2D", 3},       {"array_set_2D_pre", 3},  {"array_set_2D_post", 3},
        {"array_equals", 2},      {"array_create", -1},      {"array_copy", 5},        {"array_resize", 2},
        {"array_push", -1},       {"array_pop", 1},          {"array_insert", -1},     {"array_delete", 3},
        {"array_sort", 2},        {"@@array_set_owner@@", 1}};
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
    EXPECT_EQ(Code_Function_GetEntry(0)->function, Code_Function_GetEntry(1)->function);
}

// ---------------------------------------------------------------------------------------------------
// Results and effects

struct EffectCase {
    const char* name;
    const char* subject;                // the array under test ("a" among the arguments)
    std::vector<std::string> arguments;
    const char* after;                  // the array under test afterwards
    const char* result;
};

class ArrayEffects : public ArrayBuiltins, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(ArrayEffects, GivesResultAndLeavesArray) {
    const EffectCase& c = GetParam();
    Owned subject = Parse(c.subject);
    Call call = RunBuiltin(c.name, subject, c.arguments);
    EXPECT_EQ(call.error, "<no error>");
    EXPECT_EQ(Show(subject), c.after);
    EXPECT_EQ(Show(call.result), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArrayEffects,
    ::testing::Values(
        // Queries.
        EffectCase{"array_length", "[1,2]", {"a"}, "[1,2]", "2"},
        EffectCase{"array_length_1d", "[]", {"a"}, "[]", "0"},
        EffectCase{"array_length", "undef", {"5"}, "undef", "undef"},
        EffectCase{"array_height_2d", "[1,2,3]", {"a"}, "[1,2,3]", "3"},
        EffectCase{"array_height_2d", "undef", {"5"}, "undef", "0"},
        EffectCase{"array_length_2d", "[1,[1,2,3]]", {"a", "1"}, "[1,[1,2,3]]", "3"},
        EffectCase{"array_length_2d", "[1,[1,2,3]]", {"a", "0"}, "[1,[1,2,3]]", "0"},
        EffectCase{"array_length_2d", "[1,[1,2,3]]", {"a", "7"}, "[1,[1,2,3]]", "0"},
        EffectCase{"array_get", "[1,'x']", {"a", "1"}, "[1,'x']", "'x'"},
        EffectCase{"array_get_2D", "[0,[5,6]]", {"a", "1", "1"}, "[0,[5,6]]", "6"},
        // Plain stores: growth fills with the real 0.
        EffectCase{"array_set", "[1,2]", {"a", "5", "7"}, "[1,2,0,0,0,7]", "undef"},
        EffectCase{"array_set_pre", "[1,2]", {"a", "1", "'n'"}, "[1,'n']", "'n'"},
        EffectCase{"array_set_post", "[1,2]", {"a", "1", "9"}, "[1,9]", "2"},
        // Two-dimensional stores.
        EffectCase{"array_set_2D", "[0]", {"a", "1", "2", "7"}, "[0,[0,0,7]]", "undef"},
        EffectCase{"array_set_2D", "[5]", {"a", "0", "0", "7"}, "[[7]]", "undef"},
        EffectCase{"array_set_2D_pre", "[[1]]", {"a", "0", "1", "'v'"}, "[[1,'v']]", "'v'"},
        EffectCase{"array_set_2D_post", "[[1,2]]", {"a", "0", "1", "9"}, "[[1,9]]", "2"},
        // Push and pop.
        EffectCase{"array_push", "[9]", {"a", "1", "'two'", "[3]"}, "[9,1,'two',[3]]", "undef"},
        EffectCase{"array_push", "[9]", {"a"}, "[9]", "undef"},
        EffectCase{"array_pop", "[1,'x']", {"a"}, "[1]", "'x'"},
        EffectCase{"array_pop", "[]", {"a"}, "[]", "undef"},
        // Insert.
        EffectCase{"array_insert", "[1,2]", {"a", "1"}, "[1,2]", "undef"},
        EffectCase{"array_insert", "[1,2]", {"a", "1", "9"}, "[1,9,2]", "undef"},
        EffectCase{"array_insert", "[1,2]", {"a", "0", "7", "8"}, "[7,8,1,2]", "undef"},
        EffectCase{"array_insert", "[1,2]", {"a", "2", "9"}, "[1,2,9]", "undef"},
        EffectCase{"array_insert", "[1]", {"a", "3", "5", "6"}, "[1,0,0,5,6]", "undef"},
        // Delete.
        EffectCase{"array_delete", "[1,2,3]", {"a", "3", "3"}, "[1,2,3]", "undef"},
        EffectCase{"array_delete", "[1,2,3,4]", {"a", "1", "2"}, "[1,4]", "undef"},
        EffectCase{"array_delete", "[1,'x',3]", {"a", "1", "100"}, "[1]", "undef"},
        EffectCase{"array_delete", "[1,2,3]", {"a", "0", "1"}, "[2,3]", "undef"},
        EffectCase{"array_delete", "[1,2,3]", {"a", "0", "-2"}, "[1,2,3]", "undef"},
        // Resize.
        EffectCase{"array_resize", "[1,'x',3]", {"a", "1"}, "[1]", "undef"},
        EffectCase{"array_resize", "[1]", {"a", "3"}, "[1,0,0]", "undef"},
        EffectCase{"array_resize", "[1,2]", {"a", "-1"}, "[1,2]", "undef"},
        EffectCase{"array_resize", "[1,2]", {"a", "0"}, "[]", "undef"},
        // Copy: as through a temporary, in either direction.
        EffectCase{"array_copy", "[1,2,3]", {"a", "1", "a", "0", "2"}, "[1,1,2]", "undef"},
        EffectCase{"array_copy", "[1,2,3]", {"a", "0", "a", "1", "2"}, "[2,3,3]", "undef"},
        EffectCase{"array_copy", "[0]", {"a", "2", "[1,2,3]", "1", "5"}, "[0,0,2,3]", "undef"},
        EffectCase{"array_copy", "[9,9]", {"a", "-1", "[1,2,3]", "0", "3"}, "[2,3]", "undef"},
        EffectCase{"array_copy", "[9,9,9]", {"a", "0", "[1,2,3]", "-1", "3"}, "[9,1,2]", "undef"},
        EffectCase{"array_copy", "[9]", {"a", "0", "[1,2,3]", "0", "-1"}, "[9]", "undef"},
        EffectCase{"array_copy", "[9]", {"a", "0", "[1,2,3]", "7", "2"}, "[9]", "undef"},
        // Sort by order flag.
        EffectCase{"array_sort", "[3,1,2]", {"a", "1"}, "[1,2,3]", "undef"},
        EffectCase{"array_sort", "[3,1,2]", {"a", "0"}, "[3,2,1]", "undef"},
        EffectCase{"array_sort", "['b','c','a']", {"a", "1"}, "['a','b','c']", "undef"},
        EffectCase{"array_sort", "[2,1.000001,1,0]", {"a", "1"}, "[0,1.000001,1,2]", "undef"},
        EffectCase{"array_sort", "[]", {"a", "1"}, "[]", "undef"},
        // Equality.
        EffectCase{"array_equals", "undef", {"[1,[2]]", "[1,[2]]"}, "undef", "true"},
        EffectCase{"array_equals", "undef", {"[1]", "[1,2]"}, "undef", "false"},
        EffectCase{"array_equals", "undef", {"[1,[2]]", "[1,[3]]"}, "undef", "false"},
        EffectCase{"array_equals", "undef", {"[1,'x']", "[1.000001,'x']"}, "undef", "true"},
        EffectCase{"array_equals", "undef", {"[undef]", "[undef]"}, "undef", "true"},
        EffectCase{"array_equals", "undef", {"[undef]", "[0]"}, "undef", "false"},
        // Creation.
        EffectCase{"array_create", "undef", {"3"}, "undef", "[0,0,0]"},
        EffectCase{"array_create", "undef", {"2", "'x'"}, "undef", "['x','x']"},
        EffectCase{"array_create", "undef", {"0", "5"}, "undef", "[]"},
        EffectCase{"array_create", "undef", {"-1"}, "undef", "[]"}),
    [](const ::testing::TestParamInfo<EffectCase>& info) {
        return std::to_string(info.index) + "_" + info.param.name;
    });

// ---------------------------------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* name;
    std::vector<Owned> (*arguments)();
    const char* error;
};

class ArrayErrors : public ArrayBuiltins, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ArrayErrors, RaisesItsText) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(ErrorOf(c.name, c.arguments()), c.error);
}

#define ARGS(...) +[] { return Values(__VA_ARGS__); }
using valuetext::Real;
using valuetext::Str;

INSTANTIATE_TEST_SUITE_P(
    Table, ArrayErrors,
    ::testing::Values(
        ErrorCase{"array_get", ARGS(Parse("[1,2]"), Real(5)), "array_get :: Index [5] out of range [2]"},
        ErrorCase{"array_get", ARGS(Parse("[1,2]"), Real(-1)), "array_get :: Index [-1] out of range [2]"},
        ErrorCase{"array_get", ARGS(Real(3), Real(0)), "array_get :: argument 0 is not an array 0(00000000)"},
        ErrorCase{"array_get", ARGS(Str("s"), Real(0)), "array_get :: argument 0 is not an array 1(00000001)"},
        ErrorCase{"array_get", ARGS(NullArray(), Real(0)), "array_get :: takes 2 arguments"},
        ErrorCase{"array_set", ARGS(Real(3), Real(0), Real(1)), "array_set :: argument 0 is not an array"},
        ErrorCase{"array_set", ARGS(Parse("[1]"), Real(0)), "array_set :: takes 3 arguments"},
        ErrorCase{"array_set", ARGS(NullArray(), Real(0), Real(1)), "array_set :: takes 3 arguments"},
        ErrorCase{"array_set", ARGS(Parse("[1]"), Real(-1), Real(5)),
                  "array_set :: variable Index [-1] out of range [1]"},
        ErrorCase{"array_set", ARGS(Immutable("[1]"), Real(0), Real(5)), "Unable to write to immutable array"},
        ErrorCase{"array_set_pre", ARGS(Real(3), Real(0), Real(1)), "array_set_pre :: argument 0 is not an array"},
        ErrorCase{"array_set_pre", ARGS(Parse("[1]"), Real(0)), "array_set_pre :: takes 3 arguments"},
        ErrorCase{"array_set_pre", ARGS(Parse("[1]"), Real(-2), Real(5)),
                  "array_set_pre :: variable Index [-2] out of range [1]"},
        ErrorCase{"array_set_post", ARGS(Parse("[1,2]"), Real(2), Real(9)),
                  "array_set_post :: variable Index [2] out of range [2]"},
        ErrorCase{"array_set_post", ARGS(Real(3), Real(0), Real(1)),
                  "trying to index a variable which is not an array"},
        ErrorCase{"array_get_2D", ARGS(Parse("[[1]]"), Real(0), Real(5)),
                  "array_get_2d :: variable Index [5] out of range [1]"},
        ErrorCase{"array_get_2D", ARGS(Parse("[[1]]"), Real(3), Real(0)),
                  "array_get_2d :: variable Index [3] out of range [1]"},
        ErrorCase{"array_get_2D", ARGS(Parse("[1]"), Real(0), Real(0)),
                  "array_get_2D :: first referenced entry is not an array"},
        ErrorCase{"array_get_2D", ARGS(Parse("[[1]]"), Real(0)), "array_get_2D :: takes 3 arguments"},
        ErrorCase{"array_get_2D", ARGS(Real(1), Real(0), Real(0)), "array_get_2D :: argument 0 is not an array"},
        ErrorCase{"array_set_2D", ARGS(Parse("[1]"), Real(0), Real(0)), "array_set_2d :: takes 4 arguments"},
        ErrorCase{"array_set_2D", ARGS(Real(1), Real(0), Real(0), Real(0)),
                  "array_set_2d :: argument 0 is not an array"},
        ErrorCase{"array_set_2D", ARGS(Parse("[1]"), Real(-1), Real(0), Real(0)),
                  "array_set_2d :: variable Index [-1] out of range [1]"},
        ErrorCase{"array_set_2D", ARGS(Parse("[1]"), Real(0), Real(-1), Real(0)),
                  "array_set_2d :: variable Index [-1] out of range [0]"},
        ErrorCase{"array_set_2D_pre", ARGS(Parse("[1]")), "array_set_2d_pre :: takes 4 arguments"},
        ErrorCase{"array_set_2D_pre", ARGS(Str("s"), Real(0), Real(0), Real(0)),
                  "array_set_2d_pre :: argument 0 is not an array"},
        ErrorCase{"array_set_2D_pre", ARGS(Parse("[[1]]"), Real(0), Real(-3), Real(0)),
                  "array_set_2d_pre :: variable Index [-3] out of range [1]"},
        ErrorCase{"array_set_2D_post", ARGS(Parse("[1]"), Real(0), Real(0)), "array_set_2d_post :: takes 4 arguments"},
        ErrorCase{"array_set_2D_post", ARGS(Real(1), Real(0), Real(0), Real(0)),
                  "array_set_2d_post :: argument 0 is not an array"},
        ErrorCase{"array_set_2D_post", ARGS(Parse("[[1]]"), Real(0), Real(1), Real(9)),
                  "array_set_2d_post :: variable Index [1] out of range [1]"},
        ErrorCase{"array_push", ARGS(Real(1), Real(2)), "array_push :: argument 0 is not an array"},
        ErrorCase{"array_push", ARGS(), "array_push :: argument 0 is not an array"},
        ErrorCase{"array_push", ARGS(Immutable("[1]"), Real(2)), "Unable to write to immutable array"},
        ErrorCase{"array_pop", ARGS(NullArray()), "array_pop :: argument 0 is not an array"},
        ErrorCase{"array_insert", ARGS(Parse("[1]"), Real(-1), Real(2)), "array_insert :: base index cannot be negative"},
        ErrorCase{"array_insert", ARGS(Real(1), Real(0), Real(2)), "array_insert :: argument 0 is not an array"},
        ErrorCase{"array_insert", ARGS(Immutable("[1]"), Real(0), Real(2)), "Unable to resize an immutable array"},
        ErrorCase{"array_delete", ARGS(Parse("[1]"), Real(-1), Real(1)), "array_delete :: base index cannot be negative"},
        ErrorCase{"array_delete", ARGS(Real(1), Real(0), Real(1)), "array_delete :: argument 0 is not an array"},
        ErrorCase{"array_delete", ARGS(Immutable("[1]"), Real(0), Real(1)), "Unable to resize an immutable array"},
        ErrorCase{"array_delete", ARGS(Parse("[1,2]"), Real(3), Real(1)),
                  "array_delete :: index is not within the array bounds"},
        ErrorCase{"array_resize", ARGS(Real(1), Real(2)), "array_resize :: argument 0 is not an array"},
        ErrorCase{"array_resize", ARGS(Immutable("[1]"), Real(2)), "Unable to resize an immutable array"},
        ErrorCase{"array_copy", ARGS(Parse("[1]"), Real(0), Parse("[1]"), Real(0)), "array_copy :: takes 5 arguments"},
        ErrorCase{"array_copy", ARGS(Real(1), Real(0), Parse("[1]"), Real(0), Real(1)),
                  "array_copy :: argument 0 is not an array"},
        ErrorCase{"array_copy", ARGS(Parse("[1]"), Real(0), Real(1), Real(0), Real(1)),
                  "array_copy :: argument 2 is not an array"},
        ErrorCase{"array_copy", ARGS(Immutable("[1]"), Real(0), Parse("[1]"), Real(0), Real(1)),
                  "Unable to write to immutable array"},
        ErrorCase{"array_equals", ARGS(Parse("[1]")), "array_equals :: takes 2 arguments"},
        ErrorCase{"array_equals", ARGS(Parse("[1]"), Real(1)), "array_equals :: argument 1 is not an array"},
        ErrorCase{"array_equals", ARGS(Real(1), Parse("[1]")), "array_equals :: argument 0 is not an array"},
        ErrorCase{"array_sort", ARGS(Real(1), Real(1)), "array_sort :: argument 0 is not an array"},
        ErrorCase{"array_sort", ARGS(Immutable("[2,1]"), Real(1)), "Unable to resize an immutable array"}));

#undef ARGS

// ---------------------------------------------------------------------------------------------------
// Owners and copy-on-write

constexpr int64_t kOwnerA = 0x7000000011;
constexpr int64_t kOwnerB = 0x22;

// An array made by array_create while the script owner is A, held by two values.
TEST_F(ArrayBuiltins, OwnerDecidesWhetherASharedArrayIsCopied) {
    struct Case {
        int64_t writer;
        bool copied;
    };
    for (const Case& c : {Case{kOwnerB, true}, Case{kOwnerA, false}}) {
        Owned owner = valuetext::Int64(kOwnerA);
        builtincall::CallValues("@@array_set_owner@@", {owner.get()});
        ASSERT_EQ(Array_GetCurrentOwner(), kOwnerA);
        Owned first = builtincall::Call("array_create", {2});
        ASSERT_EQ(first.v.arr->owner, kOwnerA);
        Owned second;
        RValue_Copy(&second.v, first.get());

        Array_SetCurrentOwner(c.writer);
        const RValue seven = RValue_MakeReal(7);
        RValue_SetElement(second.get(), &seven, nullptr, 0);
        EXPECT_EQ(second.v.arr != first.v.arr, c.copied) << c.writer;
        EXPECT_EQ(Show(first), c.copied ? "[0,0]" : "[7,0]");
        EXPECT_EQ(Show(second), "[7,0]");
    }
}

// The built-ins that write in place take the array's own owner for their writes, so a shared array of
// another owner is changed for every holder; the script's owner is restored afterwards.
TEST_F(ArrayBuiltins, InPlaceBuiltinsWriteSharedArraysOfOtherOwners) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> calls = {
        {"array_push", {"a", "5"}},        {"array_insert", {"a", "0", "5"}}, {"array_set", {"a", "0", "5"}},
        {"array_set_2D", {"a", "0", "0", "5"}}, {"array_copy", {"a", "0", "[5]", "0", "1"}}};
    for (const auto& [name, arguments] : calls) {
        Owned subject = Parse("[1]");
        subject.v.arr->owner = kOwnerA;
        Owned other;
        RValue_Copy(&other.v, subject.get());
        Array_SetCurrentOwner(kOwnerB);
        Call call = RunBuiltin(name, subject, arguments);
        EXPECT_EQ(call.error, "<no error>") << name;
        EXPECT_EQ(other.v.arr, subject.v.arr) << name;
        EXPECT_NE(Show(other), "[1]") << name;
        EXPECT_EQ(Array_GetCurrentOwner(), kOwnerB) << name;
    }
}

TEST_F(ArrayBuiltins, SetOwnerReadsAFullInt64) {
    Owned owner = valuetext::Int64(-5);
    builtincall::CallValues("@@array_set_owner@@", {owner.get()});
    EXPECT_EQ(Array_GetCurrentOwner(), -5);
    Owned real = valuetext::Real(4294967296.0 * 3 + 1);
    builtincall::CallValues("@@array_set_owner@@", {real.get()});
    EXPECT_EQ(Array_GetCurrentOwner(), 3 * (int64_t{1} << 32) + 1);
}

// array_create with a value shares an array value by reference in every slot.
TEST_F(ArrayBuiltins, CreateSharesAnArrayValueInEverySlot) {
    Owned inner = Parse("[1]");
    Owned size = valuetext::Real(3);
    Owned made = builtincall::CallValues("array_create", {size.get(), inner.get()});
    ASSERT_EQ(Show(made), "[[1],[1],[1]]");
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(made.v.arr->items[i].arr, inner.v.arr);
    EXPECT_EQ(inner.v.arr->count, 4);
}

// ---------------------------------------------------------------------------------------------------
// Entry points of compiled code

TEST_F(ArrayBuiltins, GetIntrinsicFollowsElementReferencesAndReportsRange) {
    Owned array = Parse("[4,5]");
    Owned pointer = valuetext::Ref(array.get());
    Owned result;
    Array_GetIntrinsic(result.v, pointer.get(), 1, false);
    EXPECT_EQ(Show(result), "5");

    EXPECT_EQ(valuetext::ErrorOf([&] { Array_GetIntrinsic(result.v, array.get(), 2, false); }),
              "array_get :: Index [2] out of range [2]");

    Owned number = valuetext::Real(3);
    result.v.AssignString("old");
    Array_GetIntrinsic(result.v, number.get(), 0, false);
    EXPECT_EQ(Show(result), "undef");

    // With the create flag the item becomes an array and the result is an element reference to it.
    Array_GetIntrinsic(result.v, array.get(), 0, true);
    ASSERT_EQ(result.v.Kind(), VALUE_PTR);
    EXPECT_EQ(result.v.ptr, &array.v.arr->items[0]);
    EXPECT_EQ(result.v.flags, kValueFlagElementReference);
    EXPECT_EQ(Show(array), "[[],5]");
    // A copy of it is a plain pointer: held past the call, it could outlive its element.
    Owned copy;
    RValue_Copy(&copy.v, result.get());
    EXPECT_EQ(copy.v.flags, 0u);
}

// Scripts make pointer values with any address; the array built-ins never follow them.
TEST_F(ArrayBuiltins, PointerValuesScriptsMakeAreNotArrays) {
    Owned array = Parse("[[1,2],[3,4]]");
    RValue* inner = &array.v.arr->items[0];
    const struct {
        const char* name;
        void* address;
    } pointers[] = {{"ptr(64)", reinterpret_cast<void*>(64)},
                    {"pointer_invalid", reinterpret_cast<void*>(~uintptr_t{0})},
                    {"ptr to a real array value", inner}};
    const struct {
        const char* name;
        std::vector<std::string> rest; // arguments after the pointer
        const char* error;
    } calls[] = {
        {"array_get", {"0"}, "array_get :: argument 0 is not an array 3(00000003)"},
        {"array_get_2D", {"0", "0"}, "array_get_2D :: argument 0 is not an array"},
        {"array_set", {"0", "9"}, "array_set :: argument 0 is not an array"},
        {"array_set_pre", {"0", "9"}, "array_set_pre :: argument 0 is not an array"},
        {"array_set_post", {"0", "9"}, "trying to index a variable which is not an array"},
        {"array_set_2D", {"0", "0", "9"}, "array_set_2d :: argument 0 is not an array"},
        {"array_set_2D_pre", {"0", "0", "9"}, "array_set_2d_pre :: argument 0 is not an array"},
        {"array_set_2D_post", {"0", "0", "9"}, "array_set_2d_post :: argument 0 is not an array"},
    };
    for (const auto& p : pointers) {
        for (const auto& c : calls) {
            Owned pointer = valuetext::Ptr(p.address);
            Call call = RunBuiltin(c.name, pointer, [&] {
                std::vector<std::string> all{"a"};
                all.insert(all.end(), c.rest.begin(), c.rest.end());
                return all;
            }());
            EXPECT_EQ(call.error, c.error) << c.name << " of " << p.name;
        }
        Owned pointer = valuetext::Ptr(p.address);
        Owned result;
        Array_GetIntrinsic(result.v, pointer.get(), 0, false);
        EXPECT_EQ(Show(result), "undef") << p.name;
        const RValue nine = RValue_MakeReal(9);
        EXPECT_EQ(valuetext::ErrorOf([&] { Array_SetIntrinsic(pointer.get(), 0, &nine); }),
                  "array_set :: argument 0 is not an array")
            << p.name;
    }
    EXPECT_EQ(Show(array), "[[1,2],[3,4]]");

    // An array whose item is such a pointer: the 2D read finds no inner array there.
    Owned holder = Parse("[0]");
    holder.v.arr->items[0] = RValue_MakeReal(0);
    holder.v.arr->items[0].ptr = reinterpret_cast<void*>(64);
    holder.v.arr->items[0].kind = VALUE_PTR;
    EXPECT_EQ(RunBuiltin("array_get_2D", holder, {"a", "0", "0"}).error,
              "array_get_2D :: first referenced entry is not an array");
}

TEST_F(ArrayBuiltins, SetIntrinsicWritesInPlaceAndReportsErrors) {
    Owned array = Parse("[1]");
    array.v.arr->owner = kOwnerA;
    Owned shared;
    RValue_Copy(&shared.v, array.get());
    Array_SetCurrentOwner(kOwnerB);
    Owned pointer = valuetext::Ref(array.get());
    const RValue nine = RValue_MakeReal(9);
    Array_SetIntrinsic(pointer.get(), 2, &nine);
    EXPECT_EQ(Show(shared), "[1,0,9]");
    EXPECT_EQ(shared.v.arr, array.v.arr);

    struct Case {
        Owned target;
        int32_t index;
        const char* error;
    };
    Case cases[] = {{Parse("[1]"), -1, "array_set :: variable Index [-1] out of range [1]"},
                    {NullArray(), 0, "array_set :: takes 3 arguments"},
                    {valuetext::Str("s"), 0, "array_set :: argument 0 is not an array"}};
    for (Case& c : cases) {
        EXPECT_EQ(valuetext::ErrorOf([&] { Array_SetIntrinsic(c.target.get(), c.index, &nine); }), c.error);
    }
}

TEST_F(ArrayBuiltins, Set2DMakesInnerArraysAndKeepsTheOwner) {
    Owned array = Parse("[0]");
    array.v.arr->owner = kOwnerA;
    Array_SetCurrentOwner(kOwnerB);
    const RValue seven = RValue_MakeReal(7);
    Array_Set2D(array.get(), 1, 2, &seven);
    EXPECT_EQ(Show(array), "[0,[0,0,7]]");
    EXPECT_EQ(Array_GetCurrentOwner(), kOwnerB);

    Owned empty = NullArray();
    Array_Set2D(empty.get(), 0, 0, &seven); // nothing to write into
    EXPECT_EQ(empty.v.arr, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Equality of self-containing arrays

TEST_F(ArrayBuiltins, EqualsTerminatesOnCycles) {
    Owned a = Parse("[1,0]");
    Owned b = Parse("[1,0]");
    Owned c = Parse("[2,0]");
    valuetext::SetItem(a, 1, a);
    valuetext::SetItem(b, 1, b);
    valuetext::SetItem(c, 1, c);
    EXPECT_EQ(Array_CompareContents(a.v.arr, b.v.arr), 0);
    EXPECT_NE(Array_CompareContents(a.v.arr, c.v.arr), 0);
    EXPECT_EQ(Array_CompareContents(a.v.arr, a.v.arr), 0);
}

// ---------------------------------------------------------------------------------------------------
// Sorting with a comparison function

// State of the test comparators (the comparator slot holds the method value only).
int g_Calls = 0;
int g_FailAfter = -1;
uint32_t g_Seed = 1;

void ResetComparators(int failAfter) {
    g_Calls = 0;
    g_FailAfter = failAfter;
    g_Seed = 12345;
}

// Descending by the shown text of the values; raises on call g_FailAfter + 1 when that is set.
void DescendingComparator(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ASSERT_EQ(argc, 2);
    if (g_FailAfter >= 0 && g_Calls++ >= g_FailAfter) Error_Runtime("comparator failed");
    RValue_SetReal(&result, Show(&args[1]).compare(Show(&args[0])));
}

// Answers at random, whatever the values.
void InconsistentComparator(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    g_Seed = g_Seed * 1103515245u + 12345u;
    RValue_SetReal(&result, static_cast<double>((g_Seed >> 16) % 3) - 1);
}

Owned MethodOf(BuiltinFunctionPtr fn) {
    Owned method;
    CScriptRef* ref = RValue_NewMethodRef(&method.v);
    ref->builtinFn = fn;
    return method;
}

// An array of n items: strings and arrays (both counted) mixed with reals.
Owned MixedArray(int n, std::vector<Owned>& keep) {
    Owned array = valuetext::Array();
    for (int i = 0; i < n; ++i) {
        Owned item;
        if (i % 3 == 0) {
            item = valuetext::Str(("s" + std::to_string(i)).c_str());
        } else if (i % 3 == 1) {
            item = Parse("[" + std::to_string(i) + "]");
        } else {
            item = valuetext::Real((i * 37) % 11);
        }
        valuetext::SetItem(array, i, item);
        keep.push_back(std::move(item));
    }
    return array;
}

// The references the kept values' strings and arrays have.
std::vector<int32_t> Counts(const std::vector<Owned>& keep) {
    std::vector<int32_t> counts;
    for (const Owned& v : keep) {
        if (v.v.Kind() == VALUE_STRING) counts.push_back(v.v.str->count);
        if (v.v.Kind() == VALUE_ARRAY) counts.push_back(v.v.arr->count);
    }
    return counts;
}

std::vector<std::string> SortedItems(const Owned& array) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < array.v.arr->length; ++i) items.push_back(Show(&array.v.arr->items[i]));
    std::sort(items.begin(), items.end());
    return items;
}

TEST_F(ArrayBuiltins, SortsWithAComparisonFunction) {
    ResetComparators(-1);
    Owned array = Parse("[3,1,2,5,4]");
    Owned method = MethodOf(DescendingComparator);
    builtincall::CallValues("array_sort", {array.get(), method.get()});
    EXPECT_EQ(Show(array), "[5,4,3,2,1]");
}

// A comparator that raises (after any number of calls) or answers inconsistently leaves the same
// values, each with the same references, and restores the comparator slot.
TEST_F(ArrayBuiltins, ComparatorFailuresKeepEveryValueOnce) {
    struct Case {
        BuiltinFunctionPtr comparator;
        int failAfter;
        bool raises;
    };
    const Case cases[] = {{DescendingComparator, 0, true},
                          {DescendingComparator, 7, true},
                          {DescendingComparator, 150, true},
                          {DescendingComparator, -1, false},
                          {InconsistentComparator, -1, false}};
    const RValue outer = RValue_MakeReal(42);
    for (const Case& c : cases) {
        std::vector<Owned> keep;
        Owned array = MixedArray(40, keep);
        const std::vector<int32_t> counts = Counts(keep);
        const std::vector<std::string> items = SortedItems(array);
        const std::string before = Show(array);
        Owned method = MethodOf(c.comparator);
        ResetComparators(c.failAfter);

        ArraySort_Comparator = &outer; // a sort in progress further out
        const std::string error =
            valuetext::ErrorOf([&] { builtincall::CallValues("array_sort", {array.get(), method.get()}); });
        EXPECT_EQ(ArraySort_Comparator, &outer);
        ArraySort_Comparator = nullptr;

        EXPECT_EQ(error, c.raises ? "comparator failed" : "<no error>") << c.failAfter;
        if (c.raises) {
            EXPECT_EQ(Show(array), before) << c.failAfter;
        }
        EXPECT_EQ(SortedItems(array), items);
        EXPECT_EQ(Counts(keep), counts);
    }
}

// A comparator's result is read as an int32: a result that is no number raises its conversion error.
TEST_F(ArrayBuiltins, ComparatorResultThatIsNoNumberRaises) {
    Owned array = Parse("[2,1]");
    Owned method = MethodOf(+[](RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
        result.AssignString("abc");
    });
    EXPECT_NE(valuetext::ErrorOf([&] { builtincall::CallValues("array_sort", {array.get(), method.get()}); }),
              "<no error>");
    EXPECT_EQ(Show(array), "[2,1]");
}

} // namespace
