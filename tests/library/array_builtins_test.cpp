/*
 * Runs the script engine's array built-ins and compares results, changed arrays, error texts,
 * owners and reference counts with expected ones. Parse turns a short text into a script value and
 * Show turns a value back into text, so a table row is text on both sides, with RunBuiltin or
 * ErrorOf making the call between them. The function table, current owner, index error and
 * comparator slot are global, so the ArrayBuiltins fixture resets them around its tests. Where two
 * code paths promise the same effect, both run from equal starting states and are compared. The
 * tests on the collector's fixture drive collections themselves.
 */
#include "engine/library/array_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/argument_readers.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "tests/core/gc_test_support.h"
#include "tests/library/builtin_call_support.h"

namespace {

using valuetext::Owned;

// ---------------------------------------------------------------------------------------------------
// Values written as text: numbers are reals, 'x' a string, [..] an array, undef undefined. Show gives
// the same notation back (int32, int64, bool and pointer values get their own marks).

class Parser {
public:
    // Keeps a reference to the text, not a copy, so the string has to outlive the parser. Parse
    // meets this by building and using the parser within one expression.
    explicit Parser(const std::string& text) : m_text(text) {}

    // Recursive descent on the first character after spaces: '[' opens an array, a quote opens a
    // string, "undef" is matched whole and the rest is read as a number. On return m_at stands
    // just behind the value, which is what lets the array branch go on with the separator. Text
    // after the outermost value is not looked at.
    Owned Value() {
        Skip();
        if (Peek() == '[') {
            ++m_at;
            Owned array = valuetext::Array();
            int32_t i = 0;
            Skip();
            // The empty array is handled before the loop, because the loop starts by reading an
            // item and "[]" has none.
            if (Peek() == ']') {
                ++m_at;
                return array;
            }
            // Each round reads one item and the character behind it. For "[1,[2]]" the first round
            // stores 1 at index 0 and consumes the comma; the second calls Value again, which
            // consumes "[2]" up to its own bracket, stores that at index 1 and then meets the
            // outer ']'.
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
            // The search starts behind the opening quote and stops at the next one, as there are
            // no escapes: a string in this notation cannot hold a quote. For "'ab'" at offset 0,
            // end is 3 and the substring starts at 1 with length 2.
            const size_t end = m_text.find('\'', m_at + 1);
            Owned s = valuetext::Str(m_text.substr(m_at + 1, end - m_at - 1).c_str());
            m_at = end + 1;
            return s;
        }
        // Has to come before the number branch, which takes whatever is left: strtod finds no
        // digits in "undef" and would give 0 without moving on.
        if (m_text.compare(m_at, 5, "undef") == 0) {
            m_at += 5;
            return valuetext::Undefined();
        }
        // strtod takes signs and fractions, so "-0.5" and "1.000001" need no code of their own.
        // The end pointer it sets is turned back into an offset from the start of the text.
        char* end = nullptr;
        const double d = std::strtod(m_text.c_str() + m_at, &end);
        m_at = static_cast<size_t>(end - m_text.c_str());
        return valuetext::Real(d);
    }

private:
    // Gives '\0' at the end of the text, so that Skip and the branches of Value can test the next
    // character without a bounds check.
    char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void Skip() {
        while (Peek() == ' ') ++m_at;
    }

    const std::string& m_text;
    size_t m_at = 0;
};

// The temporary parser lives until the end of the full expression, so the reference it holds to
// the text stays valid for the whole parse.
Owned Parse(const std::string& text) { return Parser(text).Value(); }

// Turns a value into the text the tables compare. Kinds with the same number get different marks
// (5, i5 and l5 for a real, an int32 and an int64), so a built-in that changes the kind of a value
// fails its row. Nested arrays are shown by recursion, so this must not be called on an array that
// contains itself: it would not end.
std::string Show(const RValue* v) {
    char buffer[64];
    switch (v->Kind()) {
    case VALUE_REAL:
        // Whole reals print without a decimal point, so rows say "2" and not "2.0". Ten
        // significant digits keep 1.000001 apart from 1, which the sort and equality rows need;
        // reals that differ only beyond that show alike.
        std::snprintf(buffer, sizeof buffer, "%.10g", v->real);
        return buffer;
    case VALUE_STRING:
        // A string value may have no text behind it, for which RValue_GetCString gives null; it is
        // shown as '' because a std::string cannot be built from a null pointer.
        return std::string("'") + (RValue_GetCString(v) ? RValue_GetCString(v) : "") + "'";
    case VALUE_UNDEFINED:
        return "undef";
    case VALUE_BOOL:
        // A bool keeps its value in the real member, so it is tested there and not in an integer
        // member.
        return v->real != 0 ? "true" : "false";
    case VALUE_INT32:
        return "i" + std::to_string(v->i32);
    case VALUE_INT64:
        return "l" + std::to_string(v->i64);
    case VALUE_PTR:
        return "ptr";
    case VALUE_ARRAY: {
        // Keeps an array value without an array object apart from an empty array, which shows as
        // [], and avoids reading a length through null.
        if (!v->arr) return "[null]";
        std::string s = "[";
        // The comma goes in front of every item but the first, so one item gives "[1]" and two
        // give "[1,2]", without spaces. Expected texts have to be written the same way.
        for (int32_t i = 0; i < v->arr->length; ++i) s += (i ? "," : "") + Show(&v->arr->items[i]);
        return s + "]";
    }
    default:
        // Kinds without a notation, such as structs and methods, still give a text that names
        // their number, so a failed comparison tells what was found.
        return "kind " + std::to_string(v->Kind());
    }
}
std::string Show(const Owned& v) { return Show(v.get()); }

// An array value without an array object.
Owned NullArray() { return valuetext::Raw(VALUE_ARRAY); }

// The text has to describe an array, since the flag is set through the array pointer. It goes on
// last, when the items are already in place.
Owned Immutable(const char* text) {
    Owned a = Parse(text);
    a.v.arr->arrayFlags |= kArrayFlagImmutable;
    return a;
}

// Arguments of a table row: "a" is the array under test, anything else is parsed.
struct Call {
    // Keeps its default, undefined, when the call raises, so error has to be looked at to tell a
    // failed call from one that gives undefined.
    Owned result;
    // The default is a text and not an empty string, so a comparison with an expected error prints
    // something readable. Tests compare with this exact spelling.
    std::string error = "<no error>";
};

// Calls a built-in by its registered name. Each "a" passes a pointer to the subject itself, so
// effects show in it afterwards and two "a" in one row mean the same array, as in the array_copy
// rows that copy an array onto itself. Script errors end up in the returned Call; other exceptions
// pass through to the test.
Call RunBuiltin(const char* name, Owned& subject, const std::vector<std::string>& arguments) {
    std::vector<Owned> parsed;
    std::vector<const RValue*> values;
    // values holds pointers into parsed. Without the reservation a push_back could move the
    // elements and leave the earlier pointers dangling, for example in a row with two parsed
    // arguments.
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

// Makes a call for its error text alone and drops the result. It takes the vector by value, so the
// arguments belong to this function and live until the call is over.
std::string ErrorOf(const char* name, std::vector<Owned> values) {
    std::vector<const RValue*> pointers;
    // The pointers are collected only now that the vector has its final size, as adding an element
    // later could move the others.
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
    // Filled by push_back so that temporaries are forwarded; an initializer list would have to
    // copy each value. With no arguments the fold does nothing and the vector is empty, which is
    // the array_push row called without an array.
    std::vector<Owned> v;
    (v.push_back(std::forward<T>(values)), ...);
    return v;
}

// Each test starts with a table holding exactly the array built-ins, no current owner and no error
// state; the table is emptied again afterwards. The collector never runs here, so arrays stay alive.
class ArrayBuiltins : public ::testing::Test {
protected:
    // The table is emptied before the family is registered, so that array_length is entry 0. The
    // registration test counts its entries from there.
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
        // Every sort has to leave the slot as it found it, and here that means null. A test that
        // points the slot at something of its own must set it back to null before it ends.
        EXPECT_EQ(ArraySort_Comparator, nullptr);
    }
};

TEST_F(ArrayBuiltins, RegistersTheFamilyInOrder) {
    // Pairs of name and argument count, in order of registration: a built-in that is added,
    // dropped or moved changes this list. The count is -1 for array_create, array_push and
    // array_insert, which the rows below call with varying numbers of arguments.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"array_length", 1},      {"array_length_1d", 1},    {"array_length_2d", 2},   {"array_height_2d", 1},
        {"array_get", 2},         {"array_set", 3},          {"array_set_pre", 3},     {"array_set_post", 3},
        {"array_get_2D", 2},      {"array_set_2D", 3},       {"array_set_2D_pre", 3},  {"array_set_2D_post", 3},
        {"array_equals", 2},      {"array_create", -1},      {"array_copy", 5},        {"array_resize", 2},
        {"array_push", -1},       {"array_pop", 1},          {"array_insert", -1},     {"array_delete", 3},
        {"array_sort", 2},        {"@@array_set_owner@@", 1}};
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
    // array_length and array_length_1d are two names for one function, so the effect rows for one
    // also speak for the other.
    EXPECT_EQ(Code_Function_GetEntry(0)->function, Code_Function_GetEntry(1)->function);
}

