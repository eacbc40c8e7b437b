// The OpenGL 3.3 core back end on an SDL2 window.
//
// Direct3D's conventions, which the engine side keeps, are absorbed here:
//   - render-target textures hold their rows top first: programs flip clip-space y when a texture is
//     the target (never for the window's framebuffer), through the vertex stage's u_ClipFix uniform;
//   - depth runs over [0, 1] in clip space: programs map z to GL's [-1, 1] (z' = 2z - w) in the same
//     epilogue, on every context (GL 4.5's glClipControl is not relied on);
//   - matrices are row-major with vectors as rows: blocks are declared row_major and programs
//     multiply v * M;
//   - no half-pixel offset (GL has none either);
//   - points and lines that lie exactly on pixel edges or corners (the drawing code puts them there)
//     are moved 1/128 px up and left before rasterising, so the pixel above and to the left of the
//     corner is lit on every driver: a point at corner (x + 1, y + 1) lights pixel (x, y), a line
//     along an edge lights the pixels above it (horizontal) or left of it (vertical);
//   - front faces are clockwise on the target (GlMap_Cull swaps the winding for flipped targets);
//   - textures are complete at their level count (GL_TEXTURE_MAX_LEVEL = levels - 1);
//   - clears ignore the scissor rectangle and the write masks;
//   - vertex attributes sit at fixed locations for the programs LinkProgram makes (gl_mapping.h);
//     shaders made through CreateShader name their inputs by semantic instead (in_POSITION0, ...),
//     and Draw finds each layout element's input by that name;
//   - a shader pair is linked into a program on its first draw and kept until either shader goes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <unordered_map>

#include "engine/gpu/gl/gl_functions.h"
#include "engine/gpu/gl/gl_mapping.h"
#include "engine/gpu/gpu_backend.h"

struct SDL_Window;

// The vertex-shader epilogue every program ends its main() with (after writing gl_Position).
extern const char* const kGlClipSpaceEpilogue;
// The declaration of the uniform the epilogue reads, u_ClipFix: .xy scale clip-space x and y (y by -1 on
// texture targets, both by 1/2 through the wide viewport), .zw moves points and lines (zero for other
// draws). A uniform of the vertex stage's own,
// set per program, so that changing it touches no state the pixel stage reads.
extern const char* const kGlClipSpaceUniform;
// The names of the uniform blocks bound at points 0..3: the constant blocks of gpu_backend.h.
extern const char* const kGlBlockNames[kGlConstantBlocks];

class GlBackend : public GpuBackend {
  public:
    explicit GlBackend(SDL_Window* window) : m_window(window) {}
    ~GlBackend() override;
    // Whether triangles may be drawn through the wide viewport (on unless turned off; the pixels are the
    // same either way).
    void AllowWideViewport(bool allow);
    float TriangleReach(int x, int y, int width, int height) const override;
    float PointLineNudge() const override;
    void Hint(GpuHint hint, GpuTextureHandle texture) override;

    bool CreateDevice() override;
    void DestroyDevice() override;
    bool HasDevice() const override { return m_context != nullptr; }
    int BackBufferWidth() const override;
    int BackBufferHeight() const override;
    int MaxTextureSize() const override;
    uint32_t MultisampleSupport() const override;
    // GL_RENDERER, or GL_VENDOR when the renderer names nothing; the handle is the GL context.
    std::string AdapterDescription() const override;
    void* DeviceHandle() const override { return m_context; }
    bool BackBufferIsRGB8() const override { return m_backBufferRGB8; }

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

    // Tests: with on, each back buffer is read just before it is swapped and kept (rows top first,
    // 0xAABBGGRR words): what the player is shown.
    void KeepPresented(bool on) { m_keepPresented = on; }
    const std::vector<uint32_t>& Presented() const { return m_presented; }

    // Why the last CreateDevice failed ("" after a success).
    const std::string& LastError() const { return m_error; }
    const GlFunctions& Gl() const { return m_gl; }
    bool HasExtension(const char* name) const;

    // Links a program with the fixed attribute locations and block bindings; 0 on failure (the log is
    // in LastError()).
    GLuint LinkProgram(const char* vertexSource, const char* fragmentSource);


