// Writes the embedded font's description as C++ source: the glyphs of U+0020 to U+007F of a font file
// rendered anti-aliased at 11 points (96 dpi), white with the coverage in alpha, laid out row by row
// in a 256 x 128 page with two clear texels between glyphs, and the page as PNG data. Every glyph
// rectangle is one line high, the glyph drawn at its place below the line's top, so the rectangle is
// drawn at the pen's x plus the glyph's offset and the line's y.
//
// The output depends only on the font file (and the FreeType and zlib builds): running the tool again
// gives the same bytes.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/gpu/image_png_write.h"

namespace {

constexpr int kPageWidth = 256, kPageHeight = 128;
constexpr int kFirst = 32, kLast = 127;
constexpr int kPointSize = 11;
constexpr int kGap = 2;

int Ceil26(long v) { return static_cast<int>((v + 63) >> 6); }

struct Glyph {
    int code, x, y, width, height, shift, offset;
};

bool Fail(const char* what, const char* detail = "") {
    std::fprintf(stderr, "dorevu-embedded-font: %s%s\n", what, detail);
    return false;
}

bool Build(const char* fontPath, std::vector<Glyph>* glyphs, std::vector<uint8_t>* png) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return Fail("cannot start FreeType");
    FT_Face face = nullptr;
    bool ok = false;
    if (FT_New_Face(library, fontPath, 0, &face)) {
        Fail("cannot open ", fontPath);
    } else if (FT_Set_Char_Size(face, 0, kPointSize * 64, 96, 96) || FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
        Fail("cannot set the size or the Unicode map of ", fontPath);
    } else {
        const int ascender = Ceil26(face->size->metrics.ascender);
        // One line: the size's height, or more when a glyph reaches further down (the underscore).
        int lineHeight = Ceil26(face->size->metrics.height);
        for (int code = kFirst; code <= kLast; ++code) {
            const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
            if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
                lineHeight = std::max(lineHeight, ascender - face->glyph->bitmap_top +
                                                      static_cast<int>(face->glyph->bitmap.rows));
        }
        std::vector<uint8_t> rgba(static_cast<size_t>(kPageWidth) * kPageHeight * 4, 0);
        for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
        int penX = kGap / 2 + 1, penY = kGap / 2 + 1;
        ok = true;
        for (int code = kFirst; code <= kLast && ok; ++code) {
            Glyph g{code, 0, 0, 0, lineHeight, Ceil26(face->size->metrics.max_advance), 0};
            const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
            // A character the face lacks (U+007F) is an empty glyph one advance wide.
            const FT_Bitmap* bitmap = nullptr;
            int top = 0;
            if (index != 0) {
                if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
                    ok = Fail("cannot render a glyph of ", fontPath);
                    break;
                }
                const FT_GlyphSlot slot = face->glyph;
                g.shift = Ceil26(slot->metrics.horiAdvance);
                g.offset = slot->bitmap_left;
                g.width = static_cast<int>(slot->bitmap.width);
                bitmap = &slot->bitmap;
                top = ascender - slot->bitmap_top;
            }
            if (penX + g.width + 1 > kPageWidth) {
                penX = kGap / 2 + 1;
                penY += lineHeight + kGap;
            }
            if (penY + lineHeight + 1 > kPageHeight) {
                ok = Fail("the glyphs do not fit the page");
                break;
            }
            g.x = penX, g.y = penY;
            for (int row = 0; bitmap && row < static_cast<int>(bitmap->rows); ++row) {
                const int y = top + row;
                if (y < 0 || y >= lineHeight) continue;
                const uint8_t* src = bitmap->buffer + static_cast<ptrdiff_t>(row) * bitmap->pitch;
                for (int col = 0; col < g.width; ++col)
                    rgba[(static_cast<size_t>(penY + y) * kPageWidth + penX + col) * 4 + 3] = src[col];
            }
            penX += g.width + kGap;
            glyphs->push_back(g);
        }
        ok = ok && PNG_EncodeToMemory(rgba.data(), kPageWidth, kPageHeight, png);
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

std::string Source(const std::vector<Glyph>& glyphs, const std::vector<uint8_t>& png) {
    std::string s;
    char line[256];
    s += "// Written by tools/embedded_font from DejaVu Sans Mono Bold (fonts-dejavu-core). Do not edit.\n";
    s += "#include \"engine/render/embedded_font.h\"\n\nnamespace {\n\n";
    s += "// x, y, width, height, shift, offset of each glyph on the page.\n";
    s += "const EmbeddedFontGlyph kGlyphs[] = {\n";
    for (const Glyph& g : glyphs) {
        std::snprintf(line, sizeof line, "    {%d, %d, %d, %d, %d, %d, %d, 0, nullptr},\n", g.code, g.x, g.y, g.width,
                      g.height, g.shift, g.offset);
        s += line;
    }
    s += "};\n\nconst uint8_t kPage[] = {";
    for (size_t i = 0; i < png.size(); ++i) {
        std::snprintf(line, sizeof line, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", png[i]);
        s += line;
    }
    s += "\n};\n\n} // namespace\n\n";
    s += "const EmbeddedFontDescription& EmbeddedFont_Description() {\n";
    s += "    static const EmbeddedFontDescription description = {\n";
    std::snprintf(line, sizeof line, "        \"__embedded_font\", \"DejaVu Sans Mono\", %d, true, false,\n", kPointSize);
    s += line;
    std::snprintf(line, sizeof line, "        0x%08xu, %d, 1.0f, 1.0f,\n", kFirst | (1u << 16) | (3u << 24), kLast);
    s += line;
    std::snprintf(line, sizeof line, "        %d, kGlyphs, 0, %zu, kPage,\n", static_cast<int>(glyphs.size()), png.size());
    s += line;
    s += "    };\n    return description;\n}\n";
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dorevu-embedded-font <font file> <output .cpp>\n");
        return 2;
    }
    std::vector<Glyph> glyphs;
    std::vector<uint8_t> png;
    if (!Build(argv[1], &glyphs, &png)) return 1;
    const std::string source = Source(glyphs, png);
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) return Fail("cannot write ", argv[2]), 1;
    const bool written = std::fwrite(source.data(), 1, source.size(), out) == source.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
