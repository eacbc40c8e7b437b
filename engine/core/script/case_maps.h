// Simple case mappings of Unicode code points (from tables generated at build time out of the Unicode
// character database): the one-to-one lowercase and uppercase mappings, without the special casings
// that change a text's length.
#pragma once

#include <cstdint>

// The code point's simple lowercase (uppercase) mapping; itself when it has none or lies above
// 0x10FFFF.
uint32_t Char_ToLower(uint32_t c);
uint32_t Char_ToUpper(uint32_t c);
