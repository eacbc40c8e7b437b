// The debug overlay's font: 5 x 7 pixel glyphs of our own drawing (two rows more for descenders),
// white on transparent, for the character codes 32 to 136 (codes above 126 show an empty box).
// Every glyph is 6 x 9 pixels including one column of spacing; the sheet is 256 x 128 RGBA.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t kOverlayFontFirst = 32;
inline constexpr int32_t kOverlayFontLast = 136;
inline constexpr int32_t kOverlayFontSheetWidth = 256;
inline constexpr int32_t kOverlayFontSheetHeight = 128;

// The glyph table: 4 bytes per character from code 32 on: x and y of the glyph in the sheet, width,
// height.
const uint8_t* OverlayFont_GlyphTable();
// The sheet's RGBA pixels.
std::vector<uint8_t> OverlayFont_DrawSheet();
// The 5 x 9 pattern of a character (row-major, 1 = ink); the box for codes without a glyph of their
// own, nothing outside 32 to 136. Also used to letter the splash screen.
bool OverlayFont_Ink(int32_t code, int32_t x, int32_t y);
