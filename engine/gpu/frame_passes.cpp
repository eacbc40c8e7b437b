/*
 * Records a frame's GPU calls and decides at Present how much of them the inner back end runs:
 * everything, the frame texture's drawing sent straight to the back buffer, or, for a repeated
 * frame, little more than the back buffer's drawing. A Frame is a call list plus a byte store. The
 * previous one is kept to compare with and to redraw a frame texture that was bypassed, which
 * m_stale names. Reading back or destroying a resource runs the held calls first, so order is
 * kept. The FramePasses functions send the hints by which Direct finds the final copy and the
 * whole-pixel copies.
 */
#include "engine/gpu/frame_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/gpu/current_shader.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/viewport.h"

namespace {

// Past these a frame's held calls run at once (a program that never presents must not grow them).
constexpr size_t kMostHeldCalls = 1u << 18;
// Hold tests this before Store appends, so an offset handed out stays below 2^28 and fits in 32
// bits; the last payload itself may reach past the limit.
constexpr size_t kMostHeldBytes = size_t{256} << 20;

using Op = FramePassBackend::Op;
using Call = FramePassBackend::Call;
using Frame = FramePassBackend::Frame;
using Targets = FramePassBackend::Targets;

Targets TargetsOf(const Call& c) {
    Targets t;
    for (int i = 0; i < 4; ++i) t.colour[i] = static_cast<GpuTextureHandle>(c.n[i]);
    t.depth = static_cast<GpuTextureHandle>(c.n[4]);
    return t;
}

bool Only(const Targets& t, GpuTextureHandle texture) {
    return t.colour[0] == texture && !t.colour[1] && !t.colour[2] && !t.colour[3] && !t.depth;
}

// Every target of the set is the texture (its colour, its depth buffer or both).
bool OnlyOf(const Targets& t, GpuTextureHandle texture) {
    for (GpuTextureHandle c : t.colour)
        if (c && c != texture) return false;
    return !t.depth || t.depth == texture;
}

bool Holds(const Targets& t, GpuTextureHandle texture) {
    // Handle 0 marks an empty slot, so asking for it must not match the unused slots.
    return texture && (std::find(t.colour, t.colour + 4, texture) != t.colour + 4 || t.depth == texture);
}

// Depth buffers are told apart from their textures' colour in the tables below.
uint64_t ColourKey(GpuTextureHandle t) { return uint64_t{t} << 1; }
// Handle 5 gives 10 for its colour and 11 for its depth; widening before the shift keeps the
// handle's top bit.
uint64_t DepthKey(GpuTextureHandle t) { return uint64_t{t} << 1 | 1; }

bool ReadsDepth(const GpuDepthStencilDesc& d) { return d.depthEnable || d.stencilEnable; }
bool WritesDepth(const GpuDepthStencilDesc& d) { return (d.depthEnable && d.depthWrite) || d.stencilEnable; }

bool FullClear(const Call& c) { return c.op == Op::Clear && c.n[0] != 0; }

// The textures a call writes: render targets of clears and draws, uploads and resolves.
template <typename F>
void ForEachWritten(const Call& c, const Targets& targets, const GpuDepthStencilDesc& ds, F&& f) {
    switch (c.op) {
    case Op::Clear:
    case Op::ClearRect:
    case Op::Draw:
        for (GpuTextureHandle t : targets.colour)
            if (t) f(t);
        // A clear counts as writing its depth buffer even when only colour is cleared. Reporting
        // too much errs on the slow side: a later last write can only make Settles and Direct
        // decline.
        if (targets.depth && (c.op != Op::Draw || WritesDepth(ds))) f(targets.depth);
        break;
    case Op::Upload:
    case Op::Resolve: f(static_cast<GpuTextureHandle>(c.n[0])); break;
    default: break;
    }
}

// The index of the last call that writes each texture the frame writes.
std::unordered_map<GpuTextureHandle, size_t> LastWrites(const Frame& frame) {
    std::unordered_map<GpuTextureHandle, size_t> last;
    Targets targets = frame.start;
    GpuDepthStencilDesc ds;
    for (size_t i = 0; i < frame.calls.size(); ++i) {
        const Call& c = frame.calls[i];
        if (c.op == Op::Targets) targets = TargetsOf(c);
        if (c.op == Op::DepthStencil) ds = c.depthStencil;
        ForEachWritten(c, targets, ds, [&](GpuTextureHandle t) { last[t] = i; });
    }
    return last;
}

// Blend factors that read the target's alpha, which a back buffer without alpha does not keep.
bool ReadsTargetAlpha(const GpuBlendDesc& b) {
    if (!b.enable) return false;
    for (int f : {b.srcColour, b.dstColour, b.srcAlpha, b.dstAlpha})
        if (f == 7 || f == 8 || f == 11) return true;
    return false;
}

// The matrices' picture of a point: target pixels (origin top left) through the given viewport.
bool ToPixels(const float m[16], const GpuViewport& vp, float x, float y, double* px, double* py) {
    // Row vector (x, y, 0, 1) times the row-major matrix.
    const double cx = x * m[0] + y * m[4] + m[12];
    const double cy = x * m[1] + y * m[5] + m[13];
    const double cw = x * m[3] + y * m[7] + m[15];
    // The negated comparison refuses a NaN as well as a w near zero. With a 640 by 480 viewport at
    // the origin, clip position -1, 1 lands on pixel 0, 0 and clip position 0, 0 on pixel 320,
    // 240.
    if (!(std::fabs(cw) > 1e-12)) return false;
    *px = vp.x + (cx / cw + 1.0) * 0.5 * vp.width;
    *py = vp.y + (1.0 - cy / cw) * 0.5 * vp.height;
    return true;
}

bool Whole(double v) { return std::fabs(v - std::round(v)) < 1e-4; }

// Bytes a pixel of the format takes in an upload; 0 when not known.
int PixelBytes(GpuFormat format) {
    switch (format) {
    case GpuFormat::RGBA8:
    case GpuFormat::R32F: return 4;
    case GpuFormat::B5G6R5:
    case GpuFormat::R16F: return 2;
    case GpuFormat::Unknown: return 0;
    }
    return 0;
}

void HintBackend(GpuHint hint, GpuTextureHandle texture) {
    if (GpuBackend* b = Gpu_Backend()) b->Hint(hint, texture);
}

} // namespace

