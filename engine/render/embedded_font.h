// The embedded font: the default font of version-2 games. A description record of one bold
// monospace face at 11 points (DejaVu Sans Mono Bold), 96 glyphs from the space to U+007F, drawn
// white with the coverage in alpha into a 256 x 128 page kept as PNG data.
//
// The data (embedded_font_data.cpp) is written by tools/embedded_font from the Debian font file; the
// tool's output is committed and the tool run again gives the same bytes.
#pragma once

#include <cstdint>

// A glyph of the description: the eight 16-bit fields of a font glyph record, then its kerning pairs
// ({code point before, amount}, kerning count of them).
struct EmbeddedFontGlyph {
    uint16_t codePoint;
    int16_t x, y, width, height, shift, offset, kerningCount;
    const int16_t* kerning;
};

struct EmbeddedFontDescription {
    const char* resourceName;
    const char* typefaceName;
    int32_t size;
    bool bold, italic;
    uint32_t range; // bits 0-15 first character, 16-23 charset, 24-31 antialias + 1
    int32_t last;
    float xscale, yscale;
    int32_t glyphCount;
    const EmbeddedFontGlyph* glyphs; // sorted by code point
    int32_t kerningPairCount;        // over all glyphs
    uint32_t pngSize;
    const uint8_t* png; // the page image
};

const EmbeddedFontDescription& EmbeddedFont_Description();
