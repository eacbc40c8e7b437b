// Vector sprites on the sprite: loading their data, and drawing a frame's display objects through the
// vertex batch with clip-depth masks in the stencil buffer.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/sprite.h"
#include "engine/render/vector_sprite.h"
#include "engine/storage/save_area.h"

// ---- loading ----------------------------------------------------------------------------------------

namespace {

// A bound in pixels truncated to an integer; NaN counts as 0, values beyond the range saturate.
int32_t Truncated(float v) {
    // The order matters because casting NaN or an out-of-range float to int32_t is undefined.
    // 2147483647.0f rounds to 2147483648, so >= stops the first float that does not fit; the next
    // lower one, 2147483520, still converts.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

} // namespace

// Destroying the data also frees the textures made for it. The width, height, frame count and
// masks taken from it stay as they were.
void CSprite::FreeVectorData() { vector.reset(); }

// Without vector data it returns false and leaves `box` as it was. Bounds are cut towards zero, so
// -3.7 becomes -3.
bool CSprite::VectorTimelineBox(SpriteRect* box) const {
    if (!vector) return false;
    const VectorTimeline& tl = vector->timeline;
    *box = {Truncated(tl.left), Truncated(tl.top), Truncated(tl.right), Truncated(tl.bottom)};
    return true;
}

// Reads into a local object first, so a failed read leaves the sprite as it was and drops the
// half-filled data with its textures. On success the new data replaces and frees the old, and the
// sprite's size, masks, bounds, origin, frame count and cull radius are derived from it in that
// order.
bool CSprite::ReadVectorData(const uint8_t* data, size_t size, int32_t x, int32_t y, std::string* error) {
    auto v = std::make_unique<VectorData>();
    std::string why;
    if (!VectorData_Read(data, size, *v, &why)) {
        if (error) *error = why;
        return false;
    }
    vector = std::move(v);
    const VectorTimeline& tl = vector->timeline;
    // With collision masks the sprite takes the mask size; without them it takes the timeline's
    // right and bottom edges, so a timeline from -10 to 50 gives a width of 50, not 60. A sprite
    // with vectorFromChunk set keeps its own `precise` flag in both branches.
    if (!vector->maskRuns.empty()) {
        width = vector->maskWidth;
        height = vector->maskHeight;
        if (!vectorFromChunk) precise = true;
        // The pointers refer into vector->maskRuns, so they last only as long as that data.
        // Lengths are capped because the decoder takes them as signed 32-bit values.
        std::vector<const uint8_t*> runs;
        std::vector<int32_t> lengths;
        for (const std::vector<uint8_t>& r : vector->maskRuns) {
            runs.push_back(r.data());
            lengths.push_back(static_cast<int32_t>(std::min<size_t>(r.size(), 0x7FFFFFFF)));
        }
        DecodeRunLengthMasks(runs.data(), lengths.data(), static_cast<int32_t>(runs.size()));
    } else {
        width = Truncated(tl.right);
        height = Truncated(tl.bottom);
        if (!vectorFromChunk) precise = false;
    }
    if (!vectorFromChunk) {
        bboxMode = 0;
        preload = true;
    }
    // A chunk sprite that is not precise keeps the bounds and origin it already has. Otherwise the
    // bounds come from the timeline and the origin from the arguments; the box call cannot fail
    // here because `vector` was just set.
    if (!vectorFromChunk || precise) {
        VectorTimelineBox(&bbox);
        xOrigin = x;
        yOrigin = y;
    }
    frameCount = static_cast<int32_t>(tl.frames.size());
    removeBack = true;
    // The cull radius is the distance from the origin to the farthest corner of the bounds, so it
    // must follow the step that sets both. Bounds 0,0 to 30,40 with the origin at 0,0 give 50.
    // Doubles keep the subtraction from overflowing when a bound has saturated.
    double best = 0;
    for (int32_t cx : {bbox.left, bbox.right})
        for (int32_t cy : {bbox.top, bbox.bottom}) {
            const double dx = static_cast<double>(cx) - xOrigin, dy = static_cast<double>(cy) - yOrigin;
            best = std::max(best, std::sqrt(dx * dx + dy * dy));
        }
    cullRadius = static_cast<int32_t>(std::min(best, 2147483647.0));
    return true;
}

bool CSprite::LoadVectorSpriteFile(const char* path, int32_t x, int32_t y) {
    if (!path) return false;
    // The file buffers are given back through the memory manager, on the failing paths as well as
    // after a successful read.
    struct FreeBlock {
        void operator()(void* block) const { MemoryManager_Free(block); }
    };
    std::unique_ptr<uint8_t, FreeBlock> data;
    int32_t size = 0;
    // A file in the save area wins over one of the same name in the bundle. If neither exists or
    // the read gives no block, the load fails without console output.
    if (LoadSave_SaveFileExists(path)) data.reset(LoadSave_ReadSaveFile(path, &size));
    else if (LoadSave_BundleFileExists(path)) data.reset(LoadSave_ReadBundleFile(path, &size));
    if (!data) return false;
    std::string why;
    if (!ReadVectorData(data.get(), static_cast<size_t>(std::max(size, 0)), x, y, &why)) {
        DebugConsole->Output("%s: %s\n", path, why.c_str());
        return false;
    }
    // Set only after the data has been read, so a failed load does not change the sprite's kind.
    kind = kSpriteVector;
    return true;
}

// ---- drawing ----------------------------------------------------------------------------------------

namespace {

constexpr int kRsZWrite = 4, kRsColourWrite = 24, kRsStencilEnable = 25, kRsStencilPass = 28, kRsStencilFunc = 29,
              kRsStencilRef = 30;
constexpr int kSsAddressU = 2, kSsAddressV = 3;
constexpr uint32_t kCmpEqual = 3, kCmpAlways = 8, kOpKeep = 1, kOpIncrement = 7, kOpDecrement = 8;
// Mesh indices are 16-bit, so 65536 points is exactly the range 0..65535 they can name, and an
// index cannot reach past a table of this size.
constexpr size_t kMaxPoints = 65536;
// Both limits keep one allocation under 16384 vertices: 2730 edges of 6 make 16380, 5461 triangles
// of 3 make 16383. Counting in whole edges and triangles means none is split between two
// allocations.
constexpr int kEdgesPerPiece = 2730, kTrianglesPerPiece = 5461;

// Applies `a`, then `b`.
VectorMatrix Then(const VectorMatrix& a, const VectorMatrix& b) {
    // The order of arguments matters: Then(Scale(2, 2), Translate(5, 0)) takes x = 3 to 11, while
    // the reverse order takes it to 16. The translation of `a` passes through the linear part of
    // `b` before b's own is added.
    VectorMatrix c;
    c.f[0] = b.f[0] * a.f[0] + b.f[1] * a.f[3];
    c.f[1] = b.f[0] * a.f[1] + b.f[1] * a.f[4];
    c.f[2] = b.f[0] * a.f[2] + b.f[1] * a.f[5] + b.f[2];
    c.f[3] = b.f[3] * a.f[0] + b.f[4] * a.f[3];
    c.f[4] = b.f[3] * a.f[1] + b.f[4] * a.f[4];
    c.f[5] = b.f[3] * a.f[2] + b.f[4] * a.f[5] + b.f[5];
    return c;
}
VectorMatrix Scale(float sx, float sy) { return VectorMatrix{{sx, 0, 0, 0, sy, 0}}; }
VectorMatrix Translate(float tx, float ty) { return VectorMatrix{{1, 0, tx, 0, 1, ty}}; }
VectorMatrix RotateDegrees(float degrees) {
    // Row-vector rotation about z, as the engine's matrices build it.
    const double r = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
    // Positive angles take x' = c*x + s*y and y' = -s*x + c*y, so 90 degrees moves (1, 0) to (0,
    // -1): counter-clockwise where y grows downwards.
    return VectorMatrix{{c, s, 0, -s, c, 0}};
}

// The shared point tables: fill, fill outer, line, line outer.
struct PointTables {
    std::array<float, 2 * kMaxPoints> fill, fillOuter, line, lineOuter;
};
PointTables& Tables() {
    // The four tables take 2 MB together, so they are made once on the heap, on first use, and
    // kept for the life of the program. Each mesh overwrites them, so their contents hold only
    // until the next TransformPoints on the same table.
    static auto* tables = new PointTables();
    return *tables;
}

struct Rgba {
    int32_t c[4] = {};
};

// Channels are worked in 64 bits: additions and multipliers are whole 32-bit words.
uint32_t Pack(const int64_t c[4]) {
    // Channel k goes to bits 8k and up, red lowest. Values are clamped, not wrapped: 300 is stored
    // as 255 and -20 as 0.
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= static_cast<uint32_t>(std::clamp<int64_t>(c[k], 0, 255)) << (8 * k);
    return out;
}

uint32_t SolidColour(uint32_t fill, const Rgba& bytes, const int32_t* mul, const int32_t* add) {
    int64_t c[4];
    for (int k = 0; k < 4; ++k) {
        // The fill is first scaled by the draw colour, then by the object's multiplier, where 256
        // means unchanged, and the addition comes last. Fill 200 with draw byte 128 gives 100,
        // multiplier 128 makes that 50, and an addition of 10 ends at 60. The shifts round down,
        // so 255 by 255 gives 254.
        const int64_t ch = static_cast<int64_t>(((fill >> (8 * k)) & 0xFFu) * static_cast<uint32_t>(bytes.c[k]) >> 8);
        c[k] = add[k] + ((mul[k] * ch) >> 8);
    }
    return Pack(c);
}

uint32_t TexturedColour(const Rgba& bytes, const int32_t* mul, const int32_t* add) {
    int64_t c[4];
    // No fill colour enters here, since the texture supplies it; the result is only a tint. The
    // division rounds towards zero, unlike the shift in SolidColour, and byte 255 with multiplier
    // 256 stays 255.
    for (int k = 0; k < 4; ++k) c[k] = add[k] + static_cast<int64_t>(bytes.c[k]) * mul[k] / 256;
    return Pack(c);
}

// What the parts of one display object share while it is drawn. The three channel pointers refer
// into the VectorObject, so a context must not outlive the frame data.
struct DrawContext {
    VectorMatrix full;
    float fringeScale = 1;
    bool fringe = false;
    bool textured = false;
    VectorMatrix base;
    Rgba colour, fringeColour;
    const int32_t* mul = nullptr;
    const int32_t* add = nullptr;
    const int32_t* fringeAdd = nullptr;
    GRTexture* white = nullptr;
    float whiteU = 0, whiteV = 0;
};

// The field order is the vertex layout handed over with kVertexFormatColoured, so the two must
// change together.
struct PlainVertex {
    float x, y, z;
    uint32_t colour;
};

// How one mesh part's vertices are written: texture, coordinate matrix, colours.
struct PartStyle {
    bool textured = false;
    GRTexture* texture = nullptr;
    bool fixedUV = false; // the white texel on every vertex
    float u = 0, v = 0;
    // Maps source points, in the shape's own units before the object and world matrices, to
    // texture coordinates. It is read only when fixedUV is off.
    VectorMatrix uv;
    uint32_t inner = 0, outer = 0;
};

// Writes one part of a mesh, its fringe or its triangles, into the vertex batch. It holds a
// reference to the style and bare pointers to the shared tables and the mesh, so it must be used
// up before the next mesh is transformed. Depth is read once, when it is made.
class PartWriter {
public:
    PartWriter(const PartStyle& style, const float* inner, const float* outer, const float* source,
               const float* sourceVectors, size_t vectorCount, float fringeScale)
        : m_s(style), m_inner(inner), m_outer(outer), m_src(source), m_vec(sourceVectors), m_vecCount(vectorCount),
          m_fringeScale(fringeScale), m_z(Draw_GetDepth()) {}