// ---------------------------------------------------------------------------------------------------
// Results and effects

struct EffectCase {
    const char* name;
    const char* subject;                // the array under test ("a" among the arguments)
    std::vector<std::string> arguments;
    // Compared as text with what Show gives, so it has to be spelled as Show spells it: no spaces,
    // and reals without trailing zeros. Rows that pass no "a" leave the subject out of the call,
    // and it comes back as it was written.
    const char* after;                  // the array under test afterwards
    // In the same notation. "undef" stands for built-ins that leave the result undefined, as the
    // stores do, and also for a result that is itself undefined, as array_pop of an empty array
    // gives.
    const char* result;
};

class ArrayEffects : public ArrayBuiltins, public ::testing::WithParamInterface<EffectCase> {};

// Runs one row: parse the subject, make the call, then compare the error, the array and the
// result. The error comes first, so that a call that raised shows its text ahead of the mismatches
// that follow from it.
TEST_P(ArrayEffects, GivesResultAndLeavesArray) {
    const EffectCase& c = GetParam();
    Owned subject = Parse(c.subject);
    Call call = RunBuiltin(c.name, subject, c.arguments);
    EXPECT_EQ(call.error, "<no error>");
    EXPECT_EQ(Show(subject), c.after);
    EXPECT_EQ(Show(call.result), c.result);
}

// In array_copy, positions outside an array are skipped pair by pair. Writing three items of
// [1,2,3] from index -1 into [9,9] drops the 1 and puts 2 and 3 at indices 0 and 1. Reading three
// from index -1 into [9,9,9] leaves index 0 alone and puts 1 and 2 behind it. The sort row with
// 1.000001 and 1 keeps both in their first order, as they count as equal, just as array_equals
// treats them. array_delete accepts an index equal to the length and does nothing.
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
        // The row index makes the name unique, since many rows share a built-in. GoogleTest wants
        // only letters, digits and underscores here, which the index and these built-in names
        // satisfy.
        return std::to_string(info.index) + "_" + info.param.name;
    });

// ---------------------------------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* name;
    // A function and not a list of values: the rows are built when the tests are registered, but
    // the script values are made only when the test calls this, after SetUp has run.
    std::vector<Owned> (*arguments)();
    // The whole text is compared, including the index and the length in brackets, so a changed
    // wording fails the row.
    const char* error;
};

class ArrayErrors : public ArrayBuiltins, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ArrayErrors, RaisesItsText) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(ErrorOf(c.name, c.arguments()), c.error);
}

// The plus turns the lambda, which captures nothing, into the plain function pointer that
// ErrorCase holds. The macro is variadic because the arguments contain commas of their own.
#define ARGS(...) +[] { return Values(__VA_ARGS__); }
using valuetext::Real;
using valuetext::Str;

// The number in the second brackets is the length of the array the index was meant for. In the 2D
// forms that is the outer array for the first index and the inner one for the second: array_set_2D
// on [1] at 0, -1 reports [0], as the number there has no items. An index past the end raises for
// array_get and array_set_post, while array_set raises only below zero and otherwise grows the
// array. The kind check comes with its own text, and array_get adds a number that depends on the
// argument: 0 for a real, 1 for a string.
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
// The two owners only have to differ from each other and from 0, the owner SetUp leaves. kOwnerA
// needs more than 32 bits: cut to an int32 it would be 0x11, and the comparisons with it would
// fail.
constexpr int64_t kOwnerB = 0x22;

// An array made by array_create while the script owner is A, held by two values.
TEST_F(ArrayBuiltins, OwnerDecidesWhetherASharedArrayIsCopied) {
    struct Case {
        int64_t writer;
        bool copied;
    };
    // With B as the writer the store goes into a copy, so first keeps [0,0] and second has [7,0].
    // With A, the array's own owner, the store goes into the shared array and both show [7,0].
    for (const Case& c : {Case{kOwnerB, true}, Case{kOwnerA, false}}) {
        Owned owner = valuetext::Int64(kOwnerA);
        builtincall::CallValues("@@array_set_owner@@", {owner.get()});
        // An assertion and not an expectation, because the rest of the round means nothing unless
        // the array is created while A is the current owner.
        ASSERT_EQ(Array_GetCurrentOwner(), kOwnerA);
        Owned first = builtincall::Call("array_create", {2});
        // array_create stamps the new array with the current owner. This is the value a later
        // write is compared with when it decides whether to copy.
        ASSERT_EQ(first.v.arr->owner, kOwnerA);
        Owned second;
        // Gives the same array a second holder. Without it there would be no other value in which
        // a missing copy could be seen.
        RValue_Copy(&second.v, first.get());

        Array_SetCurrentOwner(c.writer);
        const RValue seven = RValue_MakeReal(7);
        RValue_SetElement(second.get(), &seven, nullptr, 0);
        // Compares the array pointers, as the text alone could not tell a copy with the same items
        // from the shared array.
        EXPECT_EQ(second.v.arr != first.v.arr, c.copied) << c.writer;
        EXPECT_EQ(Show(first), c.copied ? "[0,0]" : "[7,0]");
        EXPECT_EQ(Show(second), "[7,0]");
    }
}

