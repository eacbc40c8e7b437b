// The glyphs the dialog window (dialog_window.h) draws its texts with: any character, from the system's
// fonts through fontconfig and FreeType, anti-aliased at kDialogFontPixels pixels to the em.
//
// The face fontconfig picks for "sans-serif" draws what it has; a character it lacks comes from the
// face fontconfig picks for that character (asked once per character; at most kDialogMostFaces faces
// are opened), and a character no font has shows as a hollow box. Where no face can be opened at all
// (no fonts, or FreeType fails), the built-in bitmap font (dialog_font.h) stands in at twice its size:
// the printable ASCII characters, every other one a box.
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

// The font files to draw from instead of fontconfig's choice (tests pin the look with it): the first is
// the main face, the others are tried in turn for what it lacks, and fontconfig is not asked. An empty
// list gives the choice back to fontconfig; a list of which no file opens leaves the bitmap font.
void DialogGlyphs_UseFontFiles(const std::vector<std::string>& files);
