// The OpenGL 3.3 core back end on an SDL2 window.
//
// Direct3D's conventions, which the engine side keeps, are absorbed here:
//   - render-target textures hold their rows top first: programs flip clip-space y when a texture is
//     the target (never for the window's framebuffer), through the ClipSpace block;
//   - depth runs over [0, 1] in clip space: programs map z to GL's [-1, 1] (z' = 2z - w) in the same
//     epilogue, on every context (GL 4.5's glClipControl is not relied on);
//   - matrices are row-major with vectors as rows: blocks are declared row_major and programs
//     multiply v * M;
//   - no half-pixel offset (GL has none either);
//   - front faces are clockwise on the target (GlMap_Cull swaps the winding for flipped targets);
//   - textures are complete at their level count (GL_TEXTURE_MAX_LEVEL = levels - 1);
//   - clears ignore the scissor rectangle and the write masks;
//   - vertex attributes sit at fixed locations (gl_mapping.h).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/gpu/gl/gl_functions.h"
#include "engine/gpu/gpu_backend.h"

struct SDL_Window;

// The vertex-shader epilogue every program ends its main() with (after writing gl_Position).
extern const char* const kGlClipSpaceEpilogue;
// The ClipSpace block declaration the epilogue reads.
extern const char* const kGlClipSpaceBlock;

class GlBackend : public GpuBackend {
  public:
    explicit GlBackend(SDL_Window* window) : m_window(window) {}
    ~GlBackend() override;

    bool CreateDevice() override;
    void DestroyDevice() override;
    bool HasDevice() const override { return m_context != nullptr; }
    int BackBufferWidth() const override;
    int BackBufferHeight() const override;
    int MaxTextureSize() const override;
    uint32_t MultisampleSupport() const override;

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
    void Present() override;
    bool ReadTexture(GpuTextureHandle texture, int x, int y, int width, int height, void* out,
                     int rowPitch) override;

    // Why the last CreateDevice failed ("" after a success).
    const std::string& LastError() const { return m_error; }
    const GlFunctions& Gl() const { return m_gl; }
    bool HasExtension(const char* name) const;

    // Links a program with the fixed attribute locations and block bindings; 0 on failure (the log is
    // in LastError()).
    GLuint LinkProgram(const char* vertexSource, const char* fragmentSource);

    // A minimal draw path for tests until the vertex batch exists: triangles of {x, y, z, colour
    // (engine colour), u, v}, transformed by the world-view-projection matrix of the matrix block,
    // coloured by the vertex colour times the texture at stage 0.
    struct TestVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    void DrawTestTriangles(const TestVertex* vertices, int count);

  private:
    struct Texture {
        GLuint name = 0;
        GLuint depth = 0;       // renderbuffer
        GLuint multisample = 0; // multisampled colour renderbuffer of a multisampled render target
        GpuTextureDesc desc;
    };
    void ApplyCull();
    GLbitfield PrepareColourDepthClear(bool colour, const float rgba[4], bool depth, float z);
    void RestoreMasksAndScissor();
    void UpdateClipSpace();
    int TargetHeight() const;

    SDL_Window* m_window;
    void* m_context = nullptr;
    GlFunctions m_gl;
    std::string m_error;
    std::unordered_map<GpuTextureHandle, Texture> m_textures;
    GpuTextureHandle m_nextHandle = 1;
    GLuint m_resolveFramebuffers[2] = {}; // read (multisampled) and draw (texture) sides of a resolve
    GLuint m_framebuffer = 0, m_vertexArray = 0, m_samplers[8] = {}, m_blocks[5] = {};
    GLuint m_testProgram = 0, m_testBuffer = 0;
    bool m_textureTarget = false;
    GpuTextureHandle m_colourTargets[4] = {}, m_depthTarget = 0;
    GpuBlendDesc m_blend;
    GpuDepthStencilDesc m_depthStencil;
    GpuRasterDesc m_raster;
    int m_viewport[4] = {}, m_scissor[4] = {};
    bool m_anisotropy = false;
};
