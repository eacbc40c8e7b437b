// The font chunk ("FONT") of the game data file: u32 slot count N, then N file offsets of font records
// (0 = empty slot). A record is a run of u32 words: name and face name (text offsets), size, bold,
// italic, the range word (bits 0-15 first character, 16-23 character set when nonzero, 24-31 antialias
// level + 1 when nonzero), last character, the texture-page item's offset (0 = none), x and y scale
// (f32), from format version 17 the ascender offset, then the glyph count G and G file offsets of glyph
// records. From version 17 a size word with the sign bit set holds an f32 size with its sign set.
//
// A glyph record is u16 code point, then i16 x, y, width, height, shift, offset and kerning count, then
// that many {u16 code point, i16 amount} pairs. Glyph offsets come in ascending code-point order.
//
// Every record, text, item, glyph and kerning list is checked against the file; a zero glyph offset,
// or anything outside the file, fails the load with a message naming the font.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

bool Font_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
