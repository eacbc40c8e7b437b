#include "engine/render/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/runtime_error.h"
#include "engine/gpu/colour.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/pixel_rects.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/draw_state.h"

namespace {

constexpr float kOx = kDrawOffsetX;
constexpr float kOy = kDrawOffsetY;

ColourVertex* Alloc16(int type, int n) {
    return static_cast<ColourVertex*>(VertexBatch_Alloc(type, Texture_White(), kVertexFormatColoured, n));
}

QuadVertex* Alloc24(int type, int n) {
    return static_cast<QuadVertex*>(VertexBatch_Alloc(type, Texture_White(), kVertexFormatTextured, n));
}

template <typename V>
V* AllocOf(int type, int n);
template <>
ColourVertex* AllocOf(int type, int n) {
    return Alloc16(type, n);
}
template <>
QuadVertex* AllocOf(int type, int n) {
    return Alloc24(type, n);
}

// The most points a shape runs through: a rounded rectangle's.
constexpr int kMostShapePoints = kCirclePrecisionMax + 6;

// Filled shapes take the 16-byte vertex unless a game shader is set (selecting one flushes the batch,
// so the choice holds for every vertex pending with it): the built-in shaders draw it as they draw the
// 24-byte vertex on the white texture, to the same pixels, while a software rasteriser carries two
// values fewer per vertex and samples no texture per pixel. A game shader gets the 24-byte vertex with
// the texture coordinate its inputs may ask for.
bool FilledWithColourVertex() {
    return !CurrentShader_Get().set;
}

template <typename V>
V VertexOf(const QuadVertex& q);
template <>
QuadVertex VertexOf(const QuadVertex& q) {
    return q;
}
template <>
ColourVertex VertexOf(const QuadVertex& q) {
    return {q.x, q.y, q.z, q.colour};
}

template <typename V>
void PutFanOf(const QuadVertex* corners, int n) {
    V* v = AllocOf<V>(kPrimitiveTriangleList, 3 * (n - 2));
    const V first = VertexOf<V>(corners[0]);
    for (int i = 1; i + 1 < n; ++i) {
        *v++ = first;
        *v++ = VertexOf<V>(corners[i]);
        *v++ = VertexOf<V>(corners[i + 1]);
    }
}

// The filled shapes are fans about their first corner, written as triangle lists: the triangles
// (0, i, i + 1) in the fan's own order, with its vertices and winding, cover the same pixels as the
// fan, and a list joins the shapes before and after it in one draw where a fan would stand alone.
void PutFan(const QuadVertex* corners, int n) {
    if (n < 3) return;
    if (FilledWithColourVertex())
        PutFanOf<ColourVertex>(corners, n);
    else
        PutFanOf<QuadVertex>(corners, n);
}

// Outlines run through their points as strips would; they are written as line lists of the segments
// (i, i + 1), which light the same pixels (each segment without its last, the strip's way) and join
// the outlines and lines before and after them in one draw.
template <typename V>
void PutStrip(const V* points, int n) {
    if (n < 2) return;
    V* v = AllocOf<V>(kPrimitiveLineList, 2 * (n - 1));
    for (int i = 0; i + 1 < n; ++i) {
        *v++ = points[i];
        *v++ = points[i + 1];
    }
}

void Put(ColourVertex& v, float x, float y, uint32_t colour) {
    v = {x, y, Draw_GetDepth(), colour};
}
void Put(QuadVertex& v, float x, float y, uint32_t colour) {
    v = {0.0f, 0.0f, colour, x, y, Draw_GetDepth()};
}

// An outline of one colour whose sides run along rows and columns of whole pixels (pixel_rects.h):
// the pixels its sides and corners light, joined into a rectangle for each row and each column, drawn
// as two triangles each. The outline then joins the filled shapes before and after it in one draw, and
// the rasteriser sets up a few small triangles instead of four lines and four points. False, with
// nothing drawn, where the outline cannot be told as such pixels.
template <typename V>
bool PutOutlineAsPixelRects(const float xs[4], const float ys[4], uint32_t colour) {
    PixelGrid grid;
    if (!grid.Start()) return false;
    PixelRect rects[8];
    for (int i = 0; i < 4; ++i)
        if (!grid.Line(xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4], &rects[i]) ||
            !grid.Point(xs[i], ys[i], &rects[4 + i]))
            return false;
    const int n = PixelRects_Merge(rects, 8);
    V* v = AllocOf<V>(kPrimitiveTriangleList, 6 * n);
    for (int i = 0; i < n; ++i) {
        const PixelRect& r = rects[i];
        const double cx[4] = {double(r.x0), double(r.x1), double(r.x1), double(r.x0)};
        const double cy[4] = {double(r.y0), double(r.y0), double(r.y1), double(r.y1)};
        V corner[4];
        for (int k = 0; k < 4; ++k) {
            float x, y;
            grid.Place(cx[k], cy[k], &x, &y);
            Put(corner[k], x, y, colour);
        }
        for (const int k : {0, 1, 2, 0, 2, 3})
            *v++ = corner[k];
    }
    return true;
}