bool FramePasses_Wanted() {
    const char* full = std::getenv("DOREVU_FULL_PASSES");
    // Unset, empty or "0" gives true; another value, such as 1, gives false.
    return !full || !*full || std::strcmp(full, "0") == 0;
}

void FramePasses_BeginFrameBlit(GpuTextureHandle frame) { HintBackend(GpuHint::FrameBlitBegin, frame); }
void FramePasses_EndFrameBlit() { HintBackend(GpuHint::FrameBlitEnd, 0); }

bool FramePasses_BeginAlignedCopy(float x, float y, float width, float height, int srcWidth, int srcHeight) {
    // On false no hint has been sent, and Direct refuses a frame that draws into its frame texture
    // outside such a hinted copy. A shader that is set may move vertices on its own, so the
    // matrices would prove nothing.
    if (!Gpu_Backend() || CurrentShader_Get().set || srcWidth <= 0 || srcHeight <= 0) return false;
    const GpuViewport& vp = GR_Viewport();
    float m[16];
    if (!vp.set || !Matrix_Get(kMatrixWorldViewProjection, m)) return false;
    // The matrices must carry the rectangle's corners, and its middle, to the same whole pixels.
    double x0, y0, x1, y1, xm, ym;
    // The middle shows what two corners cannot: when w varies across the rectangle, both corners
    // can land right while the points between them are shifted.
    if (!ToPixels(m, vp, x, y, &x0, &y0) || !ToPixels(m, vp, x + width, y + height, &x1, &y1) ||
        !ToPixels(m, vp, x + width * 0.5f, y + height * 0.5f, &xm, &ym))
        return false;
    if (!Whole(x0) || !Whole(y0) || !Whole(x1) || !Whole(y1)) return false;
    if (std::fabs(x0 - x) > 1e-4 || std::fabs(y0 - y) > 1e-4 || std::fabs(x1 - (x + width)) > 1e-4 ||
        std::fabs(y1 - (y + height)) > 1e-4 || std::fabs(xm - (x + width * 0.5)) > 1e-4 ||
        std::fabs(ym - (y + height * 0.5)) > 1e-4)
        return false;
    const long w = std::lround(width), h = std::lround(height);
    // A source texel must cover a whole number of pixels: 320 by 240 onto 640 by 480 passes, onto
    // 500 by 480 it does not, as 500 % 320 is 180.
    if (w <= 0 || h <= 0 || w % srcWidth != 0 || h % srcHeight != 0) return false;
    HintBackend(GpuHint::AlignedCopyBegin, 0);
    return true;
}

void FramePasses_EndAlignedCopy() { HintBackend(GpuHint::AlignedCopyEnd, 0); }

void FramePassBackend::Frame::Clear() {
    calls.clear();
    store.clear();
    ran = 0;
    broken = false;
}

// ---- Holding calls ----

FramePassBackend::Call& FramePassBackend::Hold(Op op) {
    // A frame past the limits is run and dropped, and broken then keeps it from being compared or
    // shortened, because part of its calls is gone. broken is set after Clear, which resets it.
    // The written lists must go too, since their offsets point into the emptied store.
    if (m_frame.calls.size() >= kMostHeldCalls || m_frame.store.size() >= kMostHeldBytes) {
        RunHeld();
        m_frame.Clear();
        m_frame.broken = true;
        for (auto& [handle, info] : m_buffers) info.written.clear();
    }
    // These are the targets in force before the first call. SetRenderTargets updates m_recorded
    // only after Hold, so a frame that opens with a target change still starts from the old set.
    if (m_frame.calls.empty()) m_frame.start = m_recorded;
    Call& c = m_frame.calls.emplace_back();
    c.op = op;
    return c;
}

uint32_t FramePassBackend::Store(const void* data, size_t bytes) {
    const size_t at = m_frame.store.size();
    const auto* p = static_cast<const uint8_t*>(data);
    if (bytes) m_frame.store.insert(m_frame.store.end(), p, p + bytes); // copied once, not zeroed first
    return static_cast<uint32_t>(at);
}

bool FramePassBackend::CreateDevice() {
    Forget();
    return m_inner->CreateDevice();
}

void FramePassBackend::DestroyDevice() {
    // Held calls name handles of the device that is going away, so they are dropped, not run.
    Forget();
    m_inner->DestroyDevice();
}

void FramePassBackend::Forget() {
    m_frame.Clear();
    m_last.Clear();
    m_sameRun = 0;
    m_lastSkippable = Skippable::No;
    // m_recorded follows the target changes as they are recorded, m_logical as they are run, and
    // m_bound is what the inner back end last received. All three restart at the empty set, which
    // stands for the back buffer.
    m_logical = m_bound = m_recorded = Targets{};
    m_stale = 0;
    m_textures.clear();
    m_buffers.clear();
    m_keptClears.clear();
    std::fill(m_stages, m_stages + 8, GpuTextureHandle{0});
}

// Clears of off-screen targets wait here until something touches one of their textures. Clears of
// the same set merge part by part, the newest value winning: a colour clear followed by a depth
// clear becomes one inner clear.
void FramePassBackend::KeepClear(const Targets& targets, const Call& c) {
    auto it = std::find_if(m_keptClears.begin(), m_keptClears.end(),
                           [&](const KeptClear& k) { return k.targets == targets; });
    if (it == m_keptClears.end()) {
        // A kept clear of some of these textures with others runs first: the clears keep their order.
        ClearNowAll(targets);
        // With the overlapping clears just run, no two kept clears share a texture. end() is read
        // anew because that run may have erased entries.
        it = m_keptClears.insert(m_keptClears.end(), KeptClear{targets});
    }
    if (c.n[0]) {
        it->colour = true;
        std::copy(c.f, c.f + 4, it->rgba);
    }
    if (c.n[1]) {
        it->depth = true;
        it->z = c.f[4];
    }
    if (c.n[2]) {
        it->stencil = true;
        it->s = c.n[3];
    }
}

