/*
 * Turns draws of whole pages, parts of pages and page entries into textured vertices in the vertex
 * batch. A draw looks up its page, works out corner colours, places the corners about an anchor
 * with Placer and writes two triangles, mostly through WriteRect and WriteQuad; the tiled draws
 * write their vertices directly. Functions given a texture id or an entry return false when it
 * names no page, and the tiled ones also when their step or scale is unusable. A batch that gives
 * no vertices still counts as drawn. Some draws replace empty sizes in the shared page or entry,
 * and later draws see the new values.
 */
#include "engine/gpu/textured_quads.h"

#include <algorithm>
#include <cmath>

#include "engine/core/number_conversion.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"

namespace {

constexpr int kTriangleList = 4;
constexpr int kTriangleFan = 6;
// Angles are in radians. One of 0.001 shifts the far end of a 1000 pixel edge by about one pixel;
// anything smaller is drawn straight, without the rotation arithmetic.
constexpr float kThreshold = 0.001f;
constexpr float kFineThreshold = 0.0001f;

// Null until TPE_SetTiledFallbackQuery is called, and null means that TPE_DrawTiled does its own
// tiling.
bool (*g_tiledFallback)() = nullptr;

// alpha x 255 truncated, then clamped (NaN and values beyond the integers truncate to the integer
// indefinite value, and so give 0).
uint32_t AlphaTruncated(float alpha) {
    // An alpha of 0.5 gives 127.5 and so 127 here, while AlphaRounded gives 128; the two are not
    // interchangeable if pixels must stay the same.
    const int32_t a = Real_TruncateToInt32(alpha * 255.0f);
    return static_cast<uint32_t>(a > 255 ? 255 : a < 0 ? 0 : a);
}

// alpha x 255 clamped, then rounded to nearest (ties to even); NaN gives 0.
uint32_t AlphaRounded(float alpha) {
    const float scaled = alpha * 255.0f;
    // Tested first because std::clamp does not turn NaN into a number, and converting NaN to an
    // integer is undefined.
    if (std::isnan(scaled)) return 0;
    return static_cast<uint32_t>(std::nearbyint(std::clamp(scaled, 0.0f, 255.0f)));
}

// Whatever the colour holds in its top byte is dropped, so a caller's colour cannot carry its own
// alpha.
uint32_t WithAlpha(uint32_t colour, uint32_t alphaByte) { return (colour & 0xFFFFFFu) | (alphaByte << 24); }

// Places corner offsets about an anchor, turned by the angle unless it is below the threshold.
struct Placer {
    float x, y, s = 0.0f, c = 1.0f;
    bool rotate = false;
    Placer(float ax, float ay, float angle, float threshold) : x(ax), y(ay) {
        if (std::fabs(angle) >= threshold) {
            rotate = true;
            s = static_cast<float>(std::sin(static_cast<double>(angle)));
            c = static_cast<float>(std::cos(static_cast<double>(angle)));
        }
    }
    // With a quarter turn the offset (10, 0) lands at (x, y - 10). With y growing downward that is
    // above the anchor, so positive angles turn counter-clockwise on screen.
    void At(float px, float py, float* outX, float* outY) const {
        if (rotate) {
            *outX = x + c * px + s * py;
            *outY = y - s * px + c * py;
        } else {
            *outX = x + px;
            *outY = y + py;
        }
    }
};

struct Corner {
    float x, y, u, v;
    uint32_t colour;
};

void Put(QuadVertex* v, const Corner& c, float z) { *v = {c.u, c.v, c.colour, c.x, c.y, z}; }

// Can return null, which callers must check before writing. The n vertices have to be filled
// completely, as they are already part of the batch.
QuadVertex* Alloc(GRTexture* texture, int type, int n) {
    return static_cast<QuadVertex*>(VertexBatch_Alloc(type, texture, kVertexFormatTextured, n));
}

// TL, TR, BR, BR, BL, TL.
void WriteQuad(GRTexture* texture, const Corner& tl, const Corner& tr, const Corner& br, const Corner& bl) {
    QuadVertex* v = Alloc(texture, kTriangleList, 6);
    if (!v) return;
    const float z = Draw_GetDepth();
    Put(v + 0, tl, z), Put(v + 1, tr, z), Put(v + 2, br, z);
    Put(v + 3, br, z), Put(v + 4, bl, z), Put(v + 5, tl, z);
}

// The rectangle (l, t)-(r, b) of offsets from the placer's anchor with texture rectangle and colours.
void WriteRect(GRTexture* texture, const Placer& p, float l, float t, float r, float b, float uL, float vT, float uR,
               float vB, const uint32_t c[4]) {
    // Corner colours run clockwise from the top left: c[0] top left, c[1] top right, c[2] bottom
    // right, c[3] bottom left.
    Corner tl{0, 0, uL, vT, c[0]}, tr{0, 0, uR, vT, c[1]}, br{0, 0, uR, vB, c[2]}, bl{0, 0, uL, vB, c[3]};
    p.At(l, t, &tl.x, &tl.y);
    p.At(r, t, &tr.x, &tr.y);
    p.At(r, b, &br.x, &br.y);
    p.At(l, b, &bl.x, &bl.y);
    WriteQuad(texture, tl, tr, br, bl);
}

// The entry's page, or null when its texture id names none.
TexturePage* PageOf(const TexturePageEntry* e) { return e ? Texture_GetPage(e->texture) : nullptr; }

struct SourceRect {
    float uL, vT, uR, vB;
};

// The edges are summed as integers before scaling: sourceX 64 and sourceWidth 32 on a page 256
// wide give 0.25 to 0.375. The source size is used here while callers place the target size, so an
// entry stored smaller than it is shown gets stretched.
SourceRect SourceOf(const TexturePageEntry& e, const TexturePage& page) {
    return {e.sourceX * page.texelWidth, e.sourceY * page.texelHeight,
            static_cast<float>(e.sourceX + e.sourceWidth) * page.texelWidth,
            static_cast<float>(e.sourceY + e.sourceHeight) * page.texelHeight};
}

void Fill(uint32_t c[4], uint32_t value) { c[0] = c[1] = c[2] = c[3] = value; }

void CopyColours(uint32_t c[4], const QuadColours& q) { std::copy(q.c, q.c + 4, c); }

// Moves the anchor past the part of the rectangle left of and above what the entry holds; returns the
// offsets (l, t) of the rectangle inside the entry's target area.
void Crop(const TexturePageEntry& e, float left, float top, float xScale, float yScale, float s, float c,
          float* width, float* height, float* x, float* y, float* l, float* t) {
    *l = left - e.targetX;
    // With targetX 4 and left 1, l is -3: the first 3 columns were trimmed away and have no
    // pixels. A width of 20 becomes 17, l becomes 0, and an unturned draw at scale 2 moves its
    // anchor right by 6, so the remaining pixels stay where they would have been.
    if (*l < 0.0f) {
        const float d = -*l;
        *width -= d;
        *x += d * c * xScale;
        *y -= d * s * yScale;
        *l = 0.0f;
    }
    *t = top - e.targetY;
    // The same for rows, but the anchor moves down the turned vertical axis, which is why sine and
    // cosine change places.
    if (*t < 0.0f) {
        const float d = -*t;
        *height -= d;
        *x += d * s * xScale;
        *y += d * c * yScale;
        *t = 0.0f;
    }
}

// Where tiling along one axis starts: the tile the position falls on, moved to just before the area.
// Positions too far off to name a pixel are taken at the edge of the integers (NaN as none).
int FirstTile(float position, int step, float areaStart) {
    int64_t start = Real_TruncateToInt32(std::nearbyint(position));
    // The remainder takes the sign of start, so a negative position already lies within one step
    // before 0 and is kept. With step 32, position 70 leaves 6 and starts at -26, while -10 stays
    // -10.
    const int64_t r = start % step;
    start = r >= 1 ? r - step : r;
    const double area = std::clamp(static_cast<double>(areaStart), -2147483648.0, 2147483648.0);
    // Continuing from -26 with step 32 and an area starting at 100: the jump adds 2 steps to reach
    // 38, and the loop adds one more to reach 70. That tile spans 70 to 102 and so covers the
    // area's edge. The loop settles what the rounding down in the jump leaves over.
    if (static_cast<double>(start + step) < area) {
        // Straight to the tile before the area, however far off it lies.
        start += static_cast<int64_t>(std::floor((area - static_cast<double>(start + step)) / step)) * step;
        while (static_cast<double>(start + step) < area) start += step;
    }
    return static_cast<int>(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
}

} // namespace

void TPE_SetTiledFallbackQuery(bool (*query)()) { g_tiledFallback = query; }

bool Texture_DrawExt(int texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha) {
    TexturePage* page = Texture_GetPage(texture);
    if (!page) return false;
    // The substitute size is stored in the page, not just used for this draw: from then on the
    // page counts as 8 x 8, and 8 x 0.125 = 1 makes it show the whole texture.
    if (page->width == 0 || page->height == 0) {
        page->width = page->height = 8;
        page->texelWidth = page->texelHeight = 0.125f;
    }
    const float w = page->width, h = page->height;
    uint32_t c[4];
    Fill(c, WithAlpha(colour, AlphaTruncated(alpha)));
    // The origin becomes the anchor, so the image turns about it and lands with it on (x, y). An
    // origin of 16 at scale 2 on a page 32 wide gives offsets from -32 to 32.
    const float l = -xOrigin * xScale, t = -yOrigin * yScale;
    WriteRect(page->texture, Placer(x, y, angle, kThreshold), l, t, l + w * xScale, t + h * yScale, 0.0f, 0.0f,
              w * page->texelWidth, h * page->texelHeight, c);
    return true;
}

bool TPE_DrawExt(TexturePageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                 float angle, uint32_t colour, float alpha) {
    TexturePage* page = PageOf(e);
    if (!page) return false;
    uint32_t c[4];
    CopyColours(c, Draw_GetQuadColours(colour, alpha));
    // The origin is counted in the untrimmed image, so the trimmed offset is taken off it: origin
    // 16 with targetX 4 puts the left edge 12 scaled units before the anchor.
    const float l = -(xOrigin - e->targetX) * xScale, t = -(yOrigin - e->targetY) * yScale;
    // Written back to the entry, so an empty target size stays 1 for every later user of it.
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
    const SourceRect s = SourceOf(*e, *page);
    WriteRect(page->texture, Placer(x, y, angle, kThreshold), l, t, l + e->targetWidth * xScale,
              t + e->targetHeight * yScale, s.uL, s.vT, s.uR, s.vB, c);
    return true;
}

namespace {

// Texture_DrawPart and Texture_DrawGeneral: the page rectangle from (x, y) with corner colours c.
bool DrawPageRect(int texture, float left, float top, float width, float height, float x, float y, float xScale,
                  float yScale, float angle, float threshold, const uint32_t c[4]) {
    TexturePage* page = Texture_GetPage(texture);
    if (!page) return false;
    // The rectangle is not cut to the page, so its texture coordinates may run past the image.
    // There is no origin: the top left corner sits on (x, y) and is the point the rectangle turns
    // about.
    const float tw = page->texelWidth, th = page->texelHeight;
    WriteRect(page->texture, Placer(x, y, angle, threshold), 0.0f, 0.0f, width * xScale, height * yScale, left * tw,
              top * th, (left + width) * tw, (top + height) * th, c);
    return true;
}

} // namespace

bool Texture_DrawPart(int texture, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, float angle, uint32_t colour, float alpha) {
    uint32_t c[4];
    Fill(c, WithAlpha(colour, AlphaTruncated(alpha)));
    return DrawPageRect(texture, left, top, width, height, x, y, xScale, yScale, angle, kThreshold, c);
}

bool Texture_DrawGeneral(int texture, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, uint32_t colour4, float alpha) {
    const uint32_t a = AlphaTruncated(alpha);
    const uint32_t c[4] = {WithAlpha(colour1, a), WithAlpha(colour2, a), WithAlpha(colour3, a), WithAlpha(colour4, a)};
    // The finer threshold matters for tiny angles: 0.0005 turns the quad here but leaves it
    // straight in Texture_DrawPart.
    return DrawPageRect(texture, left, top, width, height, x, y, xScale, yScale, angle, kFineThreshold, c);
}

bool TPE_DrawPart(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                  float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    TexturePage* page = PageOf(e);
    if (!page) return false;
    const QuadColours q = Draw_GetQuadColours(colour, alpha);
    // Needed whatever the angle, because Crop moves the anchor along the turned axes before Placer
    // applies its threshold.
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    float l = 0.0f, t = 0.0f;
    Crop(*e, left, top, xScale, yScale, s, c, &width, &height, &x, &y, &l, &t);
    // Must follow Crop, which settles l and t. With a target width of 32, l = 10 and a width of
    // 40, the width becomes 22.
    if (l + width > e->targetWidth) width = e->targetWidth - l;
    if (t + height > e->targetHeight) height = e->targetHeight - t;
    // Nothing left to show counts as drawn. A target size of 0 also ends here, since the limits
    // above leave no positive width or height, and so never reaches the divisions below.
    if (width <= 0.0f || height <= 0.0f) return true;
    const float w = width * xScale, h = height * yScale;
    // Converts target units to page pixels. With a source 16 wide shown 32 wide the ratio is 0.5,
    // so l = 8 and width = 16 read from sourceX + 4 to sourceX + 12.
    const float rx = static_cast<float>(e->sourceWidth) / e->targetWidth;
    const float ry = static_cast<float>(e->sourceHeight) / e->targetHeight;
    const float uL = (e->sourceX + rx * l) * page->texelWidth, vT = (e->sourceY + ry * t) * page->texelHeight;
    const float uR = (e->sourceX + rx * l + rx * width) * page->texelWidth;
    const float vB = (e->sourceY + ry * t + ry * height) * page->texelHeight;
    const Placer p(x, y, angle, kThreshold);
    Corner tl{0, 0, uL, vT, q.c[0]}, tr{0, 0, uR, vT, q.c[1]}, br{0, 0, uR, vB, q.c[2]}, bl{0, 0, uL, vB, q.c[3]};
    p.At(0, 0, &tl.x, &tl.y);
    p.At(w, 0, &tr.x, &tr.y);
    p.At(w, h, &br.x, &br.y);
    p.At(0, h, &bl.x, &bl.y);
    QuadVertex* v = Alloc(page->texture, kTriangleList, 6);
    if (!v) return true;
    const float z = Draw_GetDepth();
    // These triangles meet along the top right to bottom left diagonal, whereas WriteQuad splits
    // from top left to bottom right. With differing corner colours the split shows in the blend.
    Put(v + 0, tl, z), Put(v + 1, tr, z), Put(v + 2, bl, z);
    Put(v + 3, tr, z), Put(v + 4, br, z), Put(v + 5, bl, z);
    return true;
}

bool TPE_DrawGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4, float alpha) {
    TexturePage* page = PageOf(e);
    if (!page) return false;
    const uint32_t a = AlphaRounded(alpha);
    uint32_t c[4] = {WithAlpha(colour1, a), WithAlpha(colour2, a), WithAlpha(colour3, a), WithAlpha(colour4, a)};
    // Bits 0 and 16 of each colour are replaced by the corner's number: neither for the top left,
    // bit 0 for the top right, bit 16 for the bottom right and both for the bottom left. The other
    // bits keep the colour and alpha set above.
    if (Draw_GetCornerId()) {
        c[0] &= ~0x10001u;
        c[1] = (c[1] & ~0x10000u) | 1u;
        c[2] = (c[2] & ~1u) | 0x10000u;
        c[3] |= 0x10001u;
    }
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float cs = static_cast<float>(std::cos(static_cast<double>(angle)));
    float l = 0.0f, t = 0.0f;
    Crop(*e, left, top, xScale, yScale, s, cs, &width, &height, &x, &y, &l, &t);
    width = std::min(width, static_cast<float>(e->targetWidth));
    height = std::min(height, static_cast<float>(e->targetHeight));
    const float uL = (e->sourceX + l) * page->texelWidth, vT = (e->sourceY + t) * page->texelHeight;
    const float uR = (e->sourceX + l + width) * page->texelWidth;
    const float vB = (e->sourceY + t + height) * page->texelHeight;
    const float w = width * xScale, h = height * yScale;
    const Placer p(x, y, angle, kFineThreshold);
    float x1, y1, x2, y2, x3, y3, x4, y4;
    p.At(0, 0, &x1, &y1);
    p.At(w, 0, &x2, &y2);
    p.At(w, h, &x3, &y3);
    p.At(0, h, &x4, &y4);
    // Placer has already turned the corners, so they go on as finished positions.
    return Texture_DrawCorners(page->texture, x1, y1, x2, y2, x3, y3, x4, y4, uL, vT, uR, vB, c[0], c[1], c[2], c[3]);
}

