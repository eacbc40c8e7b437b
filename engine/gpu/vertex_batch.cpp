#include "engine/gpu/vertex_batch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/gpu/builtin_shaders.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/input_layouts.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/shaders.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/gpu/viewport.h"

namespace {

// The built-in pairs.
enum Pair { kNormal, kLit, kColour, kTexture, kPairs };

constexpr ShaderInputUsage kColourInputs[] = {{kUsagePosition, 0}, {kUsageColour, 0}};
constexpr ShaderInputUsage kTextureInputs[] = {{kUsagePosition, 0}, {kUsageColour, 0}, {kUsageTexCoord, 0}};
constexpr ShaderInputUsage kNormalInputs[] = {
    {kUsagePosition, 0}, {kUsageNormal, 0}, {kUsageColour, 0}, {kUsageTexCoord, 0}};

struct Batch {
    uint8_t* array = nullptr;
    size_t allocated = 0; // 0 or a power of two
    int capacity = 0;     // allocated / stride when the array last grew
    int count = 0;
    int type = -1;
    GRTexture* texture = nullptr;
    int32_t format = 0;
    int stride = 0;
    bool breakFlag = false;
    VertexBatchStats stats;

    GRVertexBuffer* first = nullptr;
    GRVertexBuffer* current = nullptr;
    int ringCount = 0;
    uint64_t frame = 0;

    GpuShaderHandle vertexShaders[kPairs] = {}, pixelShaders[kPairs] = {};
    // The shaders without the alpha test and fog, for draws while fog is off and no pixel can fail the
    // test (the lit pair keeps its vertex shader); the pixel shaders with the test and without fog.
    GpuShaderHandle plainVertexShaders[kPairs] = {}, plainPixelShaders[kPairs] = {};
    GpuShaderHandle testedPixelShaders[kPairs] = {};
    // Set while the pending vertices are drawn when no pixel of theirs can fail the alpha test, and when
    // every pixel of theirs has alpha 1.
    bool drawPasses = false, drawOpaque = false;
    GpuLayoutHandle layout16 = 0, layout24 = 0, layout36 = 0;
    InputLayoutCache caches[kPairs];
    std::vector<uint8_t> fan; // a fan expanded to a list