    void Fringe(const std::vector<uint16_t>& edges) {
        const size_t count = edges.size() / 2;
        // Edges go out in pieces: 6000 edges become 2730, 2730 and 540. If an allocation fails,
        // the rest of the part is dropped and the pieces already written remain.
        for (size_t at = 0; at < count; at += kEdgesPerPiece) {
            const int n = static_cast<int>(std::min<size_t>(kEdgesPerPiece, count - at));
            void* room = Alloc(n * 6);
            if (!room) return;
            for (int k = 0; k < n; ++k) {
                const uint16_t a = edges[2 * (at + k)], b = edges[2 * (at + k) + 1];
                const int base = k * 6;
                // Each edge becomes a quad between the inner points a, b and their outer partners
                // a', b', as the triangles a, b, a' and a', b, b'. Inner corners carry the inner
                // colour and outer corners the outer one, so the colour blends across the fringe.
                Put(room, base + 0, a, false);
                Put(room, base + 1, b, false);
                Put(room, base + 2, a, true);
                Put(room, base + 3, a, true);
                Put(room, base + 4, b, false);
                Put(room, base + 5, b, true);
            }
        }
    }
    void Triangles(const std::vector<uint16_t>& indices) {
        const size_t count = indices.size() / 3;
        for (size_t at = 0; at < count; at += kTrianglesPerPiece) {
            const int n = static_cast<int>(std::min<size_t>(kTrianglesPerPiece, count - at));
            void* room = Alloc(n * 3);
            if (!room) return;
            for (int k = 0; k < n * 3; ++k) Put(room, k, indices[3 * at + static_cast<size_t>(k)], false);
        }
    }

private:
    void* Alloc(int n) {
        // The same flag picks the format here and the vertex struct in Put. If they disagreed,
        // vertices would be written with the wrong size and layout.
        return m_s.textured ? VertexBatch_Alloc(4, m_s.texture, kVertexFormatTextured, n)
                            : VertexBatch_Alloc(4, nullptr, kVertexFormatColoured, n);
    }
    void Put(void* room, int slot, uint16_t i, bool outer) {
        const float* p = (outer ? m_outer : m_inner) + 2 * i;
        const uint32_t colour = outer ? m_s.outer : m_s.inner;
        if (!m_s.textured) {
            static_cast<PlainVertex*>(room)[slot] = {p[0], p[1], m_z, colour};
            return;
        }
        float u = m_s.u, v = m_s.v;
        if (!m_s.fixedUV) {
            float sx = m_src[2 * i], sy = m_src[2 * i + 1];
            // The outer point's texture coordinate moves by the same scaled vector as its
            // position, so the texture runs on into the fringe instead of being smeared. A point
            // without a vector keeps its own coordinate, matching TransformPoints.
            if (outer && i < m_vecCount) {
                sx += m_vec[2 * i] * m_fringeScale;
                sy += m_vec[2 * i + 1] * m_fringeScale;
            }
            u = m_s.uv.Tx(sx, sy);
            v = m_s.uv.Ty(sx, sy);
        }
        static_cast<QuadVertex*>(room)[slot] = {u, v, colour, p[0], p[1], m_z};
    }