bool Texture_DrawSimple(int texture, float x, float y) {
    TexturePage* page = Texture_GetPage(texture);
    if (!page) return false;
    uint32_t c[4];
    // White leaves the texture's colours as they are; only the current draw alpha comes in.
    CopyColours(c, Draw_GetQuadColours(0xFFFFFFFFu, Draw_GetAlpha()));
    const float w = page->width, h = page->height;
    WriteRect(page->texture, Placer(x, y, 0.0f, kThreshold), 0.0f, 0.0f, w, h, 0.0f, 0.0f, w * page->texelWidth,
              h * page->texelHeight, c);
    return true;
}

bool TPE_DrawSimple(TexturePageEntry* e, float x, float y) {
    TexturePage* page = PageOf(e);
    if (!page) return false;
    uint32_t c[4];
    CopyColours(c, Draw_GetQuadColours(0xFFFFFFFFu, Draw_GetAlpha()));
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
    const SourceRect s = SourceOf(*e, *page);
    const float l = x + e->targetX, t = y + e->targetY;
    // The anchor is (0, 0) with no turn, so the offsets are the final positions themselves.
    WriteRect(page->texture, Placer(0.0f, 0.0f, 0.0f, kThreshold), l, t, l + e->targetWidth, t + e->targetHeight,
              s.uL, s.vT, s.uR, s.vB, c);
    return true;
}

