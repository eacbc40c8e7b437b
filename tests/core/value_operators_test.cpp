/*
 * Checks how script values behave under compound assignment, post-increment, the binary operators
 * and comparison with plain numbers. Most tests walk a table: a fresh pool turns the operand
 * descriptions into real values, the operation runs on them, and the kind and payload left behind,
 * or the message of the raised error, is compared with the row. The trace text is built before the
 * operation, since the operation overwrites its left operand. Other tests hold an extra reference
 * to a string record and read its count to see that references are taken and released in balance.
 * Values created outside the pool are freed by hand.
 */
#include "engine/core/value_operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/value_compare.h"
#include "tests/core/value_descriptions.h"

namespace {

using namespace valuedesc;

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN differs from itself under ==, so rows that expect it rely on ExpectValue testing with isnan
// instead of comparing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A new enumerator needs a branch in both OpText and Apply, and the texts in OpText match the
// operator names that appear in the expected type errors.
enum class Op { Add, Sub, Mul, Div, Mod };

const char* OpText(Op op) {
    switch (op) {
    case Op::Add: return "+=";
    case Op::Sub: return "-=";
    case Op::Mul: return "*=";
    case Op::Div: return "/=";
    case Op::Mod: return "%=";
    }
    // The enumerators return above, so this line serves a value outside them and keeps the
    // function from ending without a result.
    return "?";
}

// Changes lhs in place and lets a raised ScriptRuntimeError pass through to the caller. lhs and
// rhs may differ in kind; the left operand's member picks the rule for the pair.
void Apply(Op op, RValue* lhs, const RValue* rhs) {
    switch (op) {
    case Op::Add: lhs->AddAssign(*rhs); break;
    case Op::Sub: lhs->SubAssign(*rhs); break;
    case Op::Mul: lhs->MulAssign(*rhs); break;
    case Op::Div: lhs->DivAssign(*rhs); break;
    case Op::Mod: lhs->ModAssign(*rhs); break;
    }
}

// A result (kind and value) or the message of the runtime error raised instead.
struct Outcome {
    // Has no meaning when error is set; Raises fills it with an undefined value as a placeholder.
    ValueDesc value;
    // Null means that the operation must succeed. The pointer is stored without copying the text,
    // so the message has to outlive the case; the tables pass literals.
    const char* error = nullptr;
};
Outcome Gives(const ValueDesc& value) { return Outcome{value, nullptr}; }
Outcome Raises(const char* message) { return Outcome{ValueDesc{}, message}; }

// The member order is what lets a row read like the expression it tests: {Real(5), Op::Add,
// Real(3), Gives(Real(8))} is 5 += 3 gives 8.
struct OperatorCase {
    ValueDesc lhs;
    Op op;
    ValueDesc rhs;
    Outcome outcome;
};

// Takes the made values and not just the descriptions, so the text shows what the operator really
// receives. Call it before Apply, or the left side would show the result.
std::string Trace(const OperatorCase& c, const RValue& lhs, const RValue& rhs) {
    return Describe(lhs) + " " + OpText(c.op) + " " + Describe(rhs);
}

// The compound operators by kind pair.
// Runs an operation on lhs and checks the outcome: the error it raises, or the value lhs then holds.
template <typename Operation> void ExpectOutcome(RValue* lhs, const Outcome& outcome, Operation operation) {
    // On the error path only the message is compared, as std::string against text; the state of
    // lhs after a raise is left to the tests that check it themselves.
    if (outcome.error) {
        EXPECT_EQ(RaisedMessage(operation), outcome.error);
    } else {
        // Runs without a catch: an unexpected runtime error leaves the test body as an exception,
        // which GoogleTest reports as a failure of the whole test, so later rows do not run.
        operation();
        ExpectValue(*lhs, outcome.value);
    }
}

// Pins the result kind for pairs of kinds, which is not symmetric. A real left operand stays real,
// a bool stays bool even with a payload such as -2 or 0.5, and an integer turns real when the
// right side is a fractional real. Int32 += Int64 stays int32, while Int32 *= Int64 widens to
// int64.
TEST(ValueOperatorsTest, CompoundOperatorMatrix) {
    // Some rows by number: 7 += 2^32 + 1 keeps the low 32 bits of the right side, so 7 + 1 = 8.
    // 65536 * 65536 = 2^32, whose low 32 bits are 0. A repeat count of 2.9 is cut to 2, giving
    // "abab", and a count of 0 or less gives an empty text. Arrays print as [ 1 ] because the pool
    // arrays hold the single real 1.
    const OperatorCase cases[] = {
        // +=
        {Real(5), Op::Add, Real(3), Gives(Real(8))},
        {Real(5), Op::Add, Str("3"), Gives(Real(8))},
        {Real(5), Op::Add, Int32(2), Gives(Real(7))},
        {Real(5), Op::Add, Int64(2), Gives(Real(7))},
        {Real(5), Op::Add, Bool(1), Gives(Real(6))},
        {Bool(1), Op::Add, Real(1), Gives(Bool(2))},
        {Str("ab"), Op::Add, Str("cd"), Gives(Str("abcd"))},
        {Str("ab"), Op::Add, NullRecordStr(), Gives(Str("ab"))},
        {NullRecordStr(), Op::Add, Str("cd"), Gives(Str("cd"))},
        {NullRecordStr(), Op::Add, Str(nullptr), Gives(Str(nullptr))},
        {Str("3"), Op::Add, Real(5), Raises("unable to add a number to string")},
        {Str("3"), Op::Add, Undefined(), Raises("unable to add a number to string")},
        {Int32(7), Op::Add, Int32(2), Gives(Int32(9))},
        {Int32(INT32_MAX), Op::Add, Int32(1), Gives(Int32(INT32_MIN))},
        {Int32(7), Op::Add, Real(0.5), Gives(Real(7.5))},
        {Int32(7), Op::Add, Int64((int64_t{1} << 32) + 1), Gives(Int32(8))},
        {Int32(7), Op::Add, Bool(1), Gives(Int32(8))},
        {Int32(7), Op::Add, Str("3"), Gives(Int32(10))},
        {Int64(7), Op::Add, Real(0.5), Gives(Real(7.5))},
        {Int64(INT64_MAX), Op::Add, Int64(1), Gives(Int64(INT64_MIN))},
        {Int64(5), Op::Add, Int32(-7), Gives(Int64(-2))},
        {Arr(0), Op::Add, Real(1), Raises("invalid type for += lhs=[ 1 ] (type=2), rhs=1 (type=0)")},
        {Ptr(0), Op::Add, Real(1), Raises("invalid type for += lhs=null (type=3), rhs=1 (type=0)")},
        {OfKind(VALUE_VEC3), Op::Add, Int32(4), Raises("invalid type for += lhs= (type=4), rhs=4 (type=7)")},
        {Undefined(), Op::Add, Real(1), Raises("unable to add undefined to a string")},
        {Unset(), Op::Add, Real(1), Raises("STRING argument is unset")},
        {Real(1), Op::Add, Arr(0), Raises("REAL argument is array")},
        {Real(1), Op::Add, Undefined(), Raises("REAL argument is undefined")},
        {Real(1), Op::Add, Str("abc"), Raises("unable to convert string \"abc\" to number")},
        {Int32(1), Op::Add, Undefined(), Raises("I32 argument is undefined")},
        {Int64(1), Op::Add, Unset(), Raises("I64 argument is unset")},
        // -=
        {Real(5), Op::Sub, Real(3), Gives(Real(2))},
        {Bool(1), Op::Sub, Int32(3), Gives(Bool(-2))},
        {Str("10"), Op::Sub, Real(3), Gives(Real(7))},
        {Str("5"), Op::Sub, Str("2"), Gives(Real(3))},
        {Str("abc"), Op::Sub, Real(1), Raises("unable to convert string \"abc\" to number")},
        {Int32(7), Op::Sub, Int32(9), Gives(Int32(-2))},
        {Int32(INT32_MIN), Op::Sub, Int32(1), Gives(Int32(INT32_MAX))},
        {Int32(7), Op::Sub, Real(0.5), Gives(Real(6.5))},
        {Int64(7), Op::Sub, Int32(9), Gives(Int64(-2))},
        {Int64(INT64_MIN), Op::Sub, Int64(1), Gives(Int64(INT64_MAX))},
        {Int64(7), Op::Sub, Real(0.5), Gives(Real(6.5))},
        {Arr(0), Op::Sub, Real(1), Raises("invalid type for -= lhs=[ 1 ] (type=2), rhs=1 (type=0)")},
        // *=
        {Real(3), Op::Mul, Real(4), Gives(Real(12))},
        {Real(3), Op::Mul, Str("ab"), Gives(Str("ababab"))},
        {Real(0), Op::Mul, Str("ab"), Gives(Str(""))},
        {Real(-2), Op::Mul, Str("ab"), Gives(Str(""))},
        {Real(2.9), Op::Mul, Str("ab"), Gives(Str("abab"))},
        {Real(3), Op::Mul, Str(""), Gives(Str(""))},
        {Real(2), Op::Mul, NullRecordStr(), Gives(Str(""))},
        {Int32(2), Op::Mul, Str("xy"), Gives(Str("xyxy"))},
        {Int64(2), Op::Mul, Str("x"), Gives(Str("xx"))},
        {Bool(1), Op::Mul, Str("ab"), Gives(Str("ab"))},
        {Bool(1), Op::Mul, Real(3), Gives(Bool(3))},
        {Str("ab"), Op::Mul, Real(3), Raises("invalid type for *= lhs=ab (type=1), rhs=3 (type=0)")},
        {Int32(3), Op::Mul, Int32(4), Gives(Int32(12))},
        {Int32(65536), Op::Mul, Int32(65536), Gives(Int32(0))},
        {Int32(3), Op::Mul, Int64(4), Gives(Int64(12))},
        {Int32(3), Op::Mul, Real(0.5), Gives(Real(1.5))},
        {Int32(3), Op::Mul, Bool(1), Gives(Real(3))},
        {Int64(3), Op::Mul, Int32(-4), Gives(Int64(-12))},
        {Int64(int64_t{1} << 62), Op::Mul, Int64(4), Gives(Int64(0))},
        {Int64(3), Op::Mul, Real(0.5), Gives(Real(1.5))},
        // /=
        {Real(7), Op::Div, Real(2), Gives(Real(3.5))},
        {Real(7), Op::Div, Real(0), Gives(Real(kInf))},
        {Real(-7), Op::Div, Real(0), Gives(Real(-kInf))},
        {Real(0), Op::Div, Real(0), Gives(Real(kNaN))},
        {Bool(1), Op::Div, Real(2), Gives(Bool(0.5))},
        {Str("9"), Op::Div, Real(2), Gives(Real(4.5))},
        {Int32(7), Op::Div, Int32(2), Gives(Int32(3))},
        {Int32(-7), Op::Div, Int32(2), Gives(Int32(-3))},
        {Int32(7), Op::Div, Real(2), Gives(Real(3.5))},
        {Int32(7), Op::Div, Real(0), Gives(Real(kInf))},
        {Int32(7), Op::Div, Int64(2), Gives(Int64(3))},
        {Int32(INT32_MIN), Op::Div, Int64(-1), Gives(Int64(int64_t{1} << 31))},
        {Int64(7), Op::Div, Int32(2), Gives(Int64(3))},
        {Int64(-7), Op::Div, Int64(2), Gives(Int64(-3))},
        {Int64(7), Op::Div, Real(2), Gives(Real(3.5))},
        {Real(1), Op::Div, Ptr(0x10), Raises("invalid type for /= lhs=1 (type=0), rhs=0x10 (type=3)")},
        {Int64(1), Op::Div, Ptr(0), Raises("invalid type for /= lhs=1 (type=10), rhs=null (type=3)")},
        {Str("x"), Op::Div, Real(2), Raises("unable to convert string \"x\" to number")},
        {Arr(0), Op::Div, Real(2), Raises("invalid type for /= lhs=[ 1 ] (type=2), rhs=2 (type=0)")},
        // %=
        {Real(7), Op::Mod, Real(4), Gives(Real(3))},
        {Real(-7.5), Op::Mod, Real(2), Gives(Real(-1.5))},
        {Real(7), Op::Mod, Real(kNaN), Gives(Real(kNaN))},
        {Real(7), Op::Mod, Real(0), Raises("unable to mod by 0")},
        {Real(7), Op::Mod, Real(-0.0), Raises("unable to mod by 0")},
        {Bool(7), Op::Mod, Real(4), Gives(Bool(3))},
        {Str("7"), Op::Mod, Real(4), Gives(Real(3))},
        {Str("7"), Op::Mod, Real(0), Raises("unable to mod by 0")},
        {Int32(-7), Op::Mod, Int32(2), Gives(Int32(-1))},
        {Int32(7), Op::Mod, Int32(-2), Gives(Int32(1))},
        {Int32(7), Op::Mod, Int64(3), Gives(Int64(1))},
        {Int32(7), Op::Mod, Real(2.5), Gives(Real(2))},
        {Int32(7), Op::Mod, Real(0), Raises("unable to mod by 0")},
        {Int64(-7), Op::Mod, Int32(2), Gives(Int64(-1))},
        {Int64(7), Op::Mod, Real(2.5), Gives(Real(2))},
        {Int64(7), Op::Mod, Str("0"), Raises("unable to mod by 0")},
        {Real(7), Op::Mod, Ptr(0), Raises("invalid type for %= lhs=7 (type=0), rhs=null (type=3)")},
        {Str("7"), Op::Mod, Ptr(0), Raises("invalid type for %= lhs=7 (type=1), rhs=null (type=3)")},
        {Int32(7), Op::Mod, Ptr(0), Raises("invalid type for %= lhs=7 (type=7), rhs=null (type=3)")},
        {Arr(0), Op::Mod, Real(2), Raises("invalid type for %= lhs=[ 1 ] (type=2), rhs=2 (type=0)")},
    };
    for (const OperatorCase& c : cases) {
        // A pool per row frees the row's values even when the operation throws, and gives the next
        // row untouched arrays.
        DescribedValues values;
        RValue* lhs = values.Make(c.lhs);
        // The second Make does not invalidate lhs: the pool stores values in a deque, and
        // appending to a deque keeps references to its elements valid.
        RValue* rhs = values.Make(c.rhs);
        SCOPED_TRACE(Trace(c, *lhs, *rhs));
        ExpectOutcome(lhs, c.outcome, [&] { Apply(c.op, lhs, rhs); });
    }
}

// Integer division and remainder never trap: a zero divisor raises; the lowest integer divided by -1
// gives itself and the remainder 0.
TEST(ValueOperatorsTest, IntegerDivisionByZeroRaisesAndTheLowestByMinusOneWraps) {
    // Width decides whether the lowest value wraps. INT32_MIN / Int32(-1) stays in 32 bits and
    // gives INT32_MIN again, but with Int64(-1) the division is done in 64 bits and gives
    // 2147483648. INT64_MIN has no wider kind to go to, so it wraps for a right operand of either
    // width.
    const OperatorCase cases[] = {
        {Int32(7), Op::Div, Int32(0), Raises("unable to divide by 0")},
        {Int32(7), Op::Div, Int64(0), Raises("unable to divide by 0")},
        {Int64(7), Op::Div, Int64(0), Raises("unable to divide by 0")},
        {Int64(7), Op::Div, Int32(0), Raises("unable to divide by 0")},
        {Int32(7), Op::Mod, Int32(0), Raises("unable to mod by 0")},
        {Int32(7), Op::Mod, Int64(0), Raises("unable to mod by 0")},
        {Int64(7), Op::Mod, Int64(0), Raises("unable to mod by 0")},
        {Int64(7), Op::Mod, Int32(0), Raises("unable to mod by 0")},
        {Int32(INT32_MIN), Op::Div, Int32(-1), Gives(Int32(INT32_MIN))},
        {Int32(INT32_MIN), Op::Mod, Int32(-1), Gives(Int32(0))},
        {Int64(INT64_MIN), Op::Div, Int64(-1), Gives(Int64(INT64_MIN))},
        {Int64(INT64_MIN), Op::Div, Int32(-1), Gives(Int64(INT64_MIN))},
        {Int64(INT64_MIN), Op::Mod, Int64(-1), Gives(Int64(0))},
        {Int64(INT64_MIN), Op::Mod, Int32(-1), Gives(Int64(0))},
        {Int32(INT32_MIN), Op::Div, Int64(-1), Gives(Int64(int64_t{INT32_MAX} + 1))},
        {Int64(7), Op::Div, Int32(-1), Gives(Int64(-7))},
        {Int32(-7), Op::Mod, Int32(-1), Gives(Int32(0))},
        // Neighbours of the wrapping case are ordinary.
        {Int64(INT64_MIN), Op::Div, Int64(1), Gives(Int64(INT64_MIN))},
        {Int64(INT64_MIN + 1), Op::Div, Int64(-1), Gives(Int64(INT64_MAX))},
        {Int64(INT64_MIN), Op::Mod, Int64(2), Gives(Int64(0))},
        {Int32(INT32_MIN), Op::Mod, Int64(-1), Gives(Int64(0))},
    };
    for (const OperatorCase& c : cases) {
        DescribedValues values;
        RValue* lhs = values.Make(c.lhs);
        RValue* rhs = values.Make(c.rhs);
        SCOPED_TRACE(Trace(c, *lhs, *rhs));
        if (c.outcome.error) {
            // Runs first with errors enabled, because the suppression scope opened below would
            // keep the error from being thrown. The same lhs is then used again, so the check at
            // the end also covers this first attempt.
            EXPECT_EQ(RaisedMessage([&] { Apply(c.op, lhs, rhs); }), c.outcome.error);
            // While errors are suppressed the left operand stays as it was.
            SuppressedErrors suppressed;
            Apply(c.op, lhs, rhs);
            // The constructor of the scope cleared the pending flag, so a true value here comes
            // from the Apply just above and shows that the error was recorded although nothing was
            // thrown.
            EXPECT_TRUE(suppressed.Pending());
            ExpectValue(*lhs, c.lhs);
        } else {
            Apply(c.op, lhs, rhs);
            ExpectValue(*lhs, c.outcome.value);
        }
    }
}

// While errors are suppressed a failing operator leaves the left operand as it was at the failing
// step; a failed conversion of the right operand reads as 0 and the operation goes on.
TEST(ValueOperatorsTest, SuppressedErrorsLeaveTheLeftOperandAtTheFailingStep) {
    // The outcomes use Gives, since a suppressed error does not throw. Real(5) *= Undefined reads
    // the right side as 0, so 5 * 0 = 0. Str("abc") -= 1 reads the left text as 0 and has already
    // become a real, so 0 - 1 = -1. Str("7") %= 0 fails before that change and stays a string.
    const OperatorCase cases[] = {
        {Real(7), Op::Mod, Real(0), Gives(Real(7))},
        {Str("7"), Op::Mod, Real(0), Gives(Str("7"))},
        {Str("3"), Op::Add, Real(5), Gives(Str("3"))},
        {Real(5), Op::Add, Arr(0), Gives(Real(5))},
        {Real(5), Op::Mul, Undefined(), Gives(Real(0))},
        {Int32(5), Op::Add, Str("x"), Gives(Int32(5))},
        {Str("abc"), Op::Sub, Real(1), Gives(Real(-1))},
        {Str("ab"), Op::Mul, Real(2), Gives(Str("ab"))},
        {Real(1), Op::Div, Ptr(0), Gives(Real(1))},
        {Undefined(), Op::Add, Real(1), Gives(Undefined())},
    };
    for (const OperatorCase& c : cases) {
        DescribedValues values;
        RValue* lhs = values.Make(c.lhs);
        RValue* rhs = values.Make(c.rhs);
        SCOPED_TRACE(Trace(c, *lhs, *rhs));
        // Opened after the operands are made and inside the loop, so the pending flag starts
        // cleared for this row and an error from an earlier row cannot satisfy the check.
        SuppressedErrors suppressed;
        Apply(c.op, lhs, rhs);
        EXPECT_TRUE(suppressed.Pending());
        ExpectValue(*lhs, c.outcome.value);
    }
}

TEST(ValueOperatorsTest, StringAdditionMakesANewStringAndReleasesTheOldOne) {
    DescribedValues values;
    RValue* lhs = values.Make(Str("ab"));
    // The second reference keeps the old record alive after lhs lets go of it; without it, reading
    // old->count below would touch a freed record.
    RValue keeper;
    RValue_Copy(&keeper, lhs);
    RefString* old = lhs->str;
    ASSERT_EQ(old->count, 2);

    lhs->AddAssign(*values.Make(Str("cd")));
    // A different record proves that the text was not extended in place, which would have changed
    // what keeper reads.
    EXPECT_NE(lhs->str, old);
    EXPECT_STREQ(RValue_GetCString(lhs), "abcd");
    // The count falls from 2 to 1: lhs gave up exactly one reference, and the one left is
    // keeper's.
    EXPECT_EQ(old->count, 1);
    EXPECT_STREQ(RValue_GetCString(&keeper), "ab");
    // keeper was not made by the pool, so the pool's destructor does not release this reference.
    keeper.Free();
}

// Both operands share one record here, so the join has to finish reading the old text before that
// record is released.
TEST(ValueOperatorsTest, StringAddedToItself) {
    DescribedValues values;
    RValue* s = values.Make(Str("ab"));
    s->AddAssign(*s);
    EXPECT_STREQ(RValue_GetCString(s), "abab");
    // The argument points into the record that lhs is about to replace. "abab" joined with itself
    // gives 8 characters; releasing the record too early would copy from freed memory.
    s->AddAssignCString(RValue_GetCString(s));
    EXPECT_STREQ(RValue_GetCString(s), "abababab");
}

// Joining makes the text once and the new record keeps that block: the record must read like one
// made from the text (its length, one reference, flags 0 on the value), also when a side holds no
// text, for a + b, a += b and a += text.
TEST(ValueOperatorsTest, StringJoinGivesARecordLikeOneMadeFromTheText) {
    // A string value can lack text in two ways: NoRecord has a null str, NoText has a record whose
    // text pointer is null. An empty text is a third thing, a Text side with "".
    enum Form { Text, NoRecord, NoText };
    struct Side {
        Form form;
        const char* text;
    };
    struct Case {
        Side a;
        Side b;
        const char* joined; // null: the record's text is null
    };
    // Must outlive the table, which stores its c_str() pointers. The row that uses it twice joins
    // 30 + 30 = 60 characters.
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    const Case cases[] = {
        {{Text, "ab"}, {Text, "cd"}, "abcd"},
        {{Text, ""}, {Text, "cd"}, "cd"},
        {{Text, "ab"}, {Text, ""}, "ab"},
        {{Text, ""}, {Text, ""}, ""},
        {{Text, thirty.c_str()}, {Text, thirty.c_str()}, nullptr},
        {{Text, "caf\xC3\xA9 "}, {Text, "\xE2\x82\xAC"}, "caf\xC3\xA9 \xE2\x82\xAC"},
        {{NoRecord, nullptr}, {Text, "cd"}, "cd"},
        {{Text, "ab"}, {NoRecord, nullptr}, "ab"},
        {{NoText, nullptr}, {Text, "cd"}, "cd"},
        {{NoRecord, nullptr}, {NoText, nullptr}, nullptr},
        {{NoRecord, nullptr}, {NoRecord, nullptr}, nullptr},
    };
    // Builds operands outside the pool so that they can carry the writable flag. The left operand
    // of += then starts with that flag set, and the flags 0 seen by check must come from the
    // operator.
    auto make = [](const Side& side) {
        RValue v;
        // Gives the value a defined state before a branch fills in the string; the kind is set
        // afterwards because the NoRecord branch stores just a null pointer.
        RValue_SetUndefinedRaw(&v);
        if (side.form == NoRecord) v.str = nullptr;
        else RValue_InitString(&v, side.form == Text ? side.text : nullptr);
        v.kind = VALUE_STRING;
        v.flags = kValueFlagWritable;
        return v;
    };
    for (const Case& c : cases) {
        // A null joined text covers two situations. With two Text sides the expectation is put
        // together here, as for the 60-character row; otherwise it stays empty and stands for a
        // null text.
        const std::string expected =
            c.joined ? c.joined
                     : (c.a.form == Text && c.b.form == Text ? std::string(c.a.text) + c.b.text : "");
        // Separates the null text from the empty one: "" + "" has joined set to "", so this is
        // false and the record must hold a real empty text of length 0.
        const bool nullText = !c.joined && expected.empty();
        SCOPED_TRACE(expected);
        // The ASSERT checks return from this lambda alone, so after a failed one the loop still
        // goes on to its other forms and to the frees.
        auto check = [&](const RValue& v, const char* how) {
            SCOPED_TRACE(how);
            ASSERT_EQ(v.kind, VALUE_STRING);
            EXPECT_EQ(v.flags, 0u);
            ASSERT_NE(v.str, nullptr);
            EXPECT_EQ(v.str->count, 1);
            if (nullText) {
                EXPECT_EQ(v.str->text, nullptr);
                EXPECT_EQ(v.str->length, 0);
            } else {
                ASSERT_NE(v.str->text, nullptr);
                EXPECT_EQ(std::string(v.str->text), expected);
                // The length counts bytes, not characters: the row with accented text and the euro
                // sign has 6 + 3 = 9 bytes for 6 visible characters and a space.
                EXPECT_EQ(v.str->length, static_cast<int32_t>(expected.size()));
            }
        };
        RValue a = make(c.a);
        RValue b = make(c.b);
        RValue sum;
        RValue_Add(&sum, &a, &b);
        check(sum, "a + b");
        // The addition may hold a reference to a's record while it works but must give it back, so
        // the count is 1 again. A side without a record has no count, and 1 stands in for it.
        EXPECT_EQ(a.str ? a.str->count : 1, 1);
        sum.Free();
        // Starts from a new left operand because += replaces the record, while a is kept as it was
        // for its own check and free.
        RValue compound = make(c.a);
        compound.AddAssign(b);
        check(compound, "a += b");
        compound.Free();
        // Without a record there is no b.str to read the text from. A NoText side does run and
        // passes a null pointer as the text.
        if (c.b.form != NoRecord) {
            RValue withText = make(c.a);
            withText.AddAssignCString(b.str->text);
            check(withText, "a += text");
            withText.Free();
        }
        a.Free();
        b.Free();
    }
}

TEST(ValueOperatorsTest, StringTurnedIntoANumberReleasesItsText) {
    DescribedValues values;
    RValue* lhs = values.Make(Str("10"));
    RValue keeper;
    RValue_Copy(&keeper, lhs);
    // keeper shares this record, so its count can still be read after lhs has become the real 10 -
    // 4 = 6. A count of 2 at the end would mean that the conversion overwrote the pointer without
    // releasing it.
    RefString* record = lhs->str;
    lhs->SubAssign(*values.Make(Real(4)));
    ExpectValue(*lhs, Real(6));
    EXPECT_EQ(record->count, 1);
    keeper.Free();
}

// The plain int follows the left kind: int32 and int64 stay integers and wrap at their own width.
// In the type error the int is shown as a real, hence rhs=2 (type=0).
TEST(ValueOperatorsTest, AddAssignInt) {
    struct Case {
        ValueDesc lhs;
        int32_t n;
        Outcome outcome;
    };
    const Case cases[] = {
        {Real(1.5), 2, Gives(Real(3.5))},
        {Bool(1), 1, Gives(Bool(2))},
        {Int32(INT32_MAX), 1, Gives(Int32(INT32_MIN))},
        {Int64(5), -7, Gives(Int64(-2))},
        {Int64(INT64_MAX), 1, Gives(Int64(INT64_MIN))},
        {Str("a"), 1, Raises("unable to add a number to string")},
        {Arr(0), 2, Raises("invalid type for += lhs=[ 1 ] (type=2), rhs=2 (type=0)")},
        {Undefined(), 2, Raises("unable to add undefined to a string")},
    };
    for (const Case& c : cases) {
        DescribedValues values;
        RValue* lhs = values.Make(c.lhs);
        SCOPED_TRACE(Describe(*lhs) + " += " + std::to_string(c.n));
        ExpectOutcome(lhs, c.outcome, [&] { lhs->AddAssignInt(c.n); });
    }
}

// Unlike the int form, a real turns an integer left operand into a real: Int32(2) += 0.5 gives
// 2.5. A bool keeps its kind, and the type error prints the number with two decimals, 0.50.
TEST(ValueOperatorsTest, AddAssignReal) {
    struct Case {
        ValueDesc lhs;
        double d;
        Outcome outcome;
    };
    const Case cases[] = {
        {Real(1), 0.5, Gives(Real(1.5))},
        {Bool(0), 0.5, Gives(Bool(0.5))},
        {Int32(2), 0.5, Gives(Real(2.5))},
        {Int64(2), 0.5, Gives(Real(2.5))},
        {Str("2"), 0.5, Raises("unable to add a number to string")},
        {Ptr(0), 0.5, Raises("invalid type for += lhs=null (type=3), rhs=0.50 (type=0)")},
    };
    for (const Case& c : cases) {
        DescribedValues values;
        RValue* lhs = values.Make(c.lhs);
        SCOPED_TRACE(Describe(*lhs) + " += " + std::to_string(c.d));
        ExpectOutcome(lhs, c.outcome, [&] { lhs->AddAssignReal(c.d); });
    }
}

// The text is converted to suit the left kind, which shows in the messages: "x" fails as a number
// for a real and as an integer for an int32. An array is refused for its type and not for the bad
// text. A null text adds nothing to a string.
TEST(ValueOperatorsTest, AddAssignCString) {
    struct Case {
        ValueDesc lhs;
        const char* text;
        Outcome outcome;
    };
    const Case cases[] = {
        {Real(5), "3", Gives(Real(8))},
        {Int32(5), "3", Gives(Int32(8))},
        {Int64(5), "3", Gives(Int64(8))},
        {Bool(1), "2", Gives(Bool(3))},
        {Str("ab"), "cd", Gives(Str("abcd"))},
        {Str("ab"), nullptr, Gives(Str("ab"))},
        {NullRecordStr(), "cd", Gives(Str("cd"))},
        {Real(5), "x", Raises("unable to convert string \"x\" to number")},
        {Int32(5), "x", Raises("unable to convert string \"x\" to integer")},
        {Arr(0), "x", Raises("invalid type for += lhs=[ 1 ] (type=2), rhs=x (type=1)")},
    };
    for (const Case& c : cases) {
        DescribedValues values;
        RValue* lhs = values.Make(c.lhs);
        // Adding a null char pointer to a std::string is undefined behaviour, so the trace
        // replaces it with a word.
        SCOPED_TRACE(Describe(*lhs) + " += " + (c.text ? c.text : "(null)"));
        ExpectOutcome(lhs, c.outcome, [&] { lhs->AddAssignCString(c.text); });
    }
}

// The result receives the old value and the operand moves on by 1. A bool becomes a real here,
// while += keeps it a bool, and a numeric text such as "4" becomes the real 5.
TEST(ValueOperatorsTest, PostIncrement) {
    struct Case {
        ValueDesc value;
        // Not read in rows that raise; those put Undefined here to fill the place.
        ValueDesc old;
        Outcome after;
    };
    const Case cases[] = {
        {Real(1), Real(1), Gives(Real(2))},
        {Bool(1), Bool(1), Gives(Real(2))},
        {Int32(INT32_MAX), Int32(INT32_MAX), Gives(Int32(INT32_MIN))},
        {Int64(-1), Int64(-1), Gives(Int64(0))},
        {Str("4"), Str("4"), Gives(Real(5))},
        {Str("x"), Undefined(), Raises("unable to convert string \"x\" to number")},
        {Undefined(), Undefined(), Raises("unable to add undefined to a string")},
        {Arr(0), Undefined(), Raises("invalid type for ++ lhs=[ 1 ] (type=2), rhs=[ 1 ] (type=2)")},
    };
    for (const Case& c : cases) {
        DescribedValues values;
        RValue* v = values.Make(c.value);
        SCOPED_TRACE(Describe(*v) + "++");
        if (c.after.error) {
            RValue result;
            EXPECT_EQ(RaisedMessage([&] { v->PostIncrement(&result); }), c.after.error);
            // A failed increment must leave the operand alone: "x" is still the string after the
            // conversion error.
            ExpectValue(*v, c.value);
        } else {
            RValue result;
            v->PostIncrement(&result);
            ExpectValue(result, c.old);
            ExpectValue(*v, c.after.value);
            // The result belongs to the test and not to the pool; for a string row it holds the
            // reference to the old text.
            result.Free();
        }
    }
}

TEST(ValueOperatorsTest, PostIncrementOfAStringKeepsTheOldTextInTheResult) {
    DescribedValues values;
    RValue* v = values.Make(Str("41"));
    RefString* record = v->str;
    RValue result;
    v->PostIncrement(&result);
    // The same record, not a copy of the text: the reference passes from the operand to the
    // result, so the count is still 1 although v has become the real 42.
    EXPECT_EQ(result.str, record);
    EXPECT_EQ(record->count, 1);
    ExpectValue(*v, Real(42));
    result.Free();
}

// The binary forms work on a copy of the left operand and leave both operands alone.
TEST(ValueOperatorsTest, BinaryOperators) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture. Forms that take
        // a C number ignore one of the two operands, and their rows describe it as Undefined.
        void (*run)(RValue* result, const RValue* a, const RValue* b);
        ValueDesc a;
        ValueDesc b;
        ValueDesc expected;
    };
    // The forms with a plain int do not agree on the result kind: on Int32(5), AddInt by 2 gives
    // the int32 7, but SubInt gives the real 3 and MulInt the real 10. IntSub has the number on
    // the left, so 2 - 5 = -3.
    const Case cases[] = {
        {"Add reals", RValue_Add, Real(1.5), Real(2), Real(3.5)},
        {"Add strings", RValue_Add, Str("ab"), Str("cd"), Str("abcd")},
        {"Add int32", RValue_Add, Int32(2), Int32(3), Int32(5)},
        {"Sub int32", RValue_Sub, Int32(7), Int32(2), Int32(5)},
        {"Sub string", RValue_Sub, Str("7"), Int32(2), Real(5)},
        {"Mul repeat", RValue_Mul, Real(3), Str("ab"), Str("ababab")},
        {"Mul int64", RValue_Mul, Int64(3), Int32(2), Int64(6)},
        {"Div int32", RValue_Div, Int32(7), Int32(2), Int32(3)},
        {"Div real", RValue_Div, Int32(7), Real(2), Real(3.5)},
        {"AddInt keeps int32",
         [](RValue* r, const RValue* a, const RValue*) { RValue_AddInt(r, a, 2); }, Int32(5), Undefined(), Int32(7)},
        {"SubInt gives a real",
         [](RValue* r, const RValue* a, const RValue*) { RValue_SubInt(r, a, 2); }, Int32(5), Undefined(), Real(3)},
        {"MulInt gives a real",
         [](RValue* r, const RValue* a, const RValue*) { RValue_MulInt(r, a, 2); }, Int32(5), Undefined(), Real(10)},
        {"MulInt of a real",
         [](RValue* r, const RValue* a, const RValue*) { RValue_MulInt(r, a, 2); }, Real(2), Undefined(), Real(4)},
        {"IntAdd", [](RValue* r, const RValue*, const RValue* b) { RValue_IntAdd(r, 2, b); }, Undefined(), Int32(5),
         Real(7)},
        {"IntAdd string", [](RValue* r, const RValue*, const RValue* b) { RValue_IntAdd(r, 2, b); }, Undefined(),
         Str("5"), Real(7)},
        {"IntSub", [](RValue* r, const RValue*, const RValue* b) { RValue_IntSub(r, 2, b); }, Undefined(), Int64(5),
         Real(-3)},
        {"DivReal", [](RValue* r, const RValue* a, const RValue*) { RValue_DivReal(r, a, 2.0); }, Int32(7),
         Undefined(), Real(3.5)},
        {"DivReal by 0", [](RValue* r, const RValue* a, const RValue*) { RValue_DivReal(r, a, 0.0); }, Int64(7),
         Undefined(), Real(kInf)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DescribedValues values;
        RValue* a = values.Make(c.a);
        RValue* b = values.Make(c.b);
        // Read before the call: the working copy shares a's record, and an unchanged count
        // afterwards shows that its reference was dropped, also when Str("7") turned into a number
        // on the way to 5.
        const int32_t aCount = a->Kind() == VALUE_STRING ? a->str->count : 0;
        RValue result;
        c.run(&result, a, b);
        ExpectValue(result, c.expected);
        ExpectValue(*a, c.a);
        ExpectValue(*b, c.b);
        if (a->Kind() == VALUE_STRING) {
            EXPECT_EQ(a->str->count, aCount);
        }
        result.Free();
    }
}