void FramePassBackend::ClearNow(GpuTextureHandle texture) {
    for (size_t i = 0; i < m_keptClears.size();) {
        if (!Holds(m_keptClears[i].targets, texture)) {
            ++i;
            continue;
        }
        const KeptClear kept = m_keptClears[i];
        m_keptClears.erase(m_keptClears.begin() + static_cast<std::ptrdiff_t>(i));
        // This leaves the cleared targets bound, so a caller that goes on to draw or read must
        // Bind its own afterwards.
        Bind(kept.targets);
        m_inner->Clear(kept.colour, kept.rgba, kept.depth, kept.z, kept.stencil, kept.s);
    }
}

void FramePassBackend::ClearNowAll(const Targets& targets) {
    if (m_keptClears.empty()) return;
    for (GpuTextureHandle t : targets.colour)
        if (t) ClearNow(t);
    if (targets.depth) ClearNow(targets.depth);
}

void FramePassBackend::Hint(GpuHint hint, GpuTextureHandle texture) {
    Call& c = Hold(Op::Hint);
    c.n[0] = static_cast<int32_t>(hint);
    c.n[1] = static_cast<int32_t>(texture);
}

void FramePassBackend::ApplyBlend(const GpuBlendDesc& desc) { Hold(Op::Blend).blend = desc; }
void FramePassBackend::ApplyDepthStencil(const GpuDepthStencilDesc& desc) { Hold(Op::DepthStencil).depthStencil = desc; }
void FramePassBackend::ApplyRaster(const GpuRasterDesc& desc) { Hold(Op::Raster).raster = desc; }

void FramePassBackend::ApplySampler(int stage, const GpuSamplerDesc& desc) {
    Call& c = Hold(Op::Sampler);
    c.n[0] = stage;
    c.sampler = desc;
}

void FramePassBackend::UploadConstants(GpuConstants slot, const void* data, size_t size) {
    Call& c = Hold(Op::Constants);
    c.n[0] = static_cast<int32_t>(slot);
    c.data = Store(data, size);
    c.size = static_cast<uint32_t>(size);
}

GpuTextureHandle FramePassBackend::CreateTexture(const GpuTextureDesc& desc) {
    const GpuTextureHandle t = m_inner->CreateTexture(desc);
    if (t) m_textures[t] = desc;
    return t;
}

void FramePassBackend::DestroyTexture(GpuTextureHandle texture) {
    RunHeld();
    // RunHeld leaves m_stale alone when nothing is held. Drawing missed by a texture that is about
    // to go need not be made up.
    if (m_stale == texture) m_stale = 0;
    // A kept clear of the texture alone is let go; one that also clears other textures runs.
    for (size_t i = 0; i < m_keptClears.size(); ++i)
        if (OnlyOf(m_keptClears[i].targets, texture))
            m_keptClears.erase(m_keptClears.begin() + static_cast<std::ptrdiff_t>(i--));
    ClearNow(texture);
    Bind(m_logical);
    m_textures.erase(texture);
    m_inner->DestroyTexture(texture);
}

void FramePassBackend::UploadTexture(GpuTextureHandle texture, int level, int x, int y, int width, int height,
                                     const void* pixels, int rowPitch) {
    auto desc = m_textures.find(texture);
    const int pixelBytes = desc == m_textures.end() ? 0 : PixelBytes(desc->second.format);
    // Without a byte count the rows cannot be copied, so this upload runs now, after the held
    // calls and a kept clear of the texture, which both came before it.
    if (!pixels || width <= 0 || height <= 0 || rowPitch <= 0 || pixelBytes == 0) {
        RunHeld();
        ClearNow(texture);
        m_inner->UploadTexture(texture, level, x, y, width, height, pixels, rowPitch);
        return;
    }
    // The rows are kept as given, rowPitch apart; the last one only as long as it is.
    const size_t bytes = static_cast<size_t>(rowPitch) * static_cast<size_t>(height - 1) +
                         static_cast<size_t>(width) * static_cast<size_t>(pixelBytes);
    // For 4 by 3 pixels of RGBA8 with a rowPitch of 32 the size is 32 * 2 + 16 = 80 bytes, so
    // nothing past the end of the last row is read.
    Call& c = Hold(Op::Upload);
    c.n[0] = static_cast<int32_t>(texture);
    c.n[1] = level, c.n[2] = x, c.n[3] = y, c.n[4] = width, c.n[5] = height, c.n[6] = rowPitch;
    c.data = Store(pixels, bytes);
    c.size = static_cast<uint32_t>(bytes);
}

void FramePassBackend::ResolveTexture(GpuTextureHandle texture) { Hold(Op::Resolve).n[0] = static_cast<int32_t>(texture); }

void FramePassBackend::BindTexture(int stage, GpuTextureHandle texture) {
    Call& c = Hold(Op::BindTexture);
    c.n[0] = stage;
    c.n[1] = static_cast<int32_t>(texture);
}

void FramePassBackend::SetRenderTargets(const GpuTextureHandle colour[4], GpuTextureHandle depth) {
    Call& c = Hold(Op::Targets);
    for (int i = 0; i < 4; ++i) c.n[i] = static_cast<int32_t>(colour[i]);
    c.n[4] = static_cast<int32_t>(depth);
    m_recorded = TargetsOf(c);
}

void FramePassBackend::SetViewport(int x, int y, int width, int height) {
    Call& c = Hold(Op::Viewport);
    c.n[0] = x, c.n[1] = y, c.n[2] = width, c.n[3] = height;
}

void FramePassBackend::SetScissor(int x, int y, int width, int height) {
    Call& c = Hold(Op::Scissor);
    c.n[0] = x, c.n[1] = y, c.n[2] = width, c.n[3] = height;
}

