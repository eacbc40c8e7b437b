/*
 * Checks the exact text that values of the different kinds turn into, and the buffer rules of the
 * functions that write it. Values come from the owning helpers and go through Text, TextWithin or
 * a TextBuffer, and the resulting string is compared as a whole where it is short enough. Arrays
 * and structs share state across calls, namely a nesting depth and rising visit stamps, so tests
 * of nesting also look at what is left behind. Where an error is expected, ErrorOf takes its
 * message first, and an ErrorSuppressionScope then shows what gets written when the call carries
 * on.
 */
#include "engine/core/value_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/code/variable_names.h"
#include "engine/core/argument_readers.h"
#include "engine/base/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "tests/core/value_text_support.h"
#include "tests/support/comma_locale.h"

namespace {

using namespace valuetext;

// Used with both signs below: a C library may print a NaN with the sign bit set as "-nan", but the
// expected text is "NaN" either way.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------------------
// Scalars

TEST(ValueText, ScalarForms) {
    // Only its address matters. The expected pointer text is made with the same "%p", because the
    // format of a printed pointer differs between platforms.
    int object;
    char pointerText[64];
    std::snprintf(pointerText, sizeof pointerText, "%p", static_cast<void*>(&object));
    struct Case {
        const char* name;
        // A function and not a ready value, so that the value is built inside its own iteration
        // and released at the end of the comparison.
        std::function<Owned()> make;
        std::string expected;
    };
    // Reals that are whole and fit a signed 64-bit integer are written without decimals, the
    // others with two. So -2^63 is written as an integer while 2^63, one past the largest int64,
    // gets ".00". Negative zero loses its sign as a whole number, but -0.001 keeps it as "-0.00".
    // 2.675 is stored slightly below that value and gives "2.67"; 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, and becomes 9007199254740992.
    const Case cases[] = {
        {"half", [] { return Real(0.5); }, "0.50"},
        {"integral real", [] { return Real(3.0); }, "3"},
        {"negative zero", [] { return Real(-0.0); }, "0"},
        {"third", [] { return Real(1.0 / 3.0); }, "0.33"},
        {"negative small", [] { return Real(-0.001); }, "-0.00"},
        {"negative fraction", [] { return Real(-2.5); }, "-2.50"},
        {"rounding of the binary value", [] { return Real(2.675); }, "2.67"},
        {"1e20", [] { return Real(1e20); }, "100000000000000000000.00"},
        {"1e19 is beyond 64 bits", [] { return Real(1e19); }, "10000000000000000000.00"},
        {"lowest int64", [] { return Real(-9223372036854775808.0); }, "-9223372036854775808"},
        {"2^63", [] { return Real(9223372036854775808.0); }, "9223372036854775808.00"},
        {"large integral", [] { return Real(9007199254740993.0); }, "9007199254740992"},
        {"NaN", [] { return Real(kNaN); }, "NaN"},
        {"negative NaN", [] { return Real(-kNaN); }, "NaN"},
        {"infinity", [] { return Real(kInf); }, "inf"},
        {"negative infinity", [] { return Real(-kInf); }, "-inf"},
        {"largest double", [] { return Real(1.7976931348623157e308); },
         "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458"
         "953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304"
         "583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.00"},
        {"smallest fraction", [] { return Real(-4.9e-324); }, "-0.00"},
        {"bool true", [] { return Bool(1.0); }, "1"},
        {"bool false", [] { return Bool(0.0); }, "0"},
        {"bool negative zero", [] { return Bool(-0.0); }, "0"},
        {"bool other number", [] { return Bool(0.25); }, "1"},
        {"int32", [] { return Int32(-7); }, "-7"},
        {"int64", [] { return Int64(INT64_MIN); }, "-9223372036854775808"},
        {"undefined", [] { return Undefined(); }, "undefined"},
        {"null pointer", [] { return Ptr(nullptr); }, "null"},
        {"pointer", [&object] { return Ptr(&object); }, pointerText},
        {"string", [] { return Str("abc"); }, "abc"},
        {"empty string", [] { return Str(""); }, ""},
        {"string without record", [] { return NullRecord(); }, ""},
        {"string with null text", [] { return Str(nullptr); }, ""},
        {"null object", [] { return Object(nullptr); }, "null"},
        {"vec3", [] { return Raw(VALUE_VEC3); }, ""},
        {"vec4", [] { return Raw(VALUE_VEC4); }, ""},
        {"matrix", [] { return Raw(VALUE_MATRIX); }, ""},
        {"accessor", [] { return Raw(VALUE_ACCESSOR); }, ""},
        {"null", [] { return Raw(VALUE_NULL); }, ""},
        {"iterator", [] { return Raw(VALUE_ITERATOR, 99); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(c.make()), c.expected);
    }
}

TEST(ValueText, UnsetRaisesAndAppendsNothing) {
    Owned unset = Unset();
    EXPECT_EQ(ErrorOf([&] { Text(unset); }), "STRING argument is unset");
    // Must come after the ErrorOf check, since the scope lasts to the end of the test and the
    // first call needs its error raised.
    ErrorSuppressionScope quiet;
    EXPECT_EQ(Text(unset), "");
}

TEST(ValueText, TextIsTheSameUnderACommaLocale) {
    CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma could be made (localedef missing)";
    // Proves that the C library really prints a comma now. Otherwise the checks below could pass
    // merely because the locale had no effect.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 0.5);
    ASSERT_STREQ(probe, "0,50") << "the locale is in force";
    EXPECT_EQ(Text(Real(0.5)), "0.50");
    EXPECT_EQ(Text(Real(-1234567.25)), "-1234567.25");
    TextBuffer buffer;
    Owned value = Real(2.5);
    buffer.AppendValue(value.get());
    EXPECT_STREQ(buffer.data, "2.50");
    buffer.Free();
    // Numeric string arguments are read with '.' as well.
    Owned text = Str("2.25");
    // A parser that followed the locale would stop at the '.' and give 2.
    EXPECT_EQ(Arg_GetReal(text.get(), 0), 2.25);
}

// ---------------------------------------------------------------------------------------------------
// Arrays

TEST(ValueText, ArrayItemsNestedArraysAndQuotedStrings) {
    Owned one = Real(1);
    Owned a = Str("a");
    Owned empty = Array();
    Owned array = Array({&one, &a, &empty});
    // The opening "[ " and the closing " ]" bring one space each, which is why an empty array has
    // two between its brackets. Strings get quotes only as items; at the top level they are
    // written bare.
    EXPECT_EQ(Text(array), "[ 1,\"a\",[  ] ]");

    // An empty string that has a record is written as a pair of quotes, but one without a record
    // gives nothing at all, leaving two commas side by side.
    Owned emptyText = Str("");
    Owned noText = NullRecord();
    Owned half = Real(0.5);
    Owned inner = Array({&a});
    Owned nested = Array({&emptyText, &noText, &half, &inner});
    EXPECT_EQ(Text(nested), "[ \"\",,0.50,[ \"a\" ] ]");
}

TEST(ValueText, NullArrayIsWrittenAsTheRecursionText) {
    // The payload defaults to 0, so this is an array value whose array pointer is null.
    Owned nullArray = Raw(VALUE_ARRAY);
    EXPECT_EQ(Text(nullArray), "\"Warning: recursive array found\"");
}

TEST(ValueText, ArrayContainingItself) {
    Owned one = Real(1);
    Owned array = Array({&one});
    // Storing does not copy the array on write, so the item is the very array that holds it and
    // the cycle is real.
    SetItem(array, 1, array);
    EXPECT_EQ(Text(array), "[ 1,\"Warning: recursive array found\" ]");
}

// The other array is opened and finished before the cycle is met, so remembering only the array
// visited last would miss it.
TEST(ValueText, ArrayContainingItselfAfterAnotherArray) {
    Owned other = Array();
    Owned array = Array({&other});
    SetItem(array, 1, array);
    EXPECT_EQ(Text(array), "[ [  ],\"Warning: recursive array found\" ]");
}

TEST(ValueText, IndirectArrayCyclesTerminate) {
    Owned a = Array();
    Owned b = Array();
    Owned c = Array();
    SetItem(a, 0, b);
    SetItem(b, 0, c);
    SetItem(c, 0, a);
    SetItem(c, 1, b);
    // From a the walk opens b and then c, whose two items a and b are both still open, hence two
    // warnings side by side. From b it opens c and then a; a holds the open b, which gives the
    // inner warning, and the second item of c gives the outer one.
    EXPECT_EQ(Text(a), "[ [ [ \"Warning: recursive array found\",\"Warning: recursive array found\" ] ] ]");
    EXPECT_EQ(Text(b), "[ [ [ \"Warning: recursive array found\" ],\"Warning: recursive array found\" ] ]");
}

// Only an array that is still open counts as recursive. The shared one is closed again before it
// is next met, so it is written in full at all three places.
TEST(ValueText, TheSameArrayTwiceIsWrittenTwice) {
    Owned two = Real(2);
    Owned shared = Array({&two});
    Owned inner = Array({&shared});
    Owned outer = Array({&shared, &shared, &inner});
    EXPECT_EQ(Text(outer), "[ [ 2 ],[ 2 ],[ [ 2 ] ] ]");
}

TEST(ValueText, DeepNestingIsCutOffWithoutExhaustingTheStack) {
    Owned innermost = Array();
    for (int i = 0; i < kValueTextMaxNesting + 100; ++i) {
        Owned outer = Array({&innermost});
        // The move releases the old handle, but the array lives on as the item of the new outer
        // one. The loop thus wraps one more level around it on every pass.
        innermost = std::move(outer);
    }
    const std::string text = Text(innermost);
    // A search backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("[ ", 0), 0u);
    EXPECT_NE(text.find("\"Warning: recursive array found\""), std::string::npos);
    EXPECT_EQ(ValueText_GetDepth(), 0);
}

// The text of arrays nested `depth` deep, each holding the one below twice.
std::string DoublingText(int depth) {
    // Depth 0 is one empty array and depth 1 is "[ [  ],[  ] ]". Every level doubles the length
    // and adds 5 characters: 4, 13, 31 and so on.
    if (depth == 0) return "[  ]";
    const std::string inner = DoublingText(depth - 1);
    return "[ " + inner + "," + inner + " ]";
}

TEST(ValueText, RecursionIsFoundAtEveryDepthAndNowhereElse) {
    const std::string warning = kRecursiveArrayText;
    auto repeat = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    // Chains of arrays whose innermost holds the outermost: the cycle is found however deep it closes.
    for (const int length : {1, 2, 100, kValueTextMaxNesting}) {
        SCOPED_TRACE(length);
        Owned outermost = Array();
        RValue* link = outermost.get();
        std::vector<Owned> chain;
        // The room must be reserved up front: link points into an element of the vector, and a
        // reallocation while the chain grows would leave it dangling.
        chain.reserve(static_cast<size_t>(length));
        for (int i = 1; i < length; ++i) {
            chain.push_back(Array());
            Array_SetValue(link, chain.back().get(), nullptr, 0);
            link = chain.back().get();
        }
        // Closes the cycle. With length 1 the loop above does not run and link is still the
        // outermost array, which then holds itself.
        Array_SetValue(link, outermost.get(), nullptr, 0);
        // One opening bracket for every array of the chain, then the warning where the outermost
        // is met again. At the greatest length the nesting limit would cut at the same place with
        // the same text.
        EXPECT_EQ(Text(outermost), repeat("[ ", length) + warning + repeat(" ]", length));
    }
    // Past the nesting limit the rest is cut with the same text.
    Owned deep = Array();
    for (int i = 0; i < kValueTextMaxNesting + 20; ++i) {
        Owned outer = Array({&deep});
        deep = std::move(outer);
    }
    // Exactly kValueTextMaxNesting arrays are opened; the further ones are replaced by a single
    // warning, and the brackets still balance.
    EXPECT_EQ(Text(deep), repeat("[ ", kValueTextMaxNesting) + warning + repeat(" ]", kValueTextMaxNesting));
    // Arrays met again once their text is done are written in full each time.
    Owned doubling = Array();
    for (int i = 0; i < 10; ++i) {
        Owned outer = Array({&doubling, &doubling});
        doubling = std::move(outer);
    }
    // The bottom array is reached along 2^10 = 1024 paths and is written each time, 9211
    // characters in all.
    EXPECT_EQ(Text(doubling), DoublingText(10));
    // A mark left on the array would make the next text of it come out as a recursion warning.
    EXPECT_FALSE(ValueText_IsBeingPrinted(doubling.v.arr));
}

TEST(ValueText, AnErrorInsideAnArrayLeavesTheDepthAtZero) {
    Owned unset = Unset();
    Owned array = Array({&unset});
    // The error leaves the walk while the array is still open, so the depth and the array's mark
    // have to be undone on that way out too.
    EXPECT_EQ(ErrorOf([&] { Text(array); }), "STRING argument is unset");
    EXPECT_EQ(ValueText_GetDepth(), 0);
    // A string written afterwards at the top level is not quoted, and the array is not taken for
    // recursive.
    EXPECT_EQ(Text(Str("abc")), "abc");
    ErrorSuppressionScope quiet;
    // With the error suppressed, the unset item writes nothing and the walk goes on to close the
    // array, which then reads like an empty one.
    EXPECT_EQ(Text(array), "[  ]");
}

TEST(ValueText, VisitedArraysAreStamped) {
    Owned array = Array();
    const int32_t before = array.v.arr->visitStamp;
    Text(array);
    const int32_t first = array.v.arr->visitStamp;
    Text(array);
    // Against the stamp of a new array only a difference is required, but between two texts the
    // stamp must rise.
    EXPECT_NE(first, before);
    EXPECT_GT(array.v.arr->visitStamp, first);
}

// ---------------------------------------------------------------------------------------------------
// Structs

RValue& ReturnsGreeting(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    RValue_SetString(&result, "hello from toString");
    return result;
}
// Gives a result that is not a string, for the case where the struct's text stays empty although
// its method was called.
RValue& ReturnsNumber(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    RValue_SetReal(&result, 42);
    return result;
}

TEST(ValueText, StructIsWrittenThroughItsCallableToString) {
    struct Case {
        const char* name;
        std::function<void(PLObjectBase*)> setUp;
        const char* expected;
    };
    // A struct takes its text from "toString" only if that is a callable method and its result is
    // a string. The remaining cases give an empty text and no error.
    const Case cases[] = {
        {"own toString method", [](PLObjectBase* s) { s->AddObject("toString", NewMethod(ReturnsGreeting), 6); },
         "hello from toString"},
        {"toString giving no string", [](PLObjectBase* s) { s->AddObject("toString", NewMethod(ReturnsNumber), 6); },
         ""},
        {"toString that is not callable", [](PLObjectBase* s) { s->AddReal("toString", 1, 6); }, ""},
        {"toString that is a struct", [](PLObjectBase* s) { s->AddObject("toString", NewStruct(), 6); }, ""},
        {"no toString", [](PLObjectBase*) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made without the shared prototype, whose "toString" would otherwise be found in the case
        // that is meant to have none.
        PLObjectBase* s = NewStruct(false);
        c.setUp(s);
        EXPECT_EQ(Text(Object(s)), c.expected);
    }
}

TEST(ValueText, StructThroughItsPrototypesToStringQuotesNestedStrings) {
    PLObjectBase* s = NewStruct();
    s->AddString("name", "bob", 7);
    EXPECT_EQ(Text(Object(s)), "{ name : \"bob\" }");

    Owned array = Array();
    SetItem(array, 0, Object(s));
    // The struct's text is a string result of its "toString", yet it stands in the array without
    // quotes; only the string property inside it is quoted.
    EXPECT_EQ(Text(array), "[ { name : \"bob\" } ]");
}

TEST(ValueText, StructContainingItself) {
    PLObjectBase* s = NewStruct();
    s->AddObject("me", s, 7);
    // The property is reached while the text of s is still being made, so the warning takes the
    // place of a second "{ ... }". The quotes are part of the warning.
    EXPECT_EQ(Text(Object(s)), "{ me : \"Warning: recursive struct found\" }");
}

TEST(ValueText, StructsContainingEachOtherThroughArraysTerminate) {
    PLObjectBase* s = NewStruct();
    Owned array = Array();
    SetItem(array, 0, Object(s));
    s->AddValue("items", array.get(), 7);
    EXPECT_EQ(Text(Object(s)), "{ items : [ \"Warning: recursive struct found\" ] }");
    // The warning names whichever was met a second time. Starting at the struct, the walk comes
    // back to the struct; starting at the array, it comes back to the array, so the same cycle
    // gives two different texts.
    EXPECT_EQ(Text(array), "[ { items : \"Warning: recursive array found\" } ]");

    PLObjectBase* t = NewStruct();
    PLObjectBase* u = NewStruct();
    t->AddObject("u", u, 7);
    u->AddObject("t", t, 7);
    EXPECT_EQ(Text(Object(t)), "{ u : { t : \"Warning: recursive struct found\" } }");
    EXPECT_EQ(ValueText_GetDepth(), 0);
}

TEST(ValueText, DeepChainOfStructsIsCutOff) {
    // A linked list longer than the nesting limit: written down to the limit, never exhausting the stack.
    PLObjectBase* head = NewStruct();
    PLObjectBase* node = head;
    // Each link is written through a call of the prototype's "toString", so the nesting has to be
    // counted across those calls and not just within one walk.
    for (int i = 0; i < kValueTextMaxNesting + 50; ++i) {
        PLObjectBase* next = NewStruct();
        node->AddObject("next", next, 7);
        node = next;
    }
    const std::string text = Text(Object(head));
    EXPECT_EQ(text.rfind("{ next : { next : ", 0), 0u);
    EXPECT_NE(text.find("\"Warning: recursive struct found\""), std::string::npos);
    EXPECT_EQ(ValueText_GetDepth(), 0);
}

TEST(ValueText, TheSameStructTwiceIsWrittenTwice) {
    PLObjectBase* shared = NewStruct();
    shared->AddReal("x", 1, 7);
    PLObjectBase* holder = NewStruct();
    holder->AddObject("a", shared, 7);
    Owned array = Array();
    // The shared struct is reached twice, directly as "a" and through this array as "b", so both
    // ways of meeting a finished struct again are covered.
    SetItem(array, 0, Object(shared));
    holder->AddValue("b", array.get(), 7);

    // The order of the properties is the property map's.
    std::string expected = "{ ";
    bool first = true;
    // The map order is not the order of adding, so the expected text is put together in the order
    // the map gives and not fixed as one string.
    for (int32_t key : OwnKeys(holder)) {
        if (!first) expected += ", ";
        first = false;
        expected += Code_Variable_GetName(key);
        expected += key == Code_Variable_Find("a") ? " : { x : 1 }" : " : [ { x : 1 } ]";
    }
    expected += " }";
    EXPECT_EQ(Text(Object(holder)), expected);
}

TEST(ValueText, StructsAreStampedWhenWritten) {
    PLObjectBase* s = NewStruct();
    Text(Object(s));
    const int32_t first = s->PrintStamp();
    Text(Object(s));
    EXPECT_GT(s->PrintStamp(), first);
}

// ---------------------------------------------------------------------------------------------------
// The three-variable output

TEST(ValueText, OutputGrowsToTwiceTheCapacityOrTheNeededSize) {
    char* start = static_cast<char*>(MemoryManager_Alloc(4, __FILE__, __LINE__, true));
    // The write position must lie in the block that starts at start. All three variables are
    // passed by address because growing can replace the block and its capacity.
    char* position = start;
    int32_t capacity = 4;

    // 10 bytes into 4: the larger of 8 and 0 + 10 + 2.
    Owned ten = Str("0123456789");
    RValue_ToText(&position, &start, &capacity, ten.get());
    EXPECT_EQ(capacity, 12);
    EXPECT_EQ(position - start, 10);
    EXPECT_STREQ(start, "0123456789");

    // 1 more byte fits exactly (10 + 1 + 1 = 12).
    Owned digit = Int32(7);
    RValue_ToText(&position, &start, &capacity, digit.get());
    EXPECT_EQ(capacity, 12);

    // 2 more: the larger of 24 and 11 + 2 + 2.
    Owned two = Int32(42);
    RValue_ToText(&position, &start, &capacity, two.get());
    EXPECT_EQ(capacity, 24);
    EXPECT_STREQ(start, "0123456789742");
    MemoryManager_Free(start);
}

TEST(ValueText, OutputMayStartWithoutABlock) {
    char* start = nullptr;
    char* position = nullptr;
    int32_t capacity = 0;
    Owned value = Real(1.25);
    RValue_ToText(&position, &start, &capacity, value.get());
    ASSERT_NE(start, nullptr);
    EXPECT_STREQ(start, "1.25");
    // The larger of twice 0 and 0 + 4 + 2, by the same growth rule as for an existing block.
    EXPECT_EQ(capacity, 6);
    MemoryManager_Free(start);
}

// ---------------------------------------------------------------------------------------------------
// The limited output

// The text of a value made with a limit from a 4-byte block holding `before`: the text, whether it
// was all written, and the block's capacity.
struct LimitedText {
    std::string text;
    bool whole;
    int32_t capacity;
};
LimitedText TextWithin(const RValue* value, int64_t limit, const std::string& before = "") {
    int32_t capacity = 4;
    char* start = static_cast<char*>(MemoryManager_Alloc(4, __FILE__, __LINE__, true));
    char* position = start;
    // Written without a limit, so the text before may already be longer than the limit given to
    // the next call. An empty one still puts a terminator into the fresh block.
    RValue_ToText(&position, &start, &capacity, Str(before.c_str()).get());
    const bool whole = RValue_ToTextLimited(&position, &start, &capacity, value, limit);
    LimitedText out{std::string(start, static_cast<size_t>(position - start)), whole, capacity};
    EXPECT_EQ(std::strlen(start), out.text.size()) << "the text is terminated at the write position";
    MemoryManager_Free(start);
    return out;
}

// Nested arrays, each holding the one below twice: 2^depth empty arrays at the bottom.
Owned DoublingArrays(int depth) {
    // Both items of a level are the same array, so a depth of 30 needs only 31 arrays in memory
    // although 2^30 paths lead to the bottom one.
    Owned array = Array();
    for (int i = 0; i < depth; ++i) {
        Owned outer = Array({&array, &array});
        array = std::move(outer);
    }
    return array;
}

TEST(ValueText, LimitedTextIsTheWholeTextCutAtTheLimit) {
    PLObjectBase* greeter = NewStruct(false);
    greeter->AddObject("toString", NewMethod(ReturnsGreeting), 6);
    PLObjectBase* named = NewStruct();
    named->AddString("name", "bob", 7);
    Owned longText = Str(std::string(300, 'w').c_str());
    Owned pi = Real(3.14159);
    Owned word = Str("word");
    Owned inner = Array({&word, &pi});
    Owned selfHolding = Array({&inner});
    // Adds a cycle, so that cuts also fall inside a recursion warning.
    SetItem(selfHolding, 1, selfHolding);
    Owned greeterValue = Object(greeter);
    Owned namedValue = Object(named);
    Owned structs = Array({&greeterValue, &namedValue, &inner});
    const struct {
        const char* name;
        const Owned* value;
    } values[] = {
        {"long string", &longText},
        {"number", &pi},
        {"nested array with strings", &selfHolding},
        {"structs through toString", &structs},
        {"doubling arrays", nullptr},
    };
    Owned doubling = DoublingArrays(6);
    for (const auto& v : values) {
        // A null entry in the table stands for the doubling arrays, which are made after it.
        const RValue* value = v.value ? v.value->get() : doubling.get();
        const std::string whole = Text(value);
        const int64_t length = static_cast<int64_t>(whole.size());
        // The edges are the limits around the length: one byte less must cut the last character,
        // while exactly the length must still count as whole, because the terminator is not part
        // of the limit.
        for (const int64_t limit : {int64_t{0}, int64_t{1}, int64_t{5}, length - 1, length, length + 10,
                                    kValueTextNoLimit}) {
            SCOPED_TRACE(std::string(v.name) + ", limit " + std::to_string(limit));
            const LimitedText made = TextWithin(value, limit);
            EXPECT_EQ(made.text, whole.substr(0, static_cast<size_t>(std::min(limit, length))));
            EXPECT_EQ(made.whole, length <= limit);
            // The block never grows beyond the limit and the terminator.
            if (limit != kValueTextNoLimit) {
                // The block starts with 4 bytes and is not made smaller, so 4 is the bound for the
                // lowest limits. Otherwise it is the limit plus the terminator.
                EXPECT_LE(made.capacity, std::max<int64_t>(limit + 1, 4));
            }
            EXPECT_EQ(ValueText_GetDepth(), 0);
        }
    }
    // The limit counts from the block's start, text written before included.
    const LimitedText after = TextWithin(word.get(), 6, "ab");
    EXPECT_EQ(after.text, "abword");
    EXPECT_TRUE(after.whole);
    const LimitedText cut = TextWithin(word.get(), 4, "ab");
    EXPECT_EQ(cut.text, "abwo");
    EXPECT_FALSE(cut.whole);
    // The text already there exceeds the limit: nothing is added, but nothing is taken away
    // either.
    EXPECT_EQ(TextWithin(word.get(), 1, "ab").text, "ab");
}

// The method is a plain function without captures, so its calls are counted in a global, which has
// to be set to 0 before each measured walk.
int g_toStringCalls = 0;
RValue& CountedToString(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    ++g_toStringCalls;
    RValue_SetString(&result, "counted");
    return result;
}

TEST(ValueText, TheWalkStopsWhereTheTextReachesItsLimit) {
    // 2^30 empty arrays at the bottom: the whole walk would take minutes and gigabytes.
    Owned doubling = DoublingArrays(30);
    constexpr int64_t kLimit = 64 * 1024;
    // Asking for a stamp uses one up. With 10 here and three arrays visited, those take 11 to 13
    // and the next request gives 14, so 14 - 10 - 1 = 3 visits.
    const int32_t stampBefore = ValueText_NextStamp();
    const LimitedText made = TextWithin(doubling.get(), kLimit);
    const int32_t arraysVisited = ValueText_NextStamp() - stampBefore - 1;
    EXPECT_FALSE(made.whole);
    EXPECT_EQ(made.text.size(), static_cast<size_t>(kLimit));
    std::string opening;
    for (int i = 0; i < 29; ++i) opening += "[ ";
    // The 29 opening brackets belong to levels 30 down to 2. The first array of level 2 then holds
    // two arrays of level 1, each with two empty ones, and is closed before the comma.
    EXPECT_EQ(made.text.rfind(opening + "[ [  ],[  ] ],[ [  ],[  ] ] ],", 0), 0u);
    // Every array visited writes at least "[ " before the limit is reached, and the arrays open when
    // it is reached are visited no more.
    EXPECT_LE(arraysVisited, kLimit / 2 + 1);

    // No toString is called once the text is cut, and nothing after the cut is looked at: an unset
    // value there raises nothing.
    PLObjectBase* counted = NewStruct(false);
    counted->AddObject("toString", NewMethod(CountedToString), 6);
    Owned countedValue = Object(counted);
    Owned many = Array();
    for (int32_t i = 0; i < 1000; ++i) SetItem(many, i, countedValue);
    // Lies far behind the cut at 100 bytes. If the walk looked at the remaining items, this one
    // would raise an error and fail the test.
    SetItem(many, 1000, Unset());
    g_toStringCalls = 0;
    const LimitedText some = TextWithin(many.get(), 100);
    EXPECT_FALSE(some.whole);
    EXPECT_EQ(some.text.size(), 100u);
    EXPECT_EQ(g_toStringCalls, 13); // "[ " and 12 of "counted," fill 98 bytes; the 13th is cut
    EXPECT_EQ(ValueText_GetDepth(), 0);
}

// ---------------------------------------------------------------------------------------------------
// TextBuffer

// A buffer with a block of the given capacity holding `length` bytes.
TextBuffer BufferWith(int32_t capacity, int32_t length) {
    TextBuffer buffer;
    // With capacity 0 the buffer keeps its null block, like a new one. Otherwise length must be
    // below capacity, as the terminator goes to data[length]. The caller has to free the buffer.
    if (capacity > 0) {
        buffer.data = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, true));
        std::memset(buffer.data, 'x', static_cast<size_t>(length));
        buffer.data[length] = '\0';
    }
    buffer.capacity = capacity;
    buffer.length = length;
    return buffer;
}

TEST(TextBuffer, ReserveGrowthRules) {
    struct Case {
        int32_t capacity, length, n;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 10, 15},   // empty: 3/2 of n
        {0, 0, 40, 60},   //
        {16, 4, 11, 16},  // fits: 16 - 4 - 1 = 11
        {16, 4, 12, 24},  // 3/2 of the capacity
        {16, 14, 20, 51}, // 24 is too small: 3/2 of (14 + 20)
        {0, 0, 1, 2},     // 3/2 of 1 is 1, and so is 3/2 of (0 + 1): raised to the needed 2
        {0, 0, 0, 1},     // room for the terminator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << "/" << c.length << " + " << c.n);
        TextBuffer buffer = BufferWith(c.capacity, c.length);
        char* at = buffer.Reserve(c.n);
        EXPECT_EQ(buffer.capacity, c.expected);
        // The returned pointer is the write position in the block as it is after growing; a
        // pointer taken from data earlier may no longer be valid.
        EXPECT_EQ(at, buffer.data + c.length);
        EXPECT_GE(buffer.capacity - buffer.length - 1, c.n);
        // Growing must carry over the old bytes together with their terminator.
        EXPECT_EQ(std::string(buffer.data), std::string(static_cast<size_t>(c.length), 'x'));
        buffer.Free();
    }
}

