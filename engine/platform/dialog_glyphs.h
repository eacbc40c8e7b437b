// The glyphs the dialog window (dialog_window.h) draws its texts with: any character, from the system's
// fonts through FreeType, anti-aliased at kDialogFontPixels pixels to the em.
//
// The font files are those of the font folders (font_folders.h). The main face is DejaVu Sans (the
// first file of them named DejaVuSans.ttf; without one, the first face that has the letter a) and
// draws what it has. A character it lacks comes from the first face, in the files' order, that has it:
// the first time one is lacking, every face of the files is opened once and the pages of characters
// it has are noted, so that a later character opens only faces that may have it (at most
// kDialogMostFaces faces are kept open; once they are, only those are looked at). A character no face
// has shows as a hollow box. Where no face
// can be opened at all (no fonts, or FreeType fails), the built-in bitmap font (dialog_font.h) stands
// in at twice its size: the printable ASCII characters, every other one a box.
//
// Characters are drawn one after the other, left to right, without shaping: marks that combine with
// the character before them stand on it, but the letters of scripts that join or reorder them (Arabic,
// the Indic scripts) show unjoined and in the order typed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kDialogFontPixels = 16;
inline constexpr size_t kDialogMostFaces = 8;

struct DialogGlyph {
    int advance = 0;               // the pen's step to the next character, in pixels
    int left = 0, top = 0;         // where the image lies from the pen: right, and up from the baseline
    int width = 0, height = 0;     // the image's size
    std::vector<uint8_t> coverage; // width x height, row by row: 0 (none) to 255 (all ink)
};

// The font's line: pixels from a line's top to its baseline, and from one line's top to the next.
int DialogGlyphs_Ascent();
int DialogGlyphs_LineHeight();
// The glyph of a code point. The reference holds until the next call.
const DialogGlyph& DialogGlyphs_Get(uint32_t codePoint);
// The sum of the advances of a text's characters (UTF-8; a zero byte counts as a character).
int DialogGlyphs_Width(const std::string& text);
// Whether the glyphs come from font faces (false: the bitmap font stands in).
bool DialogGlyphs_FromFaces();

// The font files to draw from instead of the font folders' (tests pin the look with it): the first is
// the main face, the others are tried in turn for what it lacks, and the font folders are not looked
// in. An empty list gives the choice back to the font folders (read again from the environment at
// the next glyph); a list of which no file opens leaves the bitmap font.
void DialogGlyphs_UseFontFiles(const std::vector<std::string>& files);