void FramePassBackend::Clear(bool colour, const float rgba[4], bool depth, float z, bool stencil, int s) {
    Call& c = Hold(Op::Clear);
    c.n[0] = colour, c.n[1] = depth, c.n[2] = stencil, c.n[3] = s;
    for (int i = 0; i < 4; ++i) c.f[i] = rgba ? rgba[i] : 0.0f;
    c.f[4] = z;
}

void FramePassBackend::ClearRect(int x, int y, int width, int height, bool colour, const float rgba[4], bool depth,
                                 float z) {
    Call& c = Hold(Op::ClearRect);
    c.n[0] = x, c.n[1] = y, c.n[2] = width, c.n[3] = height, c.n[4] = colour, c.n[5] = depth;
    for (int i = 0; i < 4; ++i) c.f[i] = rgba ? rgba[i] : 0.0f;
    c.f[4] = z;
}

// The order matters: held calls first, then a frame texture whose drawing was bypassed, then kept
// clears of the targets being read. Bind comes last, because running a kept clear binds that
// clear's targets.
bool FramePassBackend::ReadPixels(int x, int y, int width, int height, uint32_t* out) {
    RunHeld();
    if (m_stale && Holds(m_logical, m_stale)) RedrawStale();
    ClearNowAll(m_logical);
    Bind(m_logical);
    return m_inner->ReadPixels(x, y, width, height, out);
}

GpuShaderHandle FramePassBackend::CreateShader(const GpuShaderDesc& desc, std::string* log) {
    return m_inner->CreateShader(desc, log);
}

void FramePassBackend::DestroyShader(GpuShaderHandle shader) {
    RunHeld();
    m_inner->DestroyShader(shader);
}

bool FramePassBackend::ReflectUniforms(GpuShaderHandle shader, std::vector<GpuUniformInfo>* out) const {
    return m_inner->ReflectUniforms(shader, out);
}

GpuBufferHandle FramePassBackend::CreateBuffer(GpuBufferKind kind, size_t bytes) {
    const GpuBufferHandle b = m_inner->CreateBuffer(kind, bytes);
    if (b) {
        m_buffers[b].kind = kind;
        m_buffers[b].size = bytes;
    }
    return b;
}

void FramePassBackend::DestroyBuffer(GpuBufferHandle buffer) {
    RunHeld();
    m_buffers.erase(buffer);
    m_inner->DestroyBuffer(buffer);
}

bool FramePassBackend::WriteBuffer(GpuBufferHandle buffer, size_t offset, const void* data, size_t bytes,
                                   bool discard) {
    auto it = m_buffers.find(buffer);
    // The subtraction comes after offset has been checked, so it cannot wrap round. A write that
    // fails the test goes to the inner back end at once, and the caller gets its answer.
    if (it == m_buffers.end() || !data || offset > it->second.size || bytes > it->second.size - offset) {
        RunHeld();
        return m_inner->WriteBuffer(buffer, offset, data, bytes, discard);
    }
    BufferInfo& info = it->second;
    // Draws whose bytes are not held compare this count: if it is equal, no write was recorded in
    // between.
    ++info.generation;
    // Hold comes before written is touched, since at the limits it empties those lists. info
    // itself stays valid, because Hold adds and removes no buffer entries.
    Call& c = Hold(Op::Write);
    c.n[0] = static_cast<int32_t>(buffer);
    c.n[1] = static_cast<int32_t>(offset);
    c.n[2] = discard;
    const bool ring = info.kind == GpuBufferKind::DynamicVertex;
    c.n[3] = ring;
    c.data = Store(data, bytes);
    c.size = static_cast<uint32_t>(bytes);
    if (ring) {
        // A discard gives up the old contents, so earlier writes may no longer stand for the
        // buffer's bytes.
        if (discard) info.written.clear();
        info.written.push_back(Written{offset, bytes, c.data});
    }
    // A buffer the back end made takes any write in its range.
    return true;
}

GpuLayoutHandle FramePassBackend::CreateInputLayout(const GpuInputElement* elements, int count,
                                                    GpuShaderHandle vertexShader, std::string* log) {
    return m_inner->CreateInputLayout(elements, count, vertexShader, log);
}

void FramePassBackend::DestroyInputLayout(GpuLayoutHandle layout) {
    RunHeld();
    m_inner->DestroyInputLayout(layout);
}

void FramePassBackend::BindConstantBuffer(GpuStage stage, int slot, GpuBufferHandle buffer) {
    Call& c = Hold(Op::BindConstants);
    c.n[0] = static_cast<int32_t>(stage);
    c.n[1] = slot;
    c.n[2] = static_cast<int32_t>(buffer);
}

void FramePassBackend::Draw(GpuTopology topology, int count, GpuBufferHandle buffer, int stride, int offset,
                            GpuLayoutHandle layout, GpuShaderHandle vertexShader, GpuShaderHandle pixelShader) {
    Call& c = Hold(Op::Draw);
    c.n[0] = static_cast<int32_t>(topology);
    c.n[1] = count;
    c.n[2] = static_cast<int32_t>(buffer);
    c.n[3] = stride;
    c.n[4] = offset;
    c.n[5] = static_cast<int32_t>(layout);
    c.n[6] = static_cast<int32_t>(vertexShader);
    c.n[7] = static_cast<int32_t>(pixelShader);
    // The byte range the draw reads, with negative values taken as 0: offset 64, 6 vertices and a
    // stride of 20 give 64 to 184, so srcSize becomes 120.
    const size_t from = static_cast<size_t>(std::max(offset, 0));
    const size_t to = from + static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(std::max(stride, 0));
    c.held = HeldBytes(buffer, from, to, &c.src, &c.generation);
    if (c.held) c.srcSize = static_cast<uint32_t>(to - from);
}