// The built-ins that write in place take the array's own owner for their writes, so a shared array of
// another owner is changed for every holder; the script's owner is restored afterwards.
TEST_F(ArrayBuiltins, InPlaceBuiltinsWriteSharedArraysOfOtherOwners) {
    // Each call is chosen so that it changes [1], since the check below only asks whether the
    // other holder sees a change. array_set_2D at 0, 0, for instance, turns the 1 into an array
    // holding 5.
    const std::vector<std::pair<const char*, std::vector<std::string>>> calls = {
        {"array_push", {"a", "5"}},        {"array_insert", {"a", "0", "5"}}, {"array_set", {"a", "0", "5"}},
        {"array_set_2D", {"a", "0", "0", "5"}}, {"array_copy", {"a", "0", "[5]", "0", "1"}}};
    for (const auto& [name, arguments] : calls) {
        Owned subject = Parse("[1]");
        subject.v.arr->owner = kOwnerA;
        Owned other;
        RValue_Copy(&other.v, subject.get());
        // The writer differs from the array's owner and the array has two holders, which is the
        // very situation where a plain element store makes a copy in the test above.
        Array_SetCurrentOwner(kOwnerB);
        Call call = RunBuiltin(name, subject, arguments);
        EXPECT_EQ(call.error, "<no error>") << name;
        // Both values still point at one array, so the write was made in place. The next check
        // makes sure that a write happened at all.
        EXPECT_EQ(other.v.arr, subject.v.arr) << name;
        EXPECT_NE(Show(other), "[1]") << name;
        // The built-ins switch the owner for their own writes. Were it not switched back, later
        // stores of the script would be taken for those of another owner.
        EXPECT_EQ(Array_GetCurrentOwner(), kOwnerB) << name;
    }
}

TEST_F(ArrayBuiltins, SetOwnerReadsAFullInt64) {
    // A negative owner has to come back with its sign, so the value is read as a signed number.
    Owned owner = valuetext::Int64(-5);
    builtincall::CallValues("@@array_set_owner@@", {owner.get()});
    EXPECT_EQ(Array_GetCurrentOwner(), -5);
    // The real is 12884901889, which a double holds exactly. Read through 32 bits it would come
    // out as 1, so this row fails if the upper half is lost.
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
    // Equal text would also come from three separate copies, so the array pointers are compared.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(made.v.arr->items[i].arr, inner.v.arr);
    // One reference from inner and one from each of the three slots.
    EXPECT_EQ(inner.v.arr->count, 4);
}

// ---------------------------------------------------------------------------------------------------
// Entry points of compiled code

TEST_F(ArrayBuiltins, GetIntrinsicFollowsElementReferencesAndReportsRange) {
    Owned array = Parse("[4,5]");
    // An element reference to the array value, which the intrinsic follows to the array before it
    // applies the index. The test of pointers made by scripts covers pointers without that mark.
    Owned pointer = valuetext::Ref(array.get());
    Owned result;
    Array_GetIntrinsic(result.v, pointer.get(), 1, false);
    EXPECT_EQ(Show(result), "5");

    // Index 2 is the first one behind the two items, so this checks the upper limit itself.
    EXPECT_EQ(valuetext::ErrorOf([&] { Array_GetIntrinsic(result.v, array.get(), 2, false); }),
              "array_get :: Index [2] out of range [2]");

    Owned number = valuetext::Real(3);
    // The result starts with a string, so that undefined below can only come from the call.
    // Reading from something that is no array resets the result and raises nothing, unlike the
    // array_get built-in.
    result.v.AssignString("old");
    Array_GetIntrinsic(result.v, number.get(), 0, false);
    EXPECT_EQ(Show(result), "undef");

    // With the create flag the item becomes an array and the result is an element reference to it.
    Array_GetIntrinsic(result.v, array.get(), 0, true);
    ASSERT_EQ(result.v.Kind(), VALUE_PTR);
    // The reference points at the slot inside the array's own storage, so it is good only as long
    // as that storage stays where it is.
    EXPECT_EQ(result.v.ptr, &array.v.arr->items[0]);
    // This flag is what separates a reference the engine made from a pointer value a script made,
    // which must not be followed.
    EXPECT_EQ(result.v.flags, kValueFlagElementReference);
    // The 4 has been replaced by an empty array. The create flag therefore changes the array that
    // is read from, even though the call is a get.
    EXPECT_EQ(Show(array), "[[],5]");
    // A copy of it is a plain pointer: held past the call, it could outlive its element.
    Owned copy;
    RValue_Copy(&copy.v, result.get());
    EXPECT_EQ(copy.v.flags, 0u);
}

// Scripts make pointer values with any address; the array built-ins never follow them.
TEST_F(ArrayBuiltins, PointerValuesScriptsMakeAreNotArrays) {
    Owned array = Parse("[[1,2],[3,4]]");
    // A pointer to a live array value inside the array. Following it would work and go unnoticed,
    // except through the kind of answer the calls give and the check of the array's text at the
    // end.
    RValue* inner = &array.v.arr->items[0];
    // Reading through either of the first two addresses would most likely end the program, so a
    // built-in that follows them shows at once. The third can be followed without a crash and
    // shows through a missing error or a changed array.
    const struct {
        const char* name;
        void* address;
    } pointers[] = {{"ptr(64)", reinterpret_cast<void*>(64)},
                    {"pointer_invalid", reinterpret_cast<void*>(~uintptr_t{0})},
                    {"ptr to a real array value", inner}};
    // Each call has valid indices and a full set of arguments, so the only thing left to complain
    // about is the first argument.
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
            // The pointer value is made anew for each call, so that one call cannot affect the
            // next through it.
            Owned pointer = valuetext::Ptr(p.address);
            // The lambda puts "a", which is the pointer here, in front of the remaining arguments,
            // as RunBuiltin expects the whole list.
            Call call = RunBuiltin(c.name, pointer, [&] {
                std::vector<std::string> all{"a"};
                all.insert(all.end(), c.rest.begin(), c.rest.end());
                return all;
            }());
            EXPECT_EQ(call.error, c.error) << c.name << " of " << p.name;
        }
        Owned pointer = valuetext::Ptr(p.address);
        Owned result;
        // The two intrinsics answer differently for something that is no array: the get gives
        // undefined, the set further down raises.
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
    // The slot is rewritten by hand. A real holds no reference, so nothing has to be released
    // before the address and then the kind are overwritten. The flags are left without the element
    // reference mark.
    holder.v.arr->items[0] = RValue_MakeReal(0);
    holder.v.arr->items[0].ptr = reinterpret_cast<void*>(64);
    holder.v.arr->items[0].kind = VALUE_PTR;
    EXPECT_EQ(RunBuiltin("array_get_2D", holder, {"a", "0", "0"}).error,
              "array_get_2D :: first referenced entry is not an array");
}

