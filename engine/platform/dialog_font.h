// The dialog window's bitmap font, for where no font face can be opened (dialog_glyphs.h): glyphs of
// 5 x 9 pixels (seven rows down to the baseline, two for descenders) for the printable ASCII
// characters, drawn at a whole-number scale in cells one pixel wider and taller than a glyph. Every
// other code point shows as a hollow box, so that a text in another script still shows where its
// characters are (the text itself is kept as typed).
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

inline constexpr int kDialogGlyphWidth = 5;
inline constexpr int kDialogGlyphHeight = 9;
// The glyph row the letters stand on.
inline constexpr int kDialogBaseline = 6;
// A character cell: the glyph and the space to its right and below it.
inline constexpr int kDialogCellWidth = kDialogGlyphWidth + 1;
inline constexpr int kDialogCellHeight = kDialogGlyphHeight + 1;

// Whether pixel (x, y) of the glyph of a code point is ink; false outside the glyph.
bool DialogFont_Ink(uint32_t codePoint, int x, int y);