    // The last request's vertices when they are untextured ones being widened: written by the caller
    // into `narrow` (16 bytes each), copied into the array at widenAt on the next call into the batch.
    std::vector<uint8_t> narrow;
    int widenAt = 0, widenCount = 0;
    // The pixel shader and blending of the last draw of the batch in the current pass (0 and false at
    // its start): a draw that could leave out the alpha test or blending with the same pixels does so
    // only when the draw before it did too, as changing the driver's state costs more than either.
    GpuShaderHandle lastPixelShader = 0;
    bool lastBlended = false;
    bool lastTextured = false; // the last draw in the pass was of TextureShader
};

// The texture of a batch holding untextured vertices alone: it is drawn with whatever texture its stage
// holds (none samples it), so that it changes no state.
GRTexture g_anyTexture;

Batch& B() {
    static Batch batch;
    return batch;
}

GpuBackend* Device() {
    GpuBackend* backend = Gpu_Backend();
    return backend && backend->HasDevice() ? backend : nullptr;
}

void Log(const char* text) {
    if (DebugConsole) DebugConsole->Output("%s", text);
}

// Bytes per vertex: a built-in id is its own stride; a user id that names no format gets 1 (and a
// message), as does an id below 1.
int StrideOf(int32_t format) {
    if (format & kVertexFormatUserBit) {
        if (const VertexFormat* f = VertexFormat_Find(format)) return f->stride > 0 ? static_cast<int>(f->stride) : 1;
        if (DebugConsole) DebugConsole->Output("Invalid vertex format: 0x%x\n", static_cast<unsigned>(format));
        return 1;
    }
    return format > 0 ? format : 1;
}

void NoteSearch(int looked) {
    int* longest = B().stats.longestSearches;
    if (looked > longest[0]) {
        longest[1] = longest[0];
        longest[0] = looked;
    } else if (looked > longest[1]) {
        longest[1] = looked;
    }
}

// A ring buffer with room for bytes, and the offset to write at; null when none can be made.
GRVertexBuffer* FindRingBuffer(size_t bytes, int stride, size_t* offset) {
    Batch& b = B();
    const size_t s = static_cast<size_t>(stride);
    if (GRVertexBuffer* c = b.current) {
        const size_t at = (c->writeOffset + s - 1) / s * s;
        if (at + bytes <= c->capacity) {
            *offset = at;
            return c;
        }
    }
    GRVertexBuffer* p = b.current ? b.current->next : b.first;
    int looked = 0;
    for (int i = 0; i < b.ringCount; ++i, p = p->next) {
        if (!p) p = b.first;
        ++looked;
        if (p->capacity >= bytes && p->lastFrame + 1 <= b.frame) {
            NoteSearch(looked);
            *offset = 0;
            return b.current = p;
        }
    }
    NoteSearch(looked);
    auto* made = new GRVertexBuffer;
    made->Create(b.format, static_cast<int>((bytes > kVertexBatchRingBytes ? bytes : kVertexBatchRingBytes) / s),
                 kVertexBufferDynamic);
    if (!made->buffer) {
        delete made;
        return nullptr;
    }
    if (!b.first) {
        b.first = made;
    } else {
        GRVertexBuffer* last = b.first;
        while (last->next) last = last->next;
        last->next = made;
    }
    ++b.ringCount;
    *offset = 0;
    return b.current = made;
}

// The layout and built-in pair for a format when no game shader is set.
GpuLayoutHandle BuiltinChoice(int32_t format, GpuShaderHandle* vs, GpuShaderHandle* ps) {
    Batch& b = B();
    const bool lit = StateManager_LightingShadow();
    Pair pair = kColour;
    GpuLayoutHandle layout = 0;
    if (format & kVertexFormatUserBit) {
        const VertexFormat* f = VertexFormat_Find(format);
        const uint32_t mask = f ? f->usageMask : 0;
        const ShaderInputUsage* inputs = kColourInputs;
        int count = 2;
        if (mask == kUsageMaskTextured) {
            pair = kTexture, inputs = kTextureInputs, count = 3;
        } else if (mask == kUsageMaskLit) {
            pair = lit ? kLit : kNormal, inputs = kNormalInputs, count = 4;
        }
        // Any other mask draws with the colour pair, fed by the format's own position and colour.
        layout = InputLayout_Get(format, &b.caches[pair], inputs, count, b.vertexShaders[pair]);
    } else if (format == kVertexFormatColoured) {
        layout = b.layout16;
    } else if (format == kVertexFormatTextured) {
        pair = kTexture, layout = b.layout24;
    } else if (format == kVertexFormatLit) {
        pair = lit ? kLit : kNormal, layout = b.layout36;
    } else {
        layout = b.layout36;
    }
    const RenderStateBlock& state = StateManager_Block();
    GpuShaderHandle without = 0; // a pixel shader without fog
    if (!state.fog) {
        const bool tested = state.alphaTest && (!b.drawPasses || b.lastPixelShader == b.testedPixelShaders[pair]);
        without = tested ? b.testedPixelShaders[pair] : b.plainPixelShaders[pair];
    }
    *vs = without && b.plainVertexShaders[pair] ? b.plainVertexShaders[pair] : b.vertexShaders[pair];
    *ps = without ? without : b.pixelShaders[pair];
    return layout;
}

// The lowest alpha any pixel of the pending vertices can have, from 0 to 255, when they sample the
// white texture (no texture binds it too) or none (untextured vertices alone): the lowest alpha of
// their vertices, as the alpha interpolated across each primitive stays within its vertices' and its
// product with the texture's 1 is itself (the built-in shaders change no alpha besides). -1 for another
// texture or a format other than the built-in ones.
int32_t PendingLowestAlpha() {
    const Batch& b = B();
    if (b.texture && b.texture != Texture_White() && b.texture != &g_anyTexture) return -1;
    size_t alpha = 0; // the offset of the colour's alpha byte
    switch (b.format) {
    case kVertexFormatColoured: alpha = 12 + 3; break;
    case kVertexFormatTextured: alpha = 8 + 3; break;
    case kVertexFormatLit: alpha = 24 + 3; break;
    default: return -1;
    }
    const uint8_t* p = b.array + alpha;
    const size_t stride = static_cast<size_t>(b.stride);
    int32_t lowest = 255;
    for (int i = 0; i < b.count; ++i, p += stride)
        if (*p < lowest) lowest = *p;
    return lowest;
}

// Whether the blend leaves a pixel of alpha 1 as the pixel shader gave it, colour and alpha: each
// source factor one or the source alpha, each destination factor zero or one less the source alpha.
bool BlendKeepsOpaquePixels(const GpuBlendDesc& d) {
    const auto one = [](int factor) { return factor == 2 || factor == 5; };
    const auto zero = [](int factor) { return factor == 1 || factor == 6; };
    return one(d.srcColour) && zero(d.dstColour) && one(d.srcAlpha) && zero(d.dstAlpha);
}

// The software rasteriser (llvmpipe) passes a draw with any primitive reaching outside the clip
// volume through its clipping path, which walks all of the draw's vertices again for every small group
// of vertices it hands on: such a draw costs about the square of its vertex count. A pending draw of
// more vertices than this whose vertices reach outside goes as several draws of at most this many,
// in order and with the same state, so the same pixels.
constexpr int kClippedDrawVertices = 512;

void DrawInPieces(int type, int count, int offset, int32_t format, GpuBufferHandle buffer, int piece,
                  bool inside = false);

// The offset of a built-in format's position (three floats), or -1 for another format.
int PositionOffset(int32_t format) {
    switch (format) {
    case kVertexFormatColoured:
    case kVertexFormatLit: return 0;
    case kVertexFormatTextured: return 12;
    default: return -1;
    }
}

// Whether any of count vertices lies outside the clip volume of the world-view-projection matrix m
// (row vectors, row-major), its x and y extent taken reach times. A vertex on the boundary counts as
// inside; the rasteriser may round such a vertex the other way, which only changes how the draw is
// cut, never its pixels.
bool ReachesOutside(const float m[16], const uint8_t* vertices, int count, size_t stride, int position,
                    float reach) {
    const uint8_t* p = vertices + position;
    for (int i = 0; i < count; ++i, p += stride) {
        float v[3];
        std::memcpy(v, p, sizeof v);
        const float w = v[0] * m[3] + v[1] * m[7] + v[2] * m[11] + m[15];
        const float x = v[0] * m[0] + v[1] * m[4] + v[2] * m[8] + m[12];
        const float y = v[0] * m[1] + v[1] * m[5] + v[2] * m[9] + m[13];
        const float z = v[0] * m[2] + v[1] * m[6] + v[2] * m[10] + m[14];
        const float r = reach * w;
        // Written so that a NaN counts as outside.
        if (!(x <= r && -r <= x && y <= r && -r <= y && z <= w && -w <= z)) return true;
    }
    return false;
}

// The vertices a pending draw of this primitive type goes in per draw call: all of them, or a whole
// number of primitives up to kClippedDrawVertices when the draw is larger and reaches outside the clip
// volume (as far as the back end lets triangles reach before they are clipped). Strips and points are
// never cut.
int DrawPiece(int drawType, int count, int32_t format, const uint8_t* vertices, size_t stride) {
    if (count <= kClippedDrawVertices || CurrentShader_Get().set) return count;
    // Triangle and line lists; a point outside is dropped rather than clipped.
    const int perPrimitive = drawType == 4 ? 3 : drawType == 2 ? 2 : 0;
    const int position = PositionOffset(format);
    float m[16];
    if (perPrimitive == 0 || position < 0 || !Matrix_Get(kMatrixWorldViewProjection, m)) return count;
    float reach = 1.0f;
    const GpuViewport& vp = GR_Viewport();
    if (drawType == 4 && vp.set && Device()) reach = Device()->TriangleReach(vp.x, vp.y, vp.width, vp.height);
    if (!ReachesOutside(m, vertices, count, stride, position, reach)) return count;
    return kClippedDrawVertices - kClippedDrawVertices % perPrimitive;
}

// Whether every vertex of a small draw of triangles with the built-in shaders lies inside the clip
// volume, so that the back end may be told none of them is clipped (it then keeps its viewport).
bool SmallTrianglesInside(int drawType, int count, int32_t format, const uint8_t* vertices, size_t stride) {
    if (drawType != 4 || count > kClippedDrawVertices || CurrentShader_Get().set) return false;
    const int position = PositionOffset(format);
    float m[16];
    if (position < 0 || !Matrix_Get(kMatrixWorldViewProjection, m)) return false;
    return !ReachesOutside(m, vertices, count, stride, position, 1.0f);
}

// Copies the untextured vertices of the last request into the array as textured ones: position and
// colour of the 16-byte format moved into the 24-byte one, the texture coordinate marking them
// untextured (builtin_shaders.h).
void Widen() {
    Batch& b = B();
    if (b.widenCount <= 0) return;
    uint8_t* out = b.array + static_cast<size_t>(b.widenAt) * 24;
    const uint8_t* in = b.narrow.data();
    const float uv[2] = {kUntexturedCoordinate, kUntexturedCoordinate};
    for (int i = 0; i < b.widenCount; ++i, out += 24, in += 16) {
        std::memcpy(out, uv, 8);
        std::memcpy(out + 8, in + 12, 4);
        std::memcpy(out + 12, in, 12);
    }
    b.widenCount = 0;
}

// A new pass begins (the targets change or the frame ends): its first draw changes the driver's state
// anyway.
void StartPass() {
    Batch& b = B();
    b.lastPixelShader = 0;
    b.lastBlended = false;
    b.lastTextured = false;
}

void BeforeTargetChange() {
    VertexBatch_Flush();
    StartPass();
}

void EnsureArray(size_t bytes) {
    Batch& b = B();
    if (bytes <= b.allocated) return;
    size_t size = 1;
    while (size < bytes) size <<= 1;
    auto* grown = static_cast<uint8_t*>(std::realloc(b.array, size));
    if (!grown) std::abort();
    b.array = grown;
    b.allocated = size;
    b.capacity = static_cast<int>(size / static_cast<size_t>(b.stride));
}

GpuShaderHandle MakeShader(GpuStage stage, const char* text, const char* name) {
    GpuShaderDesc d;
    d.stage = stage;
    d.text = text;
    d.length = std::strlen(text);
    std::string log;
    const GpuShaderHandle h = Gpu_Backend()->CreateShader(d, &log);
    if (!h && DebugConsole) DebugConsole->Output("Could not create the built-in shader %s: %s\n", name, log.c_str());
    return h;
}

GpuLayoutHandle MakeLayout(std::initializer_list<GpuInputElement> elements, GpuShaderHandle vs, const char* name) {
    std::string log;
    const GpuLayoutHandle h =
        vs ? Gpu_Backend()->CreateInputLayout(elements.begin(), static_cast<int>(elements.size()), vs, &log) : 0;
    if (!h && DebugConsole) DebugConsole->Output("Could not create the input layout of format %s: %s\n", name, log.c_str());
    return h;
}

} // namespace