// The bytes of a value, to compare what two paths wrote.
std::array<unsigned char, sizeof(RValue)> BytesOf(const RValue* v) {
    // Comparing bytes catches what Show hides: the flags, the exact kind word and the half of the
    // payload that a small kind such as int32 does not use.
    std::array<unsigned char, sizeof(RValue)> bytes;
    std::memcpy(bytes.data(), v, sizeof(RValue));
    return bytes;
}

// The reference count and owner of a value's record or array (zero for other kinds); the difference
// of two readings gives the references an operation took and the owner it left.
struct Held {
    int32_t count = 0;
    int64_t owner = 0;
    bool operator==(const Held&) const = default;
    // Only the counts are subtracted; the owner is that of the later reading. A value that went
    // from count 1 and owner A to count 2 and owner B gives a count of 1 and owner B.
    Held operator-(const Held& before) const { return {count - before.count, owner}; }
};
// Null pointers and kinds without a count give zeros, so the difference of two readings is zero
// too and every kind can go through the same check. Strings have no owner, hence the fixed 0.
Held HeldBy(const RValue* v) {
    if (v->Kind() == VALUE_STRING && v->str) return {v->str->count, 0};
    if (v->Kind() == VALUE_ARRAY && v->arr) return {v->arr->count, v->arr->owner};
    return {};
}

// An array of four items whose storage has spare room (or none), shared by a second holder, last
// written by owner A while the script runs as owner B.
struct SharedSubject {
    Owned subject;
    Owned other;
    // Also sets the current owner to B, which stays set after the object is gone until the test or
    // TearDown changes it.
    SharedSubject(bool spareRoom, bool immutable) {
        subject.v.arr = Array_Create();
        subject.v.kind = VALUE_ARRAY;
        // Growing to six and then back to four lowers the length but keeps the storage, which
        // leaves room for two more items. Without spare room both calls ask for four, so the
        // capacity equals the length. The tests assert this before they rely on it.
        subject.v.arr->Grow(spareRoom ? 6 : 4);
        subject.v.arr->Grow(4);
        subject.v.arr->owner = kOwnerA;
        if (immutable) subject.v.arr->arrayFlags |= kArrayFlagImmutable;
        // The second holder makes a copy visible: if a push copied the array, other would still
        // point at the old one.
        RValue_Copy(&other.v, subject.get());
        Array_SetCurrentOwner(kOwnerB);
    }
    RefDynamicArrayOfRValue* array() const { return subject.v.arr; }
};

// array_push of one value appends directly when the storage has spare room and takes the general
// store when it has none. Both must leave the same item bytes and take the same references and owner
// claims, for every kind, in an array another holder shares; the argument block is passed as compiled
// code passes it (bitwise values, no references of its own).
TEST_F(ArrayBuiltins, PushIntoSpareRoomMatchesTheGeneralStore) {
    PLObjectBase* structObject = valuetext::NewStruct();
    Owned ownedArrayOfB = Parse("[7]");
    // Owned by B while the arrays it is pushed into belong to A, so a push that claimed it for A
    // would change its owner.
    ownedArrayOfB.v.arr->owner = kOwnerB;
    struct Case {
        const char* name;
        Owned value;
    };
    // One value of each sort a push can meet. The dirty upper halves and extra kind bits are there
    // because a path that rebuilds a value and one that copies its bytes would differ in just
    // those places.
    std::vector<Case> cases;
    cases.push_back({"real", valuetext::Real(2.5)});
    cases.push_back(
        {"real with flags and a nesting mark", valuetext::Raw(VALUE_REAL | 0x40000000u, 0x4004000000000000)});
    cases.push_back(
        {"int32 with a dirty upper half", valuetext::Raw(VALUE_INT32, int64_t(0x7EADBEEF00000007))});
    cases.push_back({"int64", valuetext::Int64(-3)});
    cases.push_back({"bool", valuetext::Bool(1)});
    cases.push_back({"undefined", valuetext::Undefined()});
    cases.push_back({"string", valuetext::Str("pushed")});
    cases.push_back({"string without a record", valuetext::NullRecord()});
    cases.push_back({"unowned array", Parse("[1,2]")});
    cases.push_back({"array of another owner", Owned()});
    // A second reference to the array, so that its owner can still be checked through
    // ownedArrayOfB when all pushes are done.
    RValue_Copy(&cases.back().value.v, ownedArrayOfB.get());
    cases.push_back({"array value without an array", NullArray()});
    cases.push_back({"struct", valuetext::Object(structObject)});
    cases.push_back({"owned pointer", valuetext::Ptr(new OwnedObject())});
    cases.back().value.v.flags = kValueFlagOwned | kValueFlagWritable;
    // Static, so that the address held by the element reference stays valid for as long as any
    // value may carry it.
    static RValue referenced = RValue_MakeReal(1);
    cases.push_back({"element reference", valuetext::Ref(&referenced)});
    cases.push_back(
        {"iterator with a dirty upper half", valuetext::Raw(VALUE_ITERATOR, int64_t(0x1234567800000009))});
    cases.push_back({"vec3 with a payload", valuetext::Raw(VALUE_VEC3, 0x55)});
    cases.push_back({"unset", valuetext::Unset()});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every value gets a flag on top of its own, to see that both paths treat the flags of an
        // incoming value alike.
        c.value.v.flags |= kValueFlagEnumerable;
        // Slot 0 records the push without spare room, slot 1 the one with it. The comparison after
        // the loop needs both.
        std::array<unsigned char, sizeof(RValue)> item[2];
        Held held[2];
        for (int spare = 0; spare < 2; ++spare) {
            SharedSubject shared(spare == 1, false);
            // Makes sure that the two rounds really take different paths. If Grow kept other room
            // than expected, both could use the same path and the comparison would prove nothing.
            ASSERT_EQ(shared.array()->capacity > shared.array()->length, spare == 1);
            const Held before = HeldBy(c.value.get());
            RValue args[2];
            // Copied as bytes because RValue_Copy would take references, and the counts below
            // would then include those of the argument block. Nothing in args may be freed
            // afterwards for the same reason.
            std::memcpy(static_cast<void*>(&args[0]), shared.subject.get(), sizeof(RValue));
            std::memcpy(static_cast<void*>(&args[1]), c.value.get(), sizeof(RValue));
            Owned result;
            // Called directly and not through the function table, so that the block above reaches
            // the built-in exactly as it was laid out.
            F_ArrayPush(result.v, nullptr, nullptr, 2, args);
            EXPECT_EQ(Show(result), "undef");
            EXPECT_EQ(Array_GetCurrentOwner(), kOwnerB);
            EXPECT_EQ(shared.other.v.arr, shared.array());
            ASSERT_EQ(shared.array()->length, 5);
            // The subject starts with four items, so the pushed one is at index 4.
            item[spare] = BytesOf(&shared.array()->items[4]);
            // What the push added to the value's count, and the owner it left behind. A string
            // pushed once gives a count of 1 and owner 0, whichever path stored it.
            held[spare] = HeldBy(c.value.get()) - before;
            // Undo the claim, so that the other path starts from the same state.
            if (c.value.v.Kind() == VALUE_ARRAY && c.value.v.arr) c.value.v.arr->owner = before.owner;
        }
        EXPECT_EQ(item[0], item[1]);
        EXPECT_EQ(held[0], held[1]);
    }
    EXPECT_EQ(ownedArrayOfB.v.arr->owner, kOwnerB);

    // An immutable array raises the general store's error whatever room it has, and stays as it was.
    for (int spare = 0; spare < 2; ++spare) {
        // Both rounds are needed because the direct append has to look at the immutable flag
        // before it uses the spare room. The unchanged length of 4 shows that nothing was appended
        // ahead of the error.
        SharedSubject shared(spare == 1, true);
        Owned five = valuetext::Real(5);
        std::string error = valuetext::ErrorOf([&] {
            builtincall::CallValues("array_push", {shared.subject.get(), five.get()});
        });
        EXPECT_EQ(error, "Unable to write to immutable array") << spare;
        EXPECT_EQ(shared.array()->length, 4) << spare;
    }
}