  private:
    struct Texture {
        GLuint name = 0;
        GLuint depth = 0;       // renderbuffer
        GLuint multisample = 0; // multisampled colour renderbuffer of a multisampled render target
        GpuTextureDesc desc;
    };
    struct Shader {
        GLuint object = 0;
        GpuStage stage = GpuStage::Vertex;
        std::vector<std::pair<std::string, int>> blocks, samplers;
        std::vector<std::string> inputs; // active vertex inputs
        std::vector<GpuUniformInfo> uniforms; // block members as the compiler laid them out
        bool reflected = false;
    };
    struct Buffer {
        GLuint name = 0;
        size_t size = 0;
    };
    struct LayoutElement {
        std::string input; // in_<SEMANTIC><index>
        GpuElementFormat format;
        uint32_t offset;
    };
    // A framebuffer object kept for one set of targets: binding it again changes no attachment, so the
    // driver sees the same framebuffer and can go on with the work it already holds for it.
    struct TargetSet {
        GpuTextureHandle colour[4] = {};
        GpuTextureHandle depth = 0;
        GLuint framebuffer = 0;
        bool stale = false; // a texture of it was destroyed while it was bound; deleted once unbound
    };
    struct Program {
        GLuint name = 0; // 0: linking failed; not tried again
        std::map<GpuLayoutHandle, std::vector<GLint>> locations; // per layout element
        GLint clipFixAt = -1;  // u_ClipFix's location; -1 when the linker dropped it
        float clipFix[4] = {}; // u_ClipFix as last set in this program
        bool clipFixKnown = false;
    };
    Program* ProgramFor(GpuShaderHandle vertexShader, GpuShaderHandle pixelShader);
    void ReleaseDrawObjects();
    void ApplyCull();
    GLbitfield PrepareColourDepthClear(bool colour, const float rgba[4], bool depth, float z);
    void RestoreMasksAndScissor();
    // Gives the program in use the clip-space fix-up a draw of the topology wants on the current
    // target and viewport, unless the program already holds it.
    void ApplyClipFix(Program& program, GpuTopology topology);
    int TargetHeight() const;
    // Triangles are drawn through a viewport twice the size about the same middle, with clip-space x and
    // y halved (exactly, so every vertex lands on the same window position), and the scissor box cut
    // to the viewport's rectangle: a triangle reaching past the viewport's edge then lies inside the
    // clip volume and the scissor trims it to the same pixels, instead of the driver clipping it into
    // new triangles (llvmpipe's slow path). Points and lines keep the viewport as set (a line the
    // driver clips and one the scissor trims differ at the edge, and llvmpipe's lines differ now and
    // then through the two viewports even inside). Triangles marked as lying inside the clip volume
    // (GpuHint::InsideClipVolume) keep whichever viewport is set: no switch between lines and small
    // shapes (a viewport change makes llvmpipe copy its whole fragment state at the next draw).
    void WantWideViewport(bool wide);
    // Whether the wide viewport of this rectangle (GL's rows) is whole pixels within the driver's bounds.
    bool WideFits(int x, int glY, int width, int height) const;
    void ApplyViewport();
    void ApplyScissor();
    // The framebuffer object of the current colour and depth targets, made on first use.
    GLuint FramebufferForTargets();
    void ForgetTargetSets(GpuTextureHandle texture);
    void ReleaseTargetSets();
    // What this back end last gave the context, so that setting the same again costs no GL call (the
    // driver would otherwise take each as a change and validate its state anew at the next draw).
    void ForgetContextState();
    void UseProgram(GLuint program);

    SDL_Window* m_window;
    void* m_context = nullptr;
    GlFunctions m_gl;
    std::string m_error;
    std::unordered_map<GpuTextureHandle, Texture> m_textures;
    uint32_t m_nextHandle = 1; // textures and drawing objects share the numbering
    GLuint m_resolveFramebuffers[2] = {}; // read (multisampled) and draw (texture) sides of a resolve
    GLuint m_framebuffer = 0; // bound for the current targets: 0 while the window is the target
    GLuint m_vertexArray = 0, m_samplers[8] = {}, m_blocks[kGlConstantBlocks] = {};
    GLuint m_sameVertexIndices = 0; // element buffer {0, 0, 0}, bound to the vertex array
    std::vector<TargetSet> m_targetSets; // least recently made first
    bool m_textureTarget = false;
    GpuTextureHandle m_colourTargets[4] = {}, m_depthTarget = 0;
    std::unordered_map<GpuShaderHandle, Shader> m_shaders;
    std::unordered_map<GpuBufferHandle, Buffer> m_buffers;
    std::unordered_map<GpuLayoutHandle, std::vector<LayoutElement>> m_layouts;
    std::map<std::pair<GpuShaderHandle, GpuShaderHandle>, Program> m_programs;
    uint32_t m_enabledAttributes = 0; // bit n: attribute array n enabled
    // A whole clear of the bound targets not yet handed to GL (see Clear).
    struct PendingClear {
        bool active = false, colour = false, depth = false, stencil = false;
        float rgba[4] = {};
        float z = 1.0f;
        int s = 0;
    };
    PendingClear m_pendingClear;
    void RunPendingClear();
    bool PendingClearCoversDraw() const;
    // Vertices drawn since the driver last started on its work (a flush, a change of targets, a present).
    int64_t m_unflushedVertices = 0;
    GpuBlendDesc m_blend;
    GpuDepthStencilDesc m_depthStencil;
    GpuRasterDesc m_raster;
    int m_viewport[4] = {}, m_scissor[4] = {};
    bool m_allowWide = true, m_wantWide = false, m_wide = false; // allowed; asked for by the draw; in effect
    bool m_insideNext = false; // the next draw lies inside the clip volume
    int64_t m_maxViewport = 0;
    bool m_anisotropy = false;
    int m_swapInterval = -1; // as last set on the context; -1 not yet
    bool m_backBufferRGB8 = false; // the window's colour channels, as the context was made with them
    bool m_keepPresented = false;
    std::vector<uint32_t> m_presented;
    // Context state as last set (see ForgetContextState).
    GLuint m_program = 0;
    GLuint m_stageTextures[8] = {};
    GpuSamplerDesc m_samplerDescs[8];
    bool m_samplerKnown[8] = {};
    std::vector<uint8_t> m_constantsUploaded[4];
    bool m_constantsKnown[4] = {};
    GlCull m_cull = {};
    bool m_cullKnown = false;
    // The vertex arrays as last pointed: the buffer, layout and program they were set for, the stride
    // and the byte offset of vertex 0 (draws at later whole vertices start there by their first index).
    struct ArrayPointers {
        GLuint buffer = 0, program = 0;
        GpuLayoutHandle layout = 0;
        int stride = 0;
        size_t base = 0;
        bool known = false;
    } m_arrays;
};