void GRVertexBuffer::Clear() { *this = GRVertexBuffer(); }

void GRVertexBuffer::Create(int32_t formatId, int vertexCount, uint32_t createFlags) {
    format = formatId;
    stride = StrideOf(formatId);
    flags = createFlags;
    capacity = vertexCount > 0 ? static_cast<size_t>(vertexCount) * static_cast<size_t>(stride) : 0;
    GpuBackend* backend = Device();
    buffer = backend && capacity
                 ? backend->CreateBuffer((flags & kVertexBufferDynamic) ? GpuBufferKind::DynamicVertex
                                                                        : GpuBufferKind::DefaultVertex,
                                         capacity)
                 : 0;
}

void GRVertexBuffer::Upload(const void* data, size_t bytes) {
    if (!buffer || !data || !Gpu_Backend()) return;
    Gpu_Backend()->WriteBuffer(buffer, 0, data, bytes < capacity ? bytes : capacity, true);
}

void GRVertexBuffer::Release() {
    if (buffer && Gpu_Backend()) Gpu_Backend()->DestroyBuffer(buffer);
    buffer = 0;
}

void* VertexBatch_Alloc(int type, GRTexture* texture, int32_t format, int n) {
    Batch& b = B();
    Widen();
    ++b.stats.requests;
    if (n < 0) n = 0;
    // Once a pass draws textured vertices with the built-in shaders, its untextured ones go in the
    // textured format too, so that they join textured ones and are drawn with the same shaders and
    // texture (ColourShader's draws alternating with TextureShader's would change the driver's state at
    // every draw).
    const bool widen = format == kVertexFormatColoured && !CurrentShader_Get().set &&
                       (b.type >= 0 ? b.format == kVertexFormatTextured : b.lastTextured);
    if (widen) {
        format = kVertexFormatTextured;
        texture = &g_anyTexture;
    }
    // Either side holding untextured vertices alone takes the other's texture.
    const bool sameTexture = texture == b.texture || (format == kVertexFormatTextured && b.format == format &&
                                                      (texture == &g_anyTexture || b.texture == &g_anyTexture));
    const bool flush = !sameTexture || type != b.type || format != b.format || GPU_State().AnyDirty() != 0 ||
                       b.breakFlag || b.count + n > b.capacity;
    int reserve = b.count + n;
    if (flush) {
        const int old = b.count;
        VertexBatch_Flush();
        b.type = type;
        b.texture = texture;
        b.format = format;
        b.stride = StrideOf(format);
        b.breakFlag = type == 3 || type == 5 || type == 6;
        reserve = old + n > b.capacity && old + n <= kVertexBatchMaxVertices ? old + n : n;
    } else if (texture != &g_anyTexture) {
        b.texture = texture;
    }
    EnsureArray(static_cast<size_t>(reserve) * static_cast<size_t>(b.stride));
    void* room = b.array + static_cast<size_t>(b.count) * static_cast<size_t>(b.stride);
    if (widen) {
        b.widenAt = b.count;
        b.widenCount = n;
        if (b.narrow.size() < static_cast<size_t>(n) * 16) b.narrow.resize(static_cast<size_t>(n) * 16);
        room = b.narrow.data();
    }
    b.count += n;
    return room;
}