bool FramePassBackend::HeldBytes(GpuBufferHandle buffer, size_t from, size_t to, uint32_t* src,
                                 uint64_t* generation) const {
    auto it = m_buffers.find(buffer);
    if (it == m_buffers.end()) return false;
    *generation = it->second.generation;
    // The newest write that reaches the bytes must hold them all.
    const std::vector<Written>& written = it->second.written;
    // Newest first, since a later write covers an earlier one. With a write of bytes 100 to 200
    // stored at 500, a draw of bytes 120 to 180 gets src 520.
    for (size_t i = written.size(); i-- > 0;) {
        const Written& w = written[i];
        if (w.offset >= to || w.offset + w.size <= from) continue;
        if (w.offset <= from && to <= w.offset + w.size) {
            *src = static_cast<uint32_t>(w.at + (from - w.offset));
            return true;
        }
        // Partly overwritten bytes lie in no single stretch of the store, so the draw falls back
        // to comparing generations.
        return false;
    }
    return false;
}

bool FramePassBackend::ReadTexture(GpuTextureHandle texture, int x, int y, int width, int height, void* out,
                                   int rowPitch) {
    RunHeld();
    if (m_stale && texture == m_stale) RedrawStale();
    ClearNow(texture);
    Bind(m_logical);
    return m_inner->ReadTexture(texture, x, y, width, height, out, rowPitch);
}

// ---- Running ----

void FramePassBackend::Bind(const Targets& targets) {
    // A target change sent to m_inner by another way would make m_bound wrong, and this test would
    // then skip a call that is needed.
    if (targets == m_bound) return;
    m_inner->SetRenderTargets(targets.colour, targets.depth);
    m_bound = targets;
}

void FramePassBackend::RunHeld(bool early) {
    // Calls stay in the list after they have run, for SameFrame and for a later redraw; ran marks
    // how far they got. With nothing new to run, m_stale keeps its value, so the reading methods
    // test it themselves.
    if (m_frame.ran == m_frame.calls.size()) return;
    // The frame texture's missed drawing is made up before the new calls run, unless the first of
    // them to touch it clears it whole. Either way m_stale has then served its purpose.
    if (m_stale && NeedsFrameTexture(m_frame, m_frame.ran)) RedrawFrameTexture();
    m_stale = 0;
    if (early && m_frame.ran == 0 && !m_frame.broken) ++m_counts.early;
    Run(m_frame, m_frame.ran, Mode::Full);
    m_frame.ran = m_frame.calls.size();
}

void FramePassBackend::RedrawFrameTexture() {
    // Run takes the texture from m_stale, so that must still be set here. The replay ends on the
    // last frame's final targets, which are the ones in force as long as this frame has run
    // nothing.
    Run(m_last, 0, Mode::Redraw);
    ++m_counts.redrawn;
}

void FramePassBackend::RedrawStale() {
    RedrawFrameTexture();
    m_stale = 0;
}

// Full: every call. Direct: the frame texture's drawing goes to the back buffer and the final copy is
// left out. Skip: only the state, the buffer writes and the back buffer's drawing (the frame texture's
// drawing in its place while the frame texture is stale). Redraw: only the frame texture's drawing,
// into it.
void FramePassBackend::Run(const Frame& frame, size_t from, Mode mode) {
    const GpuTextureHandle frameTexture = m_stale;
    // In Direct the texture is the one Present chose; in Skip it is the stale one, whose drawing
    // again takes the place of the final copy.
    const bool retarget = mode == Mode::Direct || (mode == Mode::Skip && frameTexture);
    const GpuTextureHandle direct = mode == Mode::Direct ? m_directTexture : frameTexture;
    const uint8_t* store = frame.store.data();
    Targets logical = m_logical;
    // m_logical holds the targets at the end of that frame, but the replay has to begin with those
    // at its start.
    if (from == 0 && mode == Mode::Redraw) logical = frame.start;
    bool inBlit = false;
    bool inside = false; // the next draw's vertices lie inside the clip volume
    for (size_t i = from; i < frame.calls.size(); ++i) {
        const Call& c = frame.calls[i];
        switch (c.op) {
        // State, constants, bindings and buffer writes run in each mode, because the next frame's
        // calls build on what they leave behind.
        case Op::Blend: m_inner->ApplyBlend(c.blend); break;
        case Op::DepthStencil: m_inner->ApplyDepthStencil(c.depthStencil); break;
        case Op::Raster: m_inner->ApplyRaster(c.raster); break;
        case Op::Sampler: m_inner->ApplySampler(c.n[0], c.sampler); break;
        case Op::Constants:
            m_inner->UploadConstants(static_cast<GpuConstants>(c.n[0]), store + c.data, c.size);
            break;
        case Op::BindTexture:
            m_inner->BindTexture(c.n[0], static_cast<GpuTextureHandle>(c.n[1]));
            if (c.n[0] >= 0 && c.n[0] < 8) m_stages[c.n[0]] = static_cast<GpuTextureHandle>(c.n[1]);
            break;
        case Op::Viewport: m_inner->SetViewport(c.n[0], c.n[1], c.n[2], c.n[3]); break;
        case Op::Scissor: m_inner->SetScissor(c.n[0], c.n[1], c.n[2], c.n[3]); break;
        case Op::Write:
            m_inner->WriteBuffer(static_cast<GpuBufferHandle>(c.n[0]), static_cast<size_t>(c.n[1]), store + c.data,
                                 c.size, c.n[2] != 0);
            break;
        case Op::BindConstants:
            m_inner->BindConstantBuffer(static_cast<GpuStage>(c.n[0]), c.n[1], static_cast<GpuBufferHandle>(c.n[2]));
            break;
        // Nothing is bound yet: a draw or clear that does run binds what it needs, and the end of
        // the run binds the final set.
        case Op::Targets: logical = TargetsOf(c); break;
        case Op::Hint:
            if (static_cast<GpuHint>(c.n[0]) == GpuHint::FrameBlitBegin) inBlit = true;
            if (static_cast<GpuHint>(c.n[0]) == GpuHint::FrameBlitEnd) inBlit = false;
            if (static_cast<GpuHint>(c.n[0]) == GpuHint::InsideClipVolume) inside = true;
            break;
        case Op::Upload:
        case Op::Resolve:
            // Skip and Redraw leave these out, as the textures still hold what an earlier run of
            // the same calls put there.
            if (mode == Mode::Full || mode == Mode::Direct) {
                // A kept clear of this texture came before the write and would wipe it if it ran
                // later.
                ClearNow(static_cast<GpuTextureHandle>(c.n[0]));
                if (c.op == Op::Upload)
                    m_inner->UploadTexture(static_cast<GpuTextureHandle>(c.n[0]), c.n[1], c.n[2], c.n[3], c.n[4],
                                           c.n[5], store + c.data, c.n[6]);
                else
                    m_inner->ResolveTexture(static_cast<GpuTextureHandle>(c.n[0]));
            }
            break;
        case Op::Clear:
        case Op::ClearRect:
        case Op::Draw: {
            // The hint goes with its draw alone, and only when that draw runs.
            const bool hinted = c.op == Op::Draw && inside;
            if (c.op == Op::Draw) inside = false;
            const bool window = logical.Window();
            const bool intoFrame = direct && Only(logical, direct);
            bool run = false;
            Targets where = logical;
            switch (mode) {
            case Mode::Full: run = true; break;
            case Mode::Direct: run = !(inBlit && window); break;
            // While the frame texture is stale, its drawing runs and the final copy does not;
            // otherwise the copy runs and the drawing does not.
            case Mode::Skip: run = retarget ? intoFrame || (window && !inBlit) : window; break;
            case Mode::Redraw: run = Only(logical, frameTexture) && !inBlit; break;
            }
            if (!run) break;
            // The empty set is the back buffer. Direct has already required equal sizes, so
            // viewport and scissor need no change.
            if (retarget && intoFrame) where = Targets{};
            if (c.op == Op::Clear && !where.Window()) {
                KeepClear(where, c);
                break;
            }
            // Kept clears of the targets and, for a draw, of the textures on its stages must land
            // first. Bind follows them because they change the targets.
            ClearNowAll(where);
            if (c.op == Op::Draw)
                for (GpuTextureHandle t : m_stages)
                    if (t) ClearNow(t);
            Bind(where);
            if (c.op == Op::Clear) {
                m_inner->Clear(c.n[0] != 0, c.f, c.n[1] != 0, c.f[4], c.n[2] != 0, c.n[3]);
            } else if (c.op == Op::ClearRect) {
                m_inner->ClearRect(c.n[0], c.n[1], c.n[2], c.n[3], c.n[4] != 0, c.f, c.n[5] != 0, c.f[4]);
            } else {
                if (hinted) m_inner->Hint(GpuHint::InsideClipVolume, 0);
                m_inner->Draw(static_cast<GpuTopology>(c.n[0]), c.n[1], static_cast<GpuBufferHandle>(c.n[2]), c.n[3],
                              c.n[4], static_cast<GpuLayoutHandle>(c.n[5]), static_cast<GpuShaderHandle>(c.n[6]),
                              static_cast<GpuShaderHandle>(c.n[7]));
            }
            break;
        }
        }
    }
    // Later reads and the next frame go on from these targets, so they are bound even if the last
    // drawing was left out.
    m_logical = logical;
    Bind(m_logical);
}

