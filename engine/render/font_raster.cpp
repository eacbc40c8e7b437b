// Rasterised fonts on FreeType: the font made from a font file, its glyph table and kerning pairs, and
// the glyph cache that renders glyph images on first use.
#include "engine/render/font_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/font_table.h"
#include "engine/storage/save_area.h"

namespace {

// Null until the library has started; every face opened here belongs to this one instance.
FT_Library g_library = nullptr;
int32_t (*g_pageSizeReader)() = nullptr;
// Negative means the vertex batch's frame counts; zero or more replaces it in CurrentFrame.
int64_t g_testFrame = -1;

// White with zero alpha, the same colour Place writes under glyph pixels, so a filtered sample at
// a glyph's edge changes in alpha alone and picks up no dark fringe.
constexpr uint32_t kClearPixel = 0x00FFFFFFu;

// 26.6 fixed point rounded up to whole pixels.
int32_t Ceil26(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// metric.
int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                                     std::numeric_limits<int16_t>::max()));
}

uint64_t CurrentFrame() {
    return g_testFrame >= 0 ? static_cast<uint64_t>(g_testFrame) : VertexBatch_FrameNumber();
}

// Deleter for FontRaster::fileData: the loaded block goes back to the memory manager, not to
// delete[].
void FreeFileBlock(uint8_t* block) { MemoryManager_Free(block); }

// The cell must be in this list. A missing neighbour means the cell was the head or the tail, so
// that end of the list moves to the neighbour on the other side.
void Unlink(GlyphCache& c, GlyphCell* cell) {
    if (cell->previous) cell->previous->next = cell->next;
    else c.head = cell->next;
    if (cell->next) cell->next->previous = cell->previous;
    else c.tail = cell->previous;
    cell->next = cell->previous = nullptr;
}

// The cell must be out of the list already. In an empty list it becomes the tail as well, so head
// and tail are either both null or both set.
void LinkAtHead(GlyphCache& c, GlyphCell* cell) {
    cell->previous = nullptr;
    cell->next = c.head;
    if (c.head) c.head->previous = cell;
    c.head = cell;
    if (!c.tail) c.tail = cell;
}

