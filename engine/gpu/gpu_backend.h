// The seam between the graphics layer's engine logic and the graphics API.
//
// The engine side (GPU state, render-state manager, textures, render targets, device start-up) keeps
// its records in Direct3D's terms and hands the API only finished descriptions: one blend, one
// depth-stencil and one rasterizer description, a sampler per stage, whole constant blocks, texture
// creation, upload and read-back, render-target binding, clears. The OpenGL back end
// (engine/gpu/gl/) turns each into GL calls and absorbs GL's differing conventions; tests use a
// recording back end instead.
//
// Drawing keeps Direct3D's shape too: shader objects per stage, vertex and constant buffers, input
// layouts made against a vertex shader, constant buffers bound per stage and register, and one Draw
// that names everything it uses. Shader text is GLSL 330 (see GpuShaderDesc for what a shader must
// follow).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Drawing objects made by the back end; 0 is none (and what a failed creation returns).
using GpuShaderHandle = uint32_t;
using GpuBufferHandle = uint32_t;
using GpuLayoutHandle = uint32_t;

enum class GpuStage { Vertex = 0, Pixel = 1 };

// Primitive topologies, numbered as the engine's primitive types (fans are converted before drawing).
enum class GpuTopology { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };

// A named resource of a shader and the register or slot it is bound at (a constant buffer's register,
// a sampler's texture stage).
struct GpuShaderBinding {
    const char* name = nullptr;
    int slot = 0;
};

// One member of a uniform block as a back end reports it. Type codes as in the shader block's
// variable table (1 bool, 2 int, 3 float, 5 float matrix); elements 0 when it is not an array.
struct GpuUniformInfo {
    std::string name; // a trailing "[0]" of an array's name dropped
    std::string block;
    uint32_t offset = 0, size = 0;
    uint32_t type = 0, columns = 0, rows = 0, elements = 0;
};

// A shader of one stage from GLSL 330 text (with or without its own #version line). The text is
// written as for Direct3D registers:
//   - constant buffers are std140 uniform blocks; `blocks` names each with its register (0..13) in
//     this stage; a block declared by both stages of a pair is one block, bound at the vertex register;
//   - textures are sampler2D uniforms; `samplers` names each with its stage (0..7); a sampler named
//     s_TextureN is bound at stage N without being listed;
//   - vertex inputs are named in_<SEMANTIC><index>, upper-case semantic as in the input layout
//     (in_POSITION0, in_COLOR0, in_TEXCOORD1, ...): that is how they meet the layout's elements;
//   - matrices in blocks are declared row_major and multiplied as v * M;
//   - clip space is Direct3D's (y up, z from 0 to 1): the back end appends its own fix-up after the
//     shader's main().
// The built-in constant blocks (GpuConstants) are the blocks named Matrices, FogLighting, Lights and
// PixelConstants; UploadConstants fills them and every shader that declares them sees them.
struct GpuShaderDesc {
    GpuStage stage = GpuStage::Vertex;
    const char* text = nullptr;
    size_t length = 0;
    const GpuShaderBinding* blocks = nullptr;
    int blockCount = 0;
    const GpuShaderBinding* samplers = nullptr;
    int samplerCount = 0;
};

enum class GpuBufferKind {
    DynamicVertex, // written often by the CPU (WriteBuffer with discard or no-overwrite)
    DefaultVertex, // written rarely (WriteBuffer from offset 0)
    Constant,      // a constant buffer (std140 uniform block contents)
};

// Formats of vertex elements: 32-bit floats, four unsigned normalised bytes (a colour, read as
// floats 0..1) and four unsigned integer bytes (read as uvec4).
enum class GpuElementFormat { Float1 = 1, Float2 = 2, Float3 = 3, Float4 = 4, Colour = 5, UByte4 = 6 };

// One element of an input layout: the shader input it feeds (semantic name and index), its format and
// its byte offset in the vertex. All elements come from vertex buffer 0, per vertex.
struct GpuInputElement {
    const char* semantic = nullptr;
    uint32_t index = 0;
    GpuElementFormat format = GpuElementFormat::Float4;
    uint32_t offset = 0;
};