// The error is raised while the working copy still holds a reference to a's text. An unchanged
// count shows that the copy is released as the exception passes through, not just on a normal
// return.
TEST(ValueOperatorsTest, BinaryOperatorThatFailsReleasesItsTemporary) {
    DescribedValues values;
    RValue* a = values.Make(Str("ab"));
    RValue* b = values.Make(Real(1));
    const int32_t count = a->str->count;
    RValue result;
    EXPECT_EQ(RaisedMessage([&] { RValue_Add(&result, a, b); }), "unable to add a number to string");
    EXPECT_EQ(a->str->count, count);
    ExpectValue(*a, Str("ab"));
}

TEST(ValueOperatorsTest, ComparisonsWithANumber) {
    DescribedValues values;
    // In binary floating point 0.1 + 0.2 is slightly more than 0.3, so the equality below holds
    // through the epsilon and not by exact comparison.
    const RValue* sum = values.Make(Real(0.1 + 0.2));
    const RValue* tiny = values.Make(Real(0.000001));
    const RValue* five = values.Make(Int32(5));
    const RValue* undefined = values.Make(Undefined());
    const RValue* text = values.Make(Str("3"));
    const RValue* array = values.Make(Arr(0));

    EXPECT_TRUE(RValue_EqualsReal(sum, 0.3));
    EXPECT_FALSE(RValue_NotEqualsReal(sum, 0.3));
    EXPECT_TRUE(RValue_EqualsInt(five, 5));
    EXPECT_FALSE(RValue_EqualsInt(five, 6));
    // A numeric text is converted for the comparison, so "3" equals 3. An array is simply unequal,
    // even to the value of its one item, and does not raise as it does under ordering.
    EXPECT_TRUE(RValue_EqualsInt(text, 3));
    EXPECT_FALSE(RValue_EqualsInt(array, 1));

    // Within the epsilon a value is equal, so not greater, but greater or equal.
    EXPECT_FALSE(RValue_GreaterThanInt(tiny, 0));
    EXPECT_TRUE(RValue_GreaterEqualInt(tiny, 0));
    EXPECT_TRUE(RValue_GreaterThanInt(five, 4));
    EXPECT_FALSE(RValue_GreaterEqualInt(five, 6));

    // Undefined against a number is neither equal, nor greater, nor greater or equal.
    EXPECT_FALSE(RValue_EqualsInt(undefined, 0));
    EXPECT_FALSE(RValue_EqualsReal(undefined, 0.0));
    EXPECT_TRUE(RValue_NotEqualsReal(undefined, 0.0));
    EXPECT_FALSE(RValue_GreaterThanInt(undefined, 0));
    EXPECT_FALSE(RValue_GreaterEqualInt(undefined, 0));

    // NaN is unequal to everything.
    EXPECT_TRUE(RValue_NotEqualsReal(values.Make(Real(kNaN)), kNaN));

    // Ordering is strict: arrays and texts that are no numbers raise.
    EXPECT_EQ(RaisedMessage([&] { RValue_GreaterThanInt(array, 0); }), "Illegal array use");
    // Ordering words its conversion error with "float", where the arithmetic operators say
    // "number" for the same text.
    EXPECT_EQ(RaisedMessage([&] { RValue_GreaterEqualInt(values.Make(Str("abc")), 0); }),
              "unable to convert string \"abc\" to float");
}

