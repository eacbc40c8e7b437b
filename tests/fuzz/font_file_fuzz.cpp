// Fuzz target for fonts added from font files (FreeType and the glyph cache).
//
// The first byte picks the size (1 to 64 points), the second the anti-aliasing switch (bit 0) and the
// starting edge of the cache texture (32 to 536 pixels, so small caches evict); the rest is written as
// a font file in a private save area and added as a font. When the font is usable, the glyphs of every
// code of the input (bytes as code points, then pairs of bytes as 16-bit code points) are looked up
// across changing frames, each placed glyph checked to lie inside its cell and the texture, and texts
// measured; then the font is deleted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/gpu/textures.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/font.h"
#include "engine/render/font_raster.h"
#include "engine/render/font_table.h"
#include "engine/storage/save_area.h"
#include "tests/fuzz/fuzz_save_area.h"

namespace {

int32_t g_pageSize = 1024;
int32_t PageSize() { return g_pageSize; }

void CheckGlyph(const CFontTW& font, const FontGlyph& g) {
    if (g.x == -1 && g.y == -1) return;
    const GlyphCache& cache = font.raster->cache;
    if (g.codePoint == 32 && g.x == 0 && g.y == 0 && g.width == 0 && g.height == 0) return; // never rendered
    if (g.x < 2 || g.y < 2 || g.width < 0 || g.height < 0 || g.width > cache.cellWidth || g.height > cache.cellHeight ||
        g.x + cache.cellWidth > cache.texture->width || g.y + cache.cellHeight > cache.texture->height)
    {
        std::fprintf(stderr, "glyph %u at %d,%d size %dx%d; cells %dx%d; texture %dx%d\n", g.codePoint, g.x, g.y,
                     g.width, g.height, cache.cellWidth, cache.cellHeight, cache.texture->width, cache.texture->height);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSaveArea_Make();
    Font_Init();
    FontRaster_SetPageSizeReader(PageSize);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    FuzzSaveArea_Reset();
    const float points = static_cast<float>(1 + data[0] % 64);
    Font_SetAddAntialias((data[1] & 1) != 0);
    g_pageSize = 32 + 2 * (data[1] >> 1);
    if (!LoadSave_WriteSaveFile("fuzz.ttf", data + 2, size - 2)) return 0;

    const int32_t index = Font_Add("fuzz.ttf", points, false, false, 32, 127);
    if (index < 0) return 0;
    CFontTW* font = Font_Data(index);
    if (!font || !font->IsValid() || !font->raster) std::abort();
    for (size_t i = 1; i < font->glyphs.size(); ++i)
        if (font->glyphs[i - 1].codePoint > font->glyphs[i].codePoint) std::abort();

    std::vector<uint32_t> text;
    for (size_t i = 2; i < size && text.size() < 4096; ++i) text.push_back(data[i]);
    for (size_t i = 2; i + 1 < size && text.size() < 8192; i += 2) text.push_back(data[i] | data[i + 1] << 8);
    for (size_t i = 0; i < text.size(); ++i) {
        FontRaster_SetFrameForTest(static_cast<int64_t>(i / 16));
        if (const FontGlyph* g = font->GetGlyph(text[i])) CheckGlyph(*font, *g);
    }
    text.push_back(0);
    (void)font->GetTextWidth(text.data());
    for (const FontGlyph& g : font->glyphs) CheckGlyph(*font, g);
    FontRaster_SetFrameForTest(-1);
    if (!Font_Delete(index)) std::abort();
    return 0;
}