// Markers the frame's passes give the back end about the calls between a begin and its end: the
// copy of the frame texture onto the back buffer at presentation, and a copy of a whole texture that
// lands on whole target pixels at whole-number scales (engine/gpu/frame_passes.h).
// InsideClipVolume: every vertex of the next draw lies inside the clip volume (no primitive of it is
// clipped), for that draw only.
enum class GpuHint { FrameBlitBegin, FrameBlitEnd, AlignedCopyBegin, AlignedCopyEnd, InsideClipVolume };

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
    // What the device calls its adapter (UTF-8; empty when it cannot tell), and the device's own handle
    // for native code (null without one).
    virtual std::string AdapterDescription() const { return {}; }
    virtual void* DeviceHandle() const { return nullptr; }
    // Whether the back buffer's colour channels are 8 bits each, as an RGBA8 texture's.
    virtual bool BackBufferIsRGB8() const { return false; }
    // A marker about the calls that follow (see GpuHint); a back end may ignore it.
    virtual void Hint(GpuHint hint, GpuTextureHandle texture) {}
    // How far triangles drawn through a viewport of this rectangle may reach before the driver clips
    // them, as a multiple of the clip volume's extent in x and y (1: clipping starts at the viewport's
    // edge). What a draw costs may depend on it, never its pixels.
    virtual float TriangleReach(int x, int y, int width, int height) const { return 1.0f; }
    // How far, in target pixels, points and lines are moved up and to the left before they are
    // rasterised (so that those on pixel corners light the pixel above and left of them).
    virtual float PointLineNudge() const { return 0.0f; }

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
    // Shows the back buffer, after syncInterval vertical blanks (0: at once).
    virtual void Present(int syncInterval) = 0;

    // Drawing objects. Creations return 0 on failure, with the reason in *log when log is given.
    virtual GpuShaderHandle CreateShader(const GpuShaderDesc& desc, std::string* log) = 0;
    virtual void DestroyShader(GpuShaderHandle shader) = 0;
    // The members of a shader's uniform blocks as the back end's compiler lays them out, when it can
    // say: false leaves the caller to the tables that came with the shader's text.
    virtual bool ReflectUniforms(GpuShaderHandle shader, std::vector<GpuUniformInfo>* out) const { return false; }
    // A buffer of `bytes` bytes, zero-filled.
    virtual GpuBufferHandle CreateBuffer(GpuBufferKind kind, size_t bytes) = 0;
    virtual void DestroyBuffer(GpuBufferHandle buffer) = 0;
    // Writes bytes at offset, like a map and unmap: with discard the earlier contents may be thrown away
    // (they are not drawn any more); without, the caller promises not to touch bytes that pending draws
    // read (no-overwrite). False when the buffer cannot be written (nothing was written).
    virtual bool WriteBuffer(GpuBufferHandle buffer, size_t offset, const void* data, size_t bytes,
                             bool discard) = 0;
    // A layout for the vertex shader: fails when the shader reads an input no element feeds.
    virtual GpuLayoutHandle CreateInputLayout(const GpuInputElement* elements, int count,
                                              GpuShaderHandle vertexShader, std::string* log) = 0;
    virtual void DestroyInputLayout(GpuLayoutHandle layout) = 0;
    // Binds a constant buffer (0: none) at a register of a stage for later draws.
    virtual void BindConstantBuffer(GpuStage stage, int slot, GpuBufferHandle buffer) = 0;
    // Draws count vertices from vertex buffer `buffer` (stride bytes apart, the first at byte offset)
    // with the layout and the shader pair, under the state last applied.
    virtual void Draw(GpuTopology topology, int count, GpuBufferHandle buffer, int stride, int offset,
                      GpuLayoutHandle layout, GpuShaderHandle vertexShader, GpuShaderHandle pixelShader) = 0;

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