bool Texture_DrawTiled(int texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                       bool tileAcross, bool tileDown, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha) {
    TexturePage* page = Texture_GetPage(texture);
    if (!page) return false;
    const float w = page->width, h = page->height;
    // Tiles advance by whole pixels but keep their exact size: 33 pixels at scale 0.5 step by 16
    // and are drawn 16.5 wide. A step below 1 is refused, since the loops below would never reach
    // the area's end.
    const int stepX = Real_TruncateToInt32(w * xScale), stepY = Real_TruncateToInt32(h * yScale);
    if (stepX < 1 || stepY < 1) return false;
    const uint32_t c = WithAlpha(colour, AlphaRounded(alpha));
    // An axis that is not tiled starts at the rounded position itself, with no move back towards
    // the area.
    const int64_t startX = tileAcross ? FirstTile(x, stepX, areaLeft) : Real_TruncateToInt32(std::nearbyint(x));
    const int64_t startY = tileDown ? FirstTile(y, stepY, areaTop) : Real_TruncateToInt32(std::nearbyint(y));
    const float uR = w * page->texelWidth, vB = h * page->texelHeight;
    const float z = Draw_GetDepth();
    // Tiles start at whole pixels: an area reaching past the integers ends at their edge.
    const double areaRight = std::clamp(static_cast<double>(areaLeft + areaWidth), -2147483648.0, 2147483648.0);
    const double areaBottom = std::clamp(static_cast<double>(areaTop + areaHeight), -2147483648.0, 2147483648.0);
    // The 64-bit counters let the last addition go past the int range without overflow. The area
    // test also applies to an axis that is not tiled, so a position at or beyond the far edge
    // draws nothing.
    for (int64_t col = startX; static_cast<double>(col) < areaRight; col += stepX) {
        for (int64_t row = startY; static_cast<double>(row) < areaBottom; row += stepY) {
            const float fc = static_cast<float>(col), fr = static_cast<float>(row);
            const float l = fc - xOrigin * xScale, r = fc + w * xScale - xOrigin * xScale;
            const float t = fr - yOrigin * yScale, b = fr + h * yScale - yOrigin * yScale;
            // Each tile is a request of its own, a fan of four corners. If the batch gives none,
            // the tiles written so far stay and the draw ends.
            QuadVertex* v = Alloc(page->texture, kTriangleFan, 4);
            if (!v) return true;
            v[0] = {0.0f, 0.0f, c, l, t, z};
            v[1] = {uR, 0.0f, c, r, t, z};
            v[2] = {uR, vB, c, r, b, z};
            v[3] = {0.0f, vB, c, l, b, z};
            if (!tileDown) break;
        }
        if (!tileAcross) break;
    }
    return true;
}