void VertexBatch_Unreserve(int n) {
    Batch& b = B();
    b.widenCount -= std::min(std::max(n, 0), b.widenCount);
    b.count -= n;
    if (b.count < 0) b.count = 0;
}

int VertexBatch_MaxVertices() { return kVertexBatchMaxVertices; }

void VertexBatch_Flush() {
    Batch& b = B();
    Widen();
    if (b.type < 0) {
        GPU_State().Flush();
        return;
    }
    if (b.count > b.stats.mostPending) b.stats.mostPending = b.count;
    int drawType = b.type, count = b.count;
    if (b.type == 6) {
        drawType = 4;
        count = b.count >= 3 ? (b.count - 2) * 3 : 0;
    }
    GpuBackend* backend = Device();
    if (count > 0 && backend) {
        const size_t stride = static_cast<size_t>(b.stride);
        const size_t bytes = static_cast<size_t>(count) * stride;
        const uint8_t* data = b.array;
        if (b.type == 6) {
            b.fan.resize(bytes);
            uint8_t* out = b.fan.data();
            for (int i = 1; i <= b.count - 2; ++i)
                for (int v : {0, i, i + 1}) {
                    std::memcpy(out, b.array + static_cast<size_t>(v) * stride, stride);
                    out += stride;
                }
            data = b.fan.data();
        }
        size_t offset = 0;
        GRVertexBuffer* ring = FindRingBuffer(bytes, b.stride, &offset);
        if (ring && backend->WriteBuffer(ring->buffer, offset, data, bytes, offset == 0)) {
            ring->lastFrame = b.frame;
            GRTexture* texture = b.texture;
            if (texture == &g_anyTexture) {
                // The stage's texture stays unless something may draw into it; else the white one.
                GRTexture* held = Texture_StageTexture(CurrentShader_Get().baseStage);
                texture = held && !held->renderTarget ? held : nullptr;
            }
            Texture_SetStage(CurrentShader_Get().baseStage, texture);
            const RenderStateBlock& state = StateManager_Block();
            const int32_t lowest = CurrentShader_Get().set ? -1 : PendingLowestAlpha();
            b.drawPasses = state.alphaTest && !state.fog && lowest >= 0 && lowest > state.alphaRef;
            b.drawOpaque = lowest == 255;
            const int piece = DrawPiece(drawType, count, b.format, data, stride);
            DrawInPieces(drawType, count, static_cast<int>(offset), b.format, ring->buffer, piece,
                         SmallTrianglesInside(drawType, count, b.format, data, stride));
            b.drawPasses = b.drawOpaque = false;
            ring->writeOffset = offset + bytes;
            b.stats.verticesThisFrame += count;
            b.stats.drawCalls += (count + piece - 1) / piece;
        }
    }
    b.type = -1;
    b.breakFlag = true;
    b.count = 0;
    GPU_State().Flush();
}

