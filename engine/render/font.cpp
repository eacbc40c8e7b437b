/*
 * Holds a font as glyph records sorted by code point and draws zero-terminated lines of 32-bit
 * characters with it. The pixels come from the frames of a sprite, from a texture page entry or
 * from the font's own texture, and drawing tries them in that order. CreateFromSprite and
 * CreateDebugFont start from Clear and leave the glyphs sorted, which the lookup depends on.
 * Drawing moves a pen along the text: GetGlyph finds the record, a quad or sprite frame is drawn,
 * and the pen advances by the glyph's shift along the line's angle.
 */
#include "engine/render/font.h"

#include <algorithm>
#include <cmath>

#include "engine/base/utf8.h"
#include "engine/gpu/colour.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"

CFontTW::CFontTW() { Clear(); }

CFontTW::~CFontTW() { Clear(); }

// Releases what the font owns and puts the start values back, so a font can be built again in the
// same object. It runs first in both Create methods, so whatever they set must come after it.
void CFontTW::Clear() {
    name.clear();
    glyphs.clear();
    glyphs.shrink_to_fit();
    raster.reset();
    if (ownedEntry) {
        // The handle is dropped while the entry still exists, because it is looked up by the
        // entry's address.
        TextureHandle_Forget(ownedEntry.get());
        ownedEntry.reset();
    }
    // May have pointed at the owned entry just destroyed, so it must not outlive it.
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
    // The id goes back to -1 so that a later Clear does not free the same texture twice.
    ownTextureId = -1;
}

// Must run after glyphs are added or changed, since GlyphIndex searches by halving. The sort is
// stable, so of two records with the same code point the earlier one stays first and is the one
// found. The line height becomes that of the tallest glyph, or 0 with no glyphs.
void CFontTW::SortGlyphs() {
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.codePoint < b.codePoint; });
    lineHeight = 0;
    for (const FontGlyph& g : glyphs) lineHeight = std::max<int32_t>(lineHeight, g.height);
}

int32_t CFontTW::GlyphIndex(uint32_t codePoint) const {
    // Glyph records hold 16-bit code points, so nothing above that range can match.
    if (codePoint > 0xFFFF) return -1;
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), codePoint,
                               [](const FontGlyph& g, uint32_t c) { return g.codePoint < c; });
    if (it == glyphs.end() || it->codePoint != codePoint) return -1;
    return static_cast<int32_t>(it - glyphs.begin());
}

// Falls back to the glyph of U+25AF when the character is missing, and gives null when the font
// lacks that too, so callers must check. The pointer is into the glyph vector and ends with the
// next rebuild of it.
FontGlyph* CFontTW::GetGlyph(uint32_t codePoint) {
    int32_t i = GlyphIndex(codePoint);
    if (i < 0 && codePoint != 0x25AF) i = GlyphIndex(0x25AF);
    if (i < 0) return nullptr;
    FontGlyph& g = glyphs[static_cast<size_t>(i)];
    // A rasterised font fills its cache on demand, so a mere lookup, even for measuring, can
    // change the glyph record.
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
        // The running width is cut to a whole number after every glyph, not once at the end. With
        // a shift of 7 and a scale of 1.5, two glyphs measure 10 and then 20, although the exact
        // sum is 21.
        w = static_cast<int32_t>(static_cast<float>(g->shift) * xscale + static_cast<float>(w));
    }
    return w;
}

// The result is a handle when the font has a page entry, and otherwise the id of its own texture,
// which is -1 when there is none.
int32_t CFontTW::GetTexture() const {
    if (entry) return TextureHandle_Of(entry);
    return ownTextureId;
}