// ---- Comparing frames ----

bool FramePassBackend::SameCall(const Frame& fa, const Call& a, const Frame& fb, const Call& b) const {
    if (a.op != b.op) return false;
    const auto bytes = [&](uint32_t pa, uint32_t pb, uint32_t size) {
        // An empty store may give a null pointer, which memcmp must not get even for 0 bytes.
        return size == 0 || std::memcmp(fa.store.data() + pa, fb.store.data() + pb, size) == 0;
    };
    const auto ints = [&](int n) { return std::equal(a.n, a.n + n, b.n); };
    switch (a.op) {
    case Op::Blend: return a.blend == b.blend;
    case Op::DepthStencil: return a.depthStencil == b.depthStencil;
    case Op::Raster: return a.raster == b.raster;
    case Op::Sampler: return a.n[0] == b.n[0] && a.sampler == b.sampler;
    case Op::Constants:
    case Op::Upload: return ints(8) && a.size == b.size && bytes(a.data, b.data, a.size);
    case Op::Resolve:
    case Op::BindTexture:
    case Op::Targets:
    case Op::Viewport:
    case Op::Scissor:
    case Op::BindConstants:
    case Op::Hint: return ints(8);
    case Op::Clear:
    case Op::ClearRect: return ints(8) && std::equal(a.f, a.f + 5, b.f);
    case Op::Write:
        // A ring buffer's writes are compared through the draws that read them; any other buffer's whole.
        if (a.n[3] && b.n[3]) return true;
        return ints(8) && a.size == b.size && bytes(a.data, b.data, a.size);
    case Op::Draw:
        // Buffer and offset are left out of this test: a ring may hold the same vertices at 0 in
        // one frame and at 480 in the next, and then the bytes decide.
        if (a.n[0] != b.n[0] || a.n[1] != b.n[1] || a.n[3] != b.n[3] || a.n[5] != b.n[5] || a.n[6] != b.n[6] ||
            a.n[7] != b.n[7] || a.held != b.held)
            return false;
        if (a.held) return a.srcSize == b.srcSize && bytes(a.src, b.src, a.srcSize);
        // With no bytes to compare, the draw must read the same place of the same buffer with no
        // write recorded since.
        return a.n[2] == b.n[2] && a.n[4] == b.n[4] && a.generation == b.generation;
    }
    return false;
}

bool FramePassBackend::SameFrame(const Frame& a, const Frame& b) const {
    // A broken frame has lost calls, and different starting targets would send the same calls
    // elsewhere.
    if (a.broken || b.broken || a.calls.size() != b.calls.size() || !(a.start == b.start)) return false;
    for (size_t i = 0; i < a.calls.size(); ++i)
        if (!SameCall(a, a.calls[i], b, b.calls[i])) return false;
    return true;
}

// ---- What a frame needs ----

