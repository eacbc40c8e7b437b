// The bytecode interpreter's operator, comparison, conversion, negation and not instructions, by
// operand type pair: each row pushes a left and a right operand (or one for the unary instructions),
// applies the instruction and describes what is left, or the error raised.

#include <cmath>
#include <limits>

#include "tests/core/code/vm_test_support.h"

namespace {

using namespace vmtest;

// The way an operand is written is part of the case: I(7) pushes an int32 constant, while VInt(7)
// reaches the instruction as a value that carries its own kind.
struct BinaryRow {
    const char* name;
    uint32_t opcode;
    Item left;
    Item right;
    std::string expected;
    uint32_t extra = 0; // low word bits (the unsigned shift)
};

class VMOperators : public VMTest {};

// Assembles a separate piece of code for the row, so an error raised by one row does not cut short
// the code of the next.
std::string RunBinary(const BinaryRow& row) {
    bc::Assembler a;
    Push(a, row.left);
    Push(a, row.right);
    // Op takes the right operand's type before the left one's, the reverse of the push order. Mode
    // 0 selects the typed forms, whose result depends on the pair of types.
    a.Op(row.opcode, row.right.type, row.left.type, 0, row.extra);
    return Outcome(a);
}

// Writing element 0 of an undefined value makes it an array, here with the real 1 as its one
// element.
RValue AnArray() {
    RValue v = RValue_MakeUndefined();
    *RValue_ArrayElementForWrite(&v, 0) = RValue_MakeReal(1);
    return v;
}

// The result follows the pair: two int32s stay int32, an int64 with an int32 gives int64, and a
// double with a number gives a real. Integers wrap: 65536 * 65536 is 2^32, whose low 32 bits are
// 0. A zero integer divisor raises an error, while div of doubles gives inf. Rem truncates both
// operands before dividing, so 9 rem 4.9 is 9 / 4 = 2, where 9 / 4.9 would give 1, and a divisor
// of 0.5 counts as zero.
TEST_F(VMOperators, BinaryOperatorsByTypePair) {
    constexpr double kTwo64 = 18446744073709551616.0;
    // Mul repeats a string on the right as often as the truncated left number says: 2.9 gives two
    // copies, 0 and -2 give none. Add cuts parsed text to an integer, so 1.5 + "2.9" is 3.5. Shr
    // of a double shifts with the sign and then reads the 64 bits as unsigned: -8 >> 1 is -4, read
    // as 2^64 - 4, which prints as 1.8446744073709552e+19. With kShiftUnsignedBit zeros are
    // shifted in instead: for int32, 0xFFFFFFF8 >> 1 is 2147483644.
    const BinaryRow rows[] = {
        // mul
        {"mul d d", kOpMul, D(1.5), D(3), "real 4.5"},
        {"mul d i", kOpMul, D(1.5), I(2), "real 3"},
        {"mul i d", kOpMul, I(2), D(1.25), "real 2.5"},
        {"mul d l", kOpMul, D(0.5), L(6), "real 3"},
        {"mul l d", kOpMul, L(6), D(0.5), "real 3"},
        {"mul i i wraps", kOpMul, I(65536), I(65536), "int32 0"},
        {"mul i l", kOpMul, I(3), L(5000000000), "int64 15000000000"},
        {"mul l i", kOpMul, L(5000000000), I(3), "int64 15000000000"},
        {"mul l l", kOpMul, L(-2), L(4), "int64 -8"},
        {"mul i by string repeats", kOpMul, I(3), VString("ab"), "string ababab"},
        {"mul d by typed string repeats", kOpMul, D(2.9), S(kAb), "string abab"},
        {"mul count 0", kOpMul, I(0), VString("ab"), "string "},
        {"mul count -2", kOpMul, I(-2), VString("ab"), "string "},
        {"mul past the longest string", kOpMul, I(2000000000), VString("ab"),
         "error: DoMul :: the repeated string would be longer than a string can be"},
        {"mul values of int32", kOpMul, VInt(7), VInt(6), "int32 42"},
        {"mul string by number", kOpMul, VString("ab"), VReal(2), "error: DoMul :: Execution Error"},
        {"mul undefined right", kOpMul, D(1), VUndefined(), "error: undefined value"},
        {"mul undefined left", kOpMul, VUndefined(), D(1), "error: undefined value"},
        // div
        {"div d d", kOpDiv, D(7), D(2), "real 3.5"},
        {"div i i", kOpDiv, I(7), I(2), "int32 3"},
        {"div i i negative truncates", kOpDiv, I(-7), I(2), "int32 -3"},
        {"div i d", kOpDiv, I(1), D(4), "real 0.25"},
        {"div d by zero is IEEE", kOpDiv, D(1), D(0), "real inf"},
        {"div i l", kOpDiv, I(9), L(2), "int64 4"},
        {"div l l", kOpDiv, L(-9), L(2), "int64 -4"},
        {"div i by zero", kOpDiv, I(7), I(0), "error: DoDiv :: Divide by zero"},
        {"div l by zero", kOpDiv, L(7), L(0), "error: DoDiv :: Divide by zero"},
        {"div smallest int32 by -1 wraps", kOpDiv, I(std::numeric_limits<int32_t>::min()), I(-1), "int32 -2147483648"},
        {"div smallest int64 by -1 wraps", kOpDiv, L(std::numeric_limits<int64_t>::min()), L(-1),
         "int64 -9223372036854775808"},
        {"div string value parsed", kOpDiv, VString("9"), I(2), "real 4.5"},
        {"div unreadable right string", kOpDiv, D(1), VString("abc"), "error: unable to convert string \"abc\" to float"},
        // rem (integer quotient)
        {"rem d d", kOpRem, D(7.9), D(2.5), "real 3"},
        {"rem d by 0.5", kOpRem, D(7), D(0.5), "error: DoRem :: Divide by zero"},
        {"rem i d", kOpRem, I(7), D(2.5), "real 3"},
        {"rem d i", kOpRem, D(7.5), I(2), "real 3"},
        {"rem d l", kOpRem, D(-7.5), L(2), "real -3"},
        {"rem l d", kOpRem, L(9), D(4.9), "real 2"},
        {"rem i i", kOpRem, I(7), I(2), "int32 3"},
        {"rem i l", kOpRem, I(7), L(2), "int64 3"},
        {"rem l l", kOpRem, L(-7), L(2), "int64 -3"},
        {"rem i by zero", kOpRem, I(7), I(0), "error: DoRem :: Divide by zero"},
        {"rem smallest int64 by -1", kOpRem, L(std::numeric_limits<int64_t>::min()), L(-1),
         "int64 -9223372036854775808"},
        // mod
        {"mod d d", kOpMod, D(5.5), D(2), "real 1.5"},
        {"mod d tiny", kOpMod, D(5), D(1e-11), "error: DoMod :: Divide by zero"},
        {"mod i d", kOpMod, I(7), D(2.5), "real 2"},
        {"mod l d", kOpMod, L(7), D(4), "real 3"},
        {"mod d i", kOpMod, D(-7.5), I(2), "real -1.5"},
        {"mod d i zero", kOpMod, D(7), I(0), "error: DoMod :: Divide by zero"},
        {"mod i i sign of left", kOpMod, I(-7), I(3), "int32 -1"},
        {"mod i l", kOpMod, I(7), L(4), "int64 3"},
        {"mod l l zero", kOpMod, L(7), L(0), "error: DoMod :: Divide by zero"},
        {"mod smallest int32 by -1", kOpMod, I(std::numeric_limits<int32_t>::min()), I(-1), "int32 0"},
        // add
        {"add d d", kOpAdd, D(1.5), D(2), "real 3.5"},
        {"add d i", kOpAdd, D(1.5), I(2), "real 3.5"},
        {"add l d", kOpAdd, L(1), D(0.5), "real 1.5"},
        {"add i i wraps", kOpAdd, I(std::numeric_limits<int32_t>::max()), I(1), "int32 -2147483648"},
        {"add i l", kOpAdd, I(1), L(5000000000), "int64 5000000001"},
        {"add l l", kOpAdd, L(1), L(2), "int64 3"},
        {"add d string truncates the parsed text", kOpAdd, D(1.5), S(kTwoNine), "real 3.5"},
        {"add i string", kOpAdd, I(5), S(kTen), "int32 15"},
        {"add l string", kOpAdd, L(5), S(kTen), "int64 15"},
        {"add i unreadable string", kOpAdd, I(5), S(kAbc), "error: unable to convert string \"abc\" to int64"},
        {"add strings", kOpAdd, S(kAb), S(kCd), "string abcd"},
        {"add string values", kOpAdd, VString("ab"), VString("cd"), "string abcd"},
        {"add string and number", kOpAdd, VString("ab"), VReal(1), "error: DoAdd :: Execution Error"},
        {"add bool values as reals", kOpAdd, VBool(true), VReal(1), "real 2"},
        {"add int64 values", kOpAdd, VInt64(2), VInt(3), "int64 5"},
        // sub
        {"sub d d", kOpSub, D(5), D(1.5), "real 3.5"},
        {"sub i i wraps", kOpSub, I(std::numeric_limits<int32_t>::min()), I(1), "int32 2147483647"},
        {"sub l i", kOpSub, L(5), I(7), "int64 -2"},
        {"sub d l", kOpSub, D(5), L(2), "real 3"},
        {"sub undefined left", kOpSub, VUndefined(), D(1), "error: DoSub :2: undefined value"},
        {"sub undefined right", kOpSub, D(1), VUndefined(), "error: DoSub :1: undefined value"},
        {"sub string parsed", kOpSub, S(kTen), D(1), "real 9"},
        {"sub unreadable string", kOpSub, S(kAbc), D(1), "error: unable to convert string \"abc\" to float"},
        // and, or, xor
        {"and bools", kOpAnd, B(1), B(0), "bool 0"},
        {"or bools", kOpOr, B(1), B(0), "bool 1"},
        {"xor bools", kOpXor, B(1), B(1), "bool 0"},
        {"and d d", kOpAnd, D(6.9), D(3.2), "real 2"},
        {"or d i", kOpOr, D(4), I(1), "real 5"},
        {"xor l d", kOpXor, L(6), D(3), "real 5"},
        {"and i i", kOpAnd, I(6), I(3), "int32 2"},
        {"or i l", kOpOr, I(-1), L(0), "int64 -1"},
        {"xor l l", kOpXor, L(5), L(1), "int64 4"},
        {"and d b", kOpAnd, D(3), B(1), "real 1"},
        {"or b d", kOpOr, B(1), D(2), "real 3"},
        {"and values", kOpAnd, VInt(12), VInt(10), "int32 8"},
        {"and undefined left", kOpAnd, VUndefined(), I(1), "error: DoAnd :2: undefined value"},
        // shl
        {"shl i i", kOpShl, I(1), I(33), "int32 2"},
        {"shl d d", kOpShl, D(1), D(40), "real 1099511627776"},
        {"shl d by 64 or more", kOpShl, D(1), I(64), "real 0"},
        {"shl i d", kOpShl, I(3), D(2), "real 12"},
        {"shl l l", kOpShl, L(1), L(40), "int64 1099511627776"},
        {"shl undefined right", kOpShl, I(1), VUndefined(), "error: DoShl :: undefined value"},
        // shr
        {"shr i i", kOpShr, I(-8), I(1), "int32 -4"},
        {"shr i i unsigned", kOpShr, I(-8), I(1), "int32 2147483644", kShiftUnsignedBit},
        {"shr d i reads unsigned", kOpShr, D(-8), I(1), "real 1.8446744073709552e+19"},
        {"shr i d as unsigned 32", kOpShr, I(-8), D(1), "real 4294967292"},
        {"shr l l", kOpShr, L(-8), L(1), "int64 -4"},
        {"shr l l unsigned", kOpShr, L(-8), L(1), "int64 9223372036854775804", kShiftUnsignedBit},
        {"shr d by 64 or more", kOpShr, D(-8), D(100), "real 1.8446744073709552e+19"},
    };
    (void)kTwo64;
    // EXPECT_EQ goes on after a failing row, and row.name tells which it was. The base's TearDown
    // then checks that no stack block is still in use, which covers the rows that raise errors as
    // well.
    for (const BinaryRow& row : rows) EXPECT_EQ(RunBinary(row), row.expected) << row.name;
}

TEST_F(VMOperators, ArrayOperandsAreRefused) {
    // In the messages of sub and div the digit tells the side: 1 for the right operand, 2 for the
    // left. Mul refuses an array on both sides but with a different text for each, hence its two
    // rows.
    const BinaryRow rows[] = {
        {"sub array right", kOpSub, D(1), V(AnArray()), "error: DoSub :1: illegal array use"},
        {"div array left", kOpDiv, V(AnArray()), D(1), "error: DoDiv :2: illegal array use"},
        {"mul array right", kOpMul, D(1), V(AnArray()), "error: illegal array use"},
        {"mul array left", kOpMul, V(AnArray()), D(1), "error: Variable is malformed"},
        {"shl array right", kOpShl, D(1), V(AnArray()), "error: DoShl :: illegal array use"},
    };
    for (const BinaryRow& row : rows) EXPECT_EQ(RunBinary(row), row.expected) << row.name;
}

struct CompareRow {
    const char* name;
    uint32_t kind;
    Item left;
    Item right;
    std::string expected;
};

// Doubles compare with a tolerance: 1.0 and 1.000001 count as equal, so less must be false for
// them, while 1.0 and 1.1 are told apart. Infinities need their own rows, since inf - inf is NaN
// and a difference cannot decide them. The int64 extremes rule out comparing by plain subtraction,
// where smallest minus largest overflows.
TEST_F(VMOperators, ComparisonsByTypePair) {
    const double inf = std::numeric_limits<double>::infinity();
    // Text is parsed to suit the other side: as an integer against an int32, as a real against a
    // double. When it cannot be read, ordering raises an error but equality answers unequal. A
    // double against a bool truncates the difference: 0.5 - 1 is -0.5, which becomes 0, so the two
    // are equal.
    const CompareRow rows[] = {
        {"within epsilon equal", kCmpEqual, D(1.0), D(1.000001), "bool 1"},
        {"within epsilon not less", kCmpLess, D(1.0), D(1.000001), "bool 0"},
        {"less", kCmpLess, D(1.0), D(1.1), "bool 1"},
        {"less or equal", kCmpLessEqual, D(1.1), D(1.1), "bool 1"},
        {"greater or equal", kCmpGreaterEqual, D(1.0), D(1.1), "bool 0"},
        {"greater", kCmpGreater, D(1.2), D(1.1), "bool 1"},
        {"not equal", kCmpNotEqual, D(1.2), D(1.1), "bool 1"},
        {"infinities of one sign", kCmpEqual, D(inf), D(inf), "bool 1"},
        {"infinities of two signs", kCmpEqual, D(inf), D(-inf), "bool 0"},
        {"double int32", kCmpEqual, D(3), I(3), "bool 1"},
        {"int64 double", kCmpLess, L(2), D(2.5), "bool 1"},
        {"double bool truncates the difference", kCmpEqual, D(0.5), B(1), "bool 1"},
        {"int32 int64", kCmpLess, I(-1), L(5000000000), "bool 1"},
        {"int32 bool", kCmpEqual, I(1), B(1), "bool 1"},
        {"int64 extremes do not overflow", kCmpLess, L(std::numeric_limits<int64_t>::min()),
         L(std::numeric_limits<int64_t>::max()), "bool 1"},
        {"string text parsed as integer", kCmpGreater, VString("10"), I(9), "bool 1"},
        {"unreadable text raises", kCmpGreater, VString("abc"), I(9), "error: unable to convert string \"abc\" to int64"},
        {"unreadable text is unequal", kCmpEqual, VString("abc"), I(9), "bool 0"},
        {"unreadable text not equal", kCmpNotEqual, VString("abc"), I(9), "bool 1"},
        {"text against double", kCmpEqual, S(kTwoNine), D(2.9), "bool 1"},
        {"text against bool", kCmpEqual, S(kTrue), B(1), "bool 1"},
        {"strings", kCmpLess, S(kAb), S(kCd), "bool 1"},
        {"string values", kCmpEqual, VString("ab"), S(kAb), "bool 1"},
        {"undefined equals undefined", kCmpEqual, VUndefined(), VUndefined(), "bool 1"},
        {"undefined against 0, equal", kCmpEqual, VUndefined(), D(0), "bool 0"},
        {"undefined against 0, not equal", kCmpNotEqual, VUndefined(), D(0), "bool 1"},
        {"floats", kCmpEqual, F(2.5f), F(2.5f), "bool 1"},
        {"int32 values", kCmpGreater, VInt(3), VInt64(2), "bool 1"},
    };
    for (const CompareRow& row : rows) {
        bc::Assembler a;
        Push(a, row.left);
        Push(a, row.right);
        // Set takes the kind first, then the right operand's type before the left's.
        a.Set(row.kind, row.right.type, row.left.type);
        EXPECT_EQ(Outcome(a), row.expected) << row.name;
    }
}

TEST_F(VMOperators, ArraysCompareByIdentityOnlyForEquality) {
    // The arrays go into Values() directly instead of through Push, which would append a new entry
    // for each operand. A row can then name the same entry twice.
    Values().push_back(AnArray());
    Values().push_back(AnArray());
    // Counted from the end, so entries already in Values() do not matter; the second array is at
    // first + 1.
    const int16_t first = static_cast<int16_t>(Values().size() - 2);
    // Equality goes by which array it is, not by content: both hold a single real 1, yet first and
    // first + 1 are unequal. The row that compares first with itself also relies on two copies
    // made by test_value counting as the same array. Ordering raises an error even for an array
    // against itself.
    struct Row {
        uint32_t kind;
        int16_t left, right;
        std::string expected;
    } rows[] = {
        {kCmpEqual, first, first, "bool 1"},
        {kCmpEqual, first, static_cast<int16_t>(first + 1), "bool 0"},
        {kCmpNotEqual, first, static_cast<int16_t>(first + 1), "bool 1"},
        {kCmpLess, first, first, "error: illegal array use"},
    };
    for (const Row& row : rows) {
        bc::Assembler a;
        // The same sequence that Push emits for a value: the index as int32, converted to a value
        // because built-ins take their arguments as values, then test_value called with one
        // argument.
        a.PushI(row.left).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1);
        a.PushI(row.right).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1);
        a.Set(row.kind, kTypeValue, kTypeValue);
        EXPECT_EQ(Outcome(a), row.expected) << row.kind;
    }
}

