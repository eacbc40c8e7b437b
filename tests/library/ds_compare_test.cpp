/*
 * Checks DS_Compare, which orders two script values by sign, and the global precision below which
 * two reals count as equal. DS_SetPrecision changes DsPrecision for the whole process, so the
 * fixture puts the default back after each test.
 */
#include "engine/library/ds_compare.h"

#include <gtest/gtest.h>

#include "engine/core/runtime_error.h"
#include "tests/library/ds_test_support.h"

namespace {

class DsCompareTest : public ::testing::Test {
protected:
    ~DsCompareTest() override { DsPrecision = kDefaultDsPrecision; }
};

// The first two values differ by 1e-9, which is inside the default 1e-08 and outside a precision
// of 0. With -0.5 the sign is dropped, and 1.0 and 1.4 are equal because 0.4 is less than 0.5.
TEST_F(DsCompareTest, PrecisionDecidesRealEqualityAndTakesTheMagnitude) {
    const RValue one = RValue_MakeReal(1.0);
    const RValue nearOne = RValue_MakeReal(1.000000001);
    const RValue onePointFour = RValue_MakeReal(1.4);
    EXPECT_EQ(DsPrecision, 1e-08);
    EXPECT_EQ(DS_Compare(&one, &nearOne), 0);
    DS_SetPrecision(0);
    EXPECT_LT(DS_Compare(&one, &nearOne), 0);
    DS_SetPrecision(-0.5);
    EXPECT_EQ(DsPrecision, 0.5);
    EXPECT_EQ(DS_Compare(&one, &onePointFour), 0);
}

TEST_F(DsCompareTest, MixedKinds) {
    RValue ten = ds_test::Str("10");
    RValue word = ds_test::Str("ten");
    RValue upperB = ds_test::Str("B");
    RValue lowerA = ds_test::Str("a");
    const RValue realTen = RValue_MakeReal(10);
    // 2^24 + 1 = 16777217 has no single-precision form and rounds to 16777216, so it equals the
    // real below. A comparison in double precision would tell them apart.
    const RValue bigInt = RValue_MakeInt32((1 << 24) + 1);
    const RValue bigReal = RValue_MakeReal(1 << 24);
    const RValue undefined = RValue_MakeUndefined();
    struct Case {
        const RValue* a;
        const RValue* b;
        int32_t expected;
    } cases[] = {
        {&bigInt, &bigReal, 0},       // int32 against real in single precision
        {&ten, &realTen, 0},          // a string that reads as a number
        {&word, &realTen, 1},         // one that does not: 1 in either order
        {&realTen, &word, 1},
        {&upperB, &lowerA, -1},       // bytes, not letters
        {&undefined, &realTen, -2},
        {&undefined, &undefined, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DS_Compare(c.a, c.b), c.expected);
    EXPECT_STREQ(RValue_GetTextOrEmpty(&ten), "10");
    EXPECT_STREQ(RValue_GetTextOrEmpty(&realTen), "");
    // Only the strings need freeing; the numbers and undefined hold no reference.
    for (RValue* v : {&ten, &word, &upperB, &lowerA}) v->Free();
}

} // namespace