bool FramePassBackend::Settles(const Frame& frame) const {
    // Every target drawn into starts unknown; a full clear makes it known, a draw keeps it known only
    // when everything the draw reads is known. Two rounds: the second sees the first's leftovers.
    std::unordered_map<uint64_t, bool> known;
    {
        // Puts each target that is cleared or drawn into the table as unknown. A texture missing
        // from the table is not drawn in this frame and counts as known.
        Targets targets = frame.start;
        GpuDepthStencilDesc ds;
        for (const Call& c : frame.calls) {
            if (c.op == Op::Targets) targets = TargetsOf(c);
            if (c.op == Op::DepthStencil) ds = c.depthStencil;
            if (c.op != Op::Clear && c.op != Op::ClearRect && c.op != Op::Draw) continue;
            for (GpuTextureHandle t : targets.colour)
                if (t) known[ColourKey(t)] = false;
            if (targets.depth) known[DepthKey(targets.depth)] = false;
        }
    }
    const auto isKnown = [&](uint64_t key) {
        auto it = known.find(key);
        return it == known.end() || it->second;
    };
    // Take a frame that clears B, draws A into B, then clears and draws A. In the first round A is
    // still unknown when B samples it, so B ends unknown; in the second A is known, and so is B.
    for (int round = 0; round < 2; ++round) {
        Targets targets = frame.start;
        GpuDepthStencilDesc ds;
        GpuTextureHandle stages[8] = {};
        for (const Call& c : frame.calls) {
            switch (c.op) {
            case Op::Targets: targets = TargetsOf(c); break;
            case Op::DepthStencil: ds = c.depthStencil; break;
            case Op::BindTexture:
                if (c.n[0] >= 0 && c.n[0] < 8) stages[c.n[0]] = static_cast<GpuTextureHandle>(c.n[1]);
                break;
            case Op::Clear:
                if (c.n[0])
                    for (GpuTextureHandle t : targets.colour)
                        if (t) known[ColourKey(t)] = true;
                // Depth and stencil must be cleared in the same call, as the half left out would
                // keep its old contents.
                if (c.n[1] && c.n[2] && targets.depth) known[DepthKey(targets.depth)] = true;
                break;
            case Op::Draw: {
                bool inputs = true;
                for (GpuTextureHandle t : stages)
                    if (t) inputs = inputs && isKnown(ColourKey(t));
                if (targets.depth && ReadsDepth(ds)) inputs = inputs && isKnown(DepthKey(targets.depth));
                // A draw may cover only part of a target, so it can spoil a known target but
                // cannot make an unknown one known.
                for (GpuTextureHandle t : targets.colour)
                    if (t) known[ColourKey(t)] = isKnown(ColourKey(t)) && inputs;
                if (targets.depth && WritesDepth(ds))
                    known[DepthKey(targets.depth)] = isKnown(DepthKey(targets.depth)) && inputs;
                break;
            }
            // ClearRect changes nothing in the table: a fixed value over part of a target keeps it
            // known, but says nothing about the rest of an unknown one.
            default: break;
            }
        }
    }
    for (const auto& [key, value] : known)
        if (!value) return false;

    // The back buffer's drawing must sample what the frame leaves: nothing it samples is written later.
    const std::unordered_map<GpuTextureHandle, size_t> lastWrite = LastWrites(frame);
    Targets targets = frame.start;
    GpuTextureHandle stages[8] = {};
    for (size_t i = 0; i < frame.calls.size(); ++i) {
        const Call& c = frame.calls[i];
        if (c.op == Op::Targets) targets = TargetsOf(c);
        if (c.op == Op::BindTexture && c.n[0] >= 0 && c.n[0] < 8) stages[c.n[0]] = static_cast<GpuTextureHandle>(c.n[1]);
        // On a skipped frame the textures already hold their end-of-frame contents, so a window
        // draw would see a write that should come after it.
        if (c.op != Op::Draw || !targets.Window()) continue;
        for (GpuTextureHandle t : stages) {
            auto it = lastWrite.find(t);
            if (t && it != lastWrite.end() && it->second > i) return false;
        }
    }
    return true;
}