    const PartStyle& m_s;
    const float* m_inner;
    const float* m_outer;
    const float* m_src;
    const float* m_vec;
    size_t m_vecCount;
    float m_fringeScale;
    float m_z;
};

// Points through the full matrix into `out`; outer points (the fringe vectors scaled, through the
// matrix's linear part) into `outer` when the fringe is on. Points without a vector stay in place.
void TransformPoints(const DrawContext& ctx, const std::vector<float>& pts, const std::vector<float>& vecs,
                     float* out, float* outer) {
    const size_t n = std::min(pts.size() / 2, kMaxPoints);
    const VectorMatrix& m = ctx.full;
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = m.Tx(pts[2 * i], pts[2 * i + 1]);
        out[2 * i + 1] = m.Ty(pts[2 * i], pts[2 * i + 1]);
    }
    // With the fringe off the outer table still holds an earlier mesh's points, so Fringe may only
    // be called when ctx.fringe is set.
    if (!ctx.fringe) return;
    const size_t nv = std::min(vecs.size() / 2, kMaxPoints);
    for (size_t i = 0; i < n; ++i) {
        float dx = 0, dy = 0;
        if (i < nv) dx = vecs[2 * i] * ctx.fringeScale, dy = vecs[2 * i + 1] * ctx.fringeScale;
        // A fringe vector is a direction, so it takes only the linear part of the matrix; the
        // translation is already in `out` and would otherwise be added twice.
        outer[2 * i] = out[2 * i] + m.f[0] * dx + m.f[1] * dy;
        outer[2 * i + 1] = out[2 * i + 1] + m.f[3] * dx + m.f[4] * dy;
    }
}

// The style of a fill; false when the rest of the subshape is to be skipped. `draw` false: nothing.
bool FillStyleOf(const CSprite& s, const VectorData& data, const DrawContext& ctx, const VectorFillStyle* f,
                 PartStyle& style, bool& draw) {
    draw = false;
    // An empty slot stands for an unknown fill type. Only this fill is left out; the mesh's line
    // and the following meshes are still drawn.
    if (!f) return true;
    CGPUState& gpu = GPU_State();
    if (f->type == kVectorFillSolid) {
        style.inner = SolidColour(f->colour, ctx.colour, ctx.mul, ctx.add);
        style.outer = SolidColour(f->colour, ctx.fringeColour, ctx.mul, ctx.fringeAdd);
        style.textured = ctx.textured;
        style.texture = ctx.white;
        style.fixedUV = true;
        style.u = ctx.whiteU, style.v = ctx.whiteV;
        draw = true;
        return true;
    }
    // The outer colour uses the fringe's own bytes and additions, so it can differ from the inner
    // one in alpha while sharing the multipliers.
    style.inner = TexturedColour(ctx.colour, ctx.mul, ctx.add);
    style.outer = TexturedColour(ctx.fringeColour, ctx.mul, ctx.fringeAdd);
    style.textured = true;
    uint32_t address = 1;
    if (f->type == kVectorFillGradient) {
        VectorMatrix tail = ctx.base;
        int texture = f->gradientTexture;
        if (f->tpeIndex >= 0) {
            const TexturePageEntry* e = s.Entry(f->tpeIndex);
            if (!e || !Texture_Exists(e->texture)) return false;
            texture = e->texture;
            const float tw = Texture_GetTexelWidth(texture), th = Texture_GetTexelHeight(texture);
            // Squeezes the 0..1 gradient range into the entry's part of the page, from its first
            // texel to its last. An entry 256 wide at x = 10 maps 0 to texel 10 and 1 to texel
            // 265, so the range does not run into a neighbouring image.
            tail = Then(Then(tail, Scale((e->sourceWidth - 1) * tw, (e->sourceHeight - 1) * th)),
                        Translate(e->sourceX * tw, e->sourceY * th));
        }
        if (!Texture_Exists(texture)) return true;
        style.texture = Texture_GetGRTexture(texture);
        style.uv = Then(f->matrix, tail);
    } else {
        if (f->bitmapItem < 0 || static_cast<size_t>(f->bitmapItem) >= data.items.size()) return true;
        const VectorItem& bitmap = data.items[static_cast<size_t>(f->bitmapItem)];
        VectorMatrix tail;
        int texture = -1;
        if (bitmap.tpeIndex >= 0) {
            const TexturePageEntry* e = s.Entry(bitmap.tpeIndex);
            if (!e || !Texture_Exists(e->texture)) return false;
            texture = e->texture;
            const float rx = e->boundingWidth != 0 ? static_cast<float>(e->sourceWidth) / e->boundingWidth : 1.0f;
            const float ry = e->boundingHeight != 0 ? static_cast<float>(e->sourceHeight) / e->boundingHeight : 1.0f;
            const float tw = Texture_GetTexelWidth(texture), th = Texture_GetTexelHeight(texture);
            // A page entry may hold the bitmap at another size than its bounding size, so bitmap
            // pixels are scaled by the ratio and then offset. Dividing the offset by the ratio
            // first cancels the scale that follows: with bounding width 200, source width 100 and
            // sourceX 30, pixel 40 gives (40 + 60) * 0.5 = 50, the same as 40 * 0.5 + 30.
            tail = Then(Translate(rx != 0 ? e->sourceX / rx : 0, ry != 0 ? e->sourceY / ry : 0), Scale(rx * tw, ry * th));
        } else {
            if (!Texture_Exists(bitmap.textureId)) return true;
            texture = bitmap.textureId;
            tail = Scale(Texture_GetTexelWidth(texture), Texture_GetTexelHeight(texture));
        }
        style.texture = Texture_GetGRTexture(texture);
        style.uv = Then(f->matrix, tail);
        address = f->bitmapKind == 0 || f->bitmapKind == 2 ? 0u : 1u;
    }
    // Vertices already batched must be drawn with the old addressing, so the batch is flushed
    // before the change. Comparing first avoids breaking the batch when nothing changes. The
    // setting stays for later meshes until DrawVectorFrame restores it.
    if (gpu.GetSamplerState(0, kSsAddressU) != address || gpu.GetSamplerState(0, kSsAddressV) != address) {
        VertexBatch_Flush();
        gpu.SetSamplerState(0, kSsAddressU, address);
        gpu.SetSamplerState(0, kSsAddressV, address);
    }
    draw = style.texture != nullptr;
    return true;
}

// Transforms each mesh into the shared tables, works out its style and writes it, fill before
// line, so an outline lies over its own fill. Returns the number of triangles in the parts drawn,
// and 0 for an item that is not a shape.
int DrawShape(const CSprite& s, const VectorData& data, const VectorItem& item, const DrawContext& ctx) {
    if (item.kind != kVectorItemShape) return 0;
    PointTables& t = Tables();
    int triangles = 0;
    for (const VectorSubshape& sub : item.subshapes) {
        for (const VectorMesh& mesh : sub.meshes) {
            if (mesh.fillStyle >= 0 && !mesh.fillTriangles.empty() &&
                static_cast<size_t>(mesh.fillStyle) < sub.fillStyles.size()) {
                if (mesh.PointCount() > kMaxPoints) {
                    DebugConsole->Output("SWF subshape has too many verts!!\n");
                    // Skips the line of this mesh as well as its fill, then goes on with the next
                    // mesh.
                    continue;
                }
                if (ctx.fringe && mesh.fillFringeVectors.size() / 2 > kMaxPoints) {
                    DebugConsole->Output("SWF subshape has too many aa verts!!\n");
                    continue;
                }
                TransformPoints(ctx, mesh.points, mesh.fillFringeVectors, t.fill.data(), t.fillOuter.data());
                PartStyle style;
                bool draw = false;
                // A texture page that cannot be found ends this subshape, including this mesh's
                // line. The next subshape is still tried.
                if (!FillStyleOf(s, data, ctx, sub.fillStyles[static_cast<size_t>(mesh.fillStyle)].get(), style, draw))
                    break;
                if (draw) {
                    PartWriter w(style, t.fill.data(), t.fillOuter.data(), mesh.points.data(),
                                 mesh.fillFringeVectors.data(), mesh.fillFringeVectors.size() / 2, ctx.fringeScale);
                    if (ctx.fringe) w.Fringe(mesh.fillFringeEdges);
                    w.Triangles(mesh.fillTriangles);
                    // Fringe edges are stored as two indices each and drawn as two triangles each,
                    // so the index count is also the triangle count.
                    triangles += static_cast<int>(mesh.fillTriangles.size() / 3 + (ctx.fringe ? mesh.fillFringeEdges.size() : 0));
                }
            }
            if (mesh.lineStyle >= 0 && !mesh.lineTriangles.empty() &&
                static_cast<size_t>(mesh.lineStyle) < sub.lineColours.size()) {
                // Line indices are 16-bit, so the table's first 65536 points are all they can name.
                TransformPoints(ctx, mesh.linePoints, mesh.lineFringeVectors, t.line.data(), t.lineOuter.data());
                const uint32_t c = sub.lineColours[static_cast<size_t>(mesh.lineStyle)];
                PartStyle style;
                // A line has one solid colour and no fill style, so it is set up like a solid
                // fill, on its own points and fringe.
                style.inner = SolidColour(c, ctx.colour, ctx.mul, ctx.add);
                style.outer = SolidColour(c, ctx.fringeColour, ctx.mul, ctx.fringeAdd);
                style.textured = ctx.textured;
                style.texture = ctx.white;
                style.fixedUV = true;
                style.u = ctx.whiteU, style.v = ctx.whiteV;
                PartWriter w(style, t.line.data(), t.lineOuter.data(), mesh.linePoints.data(),
                             mesh.lineFringeVectors.data(), mesh.lineFringeVectors.size() / 2, ctx.fringeScale);
                if (ctx.fringe) w.Fringe(mesh.lineFringeEdges);
                w.Triangles(mesh.lineTriangles);
                triangles += static_cast<int>(mesh.lineTriangles.size() / 3 + (ctx.fringe ? mesh.lineFringeEdges.size() : 0));
            }
        }
    }
    return triangles;
}

// The on-screen scale that makes a fringe vector of unit length span about `level` pixels.
float FringeScale(const VectorMatrix& full, float level) {
    // Projects the origin and the two unit steps of the object's space, then takes the longer step
    // on screen. If a unit covers 0.05 pixels, a level of 1 gives a scale of 20. Without a matrix,
    // or when the steps shrink to nothing, the level itself is used, which avoids dividing by
    // zero.
    float wvp[16];
    if (!Matrix_Get(kMatrixWorldViewProjection, wvp)) return level;
    const ScreenViewport& vp = Graphics_GetViewport();
    const float z = Draw_GetDepth();
    float sx[3], sy[3];
    const float in[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k) {
        const float x = full.Tx(in[k][0], in[k][1]), y = full.Ty(in[k][0], in[k][1]);
        float o[4];
        for (int j = 0; j < 4; ++j) o[j] = x * wvp[j] + y * wvp[4 + j] + z * wvp[8 + j] + wvp[12 + j];
        const float w = o[3] != 0 ? o[3] : 1.0f;
        // Clip coordinates run from -1 to 1, so multiplying by the full viewport size gives twice
        // the distance in pixels. The 0.5 in the return takes that back.
        sx[k] = o[0] / w * static_cast<float>(vp.width);
        sy[k] = o[1] / w * static_cast<float>(vp.height);
    }
    const float n = std::max(std::hypot(sx[1] - sx[0], sy[1] - sy[0]), std::hypot(sx[2] - sx[0], sy[2] - sy[0]));
    return n * 0.5f > 0 ? level / (n * 0.5f) : level;
}

void DrawObject(const CSprite& s, const VectorData& data, const VectorObject& o, const VectorMatrix& world,
                const VectorMatrix& base, const Rgba& colour, const Rgba& fringeColour, bool fringe) {
    DrawContext ctx;
    ctx.full = Then(o.matrix, world);
    ctx.fringe = fringe;
    ctx.fringeScale = fringe ? FringeScale(ctx.full, Draw_GetVectorAALevel()) : 1.0f;
    const TexturePageEntry* first = s.Entry(0);
    // With a shader set, solid fills and lines are written as textured vertices too, each with the
    // coordinate of the texel at the source corner of entry 0. Without a shader, or without that
    // texture, they go out as plain coloured vertices.
    if (CurrentShader_Get().set && first && Texture_Exists(first->texture)) {
        ctx.textured = true;
        ctx.white = Texture_GetGRTexture(first->texture);
        ctx.whiteU = first->sourceX * Texture_GetTexelWidth(first->texture);
        ctx.whiteV = first->sourceY * Texture_GetTexelHeight(first->texture);
    }
    ctx.base = base;
    ctx.colour = colour;
    ctx.fringeColour = fringeColour;
    ctx.mul = o.multipliers;
    ctx.add = o.additions;
    ctx.fringeAdd = o.fringeAdditions;
    // Character 0 and an item index outside the list draw nothing.
    if (o.characterId == 0 || o.itemIndex < 0 || static_cast<size_t>(o.itemIndex) >= data.items.size()) return;
    DrawShape(s, data, data.items[static_cast<size_t>(o.itemIndex)], ctx);
}

void SetStates(std::initializer_list<std::pair<int, uint32_t>> states) {
    // Vertices still in the batch belong to the old states, so they must be drawn before any state
    // changes. Each call therefore ends the current batch.
    VertexBatch_Flush();
    for (const auto& [index, value] : states) GPU_State().SetRenderState(index, value);
}

} // namespace

