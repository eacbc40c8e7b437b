// The 2D primitives: points, lines, lines of a width, rectangles, rounded rectangles, ellipses and
// circles, triangles, arrows, buttons, health bars, and user primitives built vertex by vertex. Each
// writes its vertices straight into the vertex batch with the white texture (user primitives bind
// their own), at the current draw depth; nothing remains after the call but the open user primitive.
//
// Coordinates are floats. Points, lines, circles, ellipses and triangles get the draw offset
// (draw_state.h); rectangles get it on their far corner only. "Colour" arguments are 24-bit colours
// that receive the current alpha, except where a function says it uses its colours unchanged.
//
// Batch output: points, lines, the outlines of ellipses and, while no game shader is set, every filled
// shape use the 16-byte vertex {x, y, z, colour} (ColourVertex); the other outlines, user primitives and
// the filled shapes drawn with a game shader the 24-byte vertex {u, v, colour, x, y, z} (QuadVertex).
// Primitive types: 1 point list, 2 line list, 3 line strip, 4 triangle list, 5 triangle strip, 6
// triangle fan. Filled shapes are triangle lists (a fan's triangles (0, i, i + 1) in its order) and
// outlines line lists (a strip's segments (i, i + 1) in its order), so that consecutive ones share a
// draw call.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/gpu/textured_quads.h" // QuadVertex

struct TexturePageEntry;

struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColourVertex) == 16);

inline constexpr int kPrimitivePointList = 1;
inline constexpr int kPrimitiveLineList = 2;
inline constexpr int kPrimitiveLineStrip = 3;
inline constexpr int kPrimitiveTriangleList = 4;
inline constexpr int kPrimitiveTriangleStrip = 5;
inline constexpr int kPrimitiveTriangleFan = 6;

// Vertices one user primitive keeps; later ones are dropped.
inline constexpr int kPrimitiveMaxVertices = 1001;

void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, uint32_t colour);
void Draw_LineVertices(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// Four corners across the line (two triangles); nothing for a line of length 0.
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                          uint32_t colour2);

// Corners clockwise from the top left: the segments of a strip of five vertices, back to the first,
// with a point list of the four corners (outline), or the two triangles of their fan (filled). A far edge on a whole
// number grows by 0.01.
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void Draw_RectangleColours(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                           uint32_t colour3, uint32_t colour4, bool outline);

// Rounded rectangles: quarter ellipses of full size xrad x yrad at the corners, a strip or a fan of
// circle precision + 6 vertices. Draw_RoundRect and Draw_RoundRectColour order the corners first.
void Draw_RoundRect(float x1, float y1, float x2, float y2, float xrad, float yrad, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xrad, float yrad, uint32_t centre,
                          uint32_t edge, bool outline);
// Colours used unchanged (ARGB).
void Draw_RoundRectColours(float x1, float y1, float x2, float y2, float xrad, float yrad, uint32_t centre,
                           uint32_t edge, bool outline);

// Ellipses in the box (x1, y1)-(x2, y2): a strip of precision + 1 edge points, or a list of precision
// triangles about the centre.
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
// Colours used unchanged (ARGB).
void Draw_EllipseColours(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                         bool outline);
void Draw_Circle(float x, float y, float radius, bool outline);
void Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline);

// A closed strip of four vertices or a list of three.
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, bool outline);

// A line and a filled head at (x2, y2) of length min(size, line length) and half-width a third of
// that; nothing for a line of length 0.
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
// Two triangles (light above, dark below when up; the reverse otherwise) and the face inset by 2.
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
// amount is clamped to 0..100. direction: 1 grows from the right, 2 from the top, 3 from the bottom,
// anything else from the left.
void Draw_Healthbar(float x1, float y1, float x2, float y2, double amount, uint32_t backColour,
                    uint32_t minColour, uint32_t midColour, uint32_t maxColour, int32_t direction,
                    bool showBack, bool showBorder);

// User primitives. Begin with -1 (none), a texture id, or a live texture handle (texture_handles.h),
// which begins with its entry; any other value raises "Illegal texture supplied.". Begin with an
// entry to draw from that entry's region of its page: texture coordinates are mapped into it.
void Draw_PrimitiveBegin(int32_t type, int64_t texture);
void Draw_PrimitiveBeginEntry(int32_t type, const TexturePageEntry& entry);
// One vertex at the current depth without the draw offset, texture coordinates 0 unless given.
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, uint32_t colour, double alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha);
// Hands the vertices to the batch as one primitive when the type makes at least one of them from the
// count; the vertices stay until the next begin.
void Draw_PrimitiveEnd();
// Vertices of the open user primitive (kept ones only).
int32_t Draw_PrimitiveCount();