// A rectangle's outline: the four sides as a strip round its corners, then the corners as points (the
// strip's way leaves the last pixel of each side unlit). With the 16-byte vertex, as the filled shapes
// take it, the outline joins the circle outlines and lines before and after it. The corners go first
// when the pending draw is of points and the order cannot show: an outline of one colour drawn with
// the built-in shaders gives a pixel lit by both a side and a corner the same colour and depth from
// each, so either order leaves the same pixel; outlines in a row then make a draw of lines and one of
// points between them in turn, not two draws each.
template <typename V>
void PutRectangleOutline(const float xs[4], const float ys[4], const uint32_t cs[4]) {
    const bool oneColour = cs[0] == cs[1] && cs[1] == cs[2] && cs[2] == cs[3];
    if (oneColour && PutOutlineAsPixelRects<V>(xs, ys, cs[0])) return;
    const bool cornersFirst = oneColour && !CurrentShader_Get().set && VertexBatch_PendingType() == kPrimitivePointList;
    auto corners = [&] {
        V* p = AllocOf<V>(kPrimitivePointList, 4);
        for (int i = 0; i < 4; ++i)
            Put(p[i], xs[i], ys[i], cs[i]);
    };
    if (cornersFirst) corners();
    V v[5];
    for (int i = 0; i < 5; ++i)
        Put(v[i], xs[i % 4], ys[i % 4], cs[i % 4]);
    PutStrip(v, 5);
    if (!cornersFirst) corners();
}

// Texture values up to here that name no texture are refused outright; above it they may be handles.
constexpr int64_t kIllegalTextureLimit = 16384;

// A filled ellipse's n triangles about its centre, into v; each point of the rim is worked out once.
template <typename V>
void PutEllipseFan(V* v, int n, float cx, float cy, float rx, float ry, uint32_t centre, uint32_t edge) {
    V middle, previous;
    Put(middle, cx, cy, centre);
    Put(previous, Draw_CircleCos(0) * rx + cx, Draw_CircleSin(0) * ry + cy, edge);
    for (int i = 0; i < n; ++i) {
        V next;
        Put(next, Draw_CircleCos(i + 1) * rx + cx, Draw_CircleSin(i + 1) * ry + cy, edge);
        v[3 * i] = middle;
        v[3 * i + 1] = previous;
        v[3 * i + 2] = next;
        previous = next;
    }
}