void VertexBatch_Draw(int type, int count, int offset, int32_t format, GpuBufferHandle buffer) {
    DrawInPieces(type, count, offset, format, buffer, count);
}

namespace {

// Draws count vertices from the byte offset as draw calls of at most piece vertices each, in order,
// with the shaders, layout and state chosen once for all of them; inside: the vertices lie inside the
// clip volume, which the back end is told before each draw.
void DrawInPieces(int type, int count, int offset, int32_t format, GpuBufferHandle buffer, int piece,
                  bool inside) {
    GpuBackend* backend = Device();
    if (!backend) return;
    Batch& b = B();
    const int stride = StrideOf(format);
    GpuLayoutHandle layout = 0;
    GpuShaderHandle vs = 0, ps = 0;
    bool builtin = true;
    const CurrentShader& current = CurrentShader_Get();
    if (current.set) {
        builtin = false;
        GRShader* shader = GRShader_Get(current.grShader);
        if (shader && shader->vertexShader && shader->pixelShader) {
            vs = shader->vertexShader;
            ps = shader->pixelShader;
            GRShader_ApplyConstants(shader);
            layout = GRShader_GetInputLayout(shader, format);
            // The built-in blocks go again the next time a built-in pair draws.
            StateManager_SetFlags(kStateMatrices | kStatePixelConstants | kStateFogLighting | kStateLights);
        } else {
            layout = b.layout36;
            vs = b.vertexShaders[kColour];
            ps = b.pixelShaders[kColour];
        }
    } else {
        layout = BuiltinChoice(format, &vs, &ps);
    }
    if (!layout) {
        Log("Draw failed due to invalid input layout\n");
        return;
    }
    StateManager_Apply(builtin);
    const GpuTopology topology = type >= 1 && type <= 5 ? static_cast<GpuTopology>(type) : GpuTopology::PointList;
    // Pixels of alpha 1 under a blend that keeps them as they are: drawn without blending, which a
    // software rasteriser does without reading the target, to the same pixels.
    const GpuBlendDesc blend = builtin ? StateManager_BlendDesc(StateManager_Block()) : GpuBlendDesc();
    const bool unblended = b.drawOpaque && blend.enable && BlendKeepsOpaquePixels(blend) && !b.lastBlended;
    if (builtin) {
        b.lastTextured = vs == b.vertexShaders[kTexture] || vs == b.plainVertexShaders[kTexture];
        b.lastPixelShader = ps;
        b.lastBlended = blend.enable && !unblended;
    } else {
        StartPass(); // the next built-in draw changes the shaders anyway
    }
    if (unblended) {
        GpuBlendDesc off = blend;
        off.enable = false;
        backend->ApplyBlend(off);
    }
    if (piece <= 0) piece = count;
    for (int from = 0; from < count; from += piece) {
        if (inside) backend->Hint(GpuHint::InsideClipVolume, 0);
        backend->Draw(topology, std::min(piece, count - from), buffer, stride, offset + from * stride, layout, vs, ps);
    }
    if (unblended) backend->ApplyBlend(blend);
}

} // namespace

