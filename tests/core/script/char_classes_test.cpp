// Character classes from the generated Unicode table: categories (ranges of the database included),
// white space around number text and radix digits.
#include "engine/core/script/char_classes.h"

#include <gtest/gtest.h>

namespace {

// The Unicode database lists large blocks by their first and last code point, so 0x9FA0 and 0xAC01
// are found only if the table covers the inside of a range. Unassigned 0x0378 gives Cn, and so do
// values past the last code point 0x10FFFF, up to 0xFFFFFFFF.
TEST(CharClasses, CategoriesComeFromTheUnicodeDatabase) {
    const struct {
        uint32_t c;
        UnicodeCategory category;
    } rows[] = {
        {'A', kCategoryLu},      {'a', kCategoryLl},     {'5', kCategoryNd},      {0x01C5, kCategoryLt},
        {0x4E00, kCategoryLo},   {0x9FA0, kCategoryLo},  {0xAC01, kCategoryLo},   {0x1F600, kCategorySo},
        {0xE0001, kCategoryCf},  {0x0378, kCategoryCn},  {0xD800, kCategoryCs},   {0xDFFF, kCategoryCs},
        {0xE000, kCategoryCo},   {0x10FFFD, kCategoryCo}, {0x0903, kCategoryMc},  {0x0300, kCategoryMn},
        {0x2028, kCategoryZl},   {0x2029, kCategoryZp},  {0x3000, kCategoryZs},   {0x0085, kCategoryCc},
        {0x110000, kCategoryCn}, {0xFFFFFFFF, kCategoryCn},
    };
    for (const auto& row : rows) EXPECT_EQ(Char_Category(row.c), row.category) << std::hex << row.c;
}

// Simple mappings turn one code point into one, and they need not reverse. Final sigma 0x03C2 goes
// up to 0x03A3, which comes down to 0x03C3. The title-case letter 0x01C5 changes in both
// directions. A code point without a mapping, or out of range, returns itself.
TEST(CharClasses, SimpleCaseMappingsComeFromTheUnicodeDatabase) {
    const struct {
        uint32_t c, upper, lower;
    } rows[] = {
        {'a', 'A', 'a'},          {'Z', 'Z', 'z'},          {'5', '5', '5'},
        {0x00FF, 0x0178, 0x00FF}, {0x0178, 0x0178, 0x00FF}, {0x00DF, 0x00DF, 0x00DF}, // no simple upper of sharp s
        {0x01C5, 0x01C4, 0x01C6}, {0x0130, 0x0130, 0x0069}, {0x0131, 0x0049, 0x0131},
        {0x03A3, 0x03A3, 0x03C3}, {0x03C2, 0x03A3, 0x03C2}, {0x0410, 0x0410, 0x0430},
        {0x10400, 0x10400, 0x10428}, {0x1E943, 0x1E921, 0x1E943}, {0x4E00, 0x4E00, 0x4E00},
        {0x110000, 0x110000, 0x110000},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Char_ToUpper(row.c), row.upper) << std::hex << row.c;
        EXPECT_EQ(Char_ToLower(row.c), row.lower) << std::hex << row.c;
    }
}

// The expected set is not Unicode's own white space property: 0x85 is refused, while 0x903, 0xD800
// and 0xE000 are accepted.
TEST(CharClasses, WhiteSpaceAroundNumberText) {
    const struct {
        uint32_t c;
        bool space;
    } rows[] = {
        {32, true},      {9, true},       {10, true},      {11, true},     {12, true},      {13, true},
        {160, true},     {0x2028, true},  {0x85, false},   {0x41, false},  {0x1C, false},   {0, false},
        {0x3000, true},  {0xFEFF, true},  {0x903, true},   {0x1680, true}, {0x2029, true},  {0xD800, true},
        {0xE000, true},  {0x4E00, false}, {0x0300, false}, {0x0378, false}, {0x110000, false},
    };
    for (const auto& row : rows) EXPECT_EQ(Char_IsWhiteSpace(row.c), row.space) << std::hex << row.c;
}

// Letters count from 10 in either case, and the index must be below the radix: '9' is refused in
// radix 9, and radix 0 has no digits.
TEST(CharClasses, RadixDigits) {
    const struct {
        uint32_t c;
        int n;
        int index;
    } rows[] = {{'F', 16, 15}, {'F', 10, -1}, {'f', 16, 15}, {'0', 1, 0}, {'z', 36, 35},
                {'Z', 36, 35}, {'z', 35, -1}, {'9', 9, -1},  {' ', 36, -1}, {'a', 0, -1}};
    for (const auto& row : rows) {
        EXPECT_EQ(Char_DigitIndex(row.c, row.n), row.index) << static_cast<char>(row.c) << row.n;
        // Index 0 is a valid digit, so the test is for not negative.
        EXPECT_EQ(Char_IsDigitOfRadix(row.c, row.n), row.index >= 0);
    }
}

} // namespace