// A filled ellipse of one colour as the convex polygon of its rim points: n - 2 triangles about the
// first rim point (0, i, i + 1) instead of n about the centre. The rasteriser lights each pixel centre
// inside a polygon once whatever triangles it is cut into (shared edges go to one side only) and every
// vertex has the one colour, so the pixels are the same with two triangles fewer. The rim must close on
// its first point exactly (point n == point 0, as the circle tables make it); the caller keeps the
// centre fan otherwise.
template <typename V>
void PutRimFan(V* v, int n, const float* xs, const float* ys, uint32_t colour) {
    V first, previous;
    Put(first, xs[0], ys[0], colour);
    Put(previous, xs[1], ys[1], colour);
    for (int i = 1; i + 1 < n; ++i) {
        V next;
        Put(next, xs[i + 1], ys[i + 1], colour);
        *v++ = first;
        *v++ = previous;
        *v++ = next;
        previous = next;
    }
}

bool IsWhole(float v) {
    return std::floor(v) == v;
}

// The open user primitive.
struct PrimitiveBuilder {
    int32_t type = 0;
    int32_t texture = -1;
    bool hasEntry = false;
    TexturePageEntry entry{};
    float texelWidth = 0.0f, texelHeight = 0.0f; // of the entry's page
    int32_t count = 0;
    QuadVertex vertices[kPrimitiveMaxVertices] = {};
};

PrimitiveBuilder& Builder() {
    static PrimitiveBuilder builder;
    return builder;
}

void Append(float x, float y, float u, float v, uint32_t colour) {
    PrimitiveBuilder& b = Builder();
    if (b.count >= kPrimitiveMaxVertices) return;
    if (b.hasEntry) {
        u = (u * static_cast<float>(b.entry.sourceWidth) + static_cast<float>(b.entry.sourceX)) *
            b.texelWidth;
        v = (v * static_cast<float>(b.entry.sourceHeight) + static_cast<float>(b.entry.sourceY)) *
            b.texelHeight;
    }
    b.vertices[b.count++] = {u, v, colour, x, y, Draw_GetDepth()};
}

uint32_t WithUnitAlpha(uint32_t colour, double alpha) {
    const double a = !(alpha > 0.0) ? 0.0 : alpha > 1.0 ? 1.0 : alpha; // a NaN counts as 0
    return (colour & 0xFFFFFFu) | static_cast<uint32_t>(a * 255.0) << 24;
}

} // namespace

void Draw_Point(float x, float y) {
    Draw_PointColour(x, y, Draw_GetColour());
}

void Draw_PointColour(float x, float y, uint32_t colour) {
    Put(*Alloc16(kPrimitivePointList, 1), x + kOx, y + kOy, Draw_WithCurrentAlpha(colour));
}

void Draw_LineVertices(float x1, float y1, float x2, float y2) {
    Draw_LineColour(x1, y1, x2, y2, Draw_GetColour(), Draw_GetColour());
}