TEST(ValueOperatorsTest, ComparisonsWithANumberUseTheComparisonEpsilon) {
    DescribedValues values;
    const RValue* v = values.Make(Real(1.05));
    // MathEpsilon is global, so the old value must be put back or later tests in the same process
    // would compare with 0.1. The checks in between are EXPECT, which do not return early and so
    // reach the restore.
    const double saved = MathEpsilon;
    EXPECT_FALSE(RValue_EqualsReal(v, 1.0));
    MathEpsilon = 0.1;
    // The distance is about 0.05: too far apart under the default epsilon, but equal once it is
    // 0.1. For the same reason 1.05 no longer counts as greater than 1.
    EXPECT_TRUE(RValue_EqualsReal(v, 1.0));
    EXPECT_FALSE(RValue_GreaterThanInt(v, 1));
    MathEpsilon = saved;
}

TEST(ValueOperatorsTest, TypeErrorFormatsBothOperands) {
    DescribedValues values;
    EXPECT_EQ(RaisedMessage([&] { RValue_TypeError("-", values.Make(Int64(-3)), values.Make(Str("q"))); }),
              "invalid type for - lhs=-3 (type=10), rhs=q (type=1)");
    // An undefined operand, here on the right, replaces the general message with its own, which
    // names neither operand nor kind.
    EXPECT_EQ(RaisedMessage([&] { RValue_TypeError("+=", values.Make(Real(1)), values.Make(Undefined())); }),
              "unable to add undefined to a string");
    // Opened after the two checks above, which need the error to be thrown. From here
    // RValue_TypeError returns normally and just sets the pending flag.
    SuppressedErrors suppressed;
    RValue_TypeError("+=", values.Make(Real(1)), values.Make(Real(2)));
    EXPECT_TRUE(suppressed.Pending());
}

TEST(ValueOperatorsTest, RepeatString) {
    DescribedValues values;
    // The left operand is both the repeat count and the place for the result: 4 times "ab" turns
    // this int64 into a string of 8 characters.
    RValue* lhs = values.Make(Int64(4));
    RValue_RepeatString(lhs, values.Make(Str("ab")));
    ExpectValue(*lhs, Str("abababab"));

    // 2147483647 repeats of 2 bytes make 4294967294 bytes, more than a signed 32-bit length can
    // hold. The message shows the full product, so it is worked out without wrapping, and the left
    // operand still holds its count after the raise.
    RValue* big = values.Make(Int32(INT32_MAX));
    EXPECT_EQ(RaisedMessage([&] { RValue_RepeatString(big, values.Make(Str("ab"))); }),
              "unable to repeat string: result of 4294967294 bytes is too long");
    ExpectValue(*big, Int32(INT32_MAX));
}

} // namespace