// The coverage of pixel `col` of a bitmap row.
uint8_t Coverage(const FT_Bitmap& bitmap, const uint8_t* row, int col) {
    switch (bitmap.pixel_mode) {
    // Eight pixels a byte, leftmost in the high bit: column 10 is byte 1, mask 0x20.
    case FT_PIXEL_MODE_MONO: return (row[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
    // Four pixels a byte, scaled to the full range: column 5 is byte 1 shifted right by 4, and a
    // value of 2 becomes 170.
    case FT_PIXEL_MODE_GRAY2: return static_cast<uint8_t>(((row[col >> 2] >> (6 - 2 * (col & 3))) & 3) * 255 / 3);
    case FT_PIXEL_MODE_GRAY4: return static_cast<uint8_t>(((row[col >> 1] >> (4 - 4 * (col & 1))) & 15) * 255 / 15);
    default: return row[col];
    }
}

// Pairs of glyph indices of the face's kerning table as {right, left}, sorted, each once. The table is
// read as the font engine reads it (format 0 subtables, at most 32, each cut to its length and to the
// table), so every pair the engine can report a kerning for is among them.
std::vector<std::pair<FT_UInt, FT_UInt>> KerningTablePairs(FT_Face face) {
    std::vector<std::pair<FT_UInt, FT_UInt>> pairs;
    if (!FT_IS_SFNT(face) || !FT_HAS_KERNING(face)) return pairs;
    FT_ULong length = 0;
    // With a length of 0 the call reports the table's size without copying. Four bytes are needed
    // for the version and the subtable count read below.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) || length < 4) return pairs;
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length)) return pairs;
    // Big-endian read without a bounds check; each use must first make sure that at + 1 lies
    // inside the table.
    auto u16 = [&](size_t at) { return static_cast<unsigned>(table[at] << 8 | table[at + 1]); };
    const size_t end = table.size();
    const unsigned tables = std::min(u16(2), 32u);
    size_t at = 4;
    for (unsigned n = 0; n < tables && at + 6 <= end; ++n) {
        const size_t start = at;
        const unsigned subLength = u16(at + 2), coverage = u16(at + 4);
        // 6 bytes of subtable header and 8 of format 0 header: a length of 14 or less holds no
        // pair, and a length of 0 would not move `at` forward.
        if (subLength <= 6 + 8) break;
        const size_t next = std::min(end, start + subLength);
        if ((coverage >> 8) == 0 && start + 14 <= next) {
            const size_t first = start + 14;
            // The declared count is cut to the 6-byte records that fit: a subtable of 32 bytes has
            // room for (32 - 14) / 6 = 3 pairs, even if it declares 10.
            const size_t count = std::min<size_t>(u16(start + 6), (next - first) / 6);
            // A record holds left, right, value. The right glyph is stored first so that sorting
            // groups the pairs by right glyph; the value is skipped because the amount is asked of
            // FreeType later.
            for (size_t i = 0; i < count; ++i) pairs.emplace_back(u16(first + 6 * i + 2), u16(first + 6 * i));
        }
        // Subtables of other formats are stepped over by their length too.
        at = next;
    }
    // Several subtables may name the same pair. Without the removal of duplicates, one left code
    // would appear twice in a glyph's kerning list.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

void ReportFailure(FT_Error error, const char* what, const char* name) {
    if (!DebugConsole) return;
    if (name) DebugConsole->Output("FreeType :: error = %08x(%d) :: %s %s\n", error, error, what, name);
    else DebugConsole->Output("FreeType :: error = %08x(%d) :: %s\n", error, error, what);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The library and the hooks

int FontRaster_StartLibrary() {
    // One library for the program's life: faces of fonts still alive belong to it.
    if (g_library) return 0;
    const FT_Error error = FT_Init_FreeType(&g_library);
    // Keeps a failed start from looking like a running library, so the next call tries again
    // instead of returning 0.
    if (error) g_library = nullptr;
    return error;
}

// The reader is called each time a font is rasterised; fonts already made keep their texture size.
void FontRaster_SetPageSizeReader(int32_t (*reader)()) { g_pageSizeReader = reader; }
void FontRaster_SetFrameForTest(int64_t frame) { g_testFrame = frame; }

// ---------------------------------------------------------------------------------------------------
// Kerning

std::vector<std::vector<FontKerningPair>> FontRaster_KerningPairs(FT_FaceRec_* face,
                                                                  const std::vector<uint32_t>& codes) {
    std::vector<std::vector<FontKerningPair>> result;
    std::vector<int32_t> wanted; // enumeration index of each code below 65536
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] < 0x10000) wanted.push_back(static_cast<int32_t>(i));
    // Sized before the early return: a face without kerning still gives one empty list per code
    // below 65536.
    result.resize(wanted.size());
    const auto byRight = KerningTablePairs(face);
    if (byRight.empty()) return result;

    // Codes by glyph, in enumeration order.
    const FT_UInt glyphCount = static_cast<FT_UInt>(std::max<FT_Long>(face->num_glyphs, 0));
    // Several codes can share one glyph, so a pair of glyphs may stand for many pairs of codes.
    std::vector<std::vector<int32_t>> codesOf(glyphCount);
    std::vector<FT_UInt> glyphOf(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        glyphOf[i] = FT_Get_Char_Index(face, codes[i]);
        if (glyphOf[i] < glyphCount) codesOf[glyphOf[i]].push_back(static_cast<int32_t>(i));
    }

    // For each right glyph: its first pairs in the order of the left codes (at most the limit, so at most
    // the limit of each left glyph's codes), each with its amount.
    struct Earlier {
        int32_t index; // enumeration index of the left code
        int16_t amount;
    };
    std::vector<std::vector<Earlier>> firstOf(glyphCount);
    // The inner loop consumes the whole run of pairs with the same right glyph, and at least one
    // pair, so the outer loop needs no step of its own.
    for (size_t p = 0; p < byRight.size();) {
        const FT_UInt right = byRight[p].first;
        std::vector<Earlier> merged;
        for (; p < byRight.size() && byRight[p].first == right; ++p) {
            const FT_UInt left = byRight[p].second;
            // Glyphs that no code maps to cannot appear in text, so their kerning is not looked
            // up.
            if (right >= glyphCount || left >= glyphCount || codesOf[left].empty() || codesOf[right].empty()) continue;
            FT_Vector kerning{0, 0};
            if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &kerning) || kerning.x == 0) continue;
            // Rounding goes towards positive infinity: 96 (1.5 pixels) becomes 2, but -96 becomes
            // -1.
            const int16_t amount = Clamp16(Ceil26(kerning.x));
            const auto& lefts = codesOf[left];
            const size_t take = std::min<size_t>(lefts.size(), kFontKerningPairLimit);
            for (size_t k = 0; k < take; ++k) merged.push_back({lefts[k], amount});
        }
        std::sort(merged.begin(), merged.end(), [](const Earlier& a, const Earlier& b) { return a.index < b.index; });
        // Cutting here loses nothing: the loop below keeps a prefix of this sorted list, so
        // entries past the limit could not be among the first ones kept.
        if (merged.size() > static_cast<size_t>(kFontKerningPairLimit)) merged.resize(kFontKerningPairLimit);
        if (right < glyphCount) firstOf[right] = std::move(merged);
    }

    for (size_t w = 0; w < wanted.size(); ++w) {
        const int32_t index = wanted[w];
        const FT_UInt glyph = glyphOf[static_cast<size_t>(index)];
        if (glyph >= glyphCount) continue;
        for (const Earlier& e : firstOf[glyph]) {
            // The list is sorted by index, so the first left code at or after this one ends the
            // walk. If A has index 33 and B has 34, B can list A, but A does not list B.
            if (e.index >= index) break;
            // The map is in ascending order, so a code before one below 65536 is below it too and
            // the cast loses no bits.
            result[w].push_back({static_cast<uint16_t>(codes[static_cast<size_t>(e.index)]), e.amount});
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------
// The glyph cache

bool GlyphCache::Init(int32_t texWidth, int32_t texHeight, FT_FaceRec_* ftFace, int32_t greatestCells) {
    // The face must already have its size set, because the cell is measured from its metrics. The
    // old texture is only forgotten here, not freed.
    Clear();
    const FT_Size_Metrics& m = ftFace->size->metrics;
    const int32_t cw = std::max(Ceil26(m.max_advance), 1), ch = std::max(Ceil26(m.height), 1);
    // A cell takes its height plus the gap of 2, and 4 pixels are kept for margins: 256 pixels
    // with cells 20 high give 252 / 22 = 11 rows.
    const int64_t rows = (static_cast<int64_t>(texHeight) - 4) / (ch + 2);
    const int64_t columns = (static_cast<int64_t>(texWidth) - 4) / (cw + 2);
    if (rows < 1 || columns < 1) return false;
    const int64_t count = std::max<int64_t>(std::min<int64_t>(rows * columns, greatestCells), 1);

    const int32_t id = Texture_CreateEmpty(texWidth, texHeight, false, 4);
    GRTexture* t = Texture_GetGRTexture(id);
    // The id is freed here because the caller learns of a texture only through a successful Init.
    if (!t || !t->pixels) {
        Texture_Free(id);
        return false;
    }
    std::fill(t->pixels, t->pixels + static_cast<size_t>(t->width) * t->height, kClearPixel);

    face = ftFace;
    texture = t;
    textureId = id;
    cellWidth = cw, cellHeight = ch;
    textureWidth = texWidth, textureHeight = texHeight;
    cellCount = static_cast<int32_t>(count);
    // Cells are allocated one by one, so the raw pointers in the list and in FontRaster::cells
    // stay good while this vector grows.
    m_cells.reserve(static_cast<size_t>(count));
    int32_t x = 2, y = 2;
    for (int64_t i = 0; i < count; ++i) {
        auto cell = std::make_unique<GlyphCell>();
        cell->x = x, cell->y = y;
        GlyphCell* c = cell.get();
        m_cells.push_back(std::move(cell));
        // Creation order, the first at the head.
        c->previous = tail;
        if (tail) tail->next = c;
        else head = c;
        tail = c;
        x += cw + gapX;
        // Wraps when the next cell would cross the right edge. With width 64 and cells 10 wide, x
        // runs 2, 14, 26, 38, 50; 62 is past 54, so a new row starts. A row holds at least the
        // `columns` counted above, so `count` cells do not run past the bottom.
        if (x > texWidth - cw) {
            x = 2;
            y += ch + gapY;
        }
    }
    return true;
}

// The cell must belong to this cache; a null cell or the current head needs no work.
void GlyphCache::Touch(GlyphCell* cell) {
    if (!cell || cell == head) return;
    Unlink(*this, cell);
    LinkAtHead(*this, cell);
}

GlyphCell* GlyphCache::Place(std::vector<FontGlyph>& glyphs, int32_t index, uint64_t frame, bool antialias) {
    // The tail is the least recently used cell. Unused cells start there too, since Init links
    // them in creation order and each use moves a cell to the head.
    GlyphCell* cell = tail;
    if (!cell || index < 0 || static_cast<size_t>(index) >= glyphs.size()) return nullptr;
    Touch(cell);
    if (cell->glyph >= 0) {
        // Queued quads may still show the old image.
        if (cell->lastUse == frame) VertexBatch_Flush();
        if (static_cast<size_t>(cell->glyph) < glyphs.size()) {
            // Sends the evicted glyph back to the uncached mark, so TouchRasterGlyph places it
            // again on its next use. Its entry in the cell table still points at this cell.
            glyphs[static_cast<size_t>(cell->glyph)].x = -1;
            glyphs[static_cast<size_t>(cell->glyph)].y = -1;
        }
    }
    FontGlyph& g = glyphs[static_cast<size_t>(index)];
    cell->glyph = index;
    // Set before rendering: if FreeType fails below, the glyph keeps a blank cell and is not tried
    // again on each use.
    g.x = static_cast<int16_t>(cell->x);
    g.y = static_cast<int16_t>(cell->y);

    // The cell's area, clipped to the texture.
    const int32_t pitch = texture->width;
    const int32_t right = std::min(cell->x + cellWidth, texture->width);
    const int32_t bottom = std::min(cell->y + cellHeight, texture->height);
    // The whole cell is cleared, since the new image may be smaller than the old one and would
    // leave parts of it visible.
    for (int32_t y = cell->y; y < bottom; ++y)
        std::fill(texture->pixels + static_cast<size_t>(y) * pitch + cell->x,
                  texture->pixels + static_cast<size_t>(y) * pitch + right, kClearPixel);

    // Index 0, for a code the face lacks, draws the face's missing-glyph image.
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, g.codePoint);
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        // Example for the top row: an ascender of 960 and a bearing of 700, in 1/64 pixel, give
        // (260 + 63) >> 6 = 5, so the bitmap starts 5 rows down. A glyph rising above the ascender
        // starts at the cell's top.
        const FT_Bitmap& bitmap = slot->bitmap;
        // Rows start where the glyph's top lies below the line's top; columns at the cell's left.
        const int64_t top =
            cell->y + std::max<int64_t>(0, (face->size->metrics.ascender - slot->metrics.horiBearingY + 63) >> 6);
        const int64_t columns = std::clamp<int64_t>(bitmap.width, 0, right - cell->x);
        // Negative when the glyph starts below the cell; the loop then copies nothing.
        const int64_t rows = std::min<int64_t>(bitmap.rows, bottom - top);
        const size_t stride = static_cast<size_t>(std::abs(bitmap.pitch));
        for (int64_t r = 0; r < rows && bitmap.buffer; ++r) {
            // A negative pitch means rows stored bottom-up: of 10 rows, target row 0 reads stored
            // row 9.
            const int64_t sourceRow = bitmap.pitch >= 0 ? r : static_cast<int64_t>(bitmap.rows) - 1 - r;
            const uint8_t* src = bitmap.buffer + static_cast<size_t>(sourceRow) * stride;
            uint32_t* dst = texture->pixels + static_cast<size_t>(top + r) * pitch + cell->x;
            for (int64_t col = 0; col < columns; ++col)
                dst[col] = 0x00FFFFFFu | static_cast<uint32_t>(Coverage(bitmap, src, static_cast<int>(col))) << 24;
        }
    }
    // Uploads the full cell, not just the bitmap, because the clearing changed all of it; this
    // also runs when rendering failed.
    GRTexture_UpdateRect(texture, cell->x, cell->y, right - cell->x, bottom - cell->y);
    return cell;
}

