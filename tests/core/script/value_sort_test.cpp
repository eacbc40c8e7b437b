// The array sort's quicksort: ordering under a comparison, ranges, and comparisons that stop it at any
// depth; the two tests on double bits.
#include "engine/core/script/value_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/rvalue.h"
#include "engine/core/script/double_bits.h"

namespace {

struct Counting {
    int calls = 0;
    int stopAt = -1; // the call (counted from 0) that stops the sort, or -1
    int stopCode = 0;
};

int ByNumber(void* context, RValue* a, RValue* b) {
    auto* counting = static_cast<Counting*>(context);
    if (counting->calls++ == counting->stopAt) return counting->stopCode;
    return a->real < b->real ? -1 : (a->real > b->real ? 1 : 0);
}

std::vector<RValue> Reals(const std::vector<double>& numbers) {
    std::vector<RValue> values;
    for (double d : numbers)
        values.push_back(RValue_MakeReal(d));
    return values;
}

std::vector<double> Numbers(const std::vector<RValue>& values) {
    std::vector<double> numbers;
    for (const RValue& v : values)
        numbers.push_back(v.real);
    return numbers;
}

TEST(ValueSort, SortsRangesUnderTheComparison) {
    std::vector<double> shuffled;
    for (int i = 0; i < 500; ++i)
        shuffled.push_back((i * 7919) % 503);
    const struct {
        std::vector<double> input;
        int first, last;
        std::vector<double> expected;
    } rows[] = {
        {{}, 0, -1, {}},
        {{4}, 0, 0, {4}},
        {{2, 1}, 0, 1, {1, 2}},
        {{5, 4, 3, 2, 1}, 0, 4, {1, 2, 3, 4, 5}},
        {{1, 2, 3, 4, 5, 6}, 0, 5, {1, 2, 3, 4, 5, 6}},
        {{3, 1, 3, 1, 2, 2, 3}, 0, 6, {1, 1, 2, 2, 3, 3, 3}},
        // Only the range moves; both bounds are inclusive.
        {{9, 8, 7, 6, 5, 4}, 1, 4, {9, 5, 6, 7, 8, 4}},
        // An empty or reversed range is left alone.
        {{3, 2, 1}, 2, 1, {3, 2, 1}},
    };
    for (const auto& row : rows) {
        std::vector<RValue> values = Reals(row.input);
        Counting counting;
        EXPECT_EQ(Sort_Values(values.data(), row.first, row.last, &counting, ByNumber), 0);
        EXPECT_EQ(Numbers(values), row.expected) << "range " << row.first << ".." << row.last;
    }
    std::vector<RValue> values = Reals(shuffled);
    Counting counting;
    ASSERT_EQ(Sort_Values(values.data(), 0, static_cast<int>(values.size()) - 1, &counting, ByNumber), 0);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(Numbers(values), shuffled);
}

TEST(ValueSort, AStoppingComparisonEndsTheWholeSortAtAnyDepth) {
    // 64 reversed values: the first partition takes 63 calls, so later stops come from inner ranges.
    std::vector<double> input;
    for (int i = 64; i > 0; --i)
        input.push_back(i);
    for (int code : {kSortStopException, kSortStopConversion}) {
        for (int stopAt : {0, 10, 63, 70, 150}) {
            std::vector<RValue> values = Reals(input);
            Counting counting{0, stopAt, code};
            EXPECT_EQ(Sort_Values(values.data(), 0, 63, &counting, ByNumber), code) << stopAt;
            EXPECT_EQ(counting.calls, stopAt + 1) << "no comparison after the stop, " << stopAt;
        }
    }
    // Other negative results only order.
    std::vector<RValue> values = Reals(input);
    Counting counting{0, 5, -3};
    EXPECT_EQ(Sort_Values(values.data(), 0, 63, &counting, ByNumber), 0);
}

TEST(ValueSort, ManyEqualValues) {
    // Equal values never compare below the pivot: every split leaves one range of all but one element.
    std::vector<RValue> values(3000, RValue_MakeReal(1));
    values[1500] = RValue_MakeReal(0);
    Counting counting;
    EXPECT_EQ(Sort_Values(values.data(), 0, 2999, &counting, ByNumber), 0);
    EXPECT_EQ(values[0].real, 0);
    EXPECT_EQ(values[2999].real, 1);
}

TEST(DoubleBits, SignAndFiniteness) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x;
        bool positiveSign, nonFinite;
    } rows[] = {
        {0.0, true, false},      {-0.0, false, false},   {1.5, true, false},
        {-1e-310, false, false}, {HUGE_VAL, true, true}, {-HUGE_VAL, false, true},
        {nan, true, true},       {-nan, false, true},    {1.7976931348623157e308, true, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Double_HasPositiveSign(row.x), row.positiveSign) << row.x;
        EXPECT_EQ(Double_IsNonFinite(row.x), row.nonFinite) << row.x;
    }
}

} // namespace