// Builds a font whose glyphs are the frames of a sprite: the n-th character of the UTF-8 map is
// drawn with the n-th frame. The glyph's width field holds the frame number here, not a width, and
// the drawing methods rely on that. Without a usable first frame the font is marked invalid and
// stays empty.
void CFontTW::CreateFromSprite(int32_t spriteIndex, const char* map, bool proportional, int32_t separation) {
    Clear();
    CSprite* s = Sprite_Data(spriteIndex);
    if (!s || s->entries.empty() || !s->Entry(0)) {
        valid = false;
        return;
    }
    std::vector<uint32_t> codes;
    for (const char* p = map ? map : ""; *p;) codes.push_back(Utf8_Decode(&p) & 0xFFFF);
    const size_t frames = static_cast<size_t>(std::max(s->frameCount, 0));
    // Characters beyond the last frame are dropped; frames beyond the last character go unused.
    codes.resize(std::min(codes.size(), frames));
    bool hasSpace = false;
    for (uint32_t c : codes) hasSpace |= c == 0x20;
    // A map without a space gets one extra glyph for it, so that text can still be spaced.
    const size_t count = codes.size() + (hasSpace ? 0 : 1);
    glyphs.assign(count, FontGlyph{});
    int32_t widest = -999;
    for (size_t j = 0; j < count; ++j) {
        FontGlyph& g = glyphs[j];
        const bool added = j >= codes.size();
        g.codePoint = static_cast<uint16_t>(added ? 0x20 : codes[j]);
        g.width = static_cast<int16_t>(j);
        g.height = static_cast<int16_t>(s->height);
        int32_t left = 0, right = s->width;
        // Proportional spacing takes the used part of the frame instead of the full sprite width.
        // With a used part starting at 4 and 20 wide, and a separation of 2, the shift is 2 + 24 -
        // 4 = 22 and the offset -4, which pulls the frame left so its visible part starts at the
        // pen.
        if (j < frames && proportional && s->kind != kSpriteVector) {
            if (const TexturePageEntry* e = s->Entry(static_cast<int32_t>(j))) {
                left = e->targetX;
                right = left + e->targetWidth;
            }
        }
        g.shift = static_cast<int16_t>(separation + right - left);
        g.offset = static_cast<int16_t>(-left);
        if (!added && g.codePoint != 0x20) widest = std::max<int32_t>(widest, g.shift);
    }
    // The added space is as wide as the widest other glyph. This has to come before the sort, as
    // the space is the last element only until then.
    if (!hasSpace) glyphs.back().shift = static_cast<int16_t>(widest);
    // An index of 0 or more is what sends the drawing methods down their sprite path.
    sprite = spriteIndex;
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.codePoint < b.codePoint; });
    lineHeight = s->height;
    first = glyphs.front().codePoint;
    last = static_cast<int32_t>(first + glyphs.size());
}

namespace {

constexpr int kTriangleList = 4;
constexpr float kDegreesToRadians = 0.017453292f;

uint32_t Merge(uint32_t a, uint32_t b, double t) { return Colour_Merge(a, b, t); }

} // namespace

// Null means there is nothing to draw from, and then the two texel sizes are left unwritten.
GRTexture* CFontTW::PageTexture(float* texelW, float* texelH) const {
    const int id = entry ? entry->texture : ownTextureId;
    if (id < 0) return nullptr;
    const TexturePage* page = Texture_GetPage(id);
    if (!page || !page->texture) return nullptr;
    *texelW = page->texelWidth;
    *texelH = page->texelHeight;
    return page->texture;
}