struct UnaryRow {
    const char* name;
    Item operand;
    // The neg and not rows put 0 here, as rows are filled by position; their loops do not read it.
    uint32_t target; // conv: the target type
    std::string expected;
};

TEST_F(VMOperators, ConversionsBySourceAndTarget) {
    // Doubles are cut toward zero, so -2.7 gives -2. A number is true as a bool when above 0.5,
    // which makes 0.5 and -3 false. An int64 loses its high bits in an int32: 4294967301 is 2^32 +
    // 5 and gives 5. Converting to value turns an int32 into a real but keeps an int64. Text needs
    // just leading digits for int64, so "12abc" gives 12 and "abc" raises an error. Undefined is
    // false as a bool but raises an error as a double.
    const UnaryRow rows[] = {
        {"double to int32", D(2.7), kTypeInt32, "int32 2"},
        {"negative double to int32", D(-2.7), kTypeInt32, "int32 -2"},
        {"double to int64", D(-2.7), kTypeInt64, "int64 -2"},
        {"0.5 to bool", D(0.5), kTypeBool, "bool 0"},
        {"0.51 to bool", D(0.51), kTypeBool, "bool 1"},
        {"double to float", D(0.1), kTypeFloat, "real 0.10000000149011612"},
        {"double to string", D(0.1), kTypeString, "string 0.1"},
        {"double to value", D(2.5), kTypeValue, "real 2.5"},
        {"float to double drops the fraction", F(2.75f), kTypeDouble, "real 2"},
        {"int32 to value is a real", I(3), kTypeValue, "real 3"},
        {"int32 to int64", I(-3), kTypeInt64, "int64 -3"},
        {"int32 to bool", I(-3), kTypeBool, "bool 0"},
        {"int32 to string", I(-3), kTypeString, "string -3"},
        {"int64 to int32 keeps the low bits", L(4294967301), kTypeInt32, "int32 5"},
        {"int64 to value", L(-5), kTypeValue, "int64 -5"},
        {"int64 to string", L(-5), kTypeString, "string -5"},
        {"bool to double", B(1), kTypeDouble, "real 1"},
        {"bool to value", B(1), kTypeValue, "bool 1"},
        {"bool to string", B(1), kTypeString, "string true"},
        {"string to double", S(kTwoNine), kTypeDouble, "real 2.8999999999999999"},
        {"string to int32", S(kTen), kTypeInt32, "int32 10"},
        {"string to bool", S(kTrue), kTypeBool, "bool 1"},
        {"string to value keeps the string", S(kAb), kTypeValue, "string ab"},
        {"string value with trailing text to int64", VString("12abc"), kTypeInt64, "int64 12"},
        {"string without digits to int64", VString("abc"), kTypeInt64, "error: unable to convert string \"abc\" to int64"},
        {"string to bool unreadable", S(kAbc), kTypeBool, "error: unable to convert string \"abc\" to bool"},
        {"undefined to bool", VUndefined(), kTypeBool, "bool 0"},
        {"undefined to double", VUndefined(), kTypeDouble, "error: DoConv :1: illegal undefined/null use"},
        {"array to double", V(AnArray()), kTypeDouble, "error: DoConv :1: illegal array use"},
        {"int32 value to int64", VInt(9), kTypeInt64, "int64 9"},
        {"bool value to int32", VBool(true), kTypeInt32, "int32 1"},
    };
    for (const UnaryRow& row : rows) {
        bc::Assembler a;
        Push(a, row.operand);
        // Conv names the source type first, which has to be the type Push left on the stack, and
        // the target second.
        a.Conv(row.operand.type, row.target);
        EXPECT_EQ(Outcome(a), row.expected) << row.name;
    }
}

