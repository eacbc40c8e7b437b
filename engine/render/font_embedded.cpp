// The embedded font: the default font of version-2 games, built from its description record
// (engine/render/embedded_font.h) with a texture page of its own made from the description's PNG image
// and an entry covering the whole page.
#include <memory>

#include "engine/gpu/texture_pages.h"
#include "engine/render/embedded_font.h"
#include "engine/render/font.h"

void CFontTW::CreateFromDescription() {
    Clear();
    const EmbeddedFontDescription& d = EmbeddedFont_Description();
    const int32_t id = d.png ? TexturePage_CreateFromFileData(d.png, d.pngSize, false) : -1;
    const TexturePage* page = Texture_GetPage(id);
    if (!page) {
        Texture_Free(id);
        valid = false;
        return;
    }
    name = d.typefaceName ? d.typefaceName : "";
    size = static_cast<float>(d.size);
    bold = d.bold;
    italic = d.italic;
    first = d.range & 0xFFFF;
    if ((d.range >> 16) & 0xFF) charset = (d.range >> 16) & 0xFF;
    if (d.range >> 24) antialias = static_cast<int32_t>(d.range >> 24) - 1;
    last = d.last;
    xscale = d.xscale;
    yscale = d.yscale;
    glyphs.resize(static_cast<size_t>(d.glyphCount));
    for (int32_t i = 0; i < d.glyphCount; ++i) {
        const EmbeddedFontGlyph& in = d.glyphs[i];
        FontGlyph& g = glyphs[static_cast<size_t>(i)];
        g.codePoint = in.codePoint;
        g.x = in.x, g.y = in.y, g.width = in.width, g.height = in.height;
        g.shift = in.shift, g.offset = in.offset;
        for (int16_t k = 0; in.kerning && k < in.kerningCount; ++k)
            g.kerning.push_back({static_cast<uint16_t>(in.kerning[2 * k]), in.kerning[2 * k + 1]});
    }
    SortGlyphs();
    ownTextureId = id;
    const int16_t w = page->width, h = page->height;
    ownedEntry = std::make_unique<TexturePageEntry>(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(id)});
    entry = ownedEntry.get();
    textureWidth = w;
    textureHeight = h;
}