// Writes one glyph as two triangles into the vertex batch, with the corners already placed by the
// caller. False means the batch gave no room, and nothing was written.
bool CFontTW::WriteGlyph(GRTexture* texture, float texelW, float texelH, const FontGlyph& g, const float* xs,
                         const float* ys, uint32_t colour, float alpha) const {
    auto* v = static_cast<QuadVertex*>(VertexBatch_Alloc(kTriangleList, texture, kVertexFormatTextured, 6));
    if (!v) return false;
    const float p = texelPadding;
    // The box takes in one texel around the glyph on every side: a glyph at x 20 with width 8 is
    // read from 19 to 29. The callers enlarge the drawn quad by the same border, so the glyph
    // keeps its size.
    const float ax = static_cast<float>(g.x - 1), ay = static_cast<float>(g.y - 1);
    const float aw = static_cast<float>(g.width + 2), ah = static_cast<float>(g.height + 2);
    float u0, v0, u1, v1;
    if (entry) {
        // Glyph positions are relative to the entry, so its place on the page is added before
        // scaling to texture coordinates.
        u0 = (entry->sourceX + ax - p) * texelW;
        v0 = (entry->sourceY + ay - p) * texelH;
        u1 = (entry->sourceX + ax + aw + p) * texelW;
        v1 = (entry->sourceY + ay + ah + p) * texelH;
    } else {
        u0 = ax * texelW;
        v0 = ay * texelH;
        u1 = (ax + aw) * texelW;
        v1 = (ay + ah) * texelH;
    }
    const QuadColours c = Draw_GetQuadColours(colour & 0xFFFFFFu, alpha);
    const float z = Draw_GetDepth();
    // Corners: top-left, top-right, bottom-right, bottom-left.
    const QuadVertex tl{u0, v0, c.c[0], xs[0], ys[0], z};
    const QuadVertex tr{u1, v0, c.c[1], xs[1], ys[1], z};
    const QuadVertex br{u1, v1, c.c[2], xs[2], ys[2], z};
    const QuadVertex bl{u0, v1, c.c[3], xs[3], ys[3], z};
    // The two triangles share the diagonal from top-left to bottom-right.
    v[0] = tl;
    v[1] = tr;
    v[2] = br;
    v[3] = br;
    v[4] = bl;
    v[5] = tl;
    return true;
}

void CFontTW::DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
    DrawLineScaled(x, y, text, xscale, yscale, 0.0f, colour, alpha, false);
}

void CFontTW::DrawLineTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                  uint32_t colour, float alpha) {
    DrawLineScaled(x, y, text, sx, sy, angle, colour, alpha, true);
}

// Shared by the plain and the transformed line. Angles are in degrees and y grows downwards, so at
// 90 degrees an advance of 10 leaves x alone and lowers y by 10: the line runs up the screen.
void CFontTW::DrawLineScaled(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                             uint32_t colour, float alpha, bool transformed) {
    if (!text) return;
    // Angles below a thousandth of a degree count as none, which keeps the quads aligned to the
    // axes.
    const bool rotated = transformed && std::fabs(angle) >= 0.001f;
    float s = 0.0f, c = 1.0f;
    if (rotated) {
        const float t = angle * kDegreesToRadians;
        s = std::sin(t);
        c = std::cos(t);
        // The ascender offset follows the turned line: at 0 degrees it moves the start up, at 90
        // degrees to the left.
        x -= s * sy * static_cast<float>(ascenderOffset);
        y -= c * sy * static_cast<float>(ascenderOffset);
    } else {
        y -= static_cast<float>(ascenderOffset) * sy;
    }
    if (sprite >= 0) {
        CSprite* spr = Sprite_Data(sprite);
        if (!spr) return;
        for (; *text; ++text) {
            const FontGlyph* g = GetGlyph(*text);
            if (!g) continue;
            // A space only moves the pen, even when the map gave it a frame.
            if (g->codePoint != 0x20) {
                const float ox = static_cast<float>(g->offset) * sx;
                spr->Draw(static_cast<float>(g->width), x + ox * c, y - ox * s, sx, sy, transformed ? angle : 0.0f,
                          colour & 0xFFFFFFu, alpha);
            }
            const float adv = static_cast<float>(g->shift) * sx;
            x += adv * c;
            y -= adv * s;
        }
        return;
    }
    float tw = 0.0f, th = 0.0f;
    GRTexture* texture = PageTexture(&tw, &th);
    if (!texture) return;
    const float p = texelPadding;
    for (; *text; ++text) {
        FontGlyph* g = GetGlyph(*text);
        if (!g) continue;
        // A rasterised glyph may have been placed (and its page rewritten) by the lookup.
        const float w = static_cast<float>(g->width + 2) * sx, h = static_cast<float>(g->height + 2) * sy;
        float xs[4], ys[4];
        if (!rotated) {
            // The transformed line scales the one-texel border with the glyph, while the plain
            // line keeps it at one unit. With an offset of 2 and a scale of 2, the left edge is x
            // + 2 when transformed and x + 3 when plain.
            const float left = transformed ? x + static_cast<float>(g->offset - 1) * sx
                                           : x + static_cast<float>(g->offset) * sx - 1.0f;
            const float top = transformed ? y - sy : y - 1.0f;
            const float right = left + w, bottom = top + h;
            xs[0] = left - p, ys[0] = top - p;
            xs[1] = right + p, ys[1] = top - p;
            xs[2] = right + p, ys[2] = bottom + p;
            xs[3] = left - p, ys[3] = bottom + p;
        } else {
            const float ox = static_cast<float>(g->offset) * sx;
            // The first point is the glyph's top-left corner and the second lies along the line
            // from it; dx and dy then lead from the top edge to the bottom one. At 90 degrees that
            // step is (h, 0), so the foot of the glyph points right.
            const float p0x = x + ox * c - 1.0f, p0y = y - ox * s + 1.0f;
            const float p1x = p0x + w * c, p1y = p0y - w * s;
            const float dx = h * s, dy = h * c;
            xs[0] = p0x - p, ys[0] = p0y - p;
            xs[1] = p1x - p, ys[1] = p1y - p;
            xs[2] = p1x + dx + p, ys[2] = p1y + dy + p;
            xs[3] = p0x + dx + p, ys[3] = p0y + dy + p;
        }
        // With no room in the batch the rest of the line is given up.
        if (!WriteGlyph(texture, tw, th, *g, xs, ys, colour, alpha)) return;
        const float adv = static_cast<float>(g->shift) * sx;
        x += adv * c;
        y -= adv * s;
    }
}

