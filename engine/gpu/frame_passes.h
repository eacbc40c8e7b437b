// The frame's passes, shortened where the pixels cannot tell.
//
// FramePassBackend sits between the graphics layer and the API back end. It holds back every drawing
// call of a frame (state, buffer writes, texture uploads, target changes, clears, draws) until the
// frame is presented, or until something needs the results sooner (a read of a texture or of the
// bound target, a destruction, a device change): then everything held runs in order, as given.
// At presentation it looks at the whole frame and runs it one of three ways:
//   - full: every call as given (the reference; DOREVU_FULL_PASSES=1 in the environment forces it);
//   - direct: the frame texture is neither read nor sampled in the frame (only the final copy to the
//     window samples it), its first use is a clear, and what is drawn into it is whole-pixel copies
//     that fall on the same pixels at the window's size (FramePasses_BeginAlignedCopy): that drawing
//     goes straight into the window's back buffer and the final copy is left out;
//   - skipped: the frame gives the same calls, with the same data, as the two frames before it, and
//     every render target it draws into is fully determined by those calls (cleared before anything
//     reads what was there): the targets already hold what the calls would leave in them, so only the
//     state, the buffer writes and the drawing into the back buffer run.
// The frame texture left undrawn by a direct frame is drawn again, from the last frame's calls and
// before anything else runs, as soon as a frame may read what it held. What a script can read back and
// what the window shows are the same pixels either way.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/gpu/gpu_backend.h"

// False when the environment asks for the full pass list (DOREVU_FULL_PASSES set to anything but "0"
// or empty).
bool FramePasses_Wanted();

// Markers from the frame's passes to the back end (they do nothing on a back end that ignores hints).
// The copy of the frame texture onto the back buffer at presentation:
void FramePasses_BeginFrameBlit(GpuTextureHandle frame);
void FramePasses_EndFrameBlit();
// A copy of a whole texture of srcWidth x srcHeight stretched over (x, y, width, height) of the bound
// target in target pixels, with the current matrices and no game shader: marked (true) only when the
// rectangle lands on whole pixels at whole-number scales, so that drawing it into another target of
// the same size falls on the same pixels. Each true is closed by FramePasses_EndAlignedCopy.
bool FramePasses_BeginAlignedCopy(float x, float y, float width, float height, int srcWidth, int srcHeight);
void FramePasses_EndAlignedCopy();

struct FramePassCounts {
    uint64_t full = 0, direct = 0, skipped = 0;
    uint64_t redrawn = 0; // frame textures drawn again after a direct frame
    uint64_t early = 0;   // frames run before presentation (something needed the results)
};

class FramePassBackend : public GpuBackend {
  public:
    explicit FramePassBackend(GpuBackend* inner) : m_inner(inner) {}
    ~FramePassBackend() override = default;

    const FramePassCounts& Counts() const { return m_counts; }

    bool CreateDevice() override;
    void DestroyDevice() override;
    bool HasDevice() const override { return m_inner->HasDevice(); }
    int BackBufferWidth() const override { return m_inner->BackBufferWidth(); }
    int BackBufferHeight() const override { return m_inner->BackBufferHeight(); }
    int MaxTextureSize() const override { return m_inner->MaxTextureSize(); }
    uint32_t MultisampleSupport() const override { return m_inner->MultisampleSupport(); }
    std::string AdapterDescription() const override { return m_inner->AdapterDescription(); }
    void* DeviceHandle() const override { return m_inner->DeviceHandle(); }
    bool BackBufferIsRGB8() const override { return m_inner->BackBufferIsRGB8(); }
    void Hint(GpuHint hint, GpuTextureHandle texture) override;
    float TriangleReach(int x, int y, int width, int height) const override {
        return m_inner->TriangleReach(x, y, width, height);
    }
    float PointLineNudge() const override { return m_inner->PointLineNudge(); }

    void ApplyBlend(const GpuBlendDesc& desc) override;
    void ApplyDepthStencil(const GpuDepthStencilDesc& desc) override;
    void ApplyRaster(const GpuRasterDesc& desc) override;
    void ApplySampler(int stage, const GpuSamplerDesc& desc) override;
    void UploadConstants(GpuConstants slot, const void* data, size_t size) override;

    GpuTextureHandle CreateTexture(const GpuTextureDesc& desc) override;
    void DestroyTexture(GpuTextureHandle texture) override;
    void UploadTexture(GpuTextureHandle texture, int level, int x, int y, int width, int height, const void* pixels,
                       int rowPitch) override;
    void ResolveTexture(GpuTextureHandle texture) override;
    void BindTexture(int stage, GpuTextureHandle texture) override;

    void SetRenderTargets(const GpuTextureHandle colour[4], GpuTextureHandle depth) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetScissor(int x, int y, int width, int height) override;
    void Clear(bool colour, const float rgba[4], bool depth, float z, bool stencil, int s) override;
    void ClearRect(int x, int y, int width, int height, bool colour, const float rgba[4], bool depth,
                   float z) override;
    bool ReadPixels(int x, int y, int width, int height, uint32_t* out) override;
    void Present(int syncInterval) override;

    GpuShaderHandle CreateShader(const GpuShaderDesc& desc, std::string* log) override;
    void DestroyShader(GpuShaderHandle shader) override;
    bool ReflectUniforms(GpuShaderHandle shader, std::vector<GpuUniformInfo>* out) const override;
    GpuBufferHandle CreateBuffer(GpuBufferKind kind, size_t bytes) override;
    void DestroyBuffer(GpuBufferHandle buffer) override;
    bool WriteBuffer(GpuBufferHandle buffer, size_t offset, const void* data, size_t bytes, bool discard) override;
    GpuLayoutHandle CreateInputLayout(const GpuInputElement* elements, int count, GpuShaderHandle vertexShader,
                                      std::string* log) override;
    void DestroyInputLayout(GpuLayoutHandle layout) override;
    void BindConstantBuffer(GpuStage stage, int slot, GpuBufferHandle buffer) override;
    void Draw(GpuTopology topology, int count, GpuBufferHandle buffer, int stride, int offset, GpuLayoutHandle layout,
              GpuShaderHandle vertexShader, GpuShaderHandle pixelShader) override;