// Reads in range of plain kinds skip the general read; every read must still give what the general
// read gives (RValue_GetElement without create), release the old result, claim an unowned array and
// clear the index error; reads just outside the range raise.
TEST_F(ArrayBuiltins, GetIntrinsicReadsLikeTheGeneralReadAtTheBoundaries) {
    std::vector<Owned> items;
    items.push_back(valuetext::Real(1.5));
    items.push_back(valuetext::Raw(VALUE_INT32, int64_t(0x7EADBEEF00000007)));
    items.push_back(valuetext::Int64(-9));
    items.push_back(valuetext::Bool(1));
    items.push_back(valuetext::Undefined());
    items.push_back(valuetext::Raw(VALUE_REAL | 0x80000000u, 0x3FF0000000000000));
    items.push_back(valuetext::Str("text"));
    items.push_back(Parse("[3]"));
    for (Owned& item : items) {
        SCOPED_TRACE(Show(item));
        // Gives all items the same known flags, which are put on the array slot again further
        // down, so that the bytes read do not depend on how the items were made.
        item.v.flags = kValueFlagWritable;
        // Index 0 and index 2 are the first and last item of three, where a limit that is off by
        // one would show. The second member chooses whether the old result has something to
        // release.
        for (auto [at, textResult] :
             {std::pair{0, true}, std::pair{2, true}, std::pair{0, false}, std::pair{2, false}}) {
            SCOPED_TRACE(::testing::Message() << "index " << at
                                              << (textResult ? ", text result" : ", int32 result"));
            std::array<unsigned char, sizeof(RValue)> read[2];
            Held held[2];
            // Round 0 reads with the intrinsic and round 1 with the general read, each from a
            // fresh array, because a read claims an unowned array and so changes its state.
            for (int general = 0; general < 2; ++general) {
                Owned array = Parse("[0,0,0]");
                valuetext::SetItem(array, at, item);
                // Written straight into the slot after the store, so that the flags are the same
                // in both rounds whatever the store does with them.
                array.v.arr->items[at].flags = item.v.flags;
                // Cleared after the item is in place, so that the read finds an unowned array. The
                // check for kOwnerB below then shows that the read itself claimed it.
                array.v.arr->owner = 0;
                Array_SetCurrentOwner(kOwnerB);
                // The old result holds a text to release, or nothing.
                Owned oldText = valuetext::Str("old result");
                Owned result;
                // The copy raises the count of oldText to 2. It is back to 1 after the read only
                // if the read released the old result, which is what the check below looks for.
                if (textResult) RValue_Copy(&result.v, oldText.get());
                else result.v = RValue_MakeInt32(-1);
                g_ArrayIndexError.failed = 1; // left over from an earlier failed access
                const Held before = HeldBy(&array.v.arr->items[at]);
                if (general) {
                    // Cleared by hand for the general read, so the check of the error state below
                    // tests only the intrinsic, which has to clear it itself.
                    g_ArrayIndexError.failed = 0;
                    RValue_GetElement(&result.v, array.get(), nullptr, at, false, false);
                } else {
                    Array_GetIntrinsic(result.v, array.get(), at, false);
                }
                EXPECT_EQ(g_ArrayIndexError.failed, 0);
                EXPECT_EQ(oldText.v.str->count, 1);
                EXPECT_EQ(array.v.arr->owner, kOwnerB);
                read[general] = BytesOf(result.get());
                // The result is compared with the item before the read: both name the same string
                // or array, so the difference is the number of references the read took.
                held[general] = HeldBy(result.get()) - before;
            }
            EXPECT_EQ(read[0], read[1]);
            EXPECT_EQ(held[0], held[1]);
        }
    }
    Owned array = Parse("[1,2,3]");
    Owned result;
    // The nearest index outside on each side of the three items; 0 and 2 were read above.
    for (int32_t at : {-1, 3}) {
        EXPECT_EQ(valuetext::ErrorOf([&] { Array_GetIntrinsic(result.v, array.get(), at, false); }),
                  "array_get :: Index [" + std::to_string(at) + "] out of range [3]");
    }
}

