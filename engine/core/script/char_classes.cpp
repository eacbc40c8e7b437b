/*
 * Classifies code points by look-ups in generated tables: categories through a two-level table,
 * case mappings by a binary search that needs ascending pairs.
 */
#include "engine/core/script/char_classes.h"

#include <algorithm>
#include <iterator>

#include "unicode_categories.inc"

namespace {

// The mapping of c in a table of {code point, mapping} pairs in ascending order, or c.
template <size_t N>
uint32_t Mapped(const uint32_t (&table)[N][2], uint32_t c) {
    const auto* at = std::lower_bound(std::begin(table), std::end(table), c,
                                      [](const uint32_t(&pair)[2], uint32_t key) { return pair[0] < key; });
    return at != std::end(table) && (*at)[0] == c ? (*at)[1] : c;
}

} // namespace

UnicodeCategory Char_Category(uint32_t c) {
    if (c > 0x10FFFF) return kCategoryCn;
    // The high bits pick a block of 256 categories and the low byte the entry in it, so 0x2029
    // reads entry 0x29 of the block for 0x20.
    return static_cast<UnicodeCategory>(kUnicodeBlocks[kUnicodeBlockOf[c >> 8] * 256u + (c & 0xFF)]);
}

uint32_t Char_ToUpper(uint32_t c) { return Mapped(kUnicodeToUpper, c); }

uint32_t Char_ToLower(uint32_t c) { return Mapped(kUnicodeToLower, c); }

bool Char_IsWhiteSpace(uint32_t c) {
    switch (c) {
    case 32: case 9: case 10: case 13: case 11: case 12: case 160: case 0x2028:
        return true;
    default:
        break;
    }
    if (c <= 160 || c > 0x10FFFF) return false;
    const UnicodeCategory category = Char_Category(c);
    // The range test relies on the order of the enum, in which Zs, Zl, Zp, Cc, Cf, Cs and Co are
    // neighbours.
    return category == kCategoryMc || (category >= kCategoryZs && category <= kCategoryCo);
}

int Char_DigitIndex(uint32_t c, int n) {
    static constexpr char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static constexpr char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Capped at 36, the number of digits in both strings.
    for (int i = 0; i < n && i < 36; ++i)
        if (c == static_cast<unsigned char>(kLower[i]) || c == static_cast<unsigned char>(kUpper[i])) return i;
    return -1;
}
