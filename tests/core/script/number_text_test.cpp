// Number text of the object runtime: the layout thresholds, the special values, the radix digit
// writers, too small buffers, and the shortest round trip over many random doubles.
#include "engine/core/script/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The end pointer marks where the text stops, so the length comes from end minus buffer rather
// than from a search for the NUL. A null return becomes "<null>", which matches no row and so
// shows up as a plain mismatch.
std::string Shortest(double x) {
    char buffer[256];
    const char* end = Number_FormatShortest(buffer, x, sizeof buffer);
    return end ? std::string(buffer, static_cast<size_t>(end - buffer)) : "<null>";
}

// Size alone does not pick the layout: 1e21 has one significant digit and takes an exponent, while
// 1.5e21 and 123e20 are written out in full. On the small side 0.000001 is the last row in plain
// form and 1e-7 the first with an exponent. The sign survives on -0 but is dropped on NaN.
TEST(NumberText, ShortestDigitsAndTheirLayout) {
    const struct {
        double x;
        const char* text;
    } rows[] = {
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {9007199254740992.0, "9007199254740992"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1500000000000000000000"},
        {123e20, "12300000000000000000000"},
        {0.00001, "0.00001"},
        {0.000001, "0.000001"},
        {0.0000001, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {123.456, "123.456"},
        {1e300, "1e+300"},
        {-0.5, "-0.5"},
        {-0.0, "-0"},
        {0.0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {HUGE_VAL, "Infinity"},
        {-HUGE_VAL, "-Infinity"},
        {100, "100"},
        {-1234.5, "-1234.5"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Shortest(row.x), row.text) << row.text;
}

// The size counts the NUL: 1e20 has 21 digits, so 21 bytes fail and 22 succeed. The first row
// fails although "1" itself would fit, because sizes under the common minimum are refused before
// the length of the text matters.
TEST(NumberText, TooSmallBuffersGiveNull) {
    const struct {
        double x;
        size_t size;
        bool fits;
    } rows[] = {
        {1, 9, false},                       // below the least size of every text
        {-HUGE_VAL, 10, true},               // "-Infinity" and its NUL
        {1.7976931348623157e308, 23, false}, // 23 characters need 24 bytes
        {1.7976931348623157e308, 24, true},
        {1e20, 21, false},
        {1e20, 22, true},
    };
    for (const auto& row : rows) {
        char buffer[64];
        // The fill makes a stray write visible. The largest size in the table is 24, so the byte
        // just past the given size still lies inside the 64 byte array.
        std::memset(buffer, 'x', sizeof buffer);
        const char* end = Number_FormatShortest(buffer, row.x, row.size);
        EXPECT_EQ(end != nullptr, row.fits) << row.x << " in " << row.size;
        if (end) EXPECT_LT(end, buffer + row.size);
        EXPECT_EQ(buffer[row.size], 'x') << "nothing written past the buffer";
    }
}

// Worked rows: 0.25 is 0/2 + 1/4, hence "01" in binary; 0.5 * 36 = 18, hence "i"; 2^53 = 4 * 8^17,
// hence a 4 and 17 zeros in octal. A zero fraction gives an empty string, a zero integer gives
// "0".
TEST(NumberText, RadixDigits) {
    const struct {
        double integer, fraction;
        int radix;
        const char *integerDigits, *fractionDigits;
    } rows[] = {
        {10, 0.25, 2, "1010", "01"},
        {0, 0, 16, "0", ""},
        {255, 0.5, 16, "ff", "8"},
        {35, 0.5, 36, "z", "i"},
        {9007199254740992.0, 0.125, 8, "400000000000000000", "1"},
    };
    for (const auto& row : rows) {
        // The integer writer is given no capacity, so its caller must bring enough room. Radix 2
        // is the worst case with 1024 digits and the NUL.
        char integer[1400], fraction[1400];
        Number_RadixIntegerDigits(row.integer, integer, row.radix);
        Number_RadixFractionDigits(row.fraction, fraction, sizeof fraction, row.radix);
        EXPECT_STREQ(integer, row.integerDigits) << row.integer;
        EXPECT_STREQ(fraction, row.fractionDigits) << row.fraction;
    }
    // A fraction without an end in the radix stops at the given capacity.
    char fraction[16];
    // The 16 bytes hold 15 digits and the NUL.
    Number_RadixFractionDigits(0.1, fraction, sizeof fraction, 3);
    EXPECT_EQ(std::strlen(fraction), sizeof fraction - 1);
    // The largest double has 1024 binary digits.
    char integer[1400];
    Number_RadixIntegerDigits(1.7976931348623157e308, integer, 2);
    EXPECT_EQ(std::strlen(integer), 1024u);
}

// Random bit patterns reach subnormals, both signs and the whole exponent range, which evenly
// drawn values would hardly touch.
TEST(NumberText, AMillionRandomDoublesReadBackExactly) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 bits(20260705);
    char buffer[256];
    for (int i = 0; i < 1000000; ++i) {
        const double x = std::bit_cast<double>(bits());
        if (!std::isfinite(x)) continue;
        ASSERT_NE(Number_FormatShortest(buffer, x, sizeof buffer), nullptr);
        const double back = std::strtod(buffer, nullptr);
        // Comparing bits instead of values also tells -0 from 0.
        ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x)) << buffer;
    }
}

} // namespace
