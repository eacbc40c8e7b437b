/*
 * Checks how runtime values turn into reals, integers, bools and pointers, and how doubles are cut
 * down to integers. The number tests call the truncation helpers directly; the value tests go
 * through tables that give, for each kind, either a result or an error text. ExpectOutcome runs
 * each conversion and, where an error is expected, runs it again with errors suppressed to check
 * the fallback result and the global pending flag. That flag is shared, so it is cleared before
 * and after the suppressed run.
 */
#include "engine/core/value_conversion.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/core/number_conversion.h"
#include "engine/core/runtime_error.h"
#include "tests/core/value_text_support.h"

namespace {

using namespace valuetext;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------------------
// Double-to-integer truncation

TEST(NumberConversion, TruncationIsDefinedForEveryDouble) {
    // One input with the result of each of the five conversions. They agree on small positive
    // numbers and part ways on negative ones, out-of-range ones and NaN.
    struct Case {
        double in;
        int32_t i32;
        int64_t i64;
        uint32_t u32;
        int32_t i32Through64;
        int32_t saturated;
    };
    // Plain int32 truncation gives INT32_MIN for whatever does not fit, while the saturating form
    // stops at the nearer limit and turns NaN into 0. Going through 64 bits keeps the low 32 bits
    // instead: 4294967295.9 becomes 4294967295, whose low half reads as -1, and 4294967297 leaves
    // 1. Beyond the int64 range the middle step is INT64_MIN, whose low half is 0. The unsigned
    // form gives 0 for negative numbers and UINT32_MAX above its range.
    const Case cases[] = {
        {3.9, 3, 3, 3u, 3, 3},
        {-3.9, -3, -3, 0u, -3, -3},
        {-0.0, 0, 0, 0u, 0, 0},
        {-0.9, 0, 0, 0u, 0, 0},
        {2147483647.9, INT32_MAX, 2147483647, 2147483647u, INT32_MAX, INT32_MAX},
        {2147483648.0, INT32_MIN, 2147483648LL, 2147483648u, INT32_MIN, INT32_MAX},
        {-2147483648.9, INT32_MIN, -2147483648LL, 0u, INT32_MIN, INT32_MIN},
        {-2147483649.0, INT32_MIN, -2147483649LL, 0u, INT32_MAX, INT32_MIN},
        {4294967295.9, INT32_MIN, 4294967295LL, UINT32_MAX, -1, INT32_MAX},
        {4294967296.0, INT32_MIN, 4294967296LL, UINT32_MAX, 0, INT32_MAX},
        {4294967297.0, INT32_MIN, 4294967297LL, UINT32_MAX, 1, INT32_MAX},
        {-9223372036854775808.0, INT32_MIN, INT64_MIN, 0u, 0, INT32_MIN},
        {9223372036854775808.0, INT32_MIN, INT64_MIN, UINT32_MAX, 0, INT32_MAX},
        {1e300, INT32_MIN, INT64_MIN, UINT32_MAX, 0, INT32_MAX},
        {-1e300, INT32_MIN, INT64_MIN, 0u, 0, INT32_MIN},
        {kInf, INT32_MIN, INT64_MIN, UINT32_MAX, 0, INT32_MAX},
        {-kInf, INT32_MIN, INT64_MIN, 0u, 0, INT32_MIN},
        {kNaN, INT32_MIN, INT64_MIN, 0u, 0, 0},
        {-kNaN, INT32_MIN, INT64_MIN, 0u, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Real_TruncateToInt32(c.in), c.i32);
        EXPECT_EQ(Real_TruncateToInt64(c.in), c.i64);
        EXPECT_EQ(Real_TruncateToUint32(c.in), c.u32);
        EXPECT_EQ(Real_TruncateToInt32Through64(c.in), c.i32Through64);
        EXPECT_EQ(Real_SaturateToInt32(c.in), c.saturated);
    }
}

// ---------------------------------------------------------------------------------------------------
// Converters, by kind

// Expected outcome of one conversion: a result, or the text of the error it raises.
template <typename T> struct Outcome {
    // The result counts only while the error is null; for an expected error ExpectOutcome compares
    // with a zero value instead.
    T result{};
    const char* error = nullptr;
};
template <typename T> Outcome<T> Gives(T result) { return {result, nullptr}; }
// T appears in no parameter, so callers must name it. Gives can deduce it, but a literal such as 3
// deduces int, so the int64 columns name their type as well.
template <typename T> Outcome<T> Raises(const char* error) { return {T{}, error}; }

// One value and what each of the four converters should make of it. The value comes from a
// function so that it is created when its row runs and released when that row ends.
struct ConversionCase {
    std::string name;
    std::function<Owned()> make;
    Outcome<double> real;
    Outcome<int32_t> i32;
    Outcome<int64_t> i64;
    Outcome<bool> boolean;
};

// Only its address is used, as a pointer value whose number is known to the test.
int g_Object;

std::vector<ConversionCase> ConversionCases() {
    void* address = &g_Object;
    // The address can differ from run to run, so the expected numbers are worked out here. An
    // int32 gets its low 32 bits, taken through an unsigned type, and an int64 gets the whole
    // address.
    const auto a32 = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
    const auto a64 = static_cast<int64_t>(reinterpret_cast<intptr_t>(address));
    // A number is true only above one half: 0.5 and -3.9 are false, 12.75 is true. Out-of-range
    // numbers depend on the source kind. The real 1e10 becomes INT32_MIN as an int32, the string
    // 5000000000 stops at INT32_MAX, and the int64 0x100000005 keeps its low 32 bits, 5. Strings
    // with no text convert to zero or false without an error. The error texts must match exactly,
    // including the int64 converter's "INT64" for arrays and "I64" for the other kinds.
    return {
        {"real 3.9", [] { return Real(3.9); }, Gives(3.9), Gives<int32_t>(3), Gives<int64_t>(3), Gives(true)},
        {"real -3.9", [] { return Real(-3.9); }, Gives(-3.9), Gives<int32_t>(-3), Gives<int64_t>(-3), Gives(false)},
        {"real 0.5", [] { return Real(0.5); }, Gives(0.5), Gives<int32_t>(0), Gives<int64_t>(0), Gives(false)},
        {"real 1e10", [] { return Real(1e10); }, Gives(1e10), Gives<int32_t>(INT32_MIN), Gives<int64_t>(10000000000),
         Gives(true)},
        {"real 1e19", [] { return Real(1e19); }, Gives(1e19), Gives<int32_t>(INT32_MIN), Gives<int64_t>(INT64_MIN),
         Gives(true)},
        {"bool true", [] { return Bool(1.0); }, Gives(1.0), Gives<int32_t>(1), Gives<int64_t>(1), Gives(true)},
        {"bool false", [] { return Bool(0.0); }, Gives(0.0), Gives<int32_t>(0), Gives<int64_t>(0), Gives(false)},
        {"string 12.75", [] { return Str("12.75"); }, Gives(12.75), Gives<int32_t>(12), Gives<int64_t>(12),
         Gives(true)},
        {"string 0.5", [] { return Str("0.5"); }, Gives(0.5), Gives<int32_t>(0), Gives<int64_t>(0), Gives(false)},
        {"string -7", [] { return Str("-7"); }, Gives(-7.0), Gives<int32_t>(-7), Gives<int64_t>(-7), Gives(false)},
        {"string 5000000000", [] { return Str("5000000000"); }, Gives(5e9), Gives<int32_t>(INT32_MAX),
         Gives<int64_t>(5000000000), Gives(true)},
        {"string TRUE", [] { return Str("TRUE"); }, Raises<double>("unable to convert string \"TRUE\" to number"),
         Raises<int32_t>("unable to convert string \"TRUE\" to integer"),
         Raises<int64_t>("unable to convert string \"TRUE\" to int64"), Gives(true)},
        {"string yes", [] { return Str("yes"); }, Raises<double>("unable to convert string \"yes\" to number"),
         Raises<int32_t>("unable to convert string \"yes\" to integer"),
         Raises<int64_t>("unable to convert string \"yes\" to int64"),
         Raises<bool>("unable to convert string \"yes\" to bool")},
        {"string without record", [] { return NullRecord(); }, Gives(0.0), Gives<int32_t>(0), Gives<int64_t>(0),
         Gives(false)},
        {"string with null text", [] { return Str(nullptr); }, Gives(0.0), Gives<int32_t>(0), Gives<int64_t>(0),
         Gives(false)},
        {"array", [] { return Array(); }, Raises<double>("REAL argument is array"),
         Raises<int32_t>("I32 argument is array"), Raises<int64_t>("INT64 argument is array"),
         Raises<bool>("bool argument is array")},
        {"pointer", [address] { return Ptr(address); }, Gives(static_cast<double>(a64)), Gives(a32), Gives(a64),
         Raises<bool>("bool argument is ptr")},
        {"undefined", [] { return Undefined(); }, Raises<double>("REAL argument is undefined"),
         Raises<int32_t>("I32 argument is undefined"), Raises<int64_t>("I64 argument is undefined"), Gives(false)},
        {"int32", [] { return Int32(-5); }, Gives(-5.0), Gives<int32_t>(-5), Gives<int64_t>(-5), Gives(false)},
        {"int32 positive", [] { return Int32(2); }, Gives(2.0), Gives<int32_t>(2), Gives<int64_t>(2), Gives(true)},
        {"int64", [] { return Int64(0x100000005LL); }, Gives(4294967301.0), Gives<int32_t>(5),
         Gives<int64_t>(0x100000005LL), Gives(true)},
        {"int64 negative", [] { return Int64(-1); }, Gives(-1.0), Gives<int32_t>(-1), Gives<int64_t>(-1),
         Gives(false)},
        {"unset", [] { return Unset(); }, Raises<double>("REAL argument is unset"),
         Raises<int32_t>("I32 argument is unset"), Raises<int64_t>("I64 argument is unset"),
         Raises<bool>("bool argument is unset")},
        {"vec3", [] { return Raw(VALUE_VEC3); }, Raises<double>("REAL argument incorrect type 4"),
         Raises<int32_t>("I32 argument incorrect type 4"), Raises<int64_t>("I64 argument incorrect type 4"),
         Raises<bool>("bool argument incorrect type 4")},
        {"null", [] { return Raw(VALUE_NULL); }, Raises<double>("REAL argument incorrect type 12"),
         Raises<int32_t>("I32 argument incorrect type 12"), Raises<int64_t>("I64 argument incorrect type 12"),
         Raises<bool>("bool argument incorrect type 12")},
        {"iterator", [] { return Raw(VALUE_ITERATOR); }, Raises<double>("REAL argument incorrect type 14"),
         Raises<int32_t>("I32 argument incorrect type 14"), Raises<int64_t>("I64 argument incorrect type 14"),
         Raises<bool>("bool argument incorrect type 14")},
    };
}

// Checks one converter against one expected outcome. An expected error is tried twice, first
// raised and then suppressed; an expected result is tried once and must raise nothing.
template <typename T>
void ExpectOutcome(const Outcome<T>& expected, const std::function<T()>& convert, const char* what) {
    SCOPED_TRACE(what);
    if (expected.error) {
        EXPECT_EQ(ErrorOf([&] { convert(); }), expected.error);
        // While errors are suppressed the conversion gives the after-error result and leaves the
        // error pending.
        ErrorSuppressionScope quiet;
        // Cleared first so that a true flag below can only come from this conversion, and cleared
        // again afterwards so that the next case does not start with an error pending.
        g_ErrorPending = false;
        EXPECT_EQ(convert(), T{});
        EXPECT_TRUE(g_ErrorPending);
        g_ErrorPending = false;
    } else {
        T result{};
        // ErrorOf returns this text when nothing was raised, so an unexpected error shows its
        // message in the failure output.
        EXPECT_EQ(ErrorOf([&] { result = convert(); }), "<no error>");
        // Reals are compared with a tolerance of a few units in the last place; integers and bools
        // must match exactly.
        if constexpr (std::is_floating_point_v<T>) {
            EXPECT_DOUBLE_EQ(result, expected.result);
        } else {
            EXPECT_EQ(result, expected.result);
        }
    }
}

TEST(ValueConversion, ConvertersByKind) {
    for (const ConversionCase& c : ConversionCases()) {
        SCOPED_TRACE(c.name);
        Owned value = c.make();
        // The type is written out because it cannot be deduced from a lambda passed as a
        // std::function. The four converters share one value, so none of them may change it.
        ExpectOutcome<double>(c.real, [&] { return RValue_ToReal(value.get()); }, "RValue_ToReal");
        ExpectOutcome<int32_t>(c.i32, [&] { return RValue_ToInt32(value.get()); }, "RValue_ToInt32");
        ExpectOutcome<int64_t>(c.i64, [&] { return RValue_ToInt64(value.get()); }, "RValue_ToInt64");
        ExpectOutcome<bool>(c.boolean, [&] { return RValue_ToBool(value.get()); }, "RValue_ToBool");
    }
}

// NaN needs a test of its own because it equals nothing, itself included, and a table row could
// not match it.
TEST(ValueConversion, RealsKeepNaNAndTruncateNaNToTheIndefiniteInteger) {
    Owned nan = Real(kNaN);
    EXPECT_TRUE(std::isnan(RValue_ToReal(nan.get())));
    EXPECT_EQ(RValue_ToInt32(nan.get()), INT32_MIN);
    EXPECT_EQ(RValue_ToInt64(nan.get()), INT64_MIN);
    EXPECT_FALSE(RValue_ToBool(nan.get()));
}

TEST(ValueConversion, KindWordHighBitsAreIgnored) {
    // Data-structure cells mark nesting in the top bits of the kind word.
    Owned value = Real(7.5);
    // Sets only the top bit. The converters have to mask it off before choosing by kind, or the
    // value would be reported as an incorrect type.
    value.v.kind |= 0x80000000u;
    EXPECT_EQ(RValue_ToReal(value.get()), 7.5);
    EXPECT_EQ(RValue_ToInt32(value.get()), 7);
    EXPECT_EQ(RValue_ToInt64(value.get()), 7);
    EXPECT_TRUE(RValue_ToBool(value.get()));
}

// Only the pointer decides: the struct here has no properties and is still true.
TEST(ValueConversion, StructsAreTrueWhenNotNull) {
    Owned some = Object(NewStruct(false));
    Owned none = Object(nullptr);
    EXPECT_TRUE(RValue_ToBool(some.get()));
    EXPECT_FALSE(RValue_ToBool(none.get()));
}

TEST(ValueConversion, ArgGetPtrByKind) {
    // On rows with an error the expected number is not used; the suppressed run must give 0.
    struct Case {
        const char* name;
        std::function<Owned()> make;
        intptr_t expected;
        const char* error;
    };
    PLObjectBase* object = NewStruct(false);
    // Strings are read as hexadecimal here, with or without the prefix, so "ff" is 255, and a text
    // that is no number gives 0 without an error. 8589934593 is 2^33+1 and would shrink to 1 if
    // the real were cut to 32 bits on the way. The int32 -1 is widened with its sign and stays -1.
    const Case cases[] = {
        {"real", [] { return Real(3.9); }, 3, nullptr},
        {"real beyond 32 bits keeps 64 bits", [] { return Real(8589934593.0); }, 8589934593LL, nullptr},
        {"bool", [] { return Bool(1.0); }, 1, nullptr},
        {"hex string", [] { return Str("ff"); }, 255, nullptr},
        {"hex string with prefix", [] { return Str("0x7FFF0010"); }, 0x7FFF0010, nullptr},
        {"string that is no number", [] { return Str("zz"); }, 0, nullptr},
        {"string without record", [] { return NullRecord(); }, 0, nullptr},
        {"array", [] { return Array(); }, 0, "PTR argument is array"},
        {"pointer", [] { return Ptr(reinterpret_cast<void*>(0x1234)); }, 0x1234, nullptr},
        {"undefined", [] { return Undefined(); }, 0, "PTR argument is undefined"},
        {"object", [object] { return Object(object); }, reinterpret_cast<intptr_t>(object), nullptr},
        {"int32", [] { return Int32(-1); }, -1, nullptr},
        {"int64", [] { return Int64(0x123456789LL); }, 0x123456789LL, nullptr},
        {"unset", [] { return Unset(); }, 0, "PTR argument is unset"},
        {"matrix", [] { return Raw(VALUE_MATRIX); }, 0, "PTR argument incorrect type 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned value = c.make();
        // A null error text selects the expected number; otherwise the row expects the raised
        // message.
        ExpectOutcome<intptr_t>(c.error ? Raises<intptr_t>(c.error) : Gives(c.expected),
                                [&] { return Arg_GetPtr(value.get()); }, "Arg_GetPtr");
    }
}

} // namespace
