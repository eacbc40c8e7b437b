#include "engine/core/script/char_classes.h"

#include "unicode_categories.inc"

UnicodeCategory Char_Category(uint32_t c) {
    if (c > 0x10FFFF) return kCategoryCn;
    return static_cast<UnicodeCategory>(kUnicodeBlocks[kUnicodeBlockOf[c >> 8] * 256u + (c & 0xFF)]);
}

bool Char_IsWhiteSpace(uint32_t c) {
    switch (c) {
    case 32: case 9: case 10: case 13: case 11: case 12: case 160: case 0x2028:
        return true;
    default:
        break;
    }
    if (c <= 160 || c > 0x10FFFF) return false;
    const UnicodeCategory category = Char_Category(c);
    return category == kCategoryMc || (category >= kCategoryZs && category <= kCategoryCo);
}

int Char_DigitIndex(uint32_t c, int n) {
    static constexpr char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static constexpr char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < n && i < 36; ++i)
        if (c == static_cast<unsigned char>(kLower[i]) || c == static_cast<unsigned char>(kUpper[i])) return i;
    return -1;
}