TEST_F(VMOperators, NegationAndNot) {
    // Numbers keep their kind, while text becomes a real. The smallest int32 wraps to itself,
    // since 2147483648 does not fit. VBool stores true as the real 1 under the bool kind, so
    // negating it gives bool -1.
    const UnaryRow negRows[] = {
        {"double", D(2.5), 0, "real -2.5"},
        {"int32", I(7), 0, "int32 -7"},
        {"smallest int32 wraps", I(std::numeric_limits<int32_t>::min()), 0, "int32 -2147483648"},
        {"int64", L(7), 0, "int64 -7"},
        {"bool value keeps its kind", VBool(true), 0, "bool -1"},
        {"int32 value", VInt(4), 0, "int32 -4"},
        {"typed string becomes a real value", S(kThree), 0, "real -3"},
        {"string value", VString("2.5"), 0, "real -2.5"},
        {"unreadable string", VString("abc"), 0, "error: unable to convert string \"abc\" to float"},
        {"undefined", VUndefined(), 0, "error: DoNeg :1: undefined value"},
        {"array", V(AnArray()), 0, "error: DoNeg :1: illegal array use"},
    };
    for (const UnaryRow& row : negRows) {
        bc::Assembler a;
        Push(a, row.operand);
        a.Neg(row.operand.type);
        // The prefix is needed because the two tables share row names such as "int32" and "array".
        EXPECT_EQ(Outcome(a), row.expected) << "neg " << row.name;
    }
    // Not toggles a typed bool but complements the bits of other numbers after cutting off the
    // fraction: 5.7 becomes 5 and ~5 is -6, and 2.5 becomes 2 and gives -3. For integers it is
    // therefore no logical not: int32 0 gives -1, not 1. Text is parsed first, so "3" gives -4.
    const UnaryRow notRows[] = {
        {"double complements its truncation", D(5.7), 0, "real -6"},
        {"bool 0", B(0), 0, "bool 1"},
        {"bool 1", B(1), 0, "bool 0"},
        {"int32", I(0), 0, "int32 -1"},
        {"int64", L(-1), 0, "int64 0"},
        {"float", F(2.5f), 0, "real -3"},
        {"real value", VReal(5.7), 0, "real -6"},
        {"typed string", S(kThree), 0, "real -4"},
        {"array", V(AnArray()), 0, "error: DoNot :: illegal array use"},
        {"undefined", VUndefined(), 0, "error: DoNot :: Malformed variable"},
    };
    for (const UnaryRow& row : notRows) {
        bc::Assembler a;
        Push(a, row.operand);
        a.Not(row.operand.type);
        EXPECT_EQ(Outcome(a), row.expected) << "not " << row.name;
    }
}

} // namespace
