// Textured quads: how every sprite frame, background, surface and glyph is written into the vertex
// batch.
//
// Two families. Texture_... draw a whole texture page or a rectangle of it, by texture id. TPE_...
// draw a texture-page entry, whose rectangle on the page holds only the non-transparent part of the
// full image: the entry's target offsets put it where it belongs inside the full image's frame.
// Variants: ext (origin, scale, rotation, one colour), part (a rectangle of the image), general (a
// rectangle with four corner colours), simple (unscaled, the draw alpha), tiled, and corners (four free
// corner positions). The variants differ in small, deliberate ways (rotation thresholds, alpha rounding,
// vertex order), noted at each.
//
// Vertices use the built-in 24-byte textured layout: u, v, colour (red in the low byte, alpha in the
// top one), x, y, z, with z the draw depth. A quad is six vertices of a triangle list; tiles of
// Texture_DrawTiled are four-vertex triangle fans. Angles are in radians; a positive angle turns the
// quad anticlockwise on a screen whose y axis points down: the corner at offset (px, py) from the
// anchor (x, y) goes to (x + C px + S py, y - S px + C py), with S and C the sine and cosine. Below a
// variant's threshold the angle is ignored.
//
// Every function returns false, drawing nothing, for a texture id out of range or not in use, or a null
// entry; otherwise true, unless its comment says more. Main thread only.
#pragma once

#include <cstdint>

struct GRTexture;
struct TexturePageEntry;

struct QuadVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(QuadVertex) == 24);

// Rotation threshold 0.001; the alpha byte is alpha x 255 truncated and clamped. A page of width or
// height 0 is made 8 x 8 (texel size 0.125) for good.
bool Texture_DrawExt(int texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
// Rotation threshold 0.001; corner colours from the draw state. A target width or height of 0 in the
// entry becomes 1 for good.
bool TPE_DrawExt(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                 float yScale, float angle, uint32_t colour, float alpha);
// The rectangle (left, top, width, height) of the page at (x, y); rotation threshold 0.001.
bool Texture_DrawPart(int texture, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, float angle, uint32_t colour, float alpha);
// The rectangle in the full image's pixels, cut to what the entry holds (nothing drawn, still true,
// when nothing is left); rotation threshold 0.001. Triangles TL-TR-BL and TR-BR-BL.
bool TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                  float xScale, float yScale, float angle, uint32_t colour, float alpha);
// As Texture_DrawPart with corner colours 1-4 at TL, TR, BR, BL; rotation threshold 0.0001; no corner
// ids.
bool Texture_DrawGeneral(int texture, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, uint32_t colour4, float alpha);
// Rotation threshold 0.0001; the alpha byte is rounded (ties to even). The size is cut to the entry's
// target size but not by the crop offset, and the texture rectangle takes no source/target ratio.
bool TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                     float y, float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                     uint32_t colour3, uint32_t colour4, float alpha);
// White in the draw alpha, unscaled at (x, y).
bool Texture_DrawSimple(int texture, float x, float y);
bool TPE_DrawSimple(TexturePageEntry* entry, float x, float y);
// Tiles of the page's size times the scale (each truncated: false, nothing drawn, below 1) over the
// area, from the tile the position falls on; only one column or row when not tiling that way. The
// alpha byte is rounded.
bool Texture_DrawTiled(int texture, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                       bool tileAcross, bool tileDown, float areaLeft, float areaTop, float areaWidth,
                       float areaHeight, uint32_t colour, float alpha);
// Tiles over the current view bounds, the area arguments unused; the origin is not applied. False for
// a scale below 0.0001 or an entry with no bounding size; one TPE_DrawExt when tiling neither way or
// when the tiled fallback says so.
bool TPE_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                   float yScale, bool tileAcross, bool tileDown, float areaLeft, float areaTop, float areaWidth,
                   float areaHeight, uint32_t colour, float alpha);
// Six vertices at the corners as given (1 TL, 2 TR, 3 BR, 4 BL), colours as given; always true.
bool Texture_DrawCorners(GRTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, float uLeft, float vTop, float uRight, float vBottom, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, uint32_t colour4);
// The entry's source rectangle on four free corners; crop offsets are not applied.
bool TPE_DrawCorners(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                     float y4, uint32_t colour, float alpha);

// Whether TPE_DrawTiled draws one quad instead of tiles: in version-2 mode, while the active camera's
// projection is not two-dimensional. The camera manager installs the query; without one tiles are drawn.
void TPE_SetTiledFallbackQuery(bool (*query)());
