// Character classes of the object runtime: the Unicode general category and the simple case mappings of
// a code point (from tables generated at build time out of the Unicode character database), white
// space around number text, and digits of a radix.
#pragma once

#include <cstdint>

// General category numbers.
enum UnicodeCategory : uint8_t {
    kCategoryCn = 0, kCategoryLu, kCategoryLl, kCategoryLt, kCategoryLm, kCategoryLo, kCategoryMn,
    kCategoryMc, kCategoryMe, kCategoryNd, kCategoryNl, kCategoryNo, kCategoryPc, kCategoryPd,
    kCategoryPs, kCategoryPe, kCategoryPi, kCategoryPf, kCategoryPo, kCategorySm, kCategorySc,
    kCategorySk, kCategorySo, kCategoryZs, kCategoryZl, kCategoryZp, kCategoryCc, kCategoryCf,
    kCategoryCs, kCategoryCo,
};

// The code point's general category; Cn above 0x10FFFF.
UnicodeCategory Char_Category(uint32_t c);

// The code point's simple uppercase (lowercase) mapping; the code point itself when it has none (above
// 0x10FFFF included).
uint32_t Char_ToUpper(uint32_t c);
uint32_t Char_ToLower(uint32_t c);

// True when the code point counts as white space around number text: 9 to 13, 32, 160 and 0x2028;
// no other code point up to 160; above it, the categories Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co.
bool Char_IsWhiteSpace(uint32_t c);

// The position of the character among the first n digits of "0123456789abcdefghijklmnopqrstuvwxyz"
// or of the same in capitals, or -1.
int Char_DigitIndex(uint32_t c, int n);
inline bool Char_IsDigitOfRadix(uint32_t c, int n) { return Char_DigitIndex(c, n) >= 0; }