// Destroys the cells, so pointers to them kept in FontRaster::cells must not be used afterwards.
void GlyphCache::Clear() {
    m_cells.clear();
    head = tail = nullptr;
    texture = nullptr;
    textureId = -1;
    cellCount = 0;
}

// ---------------------------------------------------------------------------------------------------
// The font

FontRaster::~FontRaster() {
    cache.Clear();
    cells.clear();
    // FreeType reads a memory face straight from the file block. The face is closed in the body,
    // before the member fileData releases that block.
    if (face) FT_Done_Face(face);
    face = nullptr;
}

// Defined here, where FontRaster is a complete type, so font.h can manage with a forward
// declaration.
void FontRasterDeleter::operator()(FontRaster* r) const { delete r; }

void CFontTW::CreateFromFontFile(const char* file, float fontSize, bool isBold, bool isItalic, int32_t firstChar,
                                 int32_t lastChar) {
    Clear();
    name = file ? file : "";
    size = fontSize;
    bold = isBold;
    italic = isItalic;
    charset = 0;
    // The range is stored but does not limit the glyph table: Rasterise takes its glyphs from the
    // face's whole map and reads just the name and size set here.
    first = static_cast<uint32_t>(std::max(firstChar, 0));
    last = std::min(lastChar, 255);
    // Place's callers test this for zero or non-zero: non-zero renders grey levels, zero renders
    // one-bit glyphs.
    antialias = Font_GetAddAntialias() ? 3 : 0;
    Rasterise();
}