// Draws one frame's objects in list order. An object with a clip depth is not shown but counted
// into the stencil buffer, and later objects are drawn only where the count equals the number of
// open masks. Nothing here clears the stencil, so the count relies on it being zero on entry.
void CSprite::DrawVectorFrame(int32_t frame, float ox, float oy, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha) {
    if (!vector || vector->items.empty() || vector->timeline.frames.empty()) return;
    const VectorData& data = *vector;
    CGPUState& gpu = GPU_State();
    const uint32_t savedU = gpu.GetSamplerState(0, kSsAddressU), savedV = gpu.GetSamplerState(0, kSsAddressV);
    const int savedIndex[6] = {kRsStencilRef, kRsStencilEnable, kRsStencilFunc, kRsStencilPass, kRsColourWrite, kRsZWrite};
    uint32_t saved[6];
    for (int k = 0; k < 6; ++k) saved[k] = gpu.GetRenderState(savedIndex[k]);
    // Mask passes switch both writes off; these are the caller's values, put back after each pass
    // so that objects respect what was set before the draw.
    const uint32_t colourWrite = saved[4], zWrite = saved[5];

    const int32_t count = static_cast<int32_t>(data.timeline.frames.size());
    // Wraps the frame in both directions: with 5 frames, 7 becomes 2 and -1 becomes 4.
    int32_t i = frame % count;
    if (i < 0) i += count;
    const VectorFrame& f = data.timeline.frames[static_cast<size_t>(i)];

    const float scaled = alpha * 255.0f;
    // Written as !(scaled > 0) so that NaN also gives 0. An alpha of 0.5 gives 127.
    const int32_t a = !(scaled > 0) ? 0 : scaled >= 255.0f ? 255 : static_cast<int32_t>(scaled);
    Rgba bytes, fringeBytes;
    for (int k = 0; k < 3; ++k) bytes.c[k] = fringeBytes.c[k] = static_cast<int32_t>((colour >> (8 * k)) & 0xFFu);
    bytes.c[3] = a;
    // With a zero byte the multiplier has no effect, so the outer alpha is the object's fringe
    // addition alone. Where that is 0, the fringe fades out completely.
    fringeBytes.c[3] = 0;

    // Shapes are in twentieths of a pixel, so the origin is taken to that unit and subtracted
    // first, which makes scale and rotation act around it. With ox = 10, xscale = 2, x = 100 and
    // no angle, point 300 becomes 300 - 200 = 100, then 10, then 110.
    const VectorMatrix world =
        Then(Then(Then(Translate(-ox / 0.05f, -oy / 0.05f), Scale(0.05f * xscale, 0.05f * yscale)), RotateDegrees(angle)),
             Translate(x, y));
    // Takes gradient space from -16384..16384 to 0..1: 16384 / 32768 + 0.5 = 1.
    const VectorMatrix base{{1.0f / 32768.0f, 0, 0.5f, 0, 1.0f / 32768.0f, 0.5f}};
    const bool fringe = Draw_GetVectorAAEnabled();

    std::vector<const VectorObject*> masks;
    masks.reserve(f.objects.size());
    auto redrawMaskDecrement = [&](const VectorObject& m) {
        // Redraws the mask with the same geometry to take back what its first pass added. Both
        // passes leave the fringe off; if only one had it, counts would stay behind along the
        // edges.
        SetStates({{kRsStencilFunc, kCmpAlways}, {kRsStencilPass, kOpDecrement}, {kRsColourWrite, 0}, {kRsZWrite, 0}});
        DrawObject(*this, data, m, world, base, bytes, fringeBytes, false);
    };
    for (const VectorObject& o : f.objects) {
        for (size_t k = 0; k < masks.size();) {
            // A mask holds up to and including its clip depth: with clipDepth 5 it still applies
            // to an object at depth 5 and is removed before one at depth 6. Each open mask is
            // tested, since they need not end in the order they began. After an erase, k already
            // points at the next one.
            if (masks[k]->clipDepth >= o.depth) {
                ++k;
                continue;
            }
            redrawMaskDecrement(*masks[k]);
            masks.erase(masks.begin() + static_cast<std::ptrdiff_t>(k));
            SetStates({{kRsStencilRef, static_cast<uint32_t>(masks.size())},
                       {kRsStencilFunc, kCmpEqual},
                       {kRsStencilPass, kOpKeep},
                       {kRsColourWrite, colourWrite},
                       {kRsZWrite, zWrite}});
        }
        if (o.clipDepth > 0) {
            masks.push_back(&o);
            SetStates({{kRsStencilEnable, 1},
                       {kRsStencilFunc, kCmpAlways},
                       {kRsStencilPass, kOpIncrement},
                       {kRsColourWrite, 0},
                       {kRsZWrite, 0}});
            DrawObject(*this, data, o, world, base, bytes, fringeBytes, false);
            // From here an object shows only where the stencil equals the number of open masks;
            // with two open, a pixel must hold 2, so being inside just one is not enough.
            SetStates({{kRsStencilRef, static_cast<uint32_t>(masks.size())},
                       {kRsStencilFunc, kCmpEqual},
                       {kRsStencilPass, kOpKeep},
                       {kRsColourWrite, colourWrite},
                       {kRsZWrite, zWrite}});
            continue;
        }
        if (masks.empty()) SetStates({{kRsStencilEnable, 0}});
        DrawObject(*this, data, o, world, base, bytes, fringeBytes, fringe);
    }
    // Masks still open at the end are taken back too, so their counts do not clip the next sprite
    // or tile. The stencil test is still on here, because it is switched off only when no mask is
    // open.
    for (const VectorObject* m : masks) redrawMaskDecrement(*m);

    // The last vertices must be drawn before the caller's states return, or they would be drawn
    // with those instead.
    VertexBatch_Flush();
    gpu.SetSamplerState(0, kSsAddressU, savedU);
    gpu.SetSamplerState(0, kSsAddressV, savedV);
    for (int k = 0; k < 6; ++k) gpu.SetRenderState(savedIndex[k], saved[k]);
}