TEST_F(ArrayBuiltins, SetIntrinsicWritesInPlaceAndReportsErrors) {
    Owned array = Parse("[1]");
    array.v.arr->owner = kOwnerA;
    Owned shared;
    RValue_Copy(&shared.v, array.get());
    Array_SetCurrentOwner(kOwnerB);
    Owned pointer = valuetext::Ref(array.get());
    const RValue nine = RValue_MakeReal(9);
    // Index 2 lies behind the end of [1], so the array grows, item 1 is filled with 0 and the text
    // becomes [1,0,9]. As with the in-place built-ins, the other holder sees the change although
    // the array belongs to A and B is writing.
    Array_SetIntrinsic(pointer.get(), 2, &nine);
    EXPECT_EQ(Show(shared), "[1,0,9]");
    EXPECT_EQ(shared.v.arr, array.v.arr);

    struct Case {
        Owned target;
        int32_t index;
        const char* error;
    };
    // Three targets that cannot be written, each with its own text. An array value without an
    // array object raises the argument count text and not the one about the kind, as array_set
    // does.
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
    // Row 1 does not exist yet. The outer array grows to two items, an inner array is made in the
    // new one, and that grows to three with 0 in the gap, giving [0,[0,0,7]].
    Array_Set2D(array.get(), 1, 2, &seven);
    EXPECT_EQ(Show(array), "[0,[0,0,7]]");
    EXPECT_EQ(Array_GetCurrentOwner(), kOwnerB);

    Owned empty = NullArray();
    Array_Set2D(empty.get(), 0, 0, &seven); // nothing to write into
    // Unlike Array_SetIntrinsic, which raises for such a value, the 2D store returns quietly and
    // makes no array.
    EXPECT_EQ(empty.v.arr, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Equality of self-containing arrays

TEST_F(ArrayBuiltins, EqualsTerminatesOnCycles) {
    Owned a = Parse("[1,0]");
    Owned b = Parse("[1,0]");
    Owned c = Parse("[2,0]");
    // Replaces the 0 in slot 1 with the array itself. Show would not end on these arrays, so the
    // checks use the comparison result only.
    valuetext::SetItem(a, 1, a);
    valuetext::SetItem(b, 1, b);
    valuetext::SetItem(c, 1, c);
    // The first items are equal and the second ones lead back to the same pair of arrays. The
    // comparison has to notice the pair it is already working on; descending again would never
    // finish.
    EXPECT_EQ(Array_CompareContents(a.v.arr, b.v.arr), 0);
    // The difference is in the first item, so the cycle must not make arrays equal that differ
    // elsewhere.
    EXPECT_NE(Array_CompareContents(a.v.arr, c.v.arr), 0);
    EXPECT_EQ(Array_CompareContents(a.v.arr, a.v.arr), 0);
}

// ---------------------------------------------------------------------------------------------------
// Sorting with a comparison function

// State of the test comparators (the comparator slot holds the method value only).
int g_Calls = 0;
// The number of calls the comparator answers before it raises, or -1 for no limit.
int g_FailAfter = -1;
// Set to a fixed value by ResetComparators, so the random answers are the same in every run and a
// failure can be repeated.
uint32_t g_Seed = 1;

// Has to run before each sort that uses these comparators, since the call count and the seed go on
// from the previous sort otherwise.
void ResetComparators(int failAfter) {
    g_Calls = 0;
    g_FailAfter = failAfter;
    g_Seed = 12345;
}

// Descending by the shown text of the values; raises on call g_FailAfter + 1 when that is set.
void DescendingComparator(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ASSERT_EQ(argc, 2);
    // Calls are counted only while a limit is set. With a limit of 7 the first seven calls are
    // answered and the eighth raises; with 0 the first one does.
    if (g_FailAfter >= 0 && g_Calls++ >= g_FailAfter) Error_Runtime("comparator failed");
    // The arguments are compared in swapped order to get a descending sort: for 5 and 3 it
    // compares "3" with "5", which is negative, so 5 goes first. This is text order, in which "10"
    // comes before "9"; the test that checks the exact order uses single digits.
    RValue_SetReal(&result, Show(&args[1]).compare(Show(&args[0])));
}

// Answers at random, whatever the values.
void InconsistentComparator(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // A linear congruential generator; the unsigned arithmetic wraps by design. The answer uses
    // the upper half, as the low bits of such a generator repeat after few steps, and maps it to
    // -1, 0 or 1.
    g_Seed = g_Seed * 1103515245u + 12345u;
    RValue_SetReal(&result, static_cast<double>((g_Seed >> 16) % 3) - 1);
}

Owned MethodOf(BuiltinFunctionPtr fn) {
    Owned method;
    // The returned reference belongs to the value just filled, so setting its function afterwards
    // turns method into one that calls fn.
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
            // For i = 2 this is 74 % 11 = 8 and for i = 5 it is 185 % 11 = 9. The reals come in no
            // simple order and some repeat, so the sort also meets equal values.
            item = valuetext::Real((i * 37) % 11);
        }
        valuetext::SetItem(array, i, item);
        // Moved into keep after the store, so each string and array is held twice: by the array
        // being sorted and by keep. The second reference lets Counts look at the values even if a
        // faulty sort dropped them.
        keep.push_back(std::move(item));
    }
    return array;
}

// The references the kept values' strings and arrays have.
std::vector<int32_t> Counts(const std::vector<Owned>& keep) {
    // The list follows the order of keep and not that of the array, so it has to be the same
    // before and after a sort. Reals are left out, as they have no count.
    std::vector<int32_t> counts;
    for (const Owned& v : keep) {
        if (v.v.Kind() == VALUE_STRING) counts.push_back(v.v.str->count);
        if (v.v.Kind() == VALUE_ARRAY) counts.push_back(v.v.arr->count);
    }
    return counts;
}

// Compares arrays without regard to order: a value that was lost or doubled changes the list, a
// mere change of place does not.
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
    // The limits make the comparator raise at once, early and late in the sort. The limit of 150
    // needs a sort of 40 items to make more than 150 comparisons, or the expected error would not
    // come. The last two rows run to the end.
    const Case cases[] = {{DescendingComparator, 0, true},
                          {DescendingComparator, 7, true},
                          {DescendingComparator, 150, true},
                          {DescendingComparator, -1, false},
                          {InconsistentComparator, -1, false}};
    const RValue outer = RValue_MakeReal(42);
    for (const Case& c : cases) {
        std::vector<Owned> keep;
        Owned array = MixedArray(40, keep);
        // Counts, items and text are all taken before the sort, as the reference values for the
        // checks after it.
        const std::vector<int32_t> counts = Counts(keep);
        const std::vector<std::string> items = SortedItems(array);
        const std::string before = Show(array);
        Owned method = MethodOf(c.comparator);
        ResetComparators(c.failAfter);

        ArraySort_Comparator = &outer; // a sort in progress further out
        const std::string error =
            valuetext::ErrorOf([&] { builtincall::CallValues("array_sort", {array.get(), method.get()}); });
        EXPECT_EQ(ArraySort_Comparator, &outer);
        // Set back by hand because outer ends with this test and TearDown expects null. The check
        // before it has already shown that the sort restored the outer value and did not simply
        // clear the slot.
        ArraySort_Comparator = nullptr;

        EXPECT_EQ(error, c.raises ? "comparator failed" : "<no error>") << c.failAfter;
        if (c.raises) {
            // After an error even the order has to be the old one, so a half-finished sort must
            // not show in the array.
            EXPECT_EQ(Show(array), before) << c.failAfter;
        }
        // Holds for each comparator, raising or not. For the inconsistent one the final order
        // means nothing, so only the set of values and their references can be checked.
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
    // The wording of the conversion error is left open; the test only asks that there is one and
    // that the array keeps its order.
    EXPECT_NE(valuetext::ErrorOf([&] { builtincall::CallValues("array_sort", {array.get(), method.get()}); }),
              "<no error>");
    EXPECT_EQ(Show(array), "[2,1]");
}

// ---------------------------------------------------------------------------------------------------
// array_push and the collector

class ArrayPushCollector : public gc_test::CollectorFixture {};

