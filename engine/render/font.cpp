#include "engine/render/font.h"

#include <algorithm>
#include <cmath>

#include "engine/gpu/texture_handles.h"

CFontTW::CFontTW() { Clear(); }

CFontTW::~CFontTW() { Clear(); }

void CFontTW::Clear() {
    name.clear();
    glyphs.clear();
    glyphs.shrink_to_fit();
    raster.reset();
    if (ownedEntry) {
        TextureHandle_Forget(ownedEntry.get());
        ownedEntry.reset();
    }
    entry = nullptr;
    if (ownTextureId >= 0) Texture_Free(ownTextureId);
    ownTextureId = -1;
    size = 12.0f;
    ascenderOffset = 0;
    first = 32;
    last = 128;
    xscale = yscale = 1.0f;
    texelPadding = 0.0f;
    bold = italic = false;
    valid = true;
    sprite = -1;
    lineHeight = 0;
    textureWidth = textureHeight = 0;
}

void CFontTW::FreeTexture() {
    if (ownTextureId >= 0) Texture_Free(ownTextureId);
    ownTextureId = -1;
}

void CFontTW::SortGlyphs() {
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.codePoint < b.codePoint; });
    lineHeight = 0;
    for (const FontGlyph& g : glyphs) lineHeight = std::max<int32_t>(lineHeight, g.height);
}

int32_t CFontTW::GlyphIndex(uint32_t codePoint) const {
    if (codePoint > 0xFFFF) return -1;
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), codePoint,
                               [](const FontGlyph& g, uint32_t c) { return g.codePoint < c; });
    if (it == glyphs.end() || it->codePoint != codePoint) return -1;
    return static_cast<int32_t>(it - glyphs.begin());
}

FontGlyph* CFontTW::GetGlyph(uint32_t codePoint) {
    int32_t i = GlyphIndex(codePoint);
    if (i < 0 && codePoint != 0x25AF) i = GlyphIndex(0x25AF);
    if (i < 0) return nullptr;
    FontGlyph& g = glyphs[static_cast<size_t>(i)];
    if (raster) TouchRasterGlyph(g);
    return &g;
}

int32_t CFontTW::GetShift(uint32_t codePoint) {
    const FontGlyph* g = GetGlyph(codePoint);
    return g ? g->shift : 0;
}

int32_t CFontTW::GetLineHeight() const { return static_cast<int32_t>(static_cast<float>(lineHeight) * yscale); }

int32_t CFontTW::GetTextWidth(const uint32_t* text) {
    if (!text) return 0;
    int32_t w = 0;
    for (; *text; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (!g) continue;
        w = static_cast<int32_t>(static_cast<float>(g->shift) * xscale + static_cast<float>(w));
    }
    return w;
}

int32_t CFontTW::GetTexture() const {
    if (entry) return TextureHandle_Of(entry);
    return ownTextureId;
}

void CFontTW::CreateFromSprite(int32_t, const char*, bool, int32_t) { valid = false; }

void CFontTW::DrawLine(float, float, const uint32_t*, uint32_t, float) {}
void CFontTW::DrawLineColour(float, float, const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, float) {}
void CFontTW::DrawLineTransformed(float, float, const uint32_t*, float, float, float, uint32_t, float) {}
void CFontTW::DrawLineTransformedColour(float, float, const uint32_t*, float, float, float, uint32_t, uint32_t,
                                        uint32_t, uint32_t, float) {}
