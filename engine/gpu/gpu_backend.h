// The seam between the graphics layer's engine logic and the graphics API.
//
// The engine side (GPU state, render-state manager, textures, render targets, device start-up) keeps
// its records in Direct3D's terms and hands the API only finished descriptions: one blend, one
// depth-stencil and one rasterizer description, a sampler per stage, whole constant blocks, texture
// creation, upload and read-back, render-target binding, clears. The OpenGL back end
// (engine/gpu/gl/) turns each into GL calls and absorbs GL's differing conventions; tests use a
// recording back end instead.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Blend state. Factors use the engine's (Direct3D's) numbering after the colour- and alpha-factor
// rules: 1 zero, 2 one, 3 source colour, 4 inverse source colour, 5 source alpha, 6 inverse source
// alpha, 7 destination alpha, 8 inverse destination alpha, 9 destination colour, 10 inverse
// destination colour, 11 source alpha saturated, 14 blend constant, 15 inverse blend constant.
struct GpuBlendDesc {
    bool enable = false;
    int srcColour = 2, dstColour = 1, srcAlpha = 2, dstAlpha = 1;
    uint32_t writeMask = 15; // 1 red, 2 green, 4 blue, 8 alpha
    bool operator==(const GpuBlendDesc&) const = default;
};

// Depth-stencil state. Comparisons 1 never, 2 less, 3 equal, 4 less-equal, 5 greater, 6 not-equal,
// 7 greater-equal, 8 always; stencil operations 1 keep, 2 zero, 3 replace, 4 increment-saturate,
// 5 decrement-saturate, 6 invert, 7 increment (wrapping), 8 decrement (wrapping).
struct GpuDepthStencilDesc {
    bool depthEnable = false, depthWrite = false;
    int depthFunc = 8;
    bool stencilEnable = false;
    uint32_t readMask = 0xFF, writeMask = 0xFF;
    int failOp = 1, depthFailOp = 1, passOp = 1, stencilFunc = 8;
    int reference = 0;
    bool operator==(const GpuDepthStencilDesc&) const = default;
};

// Rasterizer state: cull 0 none, 1 front faces, 2 back faces; front faces are clockwise on screen.
// The scissor test is always on.
struct GpuRasterDesc {
    bool wireframe = false;
    int cull = 0;
    bool operator==(const GpuRasterDesc&) const = default;
};

// Sampler of one texture stage.
struct GpuSamplerDesc {
    bool anisotropic = false;
    bool minLinear = true, magLinear = true, mipLinear = true;
    bool clampU = true, clampV = true;
    float minLod = 0.0f, maxLod = 16.0f, lodBias = 0.0f;
    int maxAnisotropy = 16;
    bool operator==(const GpuSamplerDesc&) const = default;
};

// Constant blocks the built-in shaders read: the slot numbers of the vertex and pixel stages.
enum class GpuConstants { VertexMatrices = 0, VertexFogLighting = 1, VertexLights = 2, PixelFogAlpha = 3 };

// Pixel formats of textures (the format codes of GRTexture map onto these).
enum class GpuFormat { Unknown, RGBA8, B5G6R5, R16F, R32F };

struct GpuTextureDesc {
    int width = 0, height = 0;
    int levels = 1;
    GpuFormat format = GpuFormat::RGBA8;
    bool renderTarget = false;
    bool depthStencil = false; // a depth-stencil buffer beside a render target
    // Render targets: drawn into a multisampled buffer of this many samples (2, 4, 8 or 16; 0 none)
    // and resolved into the texture on request; the depth-stencil buffer has the same count.
    int samples = 0;
};

// A texture made by the back end; 0 is none.
using GpuTextureHandle = uint32_t;

class GpuBackend {
  public:
    virtual ~GpuBackend() = default;

    // Makes the device (the context on the main window); false when none can be made.
    virtual bool CreateDevice() = 0;
    // Releases every API object and the device. Handles made before are dead afterwards.
    virtual void DestroyDevice() = 0;
    virtual bool HasDevice() const = 0;
    // The window's back-buffer size in pixels.
    virtual int BackBufferWidth() const = 0;
    virtual int BackBufferHeight() const = 0;
    // The largest texture side the device takes; 0 when it cannot tell.
    virtual int MaxTextureSize() const = 0;
    // Bit n (n = 2, 4, 8, 16) set when render targets and their depth-stencil buffers can be made
    // with n samples.
    virtual uint32_t MultisampleSupport() const = 0;

    virtual void ApplyBlend(const GpuBlendDesc& desc) = 0;
    virtual void ApplyDepthStencil(const GpuDepthStencilDesc& desc) = 0;
    virtual void ApplyRaster(const GpuRasterDesc& desc) = 0;
    virtual void ApplySampler(int stage, const GpuSamplerDesc& desc) = 0;
    // Replaces a constant block whole.
    virtual void UploadConstants(GpuConstants slot, const void* data, size_t size) = 0;

    virtual GpuTextureHandle CreateTexture(const GpuTextureDesc& desc) = 0;
    virtual void DestroyTexture(GpuTextureHandle texture) = 0;
    // Writes a rectangle of one mip level; rows top first, rowPitch bytes apart.
    virtual void UploadTexture(GpuTextureHandle texture, int level, int x, int y, int width, int height,
                               const void* pixels, int rowPitch) = 0;
    // Copies what was drawn into a multisampled render target into its texture (nothing for others).
    virtual void ResolveTexture(GpuTextureHandle texture) = 0;
    // Binds a texture (0: none) to a pixel-shader stage.
    virtual void BindTexture(int stage, GpuTextureHandle texture) = 0;

    // Binds up to four colour targets and a depth-stencil target (the depth buffer of that texture);
    // all zero means the window's back buffer.
    virtual void SetRenderTargets(const GpuTextureHandle colour[4], GpuTextureHandle depth) = 0;
    // Viewport and scissor rectangle in target pixels, origin top left.
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetScissor(int x, int y, int width, int height) = 0;
    // Clears the bound targets. Like a view clear: the scissor rectangle and the write masks of the
    // current state do not limit it.
    virtual void Clear(bool colour, const float rgba[4], bool depth, float z, bool stencil, int s) = 0;
    // Clears only the rectangle (target pixels, origin top left) of the bound colour targets and the
    // depth buffer; the stencil is left alone. Like Clear, the scissor rectangle and the write masks
    // of the current state do not limit it.
    virtual void ClearRect(int x, int y, int width, int height, bool colour, const float rgba[4], bool depth,
                           float z) = 0;
    // Reads width x height RGBA pixels of the first bound target, top row first.
    virtual bool ReadPixels(int x, int y, int width, int height, uint32_t* out) = 0;
    virtual void Present() = 0;

    // ---- Reading textures back ----
    // Copies the box (x, y, width, height) of a texture's top level into memory as RGBA bytes, rows
    // top first and rowPitch bytes apart (Direct3D: a copy into a staging texture that is then mapped
    // for reading). A multisampled render target is read as last resolved. False when it cannot be
    // read (the box must lie inside the texture).
    virtual bool ReadTexture(GpuTextureHandle texture, int x, int y, int width, int height, void* out,
                             int rowPitch) = 0;
};

// The back end the graphics layer talks to: the GL back end at start-up, a recording one in tests.
// Null until one is set; the layer then does nothing that needs a device.
GpuBackend* Gpu_Backend();
void Gpu_SetBackend(GpuBackend* backend);