// Walks the calls while tracking the state they set, and gives up at the first one that could look
// different if the frame texture's drawing went to the back buffer. frameTexture is set on success
// alone.
bool FramePassBackend::Direct(const Frame& frame, GpuTextureHandle* frameTexture) const {
    if (!m_inner->BackBufferIsRGB8()) return false;
    // The one copy of the frame texture onto the back buffer.
    GpuTextureHandle texture = 0;
    int blits = 0;
    for (const Call& c : frame.calls)
        if (c.op == Op::Hint && static_cast<GpuHint>(c.n[0]) == GpuHint::FrameBlitBegin) {
            texture = static_cast<GpuTextureHandle>(c.n[1]);
            ++blits;
        }
    if (blits != 1 || !texture) return false;
    auto desc = m_textures.find(texture);
    // Equal sizes and a samples value of 0 let the texture's pixels stand one for one for the back
    // buffer's.
    if (desc == m_textures.end() || desc->second.samples != 0 || desc->second.width != m_inner->BackBufferWidth() ||
        desc->second.height != m_inner->BackBufferHeight())
        return false;

    const std::unordered_map<GpuTextureHandle, size_t> lastWrite = LastWrites(frame);

    Targets targets = frame.start;
    // The back buffer takes the place of a whole target set, so the texture may not share one with
    // other colours or a depth buffer.
    if (Holds(targets, texture) && !Only(targets, texture)) return false;
    GpuTextureHandle stages[8] = {};
    GpuSamplerDesc samplers[8];
    GpuBlendDesc blend;
    GpuDepthStencilDesc ds;
    GpuRasterDesc raster;
    bool inBlit = false, inCopy = false, cleared = false;
    for (size_t i = 0; i < frame.calls.size(); ++i) {
        const Call& c = frame.calls[i];
        switch (c.op) {
        case Op::Targets:
            targets = TargetsOf(c);
            if (Holds(targets, texture) && !Only(targets, texture)) return false;
            break;
        case Op::BindTexture:
            if (c.n[0] >= 0 && c.n[0] < 8) stages[c.n[0]] = static_cast<GpuTextureHandle>(c.n[1]);
            break;
        case Op::Sampler:
            if (c.n[0] >= 0 && c.n[0] < 8) samplers[c.n[0]] = c.sampler;
            break;
        case Op::Blend: blend = c.blend; break;
        case Op::DepthStencil: ds = c.depthStencil; break;
        case Op::Raster: raster = c.raster; break;
        case Op::Hint:
            switch (static_cast<GpuHint>(c.n[0])) {
            case GpuHint::FrameBlitBegin: inBlit = true; break;
            case GpuHint::FrameBlitEnd: inBlit = false; break;
            case GpuHint::AlignedCopyBegin: inCopy = true; break;
            case GpuHint::AlignedCopyEnd: inCopy = false; break;
            case GpuHint::InsideClipVolume: break;
            }
            break;
        case Op::Upload:
        case Op::Resolve:
            if (static_cast<GpuTextureHandle>(c.n[0]) == texture) return false;
            break;
        case Op::ClearRect:
            if (Only(targets, texture) || targets.Window()) return false;
            break;
        case Op::Clear:
            if (targets.Window()) return false;
            if (Only(targets, texture)) {
                // Until its colour is cleared the texture shows the previous frame, which the back
                // buffer does not offer. cleared then lets the draws below through.
                if (!c.n[0]) return false;
                cleared = true;
            }
            break;
        case Op::Draw: {
            const bool intoFrame = Only(targets, texture);
            if (targets.Window()) {
                // Only the final copy draws into the back buffer.
                if (!inBlit || stages[0] != texture) return false;
                break;
            }
            // In Direct mode the texture misses this frame's drawing, so an off-screen draw that
            // samples it would read old contents.
            for (GpuTextureHandle t : stages)
                if (t == texture) return false;
            if (!intoFrame) break;
            // Into the frame texture: after its clear, whole-pixel copies that sample by nearest texel,
            // test no depth, read no target alpha, and sample what stays as it is until the frame ends.
            if (!cleared || !inCopy || inBlit || ds.depthEnable || ds.stencilEnable || raster.wireframe ||
                ReadsTargetAlpha(blend) || samplers[0].minLinear || samplers[0].magLinear || samplers[0].anisotropic)
                return false;
            // A later Redraw replays these draws after the frame has ended, without its uploads
            // and other drawing, so their sources must still be as they were.
            for (GpuTextureHandle t : stages) {
                auto it = lastWrite.find(t);
                if (t && it != lastWrite.end() && it->second > i) return false;
            }
            break;
        }
        default: break;
        }
    }
    *frameTexture = texture;
    return true;
}

bool FramePassBackend::NeedsFrameTexture(const Frame& frame, size_t from) const {
    const GpuTextureHandle texture = m_stale;
    Targets targets = from == 0 ? frame.start : m_logical;
    for (size_t i = from; i < frame.calls.size(); ++i) {
        const Call& c = frame.calls[i];
        if (c.op == Op::Targets) targets = TargetsOf(c);
        // The first call that touches the texture decides. Being bound to a stage counts as being
        // read, whether or not a draw follows.
        if ((c.op == Op::BindTexture && static_cast<GpuTextureHandle>(c.n[1]) == texture) ||
            ((c.op == Op::Upload || c.op == Op::Resolve) && static_cast<GpuTextureHandle>(c.n[0]) == texture))
            return true;
        if ((c.op == Op::Clear || c.op == Op::ClearRect || c.op == Op::Draw) && Holds(targets, texture))
            return !(FullClear(c) && Only(targets, texture));
    }
    // The calls do not touch the texture, but RunHeld forgets m_stale after this, so the contents
    // have to be made good now.
    return true;
}

// ---- Presentation ----

bool FramePassBackend::LastSkippable() {
    if (m_lastSkippable == Skippable::Unknown) m_lastSkippable = Settles(m_last) ? Skippable::Yes : Skippable::No;
    return m_lastSkippable == Skippable::Yes;
}

void FramePassBackend::Present(int syncInterval) {
    Frame& frame = m_frame;
    const bool same = !m_last.calls.empty() && SameFrame(frame, m_last);
    // Counts equal frames in a row, this one included: 1 for a new frame, 3 at its second repeat.
    m_sameRun = same ? m_sameRun + 1 : 1;
    Mode mode = Mode::Full;
    GpuTextureHandle direct = 0;
    // Calls that ran early cannot be taken back, so such a frame is finished in full.
    if (frame.ran == 0 && !frame.broken) {
        const bool directOk = Direct(frame, &direct);
        // Two equal frames must have come before, which matches the two rounds in Settles. If a
        // texture is stale, this frame must also qualify for direct drawing of that same texture,
        // because Skip then repeats its drawing on the back buffer.
        if (m_sameRun >= 3 && same && (!m_stale || (directOk && direct == m_stale)) && LastSkippable())
            mode = Mode::Skip;
        else if (directOk)
            mode = Mode::Direct;
    }
    // Whether this frame settles is worked out only when a later frame that repeats it asks (a frame of
    // many draws that changes every time never needs it). A skipped frame repeats the last one's calls,
    // which keeps its answer.
    if (mode == Mode::Full) {
        m_lastSkippable = frame.broken ? Skippable::No : Skippable::Unknown;
        RunHeld(false);
        ++m_counts.full;
    } else if (mode == Mode::Direct) {
        m_lastSkippable = Skippable::Unknown;
        // m_stale can name only one texture and m_last is about to be replaced, so the missed
        // drawing of a different texture has to be made up now.
        if (m_stale && m_stale != direct) RedrawFrameTexture();
        m_directTexture = direct;
        Run(frame, 0, Mode::Direct);
        m_stale = direct;
        ++m_counts.direct;
    } else {
        // m_stale keeps its value through a skip: the frame that becomes m_last has the same
        // calls, so a redraw from it still works.
        Run(frame, 0, Mode::Skip);
        ++m_counts.skipped;
    }
    m_inner->Present(syncInterval);
    // Swapping lets the two frames trade their memory. The written lists hold offsets into the
    // store that now belongs to m_last, so they are emptied before new writes are recorded.
    std::swap(m_last, m_frame);
    m_frame.Clear();
    for (auto& [handle, info] : m_buffers) info.written.clear();
}