void CFontTW::DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) {
    DrawLineGradient(x, y, text, xscale, yscale, 0.0f, c1, c2, c3, c4, alpha, false);
}

void CFontTW::DrawLineTransformedColour(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    DrawLineGradient(x, y, text, sx, sy, angle, c1, c2, c3, c4, alpha, true);
}

// Draws a line with a colour at each corner: c1 top-left, c2 top-right, c3 bottom-right, c4
// bottom-left. Every glyph gets the blends found at its own left and right edges, so neighbours
// meet in the same colour.
void CFontTW::DrawLineGradient(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t c1,
                               uint32_t c2, uint32_t c3, uint32_t c4, float alpha, bool transformed) {
    if (!text) return;
    float s = 0.0f, c = 1.0f, t = 0.0f;
    if (transformed) {
        // The page drawing calls below take this angle in radians, while the sprite call takes the
        // original degrees.
        t = angle * kDegreesToRadians;
        s = std::sin(t);
        c = std::cos(t);
        x -= s * sy * static_cast<float>(ascenderOffset);
        y -= c * sy * static_cast<float>(ascenderOffset);
    } else {
        y -= static_cast<float>(ascenderOffset) * sy;
    }
    CSprite* spr = nullptr;
    if (sprite >= 0) {
        spr = Sprite_Data(sprite);
        // A sprite font whose sprite no longer exists draws nothing.
        if (!spr) return;
    }
    const bool textured = !spr && (entry || ownTextureId >= 0);
    if (!spr && !textured) return;
    // Colours that do not change along the line need no blending: a blend of a colour with itself is
    // its 24 bits at every point of the line, so neither the line's width nor the blends are made. (A
    // rasterised font measures first all the same: its measuring places glyphs in its cache in the
    // order the drawing expects.)
    const bool even = c1 == c2 && c4 == c3 && !raster;
    const double W = even ? 0.0 : static_cast<double>(GetTextWidth(text));
    double sum = 0.0;
    for (; *text; ++text) {
        FontGlyph* g = GetGlyph(*text);
        if (!g) continue;
        uint32_t tl = c1 & 0xFFFFFFu, tr = tl, br = c4 & 0xFFFFFFu, bl = br;
        if (!even) {
            // Uses the font's own scale, not sx, because the width it is divided by was measured
            // with that scale. Two glyphs of shift 10 at scale 1 make a width of 20, so the first
            // blends from 0 to 0.5 and the second from 0.5 to 1.
            const double step = static_cast<double>(g->shift) * xscale;
            // A line of zero width takes the left-hand colours throughout instead of dividing by
            // zero.
            const double t0 = W != 0.0 ? sum / W : 0.0, t1 = W != 0.0 ? (sum + step) / W : 0.0;
            sum += step;
            tl = Merge(c1, c2, t0), tr = Merge(c1, c2, t1);
            br = Merge(c4, c3, t1), bl = Merge(c4, c3, t0);
        }
        if (spr) {
            if (g->codePoint != 0x20) {
                const float ox = static_cast<float>(g->offset) * sx;
                // The width field is the frame number; the whole frame is drawn, with one colour
                // per corner.
                spr->DrawGeneral(g->width, 0.0f, 0.0f, static_cast<float>(spr->width), static_cast<float>(spr->height),
                                 x + ox * c, y - ox * s, sx, sy, transformed ? angle : 0.0f, tl, tr, br, bl, alpha);
            }
        } else {
            const float left = static_cast<float>(g->x - 1), top = static_cast<float>(g->y - 1);
            const float w = static_cast<float>(g->width + 2), h = static_cast<float>(g->height + 2);
            float px, py, gx = sx, gy = sy;
            if (transformed) {
                px = x + static_cast<float>(g->offset - 1) * sx;
                py = y - sy;
            } else {
                px = x + static_cast<float>(g->offset) - 1.0f;
                py = y - 1.0f;
                if (!entry) gx = gy = 1.0f;
            }
            if (entry)
                TPE_DrawGeneral(const_cast<TexturePageEntry*>(entry), left, top, w, h, px, py, gx, gy,
                                transformed ? t : 0.0f, tl, tr, br, bl, alpha);
            else
                Texture_DrawGeneral(ownTextureId, left, top, w, h, px, py, gx, gy, transformed ? t : 0.0f, tl, tr,
                                    br, bl, alpha);
        }
        const float adv = static_cast<float>(g->shift) * sx;
        x += adv * c;
        y -= adv * s;
    }
}

