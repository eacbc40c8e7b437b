#include "engine/platform/dialog_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <bitset>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/base/utf8.h"
#include "engine/platform/dialog_font.h"
#include "engine/platform/font_folders.h"

namespace {

// The glyphs kept at once; past it they are made again as they are asked for.
constexpr size_t kMostGlyphs = 4096;
// The bitmap font's scale and its line.
constexpr int kBitmapScale = 2;
constexpr int kBitmapLineHeight = kDialogCellHeight * kBitmapScale;
constexpr int kBitmapAscent =
    (kBitmapLineHeight - kDialogGlyphHeight * kBitmapScale) / 2 + (kDialogBaseline + 1) * kBitmapScale;
// The main face's file, looked for in the font folders (Debian's fonts-dejavu-core has it).
constexpr const char* kMainFaceFile = "DejaVuSans.ttf";
// The faces of the font folders' files tried at most when they are surveyed.
constexpr size_t kMostSurveyedFaces = 4096;
// Unicode's characters in pages of 256.
constexpr FT_ULong kPageSize = 256;
constexpr size_t kPages = 0x110000 / kPageSize;

struct Face {
    std::string file;
    FT_Long index = 0;
    FT_Face face = nullptr;
};

// A face of the font folders, surveyed but not open: the pages of 256 characters its Unicode map has
// characters in.
struct Candidate {
    std::string file;
    FT_Long index = 0;
    std::bitset<kPages> pages;
};

struct Glyphs {
    bool ready = false;
    bool pinned = false; // drawn from the files given, the font folders not looked in
    std::vector<std::string> files;
    FT_Library library = nullptr;
    std::vector<std::string> folderFiles; // the font files of the font folders, in their order
    bool surveyed = false;
    std::vector<Candidate> candidates;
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
        folderFiles.clear();
        candidates.clear();
        surveyed = false;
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

// A face at the dialog's size, or null when it cannot be had (no file, no Unicode map, a font of
// bitmaps of fixed sizes only). `count`, when given, receives the number of faces in the file (where
// the file opens at all).
FT_Face Open(const std::string& file, FT_Long index, FT_Long* count = nullptr) {
    FT_Face face = nullptr;
    if (FT_New_Face(g.library, file.c_str(), index, &face)) return nullptr;
    if (count) *count = face->num_faces;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) ||
        FT_Set_Char_Size(face, 0, kDialogFontPixels * 64, 72, 72)) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

bool OpenFace(const std::string& file, FT_Long index) {
    const FT_Face face = Open(file, index);
    if (face) g.faces.push_back(Face{file, index, face});
    return face != nullptr;
}

// Opens each face of the font folders' files once, in their order, and notes the pages it has
// characters in.
void Survey() {
    if (g.surveyed) return;
    g.surveyed = true;
    size_t tried = 0;
    for (const std::string& file : g.folderFiles) {
        FT_Long count = 1;
        for (FT_Long index = 0; index < count && tried < kMostSurveyedFaces; ++index, ++tried) {
            const FT_Face face = Open(file, index, index == 0 ? &count : nullptr);
            if (!face) continue;
            Candidate candidate{file, index, {}};
            FT_UInt glyph = 0;
            FT_ULong c = FT_Get_First_Char(face, &glyph);
            while (glyph != 0 && c / kPageSize < kPages) {
                candidate.pages.set(c / kPageSize);
                c = FT_Get_Next_Char(face, (c / kPageSize + 1) * kPageSize - 1, &glyph);
            }
            FT_Done_Face(face);
            if (candidate.pages.any()) g.candidates.push_back(std::move(candidate));
        }
    }
}

// The first face of the font folders, in their files' order, that has the character (surveying them
// the first time): an open one, or one opened now while fewer than kDialogMostFaces are; null when
// there is none.
FT_Face FolderFaceWith(uint32_t codePoint) {
    Survey();
    const size_t page = codePoint / kPageSize;
    if (page >= kPages) return nullptr;
    for (const Candidate& c : g.candidates) {
        if (!c.pages.test(page)) continue;
        const auto open = std::find_if(g.faces.begin(), g.faces.end(),
                                       [&](const Face& f) { return f.file == c.file && f.index == c.index; });
        if (open != g.faces.end()) {
            if (FT_Get_Char_Index(open->face, codePoint)) return open->face;
            continue;
        }
        if (g.faces.size() >= kDialogMostFaces) continue;
        const FT_Face face = Open(c.file, c.index);
        if (!face) continue;
        if (FT_Get_Char_Index(face, codePoint)) {
            g.faces.push_back(Face{c.file, c.index, face});
            return face;
        }
        FT_Done_Face(face);
    }
    return nullptr;
}

// The face a character is drawn from: the main face where it has it, else the first of the files given
// that has it, or the font folders' face for it.
FT_Face FaceWith(uint32_t codePoint) {
    if (!g.pinned && !FT_Get_Char_Index(g.faces[0].face, codePoint)) return FolderFaceWith(codePoint);
    for (const Face& f : g.faces)
        if (FT_Get_Char_Index(f.face, codePoint)) return f.face;
    return nullptr;
}

bool IsMainFaceFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, kMainFaceFile) == 0;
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
        g.folderFiles = FontFolders_Files(FontFolders_Standard());
        for (const std::string& file : g.folderFiles)
            if (IsMainFaceFile(file) && OpenFace(file, 0)) break;
        if (g.faces.empty()) FolderFaceWith('a');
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
    if (const FT_Face face = FaceWith(codePoint))
        if (std::optional<DialogGlyph> glyph = Render(face, FT_Get_Char_Index(face, codePoint)))
            return std::move(*glyph);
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
