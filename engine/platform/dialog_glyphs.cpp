#include "engine/platform/dialog_glyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/base/utf8.h"
#include "engine/platform/dialog_font.h"

namespace {

// The glyphs kept at once; past it they are made again as they are asked for.
constexpr size_t kMostGlyphs = 4096;
// The bitmap font's scale and its line.
constexpr int kBitmapScale = 2;
constexpr int kBitmapLineHeight = kDialogCellHeight * kBitmapScale;
constexpr int kBitmapAscent =
    (kBitmapLineHeight - kDialogGlyphHeight * kBitmapScale) / 2 + (kDialogBaseline + 1) * kBitmapScale;

struct Face {
    std::string file;
    int index = 0;
    FT_Face face = nullptr;
};

struct Glyphs {
    bool ready = false;
    bool pinned = false; // drawn from the files given, fontconfig not asked
    std::vector<std::string> files;
    FT_Library library = nullptr;
    // fontconfig's configuration and font list, our own (the library's shared one is never freed).
    FcConfig* fonts = nullptr;
    std::vector<Face> faces; // the first is the main face
    int ascent = kBitmapAscent;
    int lineHeight = kBitmapLineHeight;
    std::unordered_map<uint32_t, DialogGlyph> glyphs;

    ~Glyphs() { Drop(); }
    void Drop() {
        for (Face& f : faces)
            FT_Done_Face(f.face);
        faces.clear();
        if (library) FT_Done_FreeType(library);
        library = nullptr;
        if (fonts) FcConfigDestroy(fonts);
        fonts = nullptr;
        glyphs.clear();
        ascent = kBitmapAscent;
        lineHeight = kBitmapLineHeight;
        ready = false;
    }
};

Glyphs g;

// 26.6 fixed point to whole pixels.
int Ceil26(FT_Pos v) {
    return static_cast<int>((v + 63) >> 6);
}
int Round26(FT_Pos v) {
    return static_cast<int>((v + 32) >> 6);
}

// Opens a face at the dialog's size; false when it cannot be (no file, no Unicode map, a font of
// bitmaps of fixed sizes only).
bool OpenFace(const std::string& file, int index) {
    FT_Face face = nullptr;
    if (FT_New_Face(g.library, file.c_str(), index, &face)) return false;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) ||
        FT_Set_Char_Size(face, 0, kDialogFontPixels * 64, 72, 72)) {
        FT_Done_Face(face);
        return false;
    }
    g.faces.push_back(Face{file, index, face});
    return true;
}