// The direct append reports what it stores to the write barrier with the array as holder: a young
// struct or array pushed into an old array is kept by collections of the young generation alone, and
// dies once the array lets it go. The same holds for the general store, taken when there is no room.
TEST_F(ArrayPushCollector, YoungValuesPushedIntoAnOldArraySurviveYoungCollections) {
    for (bool spareRoom : {true, false}) {
        for (bool pushArray : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (spareRoom ? "spare room, " : "no spare room, ")
                                              << (pushArray ? "array" : "struct"));
            // What is made between this call and the one that sets 0 again belongs to the old
            // generation, so the array is old while the value pushed later is young.
            GC_SetNewGeneration(4);
            RValue old = NewArrayValue(1, 4);
            GC_SetNewGeneration(0);
            if (spareRoom) {
                // The same trick as in SharedSubject: growing to five and back to four leaves room
                // for one item, so the push can append directly.
                old.arr->Grow(5);
                old.arr->Grow(4);
            }
            ASSERT_EQ(old.arr->capacity > old.arr->length, spareRoom);
            // Makes the array reachable from the root. Without it the collection of all
            // generations below could take the array along with the value, and the last check
            // would prove less.
            StoreProperty(root, Code_Variable_FindAllocSlot("old"), old);
            RValue young = pushArray ? NewArrayValue(2, 1) : ObjectValue(NewStruct(2));
            RValue result = RValue_MakeUndefined();
            // A bitwise block that holds no references of its own, so only old and young are
            // freed.
            RValue args[2] = {old, young};
            F_ArrayPush(result, nullptr, nullptr, 2, args);
            // Drops the test's own hold on the value before any collection, so that it is the
            // array that has to keep it.
            young.Free();
            ASSERT_EQ(old.arr->length, 5);
            // Several collections in a row, because a value that survives one may change
            // generation; the following ones have to find it still referenced from the old array.
            for (int depth : {0, 1, 0}) {
                GC_CollectGenerations(depth);
                EXPECT_NE(FindByTag(2), nullptr) << "after depth " << depth;
            }
            // Shrinks the array past the pushed item, which lets it go. The value is gone after
            // the next collection, which shows that it was the array that kept it before.
            old.arr->Grow(4);
            GC_CollectGenerations(4);
            EXPECT_EQ(FindByTag(2), nullptr);
            old.Free();
        }
    }
}

// The quick store of an object reports it to the write barrier with the array as holder: a young
// struct stored over a number or over another struct of an old array is kept by collections of the
// young generation alone, and dies once a number is stored over it. An immutable array, an index
// outside the items and a property object in the item are left to the general store.
using ArraySetCollector = gc_test::CollectorFixture;

TEST_F(ArraySetCollector, YoungObjectsSetQuicklyIntoAnOldArraySurviveYoungCollections) {
    // Makes one quick store with a bitwise argument block and tells whether the quick form took
    // it. The result has to stay undefined in both cases.
    auto set = [](const RValue& array, double index, const RValue& value) {
        const RValue args[3] = {array, RValue_MakeReal(index), value};
        RValue result = RValue_MakeUndefined();
        const bool taken = Array_SetQuick(nullptr, 3, args, result);
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
        return taken;
    };
    for (bool overObject : {false, true}) {
        SCOPED_TRACE(overObject ? "over a struct" : "over a number");
        GC_SetNewGeneration(4);
        RValue old = NewArrayValue(1, 3);
        // In this round the item already holds an object, so the quick store has one to replace,
        // not only a number.
        if (overObject) StoreItem(old.arr, 1, ObjectValue(NewStruct(3)));
        GC_SetNewGeneration(0);
        StoreProperty(root, Code_Variable_FindAllocSlot("old"), old);
        const RValue young = ObjectValue(NewStruct(2));
        ASSERT_TRUE(set(old, 1, young));
        EXPECT_EQ(old.arr->items[1].obj, young.obj);
        for (int depth : {0, 1, 0}) {
            GC_CollectGenerations(depth);
            EXPECT_NE(FindByTag(2), nullptr) << "after depth " << depth;
        }
        // Index 3 equals the length. The quick form refuses it, since growing the array is left to
        // the general store.
        EXPECT_FALSE(set(old, 3, young));
        EXPECT_FALSE(set(old, -1, young));
        // Overwriting the struct with a number ends the array's hold on it, so the collection of
        // all generations below has to remove it.
        ASSERT_TRUE(set(old, 1, RValue_MakeReal(5)));
        GC_CollectGenerations(4);
        EXPECT_EQ(FindByTag(2), nullptr);
        old.arr->arrayFlags |= kArrayFlagImmutable;
        EXPECT_FALSE(set(old, 0, RValue_MakeReal(6)));
        // Taken off again so that the array is released in the state it was made in.
        old.arr->arrayFlags &= ~kArrayFlagImmutable;
        old.Free();
    }
    RValue array = NewArrayValue(4, 1);
    PLObjectBase* property = NewStruct(5);
    // Turns an ordinary struct into a property object by its type alone, which is enough for the
    // quick store to decline. The type is set back before the array is freed, so the release meets
    // the plain struct it was made as.
    property->objectType = OBJECT_TYPE_PROPERTY;
    StoreItem(array.arr, 0, ObjectValue(property));
    EXPECT_FALSE(set(array, 0, ObjectValue(NewStruct(6))));
    property->objectType = OBJECT_TYPE_PLAIN;
    array.Free();
}

// The quick get's result is a root the collector has already scanned when a collection is under way:
// an object item read then, from an array the marking has not reached, and let go by the array
// before the marking gets there, must still reach the collector through the write barrier.
using ArrayGetCollector = gc_test::CollectorFixture;

TEST_F(ArrayGetCollector, AnItemReadDuringACollectionSurvivesTheArrayLettingItGo) {
    // A long chain below the first link delays the array that carries the item.
    PLObjectBase* first = NewStruct(-1);
    // Builds the path the marking follows: root, first, the chain, its link, the array and at last
    // the struct with tag 2.
    StoreProperty(root, "chain", first);
    PLObjectBase* link = HangChain(first);
    RValue array = NewArrayValue(1, 2);
    StoreItem(array.arr, 1, ObjectValue(NewStruct(2)));
    StoreProperty(link, Code_Variable_FindAllocSlot("carry"), array);
    PLObjectBase* arrayObject = array.arr;

    // Stops the collection part way, once first is marked. The two assertions below make sure that
    // it is still running and has not reached the array; without that the barrier would not be
    // tested.
    StepUntilMarked(first);
    ASSERT_TRUE(GC_IsCollecting());
    ASSERT_FALSE(GC_IsMarked(arrayObject));
    // The built-in's self is the old root, which this collection of the young generation counts as
    // marked.
    RValue result = RValue_MakeUndefined();
    const RValue args[2] = {array, RValue_MakeReal(1)};
    ASSERT_TRUE(Array_GetQuick(root, 2, args, result));
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    // From here on only result refers to the struct, and the marking will not look at result
    // again. If the quick get had not reported the item, the rest of the collection would remove
    // it.
    StoreItem(array.arr, 1, RValue_MakeReal(0));
    while (GC_IsCollecting()) GC_CollectGenerations(-1);
    // The struct has to be found and be the very object in result, not merely one with the same
    // tag.
    EXPECT_EQ(FindByTag(2), result.obj);
    array.Free();
}