TEST(TextBuffer, AppendChainsAndKeepsTheTerminator) {
    TextBuffer buffer;
    // Null and empty texts add nothing but still return the buffer, so the chain goes on.
    buffer.Append("ab").Append(nullptr).Append("").Append("cd");
    EXPECT_STREQ(buffer.data, "abcd");
    EXPECT_EQ(buffer.length, 4);
    // "ab" reserved 3 on an empty buffer: 3/2 of 3 is 4; later appends grew it to fit.
    EXPECT_GE(buffer.capacity, 5);
    buffer.Free();
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(buffer.length, 0);
    // Freeing has set the block back to null and both counts to 0, so a second call must find
    // nothing to release.
    buffer.Free();
}

TEST(TextBuffer, AppendOfNullToAnEmptyBufferMakesNoBlock) {
    TextBuffer buffer;
    buffer.Append(nullptr);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.capacity, 0);
}

TEST(TextBuffer, AppendManyTexts) {
    TextBuffer buffer;
    std::string expected;
    // Many small appends force repeated growth. The pieces come to 3890 bytes: 10 of 2, 90 of 3
    // and 900 of 4.
    for (int i = 0; i < 1000; ++i) {
        const std::string piece = std::to_string(i) + ";";
        buffer.Append(piece.c_str());
        expected += piece;
    }
    EXPECT_EQ(std::string(buffer.data), expected);
    EXPECT_EQ(buffer.length, static_cast<int32_t>(expected.size()));
    buffer.Free();
}