void VertexBatch_DrawBuffer(int type, int count, int offset, int32_t format, GRTexture* texture,
                            GRVertexBuffer* buffer) {
    if (!buffer) return;
    VertexBatch_Flush();
    Texture_SetStage(CurrentShader_Get().baseStage, texture);
    VertexBatch_Draw(type, count, offset, format, buffer->buffer);
    ++B().stats.drawCalls;
}

void VertexBatch_EndFrame() {
    Batch& b = B();
    ++b.frame;
    b.type = -1;
    b.count = 0;
    b.widenCount = 0;
    StartPass();
    if (b.stats.verticesThisFrame > b.stats.mostVerticesInAFrame)
        b.stats.mostVerticesInAFrame = b.stats.verticesThisFrame;
    b.stats.verticesThisFrame = 0;
}

void VertexBatch_CreateBuiltinShaders() {
    VertexBatch_FreeBuffers();
    Matrix_SetBeforeChange(VertexBatch_Flush);
    Texture_SetBatchHooks(BeforeTargetChange, VertexBatch_ForgetTexture);
    if (!Device()) return;
    Batch& b = B();
    b.vertexShaders[kNormal] = MakeShader(GpuStage::Vertex, kNormalShaderVertex, "NormalShader");
    b.vertexShaders[kLit] = MakeShader(GpuStage::Vertex, kLitShaderVertex, "LitShader");
    b.vertexShaders[kColour] = MakeShader(GpuStage::Vertex, kColourShaderVertex, "ColourShader");
    b.vertexShaders[kTexture] = MakeShader(GpuStage::Vertex, kTextureShaderVertex, "TextureShader");
    b.pixelShaders[kNormal] = MakeShader(GpuStage::Pixel, kTexturedShaderPixel, "NormalShader");
    b.pixelShaders[kLit] = MakeShader(GpuStage::Pixel, kTexturedShaderPixel, "LitShader");
    b.pixelShaders[kColour] = MakeShader(GpuStage::Pixel, kColourShaderPixel, "ColourShader");
    b.pixelShaders[kTexture] = MakeShader(GpuStage::Pixel, kTextureShaderPixel, "TextureShader");
    b.plainVertexShaders[kNormal] = MakeShader(GpuStage::Vertex, kTextureShaderVertexPlain, "NormalShader");
    b.plainVertexShaders[kColour] = MakeShader(GpuStage::Vertex, kColourShaderVertexPlain, "ColourShader");
    b.plainVertexShaders[kTexture] = MakeShader(GpuStage::Vertex, kTextureShaderVertexPlain, "TextureShader");
    b.plainPixelShaders[kNormal] = MakeShader(GpuStage::Pixel, kTexturedShaderPixelPlain, "NormalShader");
    b.plainPixelShaders[kLit] = MakeShader(GpuStage::Pixel, kTexturedShaderPixelPlain, "LitShader");
    b.plainPixelShaders[kColour] = MakeShader(GpuStage::Pixel, kColourShaderPixelPlain, "ColourShader");
    b.plainPixelShaders[kTexture] = MakeShader(GpuStage::Pixel, kTextureShaderPixelPlain, "TextureShader");
    b.testedPixelShaders[kNormal] = MakeShader(GpuStage::Pixel, kTexturedShaderPixelTest, "NormalShader");
    b.testedPixelShaders[kLit] = MakeShader(GpuStage::Pixel, kTexturedShaderPixelTest, "LitShader");
    b.testedPixelShaders[kColour] = MakeShader(GpuStage::Pixel, kColourShaderPixelTest, "ColourShader");
    b.testedPixelShaders[kTexture] = MakeShader(GpuStage::Pixel, kTextureShaderPixelTest, "TextureShader");
    b.layout36 = MakeLayout({{"POSITION", 0, GpuElementFormat::Float3, 0},
                             {"NORMAL", 0, GpuElementFormat::Float3, 12},
                             {"COLOR", 0, GpuElementFormat::Colour, 24},
                             {"TEXCOORD", 0, GpuElementFormat::Float2, 28}},
                            b.vertexShaders[kNormal], "36");
    b.layout16 = MakeLayout({{"POSITION", 0, GpuElementFormat::Float3, 0}, {"COLOR", 0, GpuElementFormat::Colour, 12}},
                            b.vertexShaders[kColour], "16");
    b.layout24 = MakeLayout({{"POSITION", 0, GpuElementFormat::Float3, 12},
                             {"COLOR", 0, GpuElementFormat::Colour, 8},
                             {"TEXCOORD", 0, GpuElementFormat::Float2, 0}},
                            b.vertexShaders[kTexture], "24");
}