void CFontTW::Rasterise() {
    // Cleared first and set again on the last line, so each early return leaves the font invalid.
    // Until then everything is owned by the local `r`, whose destruction closes the face and frees
    // the file.
    valid = false;
    // 1. The whole file, from the save area when it is there, else from the program folder.
    int32_t fileSize = 0;
    uint8_t* block = nullptr;
    const char* file = name.c_str();
    if (LoadSave_SaveFileExists(file)) block = LoadSave_ReadSaveFile(file, &fileSize);
    else if (LoadSave_BundleFileExists(file)) block = LoadSave_ReadBundleFile(file, &fileSize);
    if (!block) {
        if (DebugConsole) DebugConsole->Output("FreeType :: unable to find font file %s\n", file);
        return;
    }
    auto r = std::unique_ptr<FontRaster, FontRasterDeleter>(new FontRaster());
    // Owned from here on, so the returns below do not have to free the block.
    r->fileData = {block, FreeFileBlock};
    r->fileSize = fileSize;

    // 2-4. The face, its size and its Unicode map.
    if (const int error = FontRaster_StartLibrary(); error != 0) {
        if (DebugConsole) DebugConsole->Output("Error while initialising FreeType %d\n", error);
        return;
    }
    FT_Face face = nullptr;
    // The face refers to the block without copying it; fileData must live as long as the face.
    FT_Error error = FT_New_Memory_Face(g_library, r->fileData.get(), fileSize, 0, &face);
    if (error) {
        ReportFailure(error, "Unable to open font file", file);
        return;
    }
    r->face = face;
    // Points to 26.6 fixed point, fraction cut: 12 becomes 768, which at 96 dpi is 16 pixels an
    // em.
    const double height = std::trunc(static_cast<double>(size) * 64.0);
    // NaN, negative and oversized values are turned away before the cast, which would be undefined
    // for them.
    error = std::isfinite(height) && height >= 0 && height <= std::numeric_limits<int32_t>::max()
                ? FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(height), 96, 96)
                : FT_Err_Invalid_Pixel_Size;
    if (error) {
        ReportFailure(error, "Unable to set font pixel size", nullptr);
        return;
    }
    // From here on FT_Get_Char_Index takes Unicode code points, as the glyph table needs.
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error) {
        ReportFailure(error, "Unable to select unicode font character map", nullptr);
        return;
    }

    // A size whose cell cannot fit the largest texture fails here, before any glyph is measured.
    const FT_Size_Metrics& metrics = face->size->metrics;
    const int64_t a = static_cast<int64_t>(Ceil26(metrics.max_advance)) + 4;
    const int64_t b = static_cast<int64_t>(Ceil26(metrics.height)) + 4;
    const int64_t maxSize = Texture_MaxSize();
    // a + 2 is the cell width plus 6, the smallest edge for which Init finds room for a column; b
    // + 2 is the same for a row.
    if (a + 2 > maxSize || b + 2 > maxSize || a < 4 || b < 4) {
        if (DebugConsole)
            DebugConsole->Output("FreeType :: font size %g does not fit the glyph cache texture :: %s\n",
                                 static_cast<double>(size), file);
        return;
    }

    // 5. The character map.
    std::vector<uint32_t> codes;
    FT_UInt gindex = 0;
    // A glyph index of 0 marks the end of the map, whatever the returned code is.
    for (FT_ULong c = FT_Get_First_Char(face, &gindex); gindex != 0; c = FT_Get_Next_Char(face, c, &gindex)) {
        codes.push_back(static_cast<uint32_t>(c));
        // Past the 65536 codes that get glyphs only the count matters, and only up to the point
        // where it no longer shrinks the texture.
        if (c >= 0x10000 && codes.size() > static_cast<size_t>(maxSize * maxSize / (a * b) / 4 + 1)) break;
        if (c == std::numeric_limits<FT_ULong>::max()) break;
    }
    const int64_t n = 1 + static_cast<int64_t>(codes.size());

    // 6-7. The space at entry 0, then every code below 65536 in map order.
    const int32_t cellWidth = std::max(Ceil26(metrics.max_advance), 1);
    const int32_t cellHeight = std::max(Ceil26(metrics.height), 1);
    glyphs.clear();
    glyphs.reserve(codes.size() + 1);
    {
        // x and y stay 0 rather than -1, so TouchRasterGlyph never asks for a cell for this entry.
        FontGlyph space;
        space.codePoint = 32;
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
            space.shift = Clamp16(Ceil26(face->glyph->metrics.horiAdvance));
        glyphs.push_back(std::move(space));
    }
    // Has to use the codes in map order, before the glyph table is sorted; `k` walks the lists and
    // advances only for codes below 65536.
    auto kerning = FontRaster_KerningPairs(face, codes);
    size_t k = 0;
    for (uint32_t c : codes) {
        if (c >= 0x10000) continue;
        FontGlyph g;
        g.codePoint = static_cast<uint16_t>(c);
        g.x = g.y = -1;
        // A glyph that fails to load stays in the table with zero metrics.
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& gm = face->glyph->metrics;
            // The rectangle stays inside the glyph's cell.
            g.width = Clamp16(std::clamp<int64_t>(Ceil26(gm.width), 0, cellWidth));
            // Measured from the line's top to the glyph's bottom, since the rectangle starts at
            // the cell's top. Height 10, bearing 8 and ascender 15 give 17: the 7 blank rows Place
            // leaves, then 10 of image.
            g.height = Clamp16(std::clamp<int64_t>(Ceil26(gm.height - gm.horiBearingY + metrics.ascender), 0, cellHeight));
            g.shift = Clamp16(Ceil26(gm.horiAdvance));
            g.offset = Clamp16(Ceil26(gm.horiBearingX));
        }
        if (k < kerning.size()) g.kerning = std::move(kerning[k]);
        ++k;
        glyphs.push_back(std::move(g));
    }

    // 8-9. Sorted by code point; one line is the size's height.
    SortGlyphs();
    // Must follow SortGlyphs, which sets the line height to the tallest glyph.
    lineHeight = Ceil26(metrics.height);

    // 10. The texture: halved while it would hold more than four cells per code of the face.
    int64_t s = std::min<int64_t>(g_pageSizeReader ? g_pageSizeReader() : 1024, maxSize);
    if (s < b + 2 || s < a + 2) {
        if (DebugConsole)
            DebugConsole->Output("FreeType :: font size %g does not fit the glyph cache texture :: %s\n",
                                 static_cast<double>(size), file);
        glyphs.clear();
        return;
    }
    // Counted before the halving. With a 1024 edge, 16 x 20 cells (a = 20, b = 24) and n = 100,
    // this is 51 * 42 = 2142. The halving then goes from 2184 cells at 1024 to 546 at 512 and 136
    // at 256, where it stops because 136 is not above 400. Init fits 14 * 11 = 154 cells there.
    const int64_t greatest = std::min<int64_t>((s / a) * (s / b), std::numeric_limits<int32_t>::max());
    while (s * s / (a * b) > 4 * n) s /= 2;
    // Halving may go below one cell: the smallest size that still holds one.
    while (s < b + 2 || s < a + 2) s *= 2;

    // 11. The cache and the cell table.
    if (!r->cache.Init(static_cast<int32_t>(s), static_cast<int32_t>(s), face, static_cast<int32_t>(greatest))) {
        glyphs.clear();
        return;
    }
    // Runs parallel to `glyphs` by index, so the table must not be sorted or resized from here on.
    r->cells.assign(glyphs.size(), nullptr);
    // The font takes over the texture; the cache keeps just a pointer and the id.
    ownTextureId = r->cache.textureId;
    texelPadding = 0.0f;
    raster = std::move(r);
    valid = true;
}

void CFontTW::TouchRasterGlyph(FontGlyph& glyph) {
    FontRaster* r = raster.get();
    if (!r || glyphs.empty()) return;
    // The index comes from the address, so the reference must be to an element of `glyphs`, not to
    // a copy.
    const ptrdiff_t index = &glyph - glyphs.data();
    if (index < 0 || static_cast<size_t>(index) >= glyphs.size() || static_cast<size_t>(index) >= r->cells.size())
        return;
    const uint64_t frame = CurrentFrame();
    // A reference, so that the cell Place returns is stored in the table.
    GlyphCell*& cell = r->cells[static_cast<size_t>(index)];
    if (glyph.x == -1 && glyph.y == -1) cell = r->cache.Place(glyphs, static_cast<int32_t>(index), frame, antialias != 0);
    // Null for a glyph that never took a cell, such as the added space; the index check keeps a
    // cell since given to another glyph from being stamped.
    if (cell && cell->glyph == index) {
        r->cache.Touch(cell);
        // Stamped after Place, which compares the cell's previous stamp with this frame to decide
        // whether to flush.
        cell->lastUse = frame;
    }
}