TEST(TextBuffer, AppendValue) {
    TextBuffer buffer;
    Owned x = Real(1.5);
    Owned sep = Str(", ");
    Owned one = Int32(1);
    Owned a = Str("a");
    Owned array = Array({&one, &a});
    // The separator is a string value at the top level and is added bare, while the string inside
    // the array gets its quotes.
    buffer.AppendValue(x.get()).AppendValue(sep.get()).AppendValue(array.get());
    EXPECT_STREQ(buffer.data, "1.50, [ 1,\"a\" ]");
    buffer.Free();
}

TEST(TextBuffer, AppendValueOfUndefinedRaises) {
    TextBuffer buffer;
    buffer.Append("x");
    Owned undefined = Undefined();
    EXPECT_EQ(ErrorOf([&] { buffer.AppendValue(undefined.get()); }), "unable to add undefined to a string");
    {
        ErrorSuppressionScope quiet;
        buffer.AppendValue(undefined.get());
    }
    // Neither the raised nor the suppressed error may leave part of a text behind. Only
    // AppendValueText, called next, writes undefined as a word.
    EXPECT_STREQ(buffer.data, "x");
    buffer.AppendValueText(undefined.get());
    EXPECT_STREQ(buffer.data, "xundefined");
    buffer.Free();
}

TEST(TextBuffer, AppendValueOfALongText) {
    // Longer than the 256-byte temporary text.
    const std::string long_(1000, 'q');
    Owned text = Str(long_.c_str());
    Owned array = Array({&text});
    TextBuffer buffer;
    buffer.AppendValue(array.get());
    EXPECT_EQ(std::string(buffer.data), "[ \"" + long_ + "\" ]");
    buffer.Free();
}

} // namespace
