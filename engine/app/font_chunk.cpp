/*
 * Builds the font slots from the font chunk. Font_Load validates the slot table, sizes the slots
 * and creates a font for each nonzero offset; ReadRecord fills it from the fixed words, then from
 * the glyph table and each glyph's kerning pairs. Every range is checked before it is read, and a
 * failure adds a message through Fail, whose false result is passed straight up to end the load.
 */
#include "engine/app/font_chunk.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/app/game_data_bytes.h"
#include "engine/app/texture_chunks.h"
#include "engine/core/code/game_header.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"

namespace {

// A negative slot marks a fault of the chunk itself rather than of one font.
bool Fail(std::string* error, int32_t slot, const char* what) {
    if (error) {
        char line[160];
        if (slot < 0) std::snprintf(line, sizeof line, "Font chunk: %s\n", what);
        else std::snprintf(line, sizeof line, "Font %d: %s\n", slot, what);
        *error += line;
    }
    return false;
}

// Copied bytewise because glyph offsets in the file need not be aligned for a 16-bit read.
int16_t I16(const uint8_t* p) {
    int16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// Reads one font record at a file offset into `font`.
bool ReadRecord(const GameDataView& file, uint32_t at, int32_t slot, CFontTW& font, const char** name,
                std::string* error) {
    // Version 17 inserts the ascender offset before the glyph count, which moves the count from
    // word 10 to word 11.
    const bool modern = GameHeader_GetFormatVersion() >= 17;
    const uint32_t fixedWords = modern ? 12 : 11;
    if (!file.Holds(at, size_t{fixedWords} * 4)) return Fail(error, slot, "the record runs past the end of the file");
    uint32_t w[12] = {};
    for (uint32_t k = 0; k < fixedWords; ++k) file.FileU32(size_t{at} + 4 * k, &w[k]);

    *name = file.Text(w[0]);
    const char* face = file.Text(w[1]);
    if (!*name) return Fail(error, slot, "the name lies outside the file");
    if (w[1] != 0 && !face) return Fail(error, slot, "the face name lies outside the file");

    // These two are carried across Clear because the range word replaces them only when its byte
    // is nonzero.
    const uint32_t charset = font.charset;
    const int32_t antialias = font.antialias;
    font.Clear();
    font.charset = charset;
    font.antialias = antialias;
    font.name = face ? face : "";
    // The flag bit is stripped to recover the size: 0xC1400000 becomes 0x41400000, which is 12.0.
    // Without the flag the word is an integer, so 12 also gives 12.0.
    if (modern && (w[2] & 0x80000000u) != 0) {
        const uint32_t bits = w[2] & 0x7FFFFFFFu;
        std::memcpy(&font.size, &bits, 4);
    } else {
        font.size = static_cast<float>(static_cast<int32_t>(w[2]));
    }
    font.bold = w[3] != 0;
    font.italic = w[4] != 0;
    font.first = w[5] & 0xFFFFu;
    // For a range word of 0x02010020 the first character is 32, the character set 1 and the
    // antialias level 2 - 1 = 1.
    if (((w[5] >> 16) & 0xFFu) != 0) font.charset = (w[5] >> 16) & 0xFFu;
    if ((w[5] >> 24) != 0) font.antialias = static_cast<int32_t>(w[5] >> 24) - 1;
    font.last = static_cast<int32_t>(w[6]);
    if (w[7] != 0) {
        if (!file.Holds(w[7], kTexturePageItemSize))
            return Fail(error, slot, "the texture-page item lies outside the file");
        // Points into the loaded file instead of copying, so the file data must outlive the font's
        // use of the entry.
        font.entry = reinterpret_cast<const TexturePageEntry*>(file.data + w[7]);
        font.textureWidth = font.entry->sourceWidth;
        font.textureHeight = font.entry->sourceHeight;
    }
    std::memcpy(&font.xscale, &w[8], 4);
    std::memcpy(&font.yscale, &w[9], 4);
    uint32_t glyphCount = 0;
    if (modern) {
        font.ascenderOffset = static_cast<int32_t>(w[10]);
        glyphCount = w[11];
    } else {
        glyphCount = w[10];
    }
    const size_t tableAt = size_t{at} + size_t{fixedWords} * 4;
    // Bounding the count by the file size first keeps a damaged count from reaching the resize
    // below.
    if (glyphCount > file.size / 4 || !file.Holds(tableAt, size_t{glyphCount} * 4))
        return Fail(error, slot, "the glyph table runs past the end of the file");

    font.glyphs.resize(glyphCount);
    for (uint32_t k = 0; k < glyphCount; ++k) {
        uint32_t g = 0;
        file.FileU32(tableAt + 4 * size_t{k}, &g);
        if (g == 0) return Fail(error, slot, "a glyph offset is 0");
        if (!file.Holds(g, 16)) return Fail(error, slot, "a glyph record lies outside the file");
        const uint8_t* p = file.data + g;
        FontGlyph& glyph = font.glyphs[k];
        std::memcpy(&glyph.codePoint, p, 2);
        glyph.x = I16(p + 2);
        glyph.y = I16(p + 4);
        glyph.width = I16(p + 6);
        glyph.height = I16(p + 8);
        glyph.shift = I16(p + 10);
        glyph.offset = I16(p + 12);
        const int16_t pairs = I16(p + 14);
        if (pairs < 0) return Fail(error, slot, "a glyph's kerning count is negative");
        // Each pair takes 4 bytes after the 16-byte glyph head: pair 1 has its code point at p +
        // 20 and its amount at p + 22.
        if (!file.Holds(size_t{g} + 16, size_t(pairs) * 4))
            return Fail(error, slot, "a glyph's kerning pairs run past the end of the file");
        glyph.kerning.resize(static_cast<size_t>(pairs));
        for (int16_t j = 0; j < pairs; ++j) {
            std::memcpy(&glyph.kerning[static_cast<size_t>(j)].before, p + 16 + 4 * j, 2);
            glyph.kerning[static_cast<size_t>(j)].amount = I16(p + 18 + 4 * j);
        }
        // The line height ends up at least as large as the tallest glyph.
        font.lineHeight = std::max<int32_t>(font.lineHeight, glyph.height);
    }
    return true;
}

} // namespace

bool Font_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    Font_Init();
    uint32_t count = 0;
    // A chunk of length 0 is a valid file without fonts; one with bytes but no readable count is
    // an error.
    if (!GameDataView::U32(body, length, 0, &count)) return length == 0 || Fail(error, -1, "the chunk has no count");
    if (uint64_t{count} * 4 > length - 4) return Fail(error, -1, "the font count runs past the end of the chunk");
    Font_ResetSlots(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto slot = static_cast<int32_t>(i);
        uint32_t at = 0;
        GameDataView::U32(body, length, 4 + 4 * size_t{i}, &at);
        if (at == 0) continue;
        auto font = std::make_unique<CFontTW>();
        const char* name = nullptr;
        if (!ReadRecord(file, at, slot, *font, &name, error)) {
            // One bad record ends the whole load, so Font_Init runs again, as it did before the
            // first slot.
            Font_Init();
            return false;
        }
        Font_FillSlot(slot, std::move(font), name);
    }
    return true;
}