// The quick forms against their bodies. Where a quick form takes a call, the body called the usual way
// (with copies of the arguments) gives the same result and leaves the same array, and the quick form
// leaves its arguments as they were (the same words, the same reference count). Where it does not,
// it has done nothing; the body then makes the call, errors included.
TEST_F(ArrayBuiltins, QuickFormsDoWhatTheirBodiesDoWithTheArgumentsInPlace) {
    using Quick = bool (*)(PLObjectBase*, int, const RValue*, RValue&);
    struct Case {
        const char* name;
        Quick quick;
        const char* subject; // the array under test; a leading '!' makes it immutable
        std::vector<std::string> arguments; // "a" is the subject
        // Whether the quick form is expected to make the call. False also covers calls that the
        // body makes without an error, such as array_set behind the end, and not only faulty ones.
        bool taken;
    };
    // A fractional index is cut, so 1.9 reads item 1 and 2.5 writes item 2, but -0.5 is left to
    // the body although cutting would give 0. Indices that are strings or undefined are left to it
    // too. The push rows depend on the room left by filling an array item by item: [1,2] has space
    // for a third, while [] and [1,2,3,4] are full.
    const Case cases[] = {
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "0"}, true},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "1"}, true},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "2"}, true},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "1.9"}, true},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "3"}, false},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "-1"}, false},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "-0.5"}, false},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "'1'"}, false},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "undef"}, false},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a", "0", "1"}, false},
        {"array_get", Array_GetQuick, "[1,'s',[2]]", {"a"}, false},
        {"array_get", Array_GetQuick, "[]", {"a", "0"}, false},
        {"array_get", Array_GetQuick, "5", {"a", "0"}, false},
        {"array_set", Array_SetQuick, "[1,'s',[2]]", {"a", "0", "7"}, true},
        {"array_set", Array_SetQuick, "[1,'s',[2]]", {"a", "1", "[3]"}, true},
        {"array_set", Array_SetQuick, "[1,'s',[2]]", {"a", "2.5", "'t'"}, true},
        {"array_set", Array_SetQuick, "[1,'s',[2]]", {"a", "3", "7"}, false},
        {"array_set", Array_SetQuick, "[1,'s',[2]]", {"a", "-1", "7"}, false},
        {"array_set", Array_SetQuick, "[1,'s',[2]]", {"a", "0"}, false},
        {"array_set", Array_SetQuick, "[1,'s',[2]]", {"a", "0", "1", "2"}, false},
        {"array_set", Array_SetQuick, "![1]", {"a", "0", "7"}, false},
        {"array_set", Array_SetQuick, "'s'", {"a", "0", "7"}, false},
        {"array_push", Array_PushQuick, "[1,2]", {"a", "3"}, true},
        {"array_push", Array_PushQuick, "[1,2]", {"a", "'s'"}, true},
        {"array_push", Array_PushQuick, "[]", {"a", "[1]"}, false},
        {"array_push", Array_PushQuick, "[1,2,3,4]", {"a", "5"}, false},
        {"array_push", Array_PushQuick, "[1,2]", {"a", "3", "4"}, false},
        {"array_push", Array_PushQuick, "[1,2]", {"a"}, false},
        {"array_push", Array_PushQuick, "![1]", {"a", "3"}, false},
        {"array_push", Array_PushQuick, "undef", {"a", "3"}, false},
        {"array_pop", Array_PopQuick, "[1,'s']", {"a"}, true},
        {"array_pop", Array_PopQuick, "[]", {"a"}, true},
        {"array_pop", Array_PopQuick, "[1]", {"a", "1"}, false},
        {"array_pop", Array_PopQuick, "5", {"a"}, false},
        {"array_length", Array_LengthQuick, "[1,2]", {"a"}, true},
        {"array_length", Array_LengthQuick, "[]", {"a"}, true},
        {"array_length", Array_LengthQuick, "[1,2]", {"a", "1"}, false},
        {"array_length", Array_LengthQuick, "'s'", {"a"}, false},
    };
    auto make = [](const char* text) {
        const bool immutable = text[0] == '!';
        return immutable ? Immutable(text + 1) : Parse(text);
    };
    for (const Case& c : cases) {
        std::string label = std::string(c.name) + " of " + c.subject + " with";
        for (const std::string& a : c.arguments) label += " " + a;
        SCOPED_TRACE(label);
        // A second array made from the same text, so that the body and the quick form both start
        // from the same state and the two can be compared afterwards.
        Owned bodySubject = make(c.subject);
        const Call body = RunBuiltin(c.name, bodySubject, c.arguments);

        Owned subject = make(c.subject);
        const std::string subjectBefore = Show(subject);
        const int32_t countBefore = subject.v.Kind() == VALUE_ARRAY ? subject.v.arr->count : 0;
        std::vector<Owned> parsed;
        parsed.reserve(c.arguments.size());
        std::vector<RValue> arguments;
        std::vector<std::string> shown;
        for (const std::string& text : c.arguments) {
            if (text == "a") {
                // A plain copy of the value's words that takes no reference, so the count read
                // before can be compared directly with the count after the call.
                arguments.push_back(subject.v);
                // Left empty to mark the subject, whose contents a store may change. Show gives no
                // empty text for a parsed value, so the check below can skip on it.
                shown.emplace_back();
            } else {
                parsed.push_back(Parse(text));
                arguments.push_back(parsed.back().v);
                shown.push_back(Show(parsed.back()));
            }
        }
        // A snapshot of the argument block, to show that the quick form did not write to it.
        const std::vector<RValue> words = arguments;
        Owned result;
        const bool taken = c.quick(nullptr, static_cast<int>(arguments.size()), arguments.data(), result.v);
        EXPECT_EQ(taken, c.taken);
        for (size_t i = 0; i < arguments.size(); ++i) {
            EXPECT_EQ(std::memcmp(&arguments[i], &words[i], sizeof(RValue)), 0) << "argument " << i;
            if (!shown[i].empty()) {
                EXPECT_EQ(Show(&arguments[i]), shown[i]) << "argument " << i;
            }
        }
        if (subject.v.Kind() == VALUE_ARRAY) {
            // The quick forms neither take nor drop a reference to the array, even when they
            // change its items.
            EXPECT_EQ(subject.v.arr->count, countBefore);
        }
        if (taken) {
            // A quick form may only take calls that succeed. If the body raises for the same call,
            // the script would lose its error.
            EXPECT_EQ(body.error, "<no error>");
            EXPECT_EQ(Show(result), Show(body.result));
            EXPECT_EQ(Show(subject), Show(bodySubject));
        } else {
            // A refusal has to come before any effect, because the body runs afterwards with the
            // same arguments: a store already made would then happen twice.
            EXPECT_EQ(result.v.Kind(), VALUE_UNDEFINED);
            EXPECT_EQ(Show(subject), subjectBefore);
        }
    }
}

} // namespace