// Builds a font from a ready-made texture. The rects hold four bytes per character, in the order
// x, y, width, height, so the range 32 to 126 needs 95 x 4 = 380 bytes.
void CFontTW::CreateDebugFont(const uint8_t* rects, int32_t firstChar, int32_t lastChar, int32_t textureId) {
    Clear();
    name = "debug";
    size = 10.0f;
    first = static_cast<uint32_t>(firstChar);
    last = lastChar;
    antialias = 3;
    texelPadding = 0.5f;
    // A last character below the first gives an empty font rather than a negative count.
    const int32_t count = std::max(lastChar - firstChar + 1, 0);
    glyphs.assign(static_cast<size_t>(count), FontGlyph{});
    for (int32_t k = 0; k < count; ++k) {
        FontGlyph& g = glyphs[static_cast<size_t>(k)];
        const uint8_t* r = rects + 4 * k;
        g.codePoint = static_cast<uint16_t>(firstChar + k);
        g.x = r[0];
        g.y = r[1];
        g.width = r[2];
        g.height = r[3];
        // The pen advances by exactly the glyph's width, with no extra gap.
        g.shift = r[2];
        g.offset = 0;
    }
    SortGlyphs();
    // The font owns this entry but not the texture behind it: its own texture id stays -1, so
    // Clear removes the entry and leaves the texture to the caller.
    ownedEntry = std::make_unique<TexturePageEntry>(
        TexturePageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, static_cast<int16_t>(textureId)});
    entry = ownedEntry.get();
    textureWidth = 256;
    textureHeight = 128;
}