void VertexBatch_FreeBuffers() {
    Batch& b = B();
    GpuBackend* backend = Gpu_Backend();
    // Pending vertices cannot outlive the objects they would be drawn with; the vertex array goes
    // with them and grows again on the next request.
    b.type = -1;
    b.count = 0;
    b.widenCount = 0;
    StartPass();
    b.texture = nullptr;
    std::free(b.array);
    b.array = nullptr;
    b.allocated = 0;
    b.capacity = 0;
    for (GRVertexBuffer* p = b.first; p;) {
        GRVertexBuffer* next = p->next;
        p->Release();
        delete p;
        p = next;
    }
    b.first = b.current = nullptr;
    b.ringCount = 0;
    b.stats = VertexBatchStats();
    for (GpuLayoutHandle* l : {&b.layout16, &b.layout24, &b.layout36}) {
        if (*l && backend) backend->DestroyInputLayout(*l);
        *l = 0;
    }
    for (int p = 0; p < kPairs; ++p) {
        for (GpuShaderHandle* s : {&b.vertexShaders[p], &b.pixelShaders[p], &b.plainVertexShaders[p],
                                   &b.plainPixelShaders[p], &b.testedPixelShaders[p]}) {
            if (*s && backend) backend->DestroyShader(*s);
            *s = 0;
        }
        InputLayoutCache_Clear(&b.caches[p]);
    }
}

void VertexBatch_ForgetTexture(GRTexture* texture) {
    if (B().texture == texture) B().texture = nullptr;
}

void VertexBatch_NoteClear() { ++B().stats.clears; }

const VertexBatchStats& VertexBatch_Stats() { return B().stats; }

void VertexBatch_ResetFrameCounts() {
    B().stats.requests = 0;
    B().stats.drawCalls = 0;
}

uint64_t VertexBatch_FrameNumber() { return B().frame; }

int VertexBatch_PendingCount() { return B().count; }

int VertexBatch_PendingType() { return B().breakFlag ? -1 : B().type; }

const GRVertexBuffer* VertexBatch_RingBuffer(int index) {
    const GRVertexBuffer* p = B().first;
    for (int i = 0; p && i < index; ++i) p = p->next;
    return p;
}