void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    ColourVertex* v = Alloc16(kPrimitiveLineList, 2);
    Put(v[0], x1 + kOx, y1 + kOy, Draw_WithCurrentAlpha(colour1));
    Put(v[1], x2 + kOx, y2 + kOy, Draw_WithCurrentAlpha(colour2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    Draw_LineWidthColour(x1, y1, x2, y2, width, Draw_GetColour(), Draw_GetColour());
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                          uint32_t colour2) {
    x1 += kOx, y1 += kOy, x2 += kOx, y2 += kOy;
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (!(length > 0.0f)) return;
    const float half = width * 0.5f;
    const float dx = half * (y2 - y1) / length;
    const float dy = half * (x2 - x1) / length;
    const uint32_t c1 = Draw_WithCurrentAlpha(colour1), c2 = Draw_WithCurrentAlpha(colour2);
    QuadVertex v[4];
    Put(v[0], x1 - dx, y1 + dy, c1);
    Put(v[1], x2 - dx, y2 + dy, c2);
    Put(v[2], x2 + dx, y2 - dy, c2);
    Put(v[3], x1 + dx, y1 - dy, c1);
    PutFan(v, 4);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    const uint32_t c = Draw_GetColour();
    Draw_RectangleColours(x1, y1, x2, y2, c, c, c, c, outline);
}

void Draw_RectangleColours(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                           uint32_t colour3, uint32_t colour4, bool outline) {
    x2 += kOx, y2 += kOy;
    const float left = std::min(x1, x2), top = std::min(y1, y2);
    float right = std::max(x1, x2), bottom = std::max(y1, y2);
    if (IsWhole(right)) right += 0.01f;
    if (IsWhole(bottom)) bottom += 0.01f;
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    const uint32_t cs[4] = {Draw_WithCurrentAlpha(colour1), Draw_WithCurrentAlpha(colour2),
                            Draw_WithCurrentAlpha(colour3), Draw_WithCurrentAlpha(colour4)};
    if (!outline) {
        // The fan's fifth vertex, back at the first corner, only closes it with a triangle of no area.
        QuadVertex v[4];
        for (int i = 0; i < 4; ++i)
            Put(v[i], xs[i], ys[i], cs[i]);
        PutFan(v, 4);
        return;
    }
    if (FilledWithColourVertex())
        PutRectangleOutline<ColourVertex>(xs, ys, cs);
    else
        PutRectangleOutline<QuadVertex>(xs, ys, cs);
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float xrad, float yrad, bool outline) {
    const uint32_t c = Draw_GetColour();
    Draw_RoundRectColour(x1, y1, x2, y2, xrad, yrad, c, c, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xrad, float yrad, uint32_t centre,
                          uint32_t edge, bool outline) {
    const float left = std::min(x1, x2), top = std::min(y1, y2);
    float right = std::max(x1, x2), bottom = std::max(y1, y2);
    if (IsWhole(right)) right += 0.01f;
    if (IsWhole(bottom)) bottom += 0.01f;
    Draw_RoundRectColours(left, top, right, bottom, xrad, yrad, Draw_WithCurrentAlpha(centre),
                          Draw_WithCurrentAlpha(edge), outline);
}

void Draw_RoundRectColours(float x1, float y1, float x2, float y2, float xrad, float yrad, uint32_t centre,
                           uint32_t edge, bool outline) {
    const float width = std::fabs(x2 - x1), height = std::fabs(y2 - y1);
    xrad = std::min(xrad, width);
    yrad = std::min(yrad, height);
    const float cx = (x1 + kOx + x2 + kOx) * 0.5f, cy = (y1 + kOy + y2 + kOy) * 0.5f;
    const float leftX = cx - (width * 0.5f - xrad * 0.5f), rightX = cx + (width * 0.5f - xrad * 0.5f);
    const float topY = cy - (height * 0.5f - yrad * 0.5f), bottomY = cy + (height * 0.5f - yrad * 0.5f);
    const int n = Draw_GetCirclePrecision();
    QuadVertex v[kMostShapePoints];
    Put(v[0], cx, cy, centre);
    int k = 1;
    const float arcX[4] = {rightX, leftX, leftX, rightX};
    const float arcY[4] = {bottomY, bottomY, topY, topY};
    for (int arc = 0; arc < 4; ++arc)
        for (int i = arc * n / 4; i <= (arc + 1) * n / 4; ++i)
            Put(v[k++], arcX[arc] + Draw_CircleCos(i) * xrad * 0.5f,
                arcY[arc] + Draw_CircleSin(i) * yrad * 0.5f, edge);
    v[k] = v[1];
    if (outline) {
        v[0] = v[1];
        PutStrip(v, n + 6);
    } else {
        PutFan(v, n + 6);
    }
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    const uint32_t c = Draw_GetColour();
    Draw_EllipseColours(x1, y1, x2, y2, c, c, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                        bool outline) {
    Draw_EllipseColours(x1, y1, x2, y2, Draw_WithCurrentAlpha(centre), Draw_WithCurrentAlpha(edge), outline);
}

void Draw_EllipseColours(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                         bool outline) {
    const float cx = (x1 + kOx + x2 + kOx) * 0.5f, cy = (y1 + kOy + y2 + kOy) * 0.5f;
    const float rx = std::fabs(x1 - x2) * 0.5f, ry = std::fabs(y1 - y2) * 0.5f;
    const int n = Draw_GetCirclePrecision();
    if (outline) {
        ColourVertex v[kCirclePrecisionMax + 1];
        for (int i = 0; i <= n; ++i)
            Put(v[i], Draw_CircleCos(i) * rx + cx, Draw_CircleSin(i) * ry + cy, edge);
        PutStrip(v, n + 1);
        return;
    }
    if (centre == edge && n >= 3) {
        float xs[kCirclePrecisionMax + 1], ys[kCirclePrecisionMax + 1];
        for (int i = 0; i <= n; ++i) {
            xs[i] = Draw_CircleCos(i) * rx + cx;
            ys[i] = Draw_CircleSin(i) * ry + cy;
        }
        if (xs[n] == xs[0] && ys[n] == ys[0]) {
            if (FilledWithColourVertex())
                PutRimFan(Alloc16(kPrimitiveTriangleList, 3 * (n - 2)), n, xs, ys, centre);
            else
                PutRimFan(Alloc24(kPrimitiveTriangleList, 3 * (n - 2)), n, xs, ys, centre);
            return;
        }
    }
    // With the other filled shapes' vertex, so that filled shapes of every kind join one draw.
    if (FilledWithColourVertex())
        PutEllipseFan(Alloc16(kPrimitiveTriangleList, 3 * n), n, cx, cy, rx, ry, centre, edge);
    else
        PutEllipseFan(Alloc24(kPrimitiveTriangleList, 3 * n), n, cx, cy, rx, ry, centre, edge);
}

void Draw_Circle(float x, float y, float radius, bool outline) {
    const uint32_t c = Draw_GetColour();
    Draw_EllipseColours(x - radius, y - radius, x + radius, y + radius, c, c, outline);
}

void Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline) {
    Draw_EllipseColour(x - radius, y - radius, x + radius, y + radius, centre, edge, outline);
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t c = Draw_GetColour();
    Draw_TriangleColour(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, bool outline) {
    const float xs[3] = {x1 + kOx, x2 + kOx, x3 + kOx};
    const float ys[3] = {y1 + kOy, y2 + kOy, y3 + kOy};
    const uint32_t cs[3] = {Draw_WithCurrentAlpha(colour1), Draw_WithCurrentAlpha(colour2),
                            Draw_WithCurrentAlpha(colour3)};
    QuadVertex v[4];
    for (int i = 0; i < 4; ++i)
        Put(v[i], xs[i % 3], ys[i % 3], cs[i % 3]);
    if (outline)
        PutStrip(v, 4);
    else
        PutFan(v, 3);
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (!(length > 0.0f)) return;
    Draw_LineVertices(x1, y1, x2, y2);
    const float s = std::min(length, size);
    const float a = (x2 - x1) * s / length, b = (y2 - y1) * s / length;
    const uint32_t c = Draw_GetColour();
    QuadVertex v[3];
    Put(v[0], x2 - a - b / 3.0f + kOx, y2 - b + a / 3.0f + kOy, c);
    Put(v[1], x2 + kOx, y2 + kOy, c);
    Put(v[2], x2 - a + b / 3.0f + kOx, y2 - b - a / 3.0f + kOy, c);
    PutFan(v, 3);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    const uint32_t light = 0xFFFFFFu, dark = 0x808080u;
    const uint32_t topColour = up ? light : dark, bottomColour = up ? dark : light;
    Draw_TriangleColour(x1, y1, x2, y1, x1, y2, topColour, topColour, topColour, false);
    Draw_TriangleColour(x1, y2, x2, y1, x2, y2, bottomColour, bottomColour, bottomColour, false);
    Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, double amount, uint32_t backColour,
                    uint32_t minColour, uint32_t midColour, uint32_t maxColour, int32_t direction,
                    bool showBack, bool showBorder) {
    if (showBack) {
        Draw_RectangleColours(x1, y1, x2, y2, backColour, backColour, backColour, backColour, false);
        if (showBorder) Draw_RectangleColours(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    amount = !(amount > 0.0) ? 0.0 : amount > 100.0 ? 100.0 : amount; // a NaN counts as 0
    if (amount == 0.0) return;
    const float w = static_cast<float>(amount / 100.0) * (x2 - x1);
    const float h = static_cast<float>(amount / 100.0) * (y2 - y1);
    switch (direction) {
    case 1:
        x1 = x2 - w;
        break;
    case 2:
        y2 = y1 + h;
        break;
    case 3:
        y1 = y2 - h;
        break;
    default:
        x2 = x1 + w;
        break;
    }
    const uint32_t colour = amount <= 50.0 ? Colour_Merge(minColour, midColour, amount / 50.0)
                                           : Colour_Merge(midColour, maxColour, (amount - 50.0) / 50.0);
    Draw_RectangleColours(x1, y1, x2, y2, colour, colour, colour, colour, false);
    if (showBorder) Draw_RectangleColours(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

void Draw_PrimitiveBegin(int32_t type, int64_t texture) {
    PrimitiveBuilder& b = Builder();
    b.count = 0;
    b.type = type;
    b.hasEntry = false;
    b.texture = -1;
    if (texture == -1) return;
    if (texture >= 0 && texture <= INT32_MAX && Texture_Exists(static_cast<int32_t>(texture))) {
        b.texture = static_cast<int32_t>(texture);
        return;
    }
    const TexturePageEntry* entry = texture > kIllegalTextureLimit ? TextureHandle_Find(texture) : nullptr;
    if (entry == nullptr) {
        Error_Runtime("Illegal texture supplied.");
        return;
    }
    Draw_PrimitiveBeginEntry(type, *entry);
}

void Draw_PrimitiveBeginEntry(int32_t type, const TexturePageEntry& entry) {
    PrimitiveBuilder& b = Builder();
    b.count = 0;
    b.type = type;
    b.hasEntry = true;
    b.entry = entry;
    b.texture = entry.texture;
    const TexturePage* page = Texture_GetPage(entry.texture);
    b.texelWidth = page ? page->texelWidth : 0.0f;
    b.texelHeight = page ? page->texelHeight : 0.0f;
}

void Draw_Vertex(float x, float y) {
    Append(x, y, 0.0f, 0.0f, Draw_GetColour());
}

void Draw_VertexColour(float x, float y, uint32_t colour, double alpha) {
    Append(x, y, 0.0f, 0.0f, WithUnitAlpha(colour, alpha));
}

void Draw_VertexTexture(float x, float y, float u, float v) {
    Append(x, y, u, v, Draw_GetColour());
}

void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha) {
    Append(x, y, u, v, WithUnitAlpha(colour, alpha));
}

void Draw_PrimitiveEnd() {
    const PrimitiveBuilder& b = Builder();
    int primitives = 0;
    switch (b.type) {
    case kPrimitivePointList:
        primitives = b.count;
        break;
    case kPrimitiveLineList:
        primitives = b.count / 2;
        break;
    case kPrimitiveLineStrip:
        primitives = b.count - 1;
        break;
    case kPrimitiveTriangleList:
        primitives = b.count / 3;
        break;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan:
        primitives = b.count - 2;
        break;
    default:
        return;
    }
    if (primitives <= 0) return;
    GRTexture* texture = Texture_GetGRTexture(b.texture);
    if (!texture) texture = Texture_White();
    void* room = VertexBatch_Alloc(b.type, texture, kVertexFormatTextured, b.count);
    std::copy(b.vertices, b.vertices + b.count, static_cast<QuadVertex*>(room));
}

int32_t Draw_PrimitiveCount() {
    return Builder().count;
}