    bool ReadTexture(GpuTextureHandle texture, int x, int y, int width, int height, void* out,
                     int rowPitch) override;

    enum class Op : uint8_t {
        Blend, DepthStencil, Raster, Sampler, Constants, Upload, Resolve, BindTexture, Targets, Viewport,
        Scissor, Clear, ClearRect, Write, BindConstants, Draw, Hint
    };
    struct Targets {
        GpuTextureHandle colour[4] = {};
        GpuTextureHandle depth = 0;
        bool operator==(const Targets&) const = default;
        bool Window() const { return !colour[0] && !colour[1] && !colour[2] && !colour[3] && !depth; }
    };
    // One held call. Integer arguments in n, float ones in f, bytes (constants, pixels, vertices) in
    // the frame's store at data, size. A draw from bytes written in the same frame also points at them
    // (src, srcSize), so that frames compare by what is drawn, not where the ring buffer put it.
    struct Call {
        Op op = Op::Hint;
        int32_t n[8] = {};
        float f[5] = {};
        uint32_t data = 0, size = 0;
        bool held = false; // a draw whose vertices are in the store
        uint32_t src = 0, srcSize = 0;
        uint64_t generation = 0; // of the drawn buffer, for a draw whose vertices are not held
        GpuBlendDesc blend;
        GpuDepthStencilDesc depthStencil;
        GpuRasterDesc raster;
        GpuSamplerDesc sampler;
    };
    struct Frame {
        std::vector<Call> calls;
        std::vector<uint8_t> store;
        Targets start; // the targets bound when the frame began
        size_t ran = 0; // calls run before presentation
        bool broken = false; // calls were run and let go before presentation (too many held)
        void Clear();
    };

  private:
    enum class Mode { Full, Direct, Skip, Redraw };
    struct Written {
        size_t offset, size;
        uint32_t at; // in the store
    };
    struct BufferInfo {
        GpuBufferKind kind = GpuBufferKind::DefaultVertex;
        size_t size = 0;
        uint64_t generation = 0;
        std::vector<Written> written; // this frame's writes, oldest first (ring buffers only)
    };

    Call& Hold(Op op);
    // Whether bytes [from, to) of a buffer are this frame's newest write to it (at *src in the store);
    // *generation is the buffer's write count. False for a buffer this back end does not know.
    bool HeldBytes(GpuBufferHandle buffer, size_t from, size_t to, uint32_t* src, uint64_t* generation) const;
    uint32_t Store(const void* data, size_t bytes);
    // Runs the held calls that have not run yet, as given; early: before presentation.
    void RunHeld(bool early = true);
    void Run(const Frame& frame, size_t from, Mode mode);
    void Bind(const Targets& targets);
    bool SameFrame(const Frame& a, const Frame& b) const;
    bool SameCall(const Frame& fa, const Call& a, const Frame& fb, const Call& b) const;
    // Whether every render target the frame draws into is fully determined by its calls when the frame
    // runs twice over, and whatever the back buffer's drawing samples is not written after it.
    bool Settles(const Frame& frame) const;
    // Whether the frame may go straight into the back buffer; the frame texture in *frame.
    bool Direct(const Frame& frame, GpuTextureHandle* frameTexture) const;
    // Whether the held calls from `from` need what the frame texture held (anything touches it before a
    // full clear of it, or nothing clears it at all).
    bool NeedsFrameTexture(const Frame& frame, size_t from) const;
    void RedrawFrameTexture();
    // A whole clear of texture targets (colour, depth buffer or both) is kept back until one of them is
    // next drawn into, sampled, read or written, so that it joins that drawing instead of being a pass
    // of its own; a later clear of the same targets takes its place where it clears the same buffers.
    void KeepClear(const Targets& targets, const Call& c);
    void ClearNow(GpuTextureHandle texture);
    void ClearNowAll(const Targets& targets);
    // The stale frame texture drawn again (nothing held is left to run).
    void RedrawStale();
    void Forget();

    GpuBackend* m_inner;
    Frame m_frame, m_last;
    int m_sameRun = 0;       // frames in a row, up to the last one presented, with the same calls
    // Whether the last frame presented settles (Settles), worked out when first asked.
    enum class Skippable : uint8_t { Unknown, Yes, No };
    Skippable m_lastSkippable = Skippable::No;
    bool LastSkippable();
    Targets m_logical;       // the targets as the graphics layer set them, at the end of the calls run
    Targets m_bound;         // the targets the back end has bound
    Targets m_recorded;      // the targets as set by the held calls so far
    GpuTextureHandle m_stale = 0; // a frame texture a direct frame left undrawn
    GpuTextureHandle m_directTexture = 0; // the frame texture of the frame running direct
    struct KeptClear {
        Targets targets;
        bool colour = false, depth = false, stencil = false;
        float rgba[4] = {};
        float z = 1.0f;
        int s = 0;
    };
    std::vector<KeptClear> m_keptClears;
    GpuTextureHandle m_stages[8] = {}; // the textures the back end has bound
    std::unordered_map<GpuTextureHandle, GpuTextureDesc> m_textures;
    std::unordered_map<GpuBufferHandle, BufferInfo> m_buffers;
    FramePassCounts m_counts;
};