// The font file fontconfig picks for the dialog's sans-serif text, or for it with the character; none
// when it has no font, or none with the character.
std::optional<std::pair<std::string, int>> Match(const uint32_t* codePoint) {
    if (!g.fonts) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (codePoint) {
        FcCharSet* wanted = FcCharSetCreate();
        if (wanted) {
            FcCharSetAddChar(wanted, *codePoint);
            FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
            FcCharSetDestroy(wanted);
        }
    }
    FcConfigSubstitute(g.fonts, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(g.fonts, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<std::pair<std::string, int>> found;
    FcChar8* file = nullptr;
    int index = 0;
    FcCharSet* has = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        if (!codePoint || (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                           FcCharSetHasChar(has, *codePoint)))
            found.emplace(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(match);
    return found;
}

void Ready() {
    if (g.ready) return;
    g.ready = true;
    if (FT_Init_FreeType(&g.library)) {
        g.library = nullptr;
        return;
    }
    if (g.pinned) {
        for (const std::string& file : g.files)
            if (g.faces.size() < kDialogMostFaces) OpenFace(file, 0);
    } else {
        g.fonts = FcInitLoadConfigAndFonts();
        if (const auto main = Match(nullptr)) OpenFace(main->first, main->second);
    }
    if (g.faces.empty()) return;
    const FT_Size_Metrics& m = g.faces[0].face->size->metrics;
    g.ascent = Ceil26(m.ascender);
    g.lineHeight = std::max(Ceil26(m.height), g.ascent + Ceil26(-m.descender));
}

// The coverage of pixel `col` of a bitmap row.
uint8_t Coverage(const FT_Bitmap& bitmap, const uint8_t* row, unsigned col) {
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        return (row[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
        return static_cast<uint8_t>(((row[col >> 2] >> (6 - 2 * (col & 3))) & 3) * 255 / 3);
    case FT_PIXEL_MODE_GRAY4:
        return static_cast<uint8_t>(((row[col >> 1] >> (4 - 4 * (col & 1))) & 15) * 255 / 15);
    case FT_PIXEL_MODE_GRAY:
        return row[col];
    default:
        return 0;
    }
}

std::optional<DialogGlyph> Render(FT_Face face, FT_UInt index) {
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
        return std::nullopt;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    DialogGlyph glyph;
    glyph.advance = Round26(slot->advance.x);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
    const unsigned stride = static_cast<unsigned>(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        // Rows run upwards in memory where the pitch is negative.
        const uint8_t* row =
            bitmap.buffer + static_cast<size_t>(bitmap.pitch < 0 ? bitmap.rows - 1 - y : y) * stride;
        for (unsigned x = 0; x < bitmap.width; ++x)
            glyph.coverage[static_cast<size_t>(y) * bitmap.width + x] = Coverage(bitmap, row, x);
    }
    return glyph;
}

// The hollow box of a character no font has.
DialogGlyph Box() {
    DialogGlyph glyph;
    glyph.width = std::max(4, kDialogFontPixels / 2);
    glyph.height = std::max(4, g.ascent * 3 / 4);
    glyph.advance = glyph.width + 2;
    glyph.left = 1;
    glyph.top = glyph.height;
    glyph.coverage.assign(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height), 0);
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            if (x == 0 || y == 0 || x == glyph.width - 1 || y == glyph.height - 1)
                glyph.coverage[static_cast<size_t>(y * glyph.width + x)] = 255;
    return glyph;
}

DialogGlyph Bitmap(uint32_t codePoint) {
    DialogGlyph glyph;
    glyph.advance = kDialogCellWidth * kBitmapScale;
    glyph.width = kDialogGlyphWidth * kBitmapScale;
    glyph.height = kDialogGlyphHeight * kBitmapScale;
    glyph.top = (kDialogBaseline + 1) * kBitmapScale;
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.coverage[static_cast<size_t>(y * glyph.width + x)] =
                DialogFont_Ink(codePoint, x / kBitmapScale, y / kBitmapScale) ? 255 : 0;
    return glyph;
}

DialogGlyph Make(uint32_t codePoint) {
    if (g.faces.empty()) return Bitmap(codePoint);
    if (codePoint == 0) return Box();
    for (const Face& f : g.faces) {
        if (const FT_UInt index = FT_Get_Char_Index(f.face, codePoint)) {
            if (std::optional<DialogGlyph> glyph = Render(f.face, index)) return std::move(*glyph);
            return Box();
        }
    }
    if (!g.pinned && g.faces.size() < kDialogMostFaces) {
        if (const auto match = Match(&codePoint)) {
            const bool open = std::any_of(g.faces.begin(), g.faces.end(), [&](const Face& f) {
                return f.file == match->first && f.index == match->second;
            });
            if (!open && OpenFace(match->first, match->second)) {
                const FT_Face face = g.faces.back().face;
                if (const FT_UInt index = FT_Get_Char_Index(face, codePoint))
                    if (std::optional<DialogGlyph> glyph = Render(face, index)) return std::move(*glyph);
            }
        }
    }
    return Box();
}

} // namespace

int DialogGlyphs_Ascent() {
    Ready();
    return g.ascent;
}

int DialogGlyphs_LineHeight() {
    Ready();
    return g.lineHeight;
}

const DialogGlyph& DialogGlyphs_Get(uint32_t codePoint) {
    Ready();
    const auto it = g.glyphs.find(codePoint);
    if (it != g.glyphs.end()) return it->second;
    if (g.glyphs.size() >= kMostGlyphs) g.glyphs.clear();
    return g.glyphs.emplace(codePoint, Make(codePoint)).first->second;
}

int DialogGlyphs_Width(const std::string& text) {
    int width = 0;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        uint32_t c = 0;
        if (*p == '\0')
            ++p; // a zero byte inside the text: a character without a glyph
        else
            c = Utf8_Decode(&p);
        width += DialogGlyphs_Get(c).advance;
    }
    return width;
}

bool DialogGlyphs_FromFaces() {
    Ready();
    return !g.faces.empty();
}

void DialogGlyphs_UseFontFiles(const std::vector<std::string>& files) {
    g.Drop();
    g.pinned = !files.empty();
    g.files = files;
}