bool TPE_DrawTiled(TexturePageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                   bool tileAcross, bool tileDown, float, float, float, float, uint32_t colour, float alpha) {
    // Negative scales are refused along with tiny ones; the steps computed below have to be
    // positive.
    if (!e || xScale < 0.0001f || yScale < 0.0001f) return false;
    TexturePage* page = PageOf(e);
    if (!page) return false;
    // With no axis to tile, or when the installed query says so, a single unturned copy is drawn
    // instead. The result is true whatever TPE_DrawExt returns.
    if ((!tileAcross && !tileDown) || (g_tiledFallback && g_tiledFallback())) {
        TPE_DrawExt(e, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
        return true;
    }
    // Steps use the bounding size, so the trimmed border of the image remains as a gap between
    // tiles.
    const float stepX = e->boundingWidth * xScale, stepY = e->boundingHeight * yScale;
    if (stepX <= 0.0f || stepY <= 0.0f) return false;
    // The area arguments are unnamed and unused: tiling covers the current view bounds instead.
    const ViewBounds& bounds = Graphics_UpdateViewBounds();
    const float left = static_cast<float>(bounds.minX), top = static_cast<float>(bounds.minY);
    float startX = x, startY = y;
    // A count of tiles too large to name (or NaN) tiles nothing.
    int64_t columns = 1, rows = 1;
    if (tileAcross) {
        // With x = 70, left = 0 and a step of 32 the start is 6 - 32 = -26. For a view ending at
        // 640 the count is 671 / 32 truncated to 20, plus 2, so 22 columns reach 678. The two
        // extra make up for starting before the edge, even when fmod gives a negative remainder.
        startX = std::fmod(x - left, stepX) + left - stepX;
        columns = int64_t{Real_TruncateToInt32((static_cast<float>(bounds.maxX) - left + stepX - 1.0f) / stepX)} + 2;
    }
    if (tileDown) {
        startY = std::fmod(y - top, stepY) + top - stepY;
        rows = int64_t{Real_TruncateToInt32((static_cast<float>(bounds.maxY) - top + stepY - 1.0f) / stepY)} + 2;
    }
    const QuadColours q = Draw_GetQuadColours(colour, alpha);
    const SourceRect s = SourceOf(*e, *page);
    const float z = Draw_GetDepth();
    // The tile count is capped before the multiplication by 6, which could otherwise overflow 64
    // bits. A count of 0 or less leaves nothing to write, and the loops then do not run.
    const int64_t total = rows > 0 && columns > 0 ? std::min(rows * columns, INT64_MAX / 6) * 6 : 0;
    int64_t written = 0;
    int64_t remaining = 0; // vertices left in the current request
    QuadVertex* v = nullptr;
    for (int64_t i = 0; i < rows; ++i) {
        for (int64_t j = 0; j < columns; ++j) {
            if (remaining == 0) {
                int64_t chunk = std::min<int64_t>(total - written, VertexBatch_MaxVertices());
                // Cut to whole quads so that no tile is split between two requests: a limit of
                // 1000 vertices gives 996, or 166 tiles.
                if (chunk > 6) chunk -= chunk % 6;
                v = Alloc(page->texture, kTriangleList, static_cast<int>(chunk));
                if (!v) return true;
                remaining = chunk;
            }
            // Each position is computed from the tile's index instead of being added up, so
            // rounding errors do not build up across a row. At scale 2 a targetX of 4 moves every
            // tile 8 to the right.
            const float l = startX + e->targetX * xScale + j * stepX, r = l + e->targetWidth * xScale;
            const float t = startY + e->targetY * yScale + i * stepY, b = t + e->targetHeight * yScale;
            v[0] = {s.uL, s.vB, q.c[0], l, b, z};
            v[1] = {s.uL, s.vT, q.c[1], l, t, z};
            v[2] = {s.uR, s.vT, q.c[2], r, t, z};
            v[3] = {s.uR, s.vT, q.c[2], r, t, z};
            v[4] = {s.uR, s.vB, q.c[3], r, b, z};
            v[5] = {s.uL, s.vB, q.c[0], l, b, z};
            v += 6;
            remaining -= 6;
            written += 6;
        }
    }
    return true;
}

bool Texture_DrawCorners(GRTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, float uL, float vT, float uR, float vB, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, uint32_t colour4) {
    // Corners are expected clockwise from the top left, each tied to its own corner of the texture
    // rectangle. They need not form a rectangle, and the result is always true.
    WriteQuad(texture, {x1, y1, uL, vT, colour1}, {x2, y2, uR, vT, colour2}, {x3, y3, uR, vB, colour3},
              {x4, y4, uL, vB, colour4});
    return true;
}

bool TPE_DrawCorners(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                     float y4, uint32_t colour, float alpha) {
    TexturePage* page = PageOf(e);
    if (!page) return false;
    QuadVertex* v = Alloc(page->texture, kTriangleList, 6);
    const QuadColours q = Draw_GetQuadColours(colour, alpha);
    if (!v) return true;
    const SourceRect s = SourceOf(*e, *page);
    const float z = Draw_GetDepth();
    // The two triangles share the edge from corner 1 to corner 3, so in a quad that is not a
    // parallelogram the image bends along that line.
    Put(v + 0, {x1, y1, s.uL, s.vT, q.c[0]}, z);
    Put(v + 1, {x2, y2, s.uR, s.vT, q.c[1]}, z);
    Put(v + 2, {x3, y3, s.uR, s.vB, q.c[2]}, z);
    Put(v + 3, {x3, y3, s.uR, s.vB, q.c[2]}, z);
    Put(v + 4, {x4, y4, s.uL, s.vB, q.c[3]}, z);
    Put(v + 5, {x1, y1, s.uL, s.vT, q.c[0]}, z);
    return true;
}
