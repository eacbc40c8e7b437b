/*
 * Checks the comparison of two runtime values across their kinds: the result of each pairing, the
 * errors raised, and how a result becomes a relation. Tables of described operands drive most of
 * it; the fixture turns the descriptions into values and passes them to RValue_Compare. A result
 * is -1, 0 or 1, or -2 for operands that cannot be compared, and the strict flag decides whether
 * some mismatched pairs raise an error or just count as different. Further tests check that
 * operands stay unchanged and that the quick string equality agrees with the full comparison.
 */
#include "engine/core/value_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "engine/core/shared_texts.h"
#include "tests/core/value_descriptions.h"

namespace {

using namespace valuedesc;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The rows below hold only while this lies between 0.000005 and 0.00002, the differences used for
// the inside and outside cases.
constexpr double kEps = kDefaultMathEpsilon;

// One comparison and its expected result. The epsilon comes last with a default, so only rows that
// test another tolerance have to name one.
struct CompareCase {
    const char* what;
    ValueDesc a;
    ValueDesc b;
    bool strict;
    int32_t expected;
    double epsilon = kEps;
};

// Tests hold on to pointers from earlier Make calls while making more values, so the described
// values must stay where they are until the fixture is destroyed.
class ValueCompareTest : public ::testing::Test {
protected:
    // Reads only the operands, the epsilon and the strict flag; the expected result is left for
    // the caller to check.
    int32_t Compare(const CompareCase& c) {
        return RValue_Compare(values.Make(c.a), values.Make(c.b), c.epsilon, c.strict);
    }
    DescribedValues values;
};

// Order matters in this table, since a result is not always mirrored when the operands are
// swapped. NaN gives 1 on either side, as do an absent text against "a" and two different arrays.
// Pairs without a rule depend on the first operand alone: a real against a pointer gives -1, a
// pointer against a real gives 1. Code that sorts by these results cannot assume that swapping the
// operands flips the sign.
TEST_F(ValueCompareTest, PairTable) {
    // Several rows turn on how a number is narrowed. 16777217 has no single precision form and
    // rounds to 16777216, so it equals that real. 2^53+1 becomes 2^53 as a double, again a match.
    // The text "4294967297" is 2^32+1: against an int32 only its low 32 bits count, which are 1,
    // while against an int64 the whole number is compared and is greater. For integer pairs a
    // result taken from a subtraction would overflow, as INT32_MAX minus -1 does.
    const CompareCase cases[] = {
        // Reals and bools: tolerance epsilon, infinities, NaN.
        {"0.1+0.2 vs 0.3", Real(0.1 + 0.2), Real(0.3), false, 0},
        {"1 vs 1.000005 (inside epsilon)", Real(1.0), Real(1.000005), false, 0},
        {"1 vs 1.00002 (outside epsilon)", Real(1.0), Real(1.00002), false, -1},
        {"1.00002 vs 1", Real(1.00002), Real(1.0), true, 1},
        {"epsilon 0 is exact", Real(1.0), Real(1.000005), false, -1, 0.0},
        {"wide epsilon", Real(1.0), Real(1.4), false, 0, 0.5},
        {"-0 vs 0", Real(-0.0), Real(0.0), false, 0},
        {"+inf vs +inf", Real(kInf), Real(kInf), false, 0},
        {"-inf vs -inf", Real(-kInf), Real(-kInf), true, 0},
        {"+inf vs -inf", Real(kInf), Real(-kInf), false, 1},
        {"-inf vs +inf", Real(-kInf), Real(kInf), false, -1},
        {"+inf vs 1e308", Real(kInf), Real(1e308), false, 1},
        {"NaN vs 1", Real(kNaN), Real(1.0), false, 1},
        {"1 vs NaN", Real(1.0), Real(kNaN), false, 1},
        {"NaN vs NaN", Real(kNaN), Real(kNaN), false, 1},
        {"NaN vs +inf", Real(kNaN), Real(kInf), false, 1},
        {"bool vs real", Bool(1.0), Real(1.000001), false, 0},
        {"real vs bool", Real(0.0), Bool(1.0), true, -1},
        {"bool vs bool", Bool(2.0), Bool(1.0), false, 1},
        // int32 against real: both narrowed to single precision.
        {"int32 2^24+1 vs real 2^24", Int32(16777217), Real(16777216.0), false, 0},
        {"real 2^24 vs int32 2^24+1", Real(16777216.0), Int32(16777217), false, 0},
        {"int32 3 vs real 3.5", Int32(3), Real(3.5), true, -1},
        {"real 3.5 vs int32 3", Real(3.5), Int32(3), true, 1},
        {"int32 vs NaN", Int32(2), Real(kNaN), false, 1},
        {"int32 vs real within epsilon", Int32(1), Real(1.000001), false, 0},
        {"int32 vs real beyond single precision", Int32(INT32_MAX), Real(1e300), false, -1},
        // int64 against real: the int64 as a double.
        {"int64 2^53+1 vs real 2^53", Int64((int64_t{1} << 53) + 1), Real(9007199254740992.0), false, 0},
        {"real 6 vs int64 5", Real(6.0), Int64(5), false, 1},
        {"int64 5 vs real 5.000001", Int64(5), Real(5.000001), false, 0},
        // bools against integers: the bool's number truncated.
        {"bool 2.7 vs int32 2", Bool(2.7), Int32(2), false, 0},
        {"int32 1 vs bool 0", Int32(1), Bool(0.0), false, 1},
        {"bool 1 vs int64 1", Bool(1.0), Int64(1), false, 0},
        {"int64 -1 vs bool 0", Int64(-1), Bool(0.0), false, -1},
        // Integers: exact, no overflow.
        {"int32 max vs int32 -1", Int32(INT32_MAX), Int32(-1), false, 1},
        {"int32 -1 vs int32 max", Int32(-1), Int32(INT32_MAX), false, -1},
        {"int32 min vs int32 max", Int32(INT32_MIN), Int32(INT32_MAX), true, -1},
        {"int64 max vs int64 min", Int64(INT64_MAX), Int64(INT64_MIN), false, 1},
        {"int64 min vs int64 max", Int64(INT64_MIN), Int64(INT64_MAX), false, -1},
        {"int32 -1 vs int64 max", Int32(-1), Int64(INT64_MAX), false, -1},
        {"int64 min vs int32 0", Int64(INT64_MIN), Int32(0), false, -1},
        {"int32 5 vs int64 5", Int32(5), Int64(5), false, 0},
        {"int64 2^32 vs int32 0 (no narrowing)", Int64(int64_t{1} << 32), Int32(0), false, 1},
        // Pointers and objects: identity, then the lower address first gives 1.
        {"same pointer", Ptr(0x1000), Ptr(0x1000), false, 0},
        {"lower pointer first", Ptr(0x1000), Ptr(0x2000), false, 1},
        {"higher pointer first", Ptr(0x2000), Ptr(0x1000), false, -1},
        {"same object", Obj(0x3000), Obj(0x3000), false, 0},
        {"lower object first", Obj(0x3000), Obj(0x4000), true, 1},
        {"higher object first", Obj(0x4000), Obj(0x3000), true, -1},
        // Strings: unsigned bytes; an absent text equals an empty one and is above any other text.
        {"equal texts, two records", Str("abc"), Str("abc"), false, 0},
        {"abc vs abd", Str("abc"), Str("abd"), false, -1},
        {"b vs abc", Str("b"), Str("abc"), false, 1},
        {"prefix is below", Str("ab"), Str("abc"), false, -1},
        {"case counts", Str("ABC"), Str("abc"), false, -1},
        {"bytes compare unsigned", Str("\xC3\xA9"), Str("z"), false, 1},
        {"null record vs empty", NullRecordStr(), Str(""), false, 0},
        {"empty vs null record", Str(""), NullRecordStr(), false, 0},
        {"null text vs empty", Str(nullptr), Str(""), false, 0},
        {"null record vs null text", NullRecordStr(), Str(nullptr), false, 0},
        {"null record vs text", NullRecordStr(), Str("a"), false, 1},
        {"text vs null record", Str("a"), NullRecordStr(), true, 1},
        // Arrays: identity only.
        {"same array", Arr(0), Arr(0), false, 0},
        {"equal contents, two arrays", Arr(0), Arr(1), false, 1},
        {"two null arrays", NullArr(), NullArr(), false, 1},
        {"array vs real (lenient)", Arr(0), Real(1.0), false, 1},
        {"int32 vs array (lenient)", Int32(1), Arr(0), false, 1},
        {"array vs object (lenient)", Arr(0), Obj(0x1000), false, 1},
        {"null array vs undefined", NullArr(), Undefined(), false, 0},
        {"array vs undefined", Arr(0), Undefined(), false, 1},
        {"undefined vs null array", Undefined(), NullArr(), true, 0},
        {"undefined vs array", Undefined(), Arr(1), true, 1},
        {"array vs string", Arr(0), Str("a"), true, 1},
        // Undefined: not comparable with numbers and objects.
        {"undefined vs real", Undefined(), Real(0.0), false, -2},
        {"real vs undefined", Real(0.0), Undefined(), true, -2},
        {"undefined vs int32", Undefined(), Int32(0), false, -2},
        {"int64 vs undefined", Int64(0), Undefined(), false, -2},
        {"undefined vs bool", Undefined(), Bool(0.0), true, -2},
        {"object vs undefined", Obj(0x1000), Undefined(), false, -2},
        {"undefined vs object", Undefined(), Obj(0x1000), false, -2},
        {"undefined vs undefined", Undefined(), Undefined(), false, 0},
        {"undefined vs string", Undefined(), Str(""), false, 1},
        {"string vs undefined", Str(""), Undefined(), false, 1},
        // Strings against numbers: the text read as the other kind, compared exactly.
        {"string 10 vs real 10", Str("10"), Real(10.0), true, 0},
        {"string 10abc vs real 10", Str("10abc"), Real(10.0), false, 0},
        {"real 10 vs string 10.5", Real(10.0), Str("10.5"), true, -1},
        {"no epsilon for strings", Str("10.000001"), Real(10.0), false, 1},
        {"string inf vs real inf", Str("inf"), Real(kInf), false, 0},
        {"string abc vs real (lenient)", Str("abc"), Real(10.0), false, 1},
        {"real vs string abc (lenient)", Real(10.0), Str("abc"), false, 1},
        {"null record vs real 0 (lenient)", NullRecordStr(), Real(0.0), false, 1},
        {"string 7 vs int32 7", Str("7"), Int32(7), true, 0},
        {"int32 8 vs string 7", Int32(8), Str("7"), true, 1},
        {"int64 6 vs string 7", Int64(6), Str("7"), true, -1},
        {"string 2^32+1 vs int32 1 (low 32 bits)", Str("4294967297"), Int32(1), false, 0},
        {"string 2^32+1 vs int64 1", Str("4294967297"), Int64(1), false, 1},
        {"string 1.9 vs int32 1", Str("1.9"), Int32(1), false, 0},
        {"string x vs int32 (lenient)", Str("x"), Int32(1), false, 1},
        {"string true vs bool 1", Str("true"), Bool(1.0), true, 0},
        {"string FALSE vs bool 0", Str("FALSE"), Bool(0.0), false, 0},
        {"string 0.7 vs bool 1", Str("0.7"), Bool(1.0), false, 0},
        {"bool 2 vs string true", Bool(2.0), Str("true"), false, 1},
        {"bool 0 vs string true", Bool(0.0), Str("true"), false, -1},
        {"string yes vs bool (lenient)", Str("yes"), Bool(1.0), false, 1},
        // Unset against strings and kinds without a rule: no error.
        {"unset vs string", Unset(), Str("a"), true, 1},
        {"string vs unset", Str("a"), Unset(), true, 1},
        {"unset vs undefined", Unset(), Undefined(), true, 1},
        // Pairs without a rule: -1 when a is a real, 1 otherwise.
        {"real vs pointer", Real(0.0), Ptr(0x1000), false, -1},
        {"pointer vs real", Ptr(0x1000), Real(0.0), false, 1},
        {"real vs vec4", Real(0.0), OfKind(VALUE_VEC4), false, -1},
        {"vec3 vs vec3", OfKind(VALUE_VEC3), OfKind(VALUE_VEC3), false, 1},
        {"null vs null", OfKind(VALUE_NULL), OfKind(VALUE_NULL), false, 1},
        {"iterator vs real", OfKind(VALUE_ITERATOR), Real(0.0), false, 1},
        {"unknown kind 20 vs real", OfKind(20), Real(0.0), true, 1},
        {"real vs unknown kind 20", Real(0.0), OfKind(20), true, -1},
        {"string vs pointer", Str("a"), Ptr(0x1000), false, 1},
        {"object vs real", Obj(0x1000), Real(0.0), false, 1},
    };
    for (const CompareCase& c : cases) {
        // The table runs through one assertion, so the row's label is what tells a failing pair
        // from the others.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Compare(c), c.expected);
    }
}

// Kind words carrying data-structure nesting marks in their top bits compare by their kind.
TEST_F(ValueCompareTest, NestingMarksInTheKindWordAreIgnored) {
    RValue* marked = values.Make(Real(1.0));
    // Sets the two top bits and leaves the lower ones, which hold the kind, as they were. Were the
    // whole word used to choose a rule, this real would match none.
    marked->kind |= 0xC0000000u;
    EXPECT_EQ(RValue_Compare(marked, values.Make(Real(1.0)), kEps, false), 0);
    // The marked value is now the second operand, since each side's kind has to be masked
    // separately.
    EXPECT_EQ(RValue_Compare(values.Make(Real(2.0)), marked, kEps, false), 1);
}

// Comparing a string with a number reads the text as a number, and this must not convert the
// operand in place. The reference counts show that no holder is gained or lost on the way.
TEST_F(ValueCompareTest, OperandsAreNotChanged) {
    RValue* s = values.Make(Str("12"));
    RValue* a = values.Make(Arr(0));
    const int32_t stringCount = s->str->count;
    const int32_t arrayCount = a->arr->count;
    // One value is passed as both operands, so a comparison that altered either side would disturb
    // the other too.
    EXPECT_EQ(RValue_Compare(s, s, kEps, true), 0);
    EXPECT_EQ(RValue_Compare(s, values.Make(Int32(12)), kEps, true), 0);
    EXPECT_EQ(RValue_Compare(a, a, kEps, true), 0);
    EXPECT_EQ(s->Kind(), VALUE_STRING);
    EXPECT_EQ(s->str->count, stringCount);
    EXPECT_EQ(a->arr->count, arrayCount);
}

// A pair that raises an error, with the message it raises and the result the comparison returns
// when errors are suppressed and execution carries on.
struct ErrorCase {
    const char* what;
    ValueDesc a;
    ValueDesc b;
    bool strict;
    const char* message;
    int32_t suppressedResult;
};

TEST_F(ValueCompareTest, ErrorsAndTheirResultsWhileSuppressed) {
    // Unset operands raise in lenient mode too, as the rows with strict false show, whereas the
    // array and text rows all need strict. The suppressed results differ as well: 1 for array and
    // text errors, which reads as different, but 0 for unset operands, which reads as equal. A
    // string against an int32 is reported as a failed conversion to int64, not to int32.
    const ErrorCase cases[] = {
        {"array vs real", Arr(0), Real(1.0), true, "Illegal array use", 1},
        {"real vs array", Real(1.0), Arr(0), true, "Illegal array use", 1},
        {"array vs bool", Arr(0), Bool(1.0), true, "Illegal array use", 1},
        {"int64 vs null array", Int64(1), NullArr(), true, "Illegal array use", 1},
        {"object vs array", Obj(0x1000), Arr(0), true, "Illegal array use", 1},
        {"string abc vs real", Str("abc"), Real(10.0), true, "unable to convert string \"abc\" to float", 1},
        {"real vs empty string", Real(10.0), Str(""), true, "unable to convert string \"\" to float", 1},
        {"null record vs real", NullRecordStr(), Real(1.0), true, "unable to convert string \"\" to float", 1},
        {"string x vs int32", Str("x"), Int32(1), true, "unable to convert string \"x\" to int64", 1},
        {"int64 vs string x", Int64(1), Str("x"), true, "unable to convert string \"x\" to int64", 1},
        {"string yes vs bool", Str("yes"), Bool(1.0), true, "unable to convert string \"yes\" to bool", 1},
        {"unset vs real (lenient)", Unset(), Real(1.0), false, "Cannot compare unset variables", 0},
        {"real vs unset", Real(1.0), Unset(), true, "Cannot compare unset variables", 0},
        {"unset vs array", Unset(), Arr(0), false, "Cannot compare unset variables", 0},
        {"object vs unset", Obj(0x1000), Unset(), false, "Cannot compare unset variables", 0},
        {"unset vs int32", Unset(), Int32(1), false, "Cannot compare unset variables", 0},
        {"int64 vs unset", Int64(1), Unset(), false, "Cannot compare unset variables", 0},
        {"bool vs unset", Bool(1.0), Unset(), false, "Cannot compare unset variables", 0},
        {"unset vs unset", Unset(), Unset(), false, "Cannot compare unset variables", 0},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The trailing 0 fills the expected result, which Compare does not read; the epsilon keeps
        // its default.
        const CompareCase compare{c.what, c.a, c.b, c.strict, 0};
        // The pair is compared twice: first with errors raised normally to catch the message, then
        // under suppression to see the returned value. The suppressing object has to come after
        // this line, or there would be no message to catch.
        EXPECT_EQ(RaisedMessage([&] { Compare(compare); }), c.message);
        SuppressedErrors suppressed;
        EXPECT_EQ(Compare(compare), c.suppressedResult);
        // The result alone could pass for an ordinary answer; the pending error is what tells a
        // failed comparison from a real 0 or 1.
        EXPECT_TRUE(suppressed.Pending());
    }
}

// With strict off, a text that is no number simply differs from the number and gives 1. The same
// kinds of pairs raise in the error table above, where strict is on.
TEST_F(ValueCompareTest, LenientModeRaisesNothingForTextsThatAreNoNumbers) {
    SuppressedErrors watch;
    EXPECT_EQ(Compare({"", Str("abc"), Real(1.0), false, 0}), 1);
    EXPECT_EQ(Compare({"", Int32(1), Str("x"), false, 0}), 1);
    EXPECT_EQ(Compare({"", Str("maybe"), Bool(0.0), false, 0}), 1);
    EXPECT_EQ(Compare({"", Arr(0), Int32(1), false, 0}), 1);
    // One check at the end covers the four comparisons, because an error from any of them would
    // still be pending.
    EXPECT_FALSE(watch.Pending());
}

// The quick string equality answers as the comparison does for every pair of strings: one record,
// records the shared-text table keeps, plain records of equal and different texts (one the start of
// the other, the same first byte), the empty text, a null text and no record at all.
TEST_F(ValueCompareTest, StringsEqualAgreesWithTheComparison) {
    std::vector<RValue*> strings;
    // The null needs the cast because a braced list must have a single element type; a plain
    // nullptr would not match the string literals.
    for (const char* text : {"abc", "abc", "abd", "ab", "b", "", static_cast<const char*>(nullptr)})
        strings.push_back(values.Make(Str(text)));
    strings.push_back(values.Make(NullRecordStr()));
    std::vector<RValue> kept;
    for (const char* text : {"abc", "abd", "", "ab"}) {
        // The fields are filled in by hand, so the one reference held is the one SharedText_Keep
        // returned; the release at the end of the test gives it back.
        RValue value;
        value.str = SharedText_Keep(text);
        value.flags = 0;
        value.kind = VALUE_STRING;
        ASSERT_NE(value.str, nullptr);
        // Makes sure that the table really keeps these records; otherwise the pairs below would
        // compare plain records only and leave the shortcut for kept ones untested.
        ASSERT_EQ(value.str->room, kSharedTextRoom);
        kept.push_back(value);
    }
    // Addresses are taken only once the vector is full, since an earlier push_back could have
    // moved its elements.
    for (RValue& value : kept) strings.push_back(&value);
    // Seven texts, one value without a record and four kept records make 12 strings, so 144
    // ordered pairs are tried, including each string with itself.
    for (const RValue* a : strings) {
        for (const RValue* b : strings) {
            // Building a std::string from a null pointer is undefined, so absent texts get a label
            // of their own.
            const std::string what = std::string(RValue_GetCString(a) ? RValue_GetCString(a) : "(none)") + " / " +
                                     (RValue_GetCString(b) ? RValue_GetCString(b) : "(none)");
            // Only equality has to agree: a result of -1 and a result of 1 both count as different
            // here.
            EXPECT_EQ(RValue_StringsEqual(a, b), RValue_Compare(a, b, kEps, false) == 0) << what;
        }
    }
    // The references held here go first; the table then lets go of the records that nobody else
    // holds.
    for (RValue& value : kept) RefString_Release(value.str);
    SharedText_ReleaseUnheld();
}

// How compiled code turns a result into a relation: -2 is false for every ordering.
TEST(CompareResultTest, RelationsTreatNotComparableAsFalse) {
    struct Row {
        int32_t result;
        bool equal, less, lessEqual, greater, greaterEqual;
    };
    // The first row matters most: -2 is below zero, so a plain test for a negative result would
    // call values that cannot be compared less than each other. Greater-or-equal must likewise not
    // be formed by negating less, as that would turn -2 into true.
    const Row rows[] = {
        {-2, false, false, false, false, false},
        {-1, false, true, true, false, false},
        {0, true, false, true, false, true},
        {1, false, false, false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.result);
        EXPECT_EQ(CompareResult_Equal(r.result), r.equal);
        EXPECT_EQ(CompareResult_Less(r.result), r.less);
        EXPECT_EQ(CompareResult_LessEqual(r.result), r.lessEqual);
        EXPECT_EQ(CompareResult_Greater(r.result), r.greater);
        EXPECT_EQ(CompareResult_GreaterEqual(r.result), r.greaterEqual);
    }
}

// Reads the global itself, so this holds only if no test run earlier in the same process leaves it
// changed.
TEST(MathEpsilonTest, StartsAtOneHundredThousandth) { EXPECT_EQ(MathEpsilon, 0.00001); }

} // namespace
