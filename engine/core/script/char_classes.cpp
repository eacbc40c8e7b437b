#include "engine/core/script/char_classes.h"

bool Char_IsWhiteSpace(uint32_t c) {
    switch (c) {
    case 32: case 9: case 10: case 13: case 11: case 12: case 160: case 0x2028:
        return true;
    default:
        break;
    }
    if (c <= 160 || c > 0x10FFFF) return false;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}