void CSprite::DrawTiledVector(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross,
                              bool tileDown, float left, float top, float areaWidth, float areaHeight, uint32_t colour,
                              float alpha) {
    if (xscale == 0 || yscale == 0) return;
    // u and w are the distances from a tile's left and top edges to its origin on screen. A
    // negative scale mirrors the tile, so the distance is measured from the other side: width 32,
    // origin 8 and xscale -1 give -8 + 32 = 24.
    float u = static_cast<float>(xOrigin) * xscale, w = static_cast<float>(yOrigin) * yscale;
    if (xscale < 0) u += std::fabs(xscale) * static_cast<float>(width);
    if (yscale < 0) w += std::fabs(yscale) * static_cast<float>(height);
    const float tileW = std::fabs(xscale) * static_cast<float>(width), tileH = std::fabs(yscale) * static_cast<float>(height);
    // Also stops on NaN, and keeps zero out of the divisions and fmod below.
    if (!(tileW > 0) || !(tileH > 0)) return;
    if (!tileAcross) left = 0;
    if (!tileDown) top = 0;
    // fmod keeps the sign of its first argument, so the size is added and the remainder taken
    // again: -5 with size 32 gives 27.
    auto wrap = [](float v, float size) { return std::fmod(std::fmod(v, size) + size, size); };
    const float phaseX = wrap(x - left - u, tileW), phaseY = wrap(y - top - w, tileH);
    // The extra tile makes up for starting up to one tile before the area. For width 100 and tiles
    // of 32 that is 4 + 1 = 5.
    const double across = tileAcross ? std::ceil(areaWidth / tileW) + 1 : 1;
    const double down = tileDown ? std::ceil(areaHeight / tileH) + 1 : 1;
    // Gives up at a million tiles in a direction, and on NaN, before the counts are converted to
    // int.
    if (!(across < 1e6) || !(down < 1e6)) return;
    // A direction that is not tiled draws its one tile at the given position, as bitmap tiling does.
    const float firstX = tileAcross ? u + left + phaseX - (phaseX > 0 ? tileW : 0) : x;
    const float firstY = tileDown ? w + top + phaseY - (phaseY > 0 ? tileH : 0) : y;
    // Each tile is a complete frame draw that restores the states and takes back its masks, so
    // tiles do not affect one another.
    for (int row = 0; row < static_cast<int>(down); ++row)
        for (int col = 0; col < static_cast<int>(across); ++col)
            DrawVectorFrame(frame, static_cast<float>(xOrigin), static_cast<float>(yOrigin),
                            static_cast<float>(col) * tileW + firstX, static_cast<float>(row) * tileH + firstY, xscale,
                            yscale, 0.0f, colour, alpha);
}
