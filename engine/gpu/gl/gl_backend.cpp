#include "engine/gpu/gl/gl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/gpu/gl/gl_mapping.h"
#include "engine/platform/main_window.h"

const char* const kGlClipSpaceUniform = "uniform vec4 u_ClipFix;\n";
const char* const kGlClipSpaceEpilogue =
    "    gl_Position.xy *= u_ClipFix.xy;\n"
    "    gl_Position.xy += u_ClipFix.zw * gl_Position.w;\n"
    "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";

namespace {

constexpr GLenum kAnisotropy = 0x84FE; // GL_TEXTURE_MAX_ANISOTROPY
// Texture creation and upload work on a unit no stage uses, so the stage bindings stay as they are.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 15;

} // namespace

const char* const kGlBlockNames[kGlConstantBlocks] = {"Matrices", "FogLighting", "Lights", "PixelConstants"};

GlBackend::~GlBackend() { DestroyDevice(); }

bool GlBackend::CreateDevice() {
    m_error.clear();
    if (m_context) return true;
    if (!m_window) {
        m_error = "no window";
        return false;
    }
    Window_RequestGLAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(m_window);
    if (!context) {
        m_error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return false;
    }
    const char* missing = nullptr;
    if (!m_gl.Load(&missing)) {
        m_error = std::string("missing entry point ") + (missing ? missing : "?");
        SDL_GL_DeleteContext(context);
        return false;
    }
    m_context = context;
    m_swapInterval = -1;
    int red = 0, green = 0, blue = 0;
    m_backBufferRGB8 = SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red) == 0 &&
                       SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green) == 0 &&
                       SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue) == 0 && red == 8 && green == 8 && blue == 8;
    ForgetContextState();
    m_anisotropy = HasExtension("GL_ARB_texture_filter_anisotropic") || HasExtension("GL_EXT_texture_filter_anisotropic");

    m_gl.GenVertexArrays(1, &m_vertexArray);
    m_gl.BindVertexArray(m_vertexArray);
    // Three indices naming one vertex: a primitive with nothing to light (see Draw).
    const GLuint sameVertex[3] = {0, 0, 0};
    m_gl.GenBuffers(1, &m_sameVertexIndices);
    m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_sameVertexIndices);
    m_gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof sameVertex, sameVertex, GL_STATIC_DRAW);
    m_gl.GenFramebuffers(2, m_resolveFramebuffers);
    m_gl.GenSamplers(8, m_samplers);
    for (GLuint s = 0; s < 8; ++s) m_gl.BindSampler(s, m_samplers[s]);
    m_gl.GenBuffers(static_cast<GLsizei>(kGlConstantBlocks), m_blocks);
    for (GLuint b = 0; b < kGlConstantBlocks; ++b) m_gl.BindBufferBase(GL_UNIFORM_BUFFER, b, m_blocks[b]);
    m_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl.BlendEquation(GL_FUNC_ADD);
    m_gl.BlendColor(0, 0, 0, 0);
    m_gl.Enable(GL_SCISSOR_TEST);
    GLint dims[2] = {};
    m_gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    m_maxViewport = std::min(dims[0], dims[1]);
    m_wantWide = m_wide = false;

    m_textureTarget = false;
    for (auto& t : m_colourTargets) t = 0;
    m_depthTarget = 0;
    SetViewport(0, 0, BackBufferWidth(), BackBufferHeight());
    SetScissor(0, 0, BackBufferWidth(), BackBufferHeight());
    ApplyBlend(m_blend = GpuBlendDesc());
    ApplyDepthStencil(m_depthStencil = GpuDepthStencilDesc());
    ApplyRaster(m_raster = GpuRasterDesc());
    return true;
}

void GlBackend::DestroyDevice() {
    m_pendingClear.active = false;
    if (!m_context) return;
    SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context));
    for (auto& [handle, t] : m_textures) {
        m_gl.DeleteTextures(1, &t.name);
        if (t.depth) m_gl.DeleteRenderbuffers(1, &t.depth);
        if (t.multisample) m_gl.DeleteRenderbuffers(1, &t.multisample);
    }
    m_textures.clear();
    ReleaseDrawObjects();
    m_gl.DeleteFramebuffers(2, m_resolveFramebuffers);
    std::memset(m_resolveFramebuffers, 0, sizeof m_resolveFramebuffers);
    m_gl.DeleteBuffers(static_cast<GLsizei>(kGlConstantBlocks), m_blocks);
    m_gl.DeleteSamplers(8, m_samplers);
    ReleaseTargetSets();
    ForgetContextState();
    m_gl.DeleteVertexArrays(1, &m_vertexArray);
    m_gl.DeleteBuffers(1, &m_sameVertexIndices);
    m_sameVertexIndices = 0;
    std::memset(m_blocks, 0, sizeof m_blocks);
    std::memset(m_samplers, 0, sizeof m_samplers);
    m_framebuffer = m_vertexArray = 0;
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    m_context = nullptr;
}

int GlBackend::BackBufferWidth() const {
    int w = 0, h = 0;
    if (m_window) SDL_GL_GetDrawableSize(m_window, &w, &h);
    return w;
}

int GlBackend::BackBufferHeight() const {
    int w = 0, h = 0;
    if (m_window) SDL_GL_GetDrawableSize(m_window, &w, &h);
    return h;
}

std::string GlBackend::AdapterDescription() const {
    if (!m_context) return {};
    for (const GLenum name : {GLenum{GL_RENDERER}, GLenum{GL_VENDOR}}) {
        const auto* text = reinterpret_cast<const char*>(m_gl.GetString(name));
        if (text && *text) return text;
    }
    return {};
}

int GlBackend::MaxTextureSize() const {
    if (!m_context) return 0;
    GLint size = 0;
    m_gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

uint32_t GlBackend::MultisampleSupport() const {
    if (!m_context) return 0;
    // GL_MAX_SAMPLES bounds renderbuffers of every colour and depth format the back end makes.
    GLint most = 0;
    m_gl.GetIntegerv(GL_MAX_SAMPLES, &most);
    uint32_t mask = 0;
    for (uint32_t n = 2; n <= 16; n *= 2)
        if (static_cast<GLint>(n) <= most) mask |= n;
    return mask;
}

bool GlBackend::HasExtension(const char* name) const {
    if (!m_context) return false;
    GLint count = 0;
    m_gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const char*>(m_gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

void GlBackend::ApplyBlend(const GpuBlendDesc& d) {
    m_blend = d;
    if (!m_context) return;
    if (d.enable)
        m_gl.Enable(GL_BLEND);
    else
        m_gl.Disable(GL_BLEND);
    m_gl.BlendFuncSeparate(GlMap_BlendFactor(d.srcColour), GlMap_BlendFactor(d.dstColour),
                           GlMap_BlendFactor(d.srcAlpha), GlMap_BlendFactor(d.dstAlpha));
    m_gl.ColorMask((d.writeMask & 1) != 0, (d.writeMask & 2) != 0, (d.writeMask & 4) != 0, (d.writeMask & 8) != 0);
}

void GlBackend::ApplyDepthStencil(const GpuDepthStencilDesc& d) {
    m_depthStencil = d;
    if (!m_context) return;
    if (d.depthEnable)
        m_gl.Enable(GL_DEPTH_TEST);
    else
        m_gl.Disable(GL_DEPTH_TEST);
    m_gl.DepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
    m_gl.DepthFunc(GlMap_Comparison(d.depthFunc));
    if (d.stencilEnable)
        m_gl.Enable(GL_STENCIL_TEST);
    else
        m_gl.Disable(GL_STENCIL_TEST);
    m_gl.StencilFunc(GlMap_Comparison(d.stencilFunc), d.reference, d.readMask);
    m_gl.StencilMask(d.writeMask);
    m_gl.StencilOp(GlMap_StencilOp(d.failOp), GlMap_StencilOp(d.depthFailOp), GlMap_StencilOp(d.passOp));
}

void GlBackend::ApplyCull() {
    const GlCull c = GlMap_Cull(m_raster.cull, m_textureTarget);
    if (m_cullKnown && c.enable == m_cull.enable && c.face == m_cull.face && c.frontFace == m_cull.frontFace) return;
    m_cull = c;
    m_cullKnown = true;
    if (c.enable)
        m_gl.Enable(GL_CULL_FACE);
    else
        m_gl.Disable(GL_CULL_FACE);
    m_gl.CullFace(c.face);
    m_gl.FrontFace(c.frontFace);
}

void GlBackend::ApplyRaster(const GpuRasterDesc& d) {
    m_raster = d;
    if (!m_context) return;
    m_gl.PolygonMode(GL_FRONT_AND_BACK, d.wireframe ? GL_LINE : GL_FILL);
    ApplyCull();
}

void GlBackend::ApplySampler(int stage, const GpuSamplerDesc& d) {
    if (!m_context || stage < 0 || stage > 7) return;
    if (m_samplerKnown[stage] && m_samplerDescs[stage] == d) return;
    m_samplerDescs[stage] = d;
    m_samplerKnown[stage] = true;
    const GLuint s = m_samplers[stage];
    m_gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GlMap_MinFilter(d.minLinear, d.mipLinear)));
    m_gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GlMap_MagFilter(d.magLinear)));
    m_gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(GlMap_Address(d.clampU)));
    m_gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(GlMap_Address(d.clampV)));
    m_gl.SamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    m_gl.SamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.minLod);
    m_gl.SamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.maxLod);
    m_gl.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.lodBias);
    if (m_anisotropy)
        m_gl.SamplerParameterf(s, kAnisotropy, d.anisotropic ? static_cast<float>(d.maxAnisotropy < 1 ? 1 : d.maxAnisotropy) : 1.0f);
}

void GlBackend::UploadConstants(GpuConstants slot, const void* data, size_t size) {
    if (!m_context) return;
    const int i = static_cast<int>(slot);
    std::vector<uint8_t>& last = m_constantsUploaded[i];
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_constantsKnown[i] && last.size() == size && (size == 0 || std::memcmp(last.data(), bytes, size) == 0)) return;
    last.assign(bytes, bytes + size);
    m_constantsKnown[i] = true;
    m_gl.BindBuffer(GL_UNIFORM_BUFFER, m_blocks[i]);
    m_gl.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(size), data, GL_DYNAMIC_DRAW);
}

namespace {
// How far points and lines move up and left: 1/128 px, two steps of the usual 8-bit sub-pixel grid,
// and below the 0.01 px by which rectangles move their far edges off whole numbers.
constexpr float kBiasPixels = 1.0f / 128.0f;
} // namespace

float GlBackend::PointLineNudge() const { return kBiasPixels; }

void GlBackend::ApplyClipFix(Program& program, GpuTopology topology) {
    if (program.clipFixAt < 0) return;
    const float scale = m_wide ? 0.5f : 1.0f;
    float fix[4] = {scale, m_textureTarget ? -scale : scale, 0.0f, 0.0f};
    const bool pointsOrLines = topology == GpuTopology::PointList || topology == GpuTopology::LineList ||
                               topology == GpuTopology::LineStrip;
    if (pointsOrLines && m_viewport[2] > 0 && m_viewport[3] > 0) {
        fix[2] = -2.0f * kBiasPixels / static_cast<float>(m_viewport[2]);
        // Up on the target: texture targets hold their rows top first (lower GL y); the window's
        // framebuffer counts its rows from the bottom.
        fix[3] = (m_textureTarget ? -2.0f : 2.0f) * kBiasPixels / static_cast<float>(m_viewport[3]);
    }
    if (program.clipFixKnown && std::equal(fix, fix + 4, program.clipFix)) return;
    std::copy(fix, fix + 4, program.clipFix);
    program.clipFixKnown = true;
    m_gl.Uniform4fv(program.clipFixAt, 1, fix);
}

GpuTextureHandle GlBackend::CreateTexture(const GpuTextureDesc& desc) {
    if (!m_context || desc.width <= 0 || desc.height <= 0) return 0;
    RunPendingClear();
    Texture t;
    t.desc = desc;
    const GlFormat f = GlMap_Format(desc.format);
    const int levels = desc.levels < 1 ? 1 : desc.levels;
    m_gl.GenTextures(1, &t.name);
    m_gl.ActiveTexture(kScratchUnit);
    m_gl.BindTexture(GL_TEXTURE_2D, t.name);
    int w = desc.width, h = desc.height;
    for (int level = 0; level < levels; ++level) {
        m_gl.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(f.internalFormat), w, h, 0, f.format, f.type, nullptr);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // Complete at its own level count, whatever the sampler's mip filter.
    m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    const int samples = desc.renderTarget && (MultisampleSupport() & static_cast<uint32_t>(desc.samples)) &&
                                (desc.samples & (desc.samples - 1)) == 0
                            ? desc.samples
                            : 0;
    if (samples) {
        m_gl.GenRenderbuffers(1, &t.multisample);
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, t.multisample);
        m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, f.internalFormat, desc.width, desc.height);
    }
    if (desc.renderTarget && desc.depthStencil) {
        m_gl.GenRenderbuffers(1, &t.depth);
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, t.depth);
        m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, desc.width, desc.height);
    }
    m_gl.BindTexture(GL_TEXTURE_2D, 0);
    m_gl.ActiveTexture(GL_TEXTURE0);
    const GpuTextureHandle handle = m_nextHandle++;
    m_textures[handle] = t;
    return handle;
}

void GlBackend::DestroyTexture(GpuTextureHandle handle) {
    auto it = m_textures.find(handle);
    if (it == m_textures.end()) return;
    RunPendingClear();
    if (m_context) {
        // Deleting unbinds the texture from every unit (GL may hand its name out again).
        for (GLuint& bound : m_stageTextures)
            if (bound == it->second.name) bound = 0;
        m_gl.DeleteTextures(1, &it->second.name);
        if (it->second.depth) m_gl.DeleteRenderbuffers(1, &it->second.depth);
        if (it->second.multisample) m_gl.DeleteRenderbuffers(1, &it->second.multisample);
    }
    m_textures.erase(it);
    if (m_context) ForgetTargetSets(handle);
    for (auto& c : m_colourTargets)
        if (c == handle) c = 0;
    if (m_depthTarget == handle) m_depthTarget = 0;
}

void GlBackend::UploadTexture(GpuTextureHandle handle, int level, int x, int y, int width, int height,
                              const void* pixels, int rowPitch) {
    auto it = m_textures.find(handle);
    if (!m_context || it == m_textures.end() || width <= 0 || height <= 0) return;
    RunPendingClear();
    const GlFormat f = GlMap_Format(it->second.desc.format);
    m_gl.ActiveTexture(kScratchUnit);
    m_gl.BindTexture(GL_TEXTURE_2D, it->second.name);
    m_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, rowPitch / f.bytesPerPixel);
    // Rows top first land at t = 0 upward, so texture coordinate v = 0 is the top row, as in Direct3D.
    m_gl.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, f.format, f.type, pixels);
    m_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_gl.BindTexture(GL_TEXTURE_2D, 0);
    m_gl.ActiveTexture(GL_TEXTURE0);
}

void GlBackend::ResolveTexture(GpuTextureHandle handle) {
    auto it = m_textures.find(handle);
    if (!m_context || it == m_textures.end() || !it->second.multisample) return;
    RunPendingClear();
    const Texture& t = it->second;
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFramebuffers[0]);
    m_gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.multisample);
    m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFramebuffers[1]);
    m_gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, 0);
    // A resolve copies the whole image: neither the scissor rectangle nor the write masks limit it.
    m_gl.Disable(GL_SCISSOR_TEST);
    m_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_gl.BlitFramebuffer(0, 0, t.desc.width, t.desc.height, 0, 0, t.desc.width, t.desc.height, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
    RestoreMasksAndScissor();
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_textureTarget ? m_framebuffer : 0);
}

void GlBackend::BindTexture(int stage, GpuTextureHandle handle) {
    if (!m_context || stage < 0 || stage > 7) return;
    auto it = m_textures.find(handle);
    const GLuint name = it == m_textures.end() ? 0 : it->second.name;
    if (m_stageTextures[stage] == name) return;
    m_stageTextures[stage] = name;
    m_gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    m_gl.BindTexture(GL_TEXTURE_2D, name);
    m_gl.ActiveTexture(GL_TEXTURE0);
}

void GlBackend::SetRenderTargets(const GpuTextureHandle colour[4], GpuTextureHandle depth) {
    if (!m_context) return;
    RunPendingClear();
    bool any = depth != 0;
    for (int i = 0; i < 4; ++i) {
        m_colourTargets[i] = m_textures.count(colour[i]) ? colour[i] : 0;
        any = any || m_colourTargets[i] != 0;
    }
    m_depthTarget = m_textures.count(depth) ? depth : 0;
    m_textureTarget = any;
    const GLuint previous = m_framebuffer;
    m_framebuffer = any ? FramebufferForTargets() : 0;
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // Drivers hand on what was drawn into the targets before when the targets change (a software
    // rasteriser starts on it at once), so the count towards the next flush starts again.
    if (m_framebuffer != previous) m_unflushedVertices = 0;
    // A stale set is left behind now: nothing binds it again.
    for (size_t i = 0; i < m_targetSets.size();) {
        if (m_targetSets[i].stale && m_targetSets[i].framebuffer != m_framebuffer) {
            m_gl.DeleteFramebuffers(1, &m_targetSets[i].framebuffer);
            m_targetSets.erase(m_targetSets.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    ApplyCull();
    SetViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    SetScissor(m_scissor[0], m_scissor[1], m_scissor[2], m_scissor[3]);
}

GLuint GlBackend::FramebufferForTargets() {
    for (const TargetSet& set : m_targetSets)
        if (!set.stale && set.depth == m_depthTarget && std::equal(set.colour, set.colour + 4, m_colourTargets))
            return set.framebuffer;
    // The least recently made set goes when there are many (the one bound now is about to be replaced).
    constexpr size_t kMostTargetSets = 16;
    if (m_targetSets.size() >= kMostTargetSets) {
        m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        m_gl.DeleteFramebuffers(1, &m_targetSets.front().framebuffer);
        m_targetSets.erase(m_targetSets.begin());
    }
    TargetSet set;
    std::copy(m_colourTargets, m_colourTargets + 4, set.colour);
    set.depth = m_depthTarget;
    m_gl.GenFramebuffers(1, &set.framebuffer);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, set.framebuffer);
    GLenum buffers[4];
    for (int i = 0; i < 4; ++i) {
        const Texture* t = m_colourTargets[i] ? &m_textures[m_colourTargets[i]] : nullptr;
        const GLuint name = t ? t->name : 0;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        // A multisampled target is drawn into its renderbuffer; its texture receives resolves.
        if (t && t->multisample)
            m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, t->multisample);
        else
            m_gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, name, 0);
        buffers[i] = name ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i) : GL_NONE;
    }
    m_gl.DrawBuffers(4, buffers);
    m_gl.ReadBuffer(buffers[0]);
    const GLuint rb = m_depthTarget ? m_textures[m_depthTarget].depth : 0;
    m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    m_targetSets.push_back(set);
    return set.framebuffer;
}

// The sets that hold a destroyed texture go; the bound one stays bound, as GL leaves a bound
// framebuffer whose texture was deleted, until other targets are set.
void GlBackend::ForgetTargetSets(GpuTextureHandle texture) {
    for (size_t i = 0; i < m_targetSets.size();) {
        TargetSet& set = m_targetSets[i];
        const bool holds = set.depth == texture || std::find(set.colour, set.colour + 4, texture) != set.colour + 4;
        if (holds && set.framebuffer == m_framebuffer) {
            set.stale = true;
        } else if (holds) {
            m_gl.DeleteFramebuffers(1, &set.framebuffer);
            m_targetSets.erase(m_targetSets.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

void GlBackend::ReleaseTargetSets() {
    for (const TargetSet& set : m_targetSets) m_gl.DeleteFramebuffers(1, &set.framebuffer);
    m_targetSets.clear();
    m_framebuffer = 0;
}

int GlBackend::TargetHeight() const {
    return m_textureTarget ? 0 : BackBufferHeight();
}

void GlBackend::SetViewport(int x, int y, int width, int height) {
    m_viewport[0] = x, m_viewport[1] = y, m_viewport[2] = width, m_viewport[3] = height;
    if (!m_context) return;
    ApplyViewport();
}

void GlBackend::SetScissor(int x, int y, int width, int height) {
    m_scissor[0] = x, m_scissor[1] = y, m_scissor[2] = width, m_scissor[3] = height;
    if (!m_context) return;
    ApplyScissor();
}

// Twice the size about the same middle: whole pixels for even sizes, and within the driver's bounds.
bool GlBackend::WideFits(int x, int glY, int w, int h) const {
    const int64_t m = m_maxViewport;
    return w > 0 && h > 0 && w % 2 == 0 && h % 2 == 0 && int64_t{w} * 2 <= m && int64_t{h} * 2 <= m &&
           int64_t{x} - w / 2 >= -m && int64_t{glY} - h / 2 >= -m && int64_t{x} + w + w / 2 <= m &&
           int64_t{glY} + h + h / 2 <= m;
}

// The window's rows count from the bottom, so its y is taken as the target's would be; at the bounds'
// far ends the answer may be wrong, which changes how a draw is cut, not what it draws.
float GlBackend::TriangleReach(int x, int y, int width, int height) const {
    return m_context && m_allowWide && WideFits(x, y, width, height) ? 2.0f : 1.0f;
}

void GlBackend::Hint(GpuHint hint, GpuTextureHandle) {
    if (hint == GpuHint::InsideClipVolume) m_insideNext = true;
}

void GlBackend::AllowWideViewport(bool allow) {
    m_allowWide = allow;
    if (!allow) WantWideViewport(false);
}

void GlBackend::WantWideViewport(bool wide) {
    wide = wide && m_allowWide;
    if (wide == m_wantWide) return;
    m_wantWide = wide;
    if (m_context) ApplyViewport();
}

void GlBackend::ApplyViewport() {
    const int x = m_viewport[0], y = m_viewport[1], w = m_viewport[2], h = m_viewport[3];
    // Texture targets are flipped in clip space, so their rows already count from the top; the
    // window counts from the bottom.
    const int glY = m_textureTarget ? y : TargetHeight() - (y + h);
    const bool wide = m_wantWide && WideFits(x, glY, w, h);
    if (wide) m_gl.Viewport(x - w / 2, glY - h / 2, w * 2, h * 2);
    else m_gl.Viewport(x, glY, w, h);
    if (wide != m_wide) {
        m_wide = wide;
        ApplyScissor();
    }
}

void GlBackend::ApplyScissor() {
    int x = m_scissor[0], y = m_scissor[1], w = m_scissor[2], h = m_scissor[3];
    if (m_wide) {
        // The viewport's rectangle within the scissor box: what the clip volume kept out before.
        const int x0 = std::max(x, m_viewport[0]), y0 = std::max(y, m_viewport[1]);
        const int x1 = std::min(x + w, m_viewport[0] + m_viewport[2]), y1 = std::min(y + h, m_viewport[1] + m_viewport[3]);
        x = x0, y = y0, w = std::max(0, x1 - x0), h = std::max(0, y1 - y0);
    }
    m_gl.Scissor(x, m_textureTarget ? y : TargetHeight() - (y + h), w, h);
}

void GlBackend::RestoreMasksAndScissor() {
    const uint32_t m = m_blend.writeMask;
    m_gl.ColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    m_gl.DepthMask(m_depthStencil.depthWrite ? GL_TRUE : GL_FALSE);
    m_gl.StencilMask(m_depthStencil.writeMask);
    m_gl.Enable(GL_SCISSOR_TEST);
}

// Opens the colour and depth write masks and sets the clear values; the buffer bits to clear.
GLbitfield GlBackend::PrepareColourDepthClear(bool colour, const float rgba[4], bool depth, float z) {
    GLbitfield bits = 0;
    if (colour) {
        m_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_gl.ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        m_gl.DepthMask(GL_TRUE);
        m_gl.ClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    return bits;
}

// The clear waits for the next draw into the targets, or for anything else that needs it done first
// (RunPendingClear). The draw's own state then reaches the driver before the clear: a software
// rasteriser hands on the pass so far when a draw samples a texture that an earlier pass is still
// drawing, and a pass holding only a clear would be rasterised as a pass of its own (a whole clear of
// the target) before the pass that draws. The state goes through a draw of one primitive whose corners
// are all the draw's first vertex, with the draw's own state: it lights nothing, and whatever a driver
// might light the clear after it covers (it is made only then). Lighting nothing through other state
// (an empty scissor box, or rasterisation off) would be state of its own, for which llvmpipe makes and
// keeps code of its own; the draw's real first primitive would be rasterised for nothing.
void GlBackend::Clear(bool colour, const float rgba[4], bool depth, float z, bool stencil, int s) {
    if (!m_context) return;
    RunPendingClear();
    if (!colour && !depth && !stencil) return;
    PendingClear& p = m_pendingClear;
    p.active = true;
    p.colour = colour;
    p.depth = depth;
    p.stencil = stencil;
    if (colour) std::copy(rgba, rgba + 4, p.rgba);
    p.z = z;
    p.s = s;
}

// Whether the pending clear covers every buffer a draw with the state set now writes: then a draw
// made before it leaves nothing behind.
bool GlBackend::PendingClearCoversDraw() const {
    const PendingClear& p = m_pendingClear;
    if (m_blend.writeMask != 0 && !p.colour) return false;
    if (m_depthStencil.depthEnable && m_depthStencil.depthWrite && !p.depth) return false;
    if (m_depthStencil.stencilEnable && m_depthStencil.writeMask != 0 && !p.stencil) return false;
    return true;
}

void GlBackend::RunPendingClear() {
    if (!m_pendingClear.active || !m_context) return;
    const PendingClear p = m_pendingClear;
    m_pendingClear.active = false;
    m_gl.Disable(GL_SCISSOR_TEST);
    GLbitfield bits = PrepareColourDepthClear(p.colour, p.rgba, p.depth, p.z);
    if (p.stencil) {
        m_gl.StencilMask(0xFF);
        m_gl.ClearStencil(p.s);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits) m_gl.Clear(bits);
    RestoreMasksAndScissor();
}

// glClear keeps to the scissor box, which is what limits this one to the rectangle.
void GlBackend::ClearRect(int x, int y, int width, int height, bool colour, const float rgba[4], bool depth,
                          float z) {
    if (!m_context || width <= 0 || height <= 0) return;
    RunPendingClear();
    const GLbitfield bits = PrepareColourDepthClear(colour, rgba, depth, z);
    if (!bits) return RestoreMasksAndScissor();
    m_gl.Enable(GL_SCISSOR_TEST);
    m_gl.Scissor(x, m_textureTarget ? y : TargetHeight() - (y + height), width, height);
    m_gl.Clear(bits);
    SetScissor(m_scissor[0], m_scissor[1], m_scissor[2], m_scissor[3]);
    RestoreMasksAndScissor();
}

bool GlBackend::ReadPixels(int x, int y, int width, int height, uint32_t* out) {
    if (!m_context || width <= 0 || height <= 0) return false;
    RunPendingClear();
    if (m_textureTarget) {
        // A multisampled target is read through a resolve into its texture.
        auto it = m_textures.find(m_colourTargets[0]);
        const bool multisampled = it != m_textures.end() && it->second.multisample;
        if (multisampled) {
            ResolveTexture(m_colourTargets[0]);
            m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFramebuffers[1]);
            m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        }
        m_gl.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
        if (multisampled) m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        return m_gl.GetError() == GL_NO_ERROR;
    }
    // The window's rows come bottom first: read them, then turn the block over.
    m_gl.ReadPixels(x, BackBufferHeight() - (y + height), width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int r = 0; r < height / 2; ++r) {
        uint32_t* a = out + static_cast<size_t>(r) * width;
        uint32_t* b = out + static_cast<size_t>(height - 1 - r) * width;
        std::memcpy(row.data(), a, row.size() * 4);
        std::memcpy(a, b, row.size() * 4);
        std::memcpy(b, row.data(), row.size() * 4);
    }
    return m_gl.GetError() == GL_NO_ERROR;
}

void GlBackend::Present(int syncInterval) {
    if (!m_context) return;
    RunPendingClear();
    if (syncInterval != m_swapInterval) {
        // Intervals above 1 are not offered by every driver: those wait for one blank.
        if (SDL_GL_SetSwapInterval(syncInterval) != 0 && syncInterval > 1) SDL_GL_SetSwapInterval(1);
        m_swapInterval = syncInterval;
    }
    if (m_keepPresented) {
        const int w = BackBufferWidth(), h = BackBufferHeight();
        m_presented.assign(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)), 0);
        m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        if (!m_presented.empty()) m_gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_presented.data());
        for (int r = 0; r < h / 2; ++r)
            std::swap_ranges(m_presented.begin() + static_cast<ptrdiff_t>(r) * w,
                             m_presented.begin() + static_cast<ptrdiff_t>(r + 1) * w,
                             m_presented.begin() + static_cast<ptrdiff_t>(h - 1 - r) * w);
        m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    }
    SDL_GL_SwapWindow(m_window);
    m_unflushedVertices = 0;  // presenting hands on everything drawn
}

// Texture rows are stored top first from t = 0, so GL's bottom-up read origin is the top row here.
bool GlBackend::ReadTexture(GpuTextureHandle handle, int x, int y, int width, int height, void* out,
                            int rowPitch) {
    auto it = m_textures.find(handle);
    if (!m_context || it == m_textures.end() || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x + width > it->second.desc.width || y + height > it->second.desc.height || rowPitch < width * 4)
        return false;
    RunPendingClear();
    m_gl.GetError(); // a read reports only its own failure
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFramebuffers[1]);
    m_gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, it->second.name, 0);
    m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    m_gl.PixelStorei(GL_PACK_ROW_LENGTH, rowPitch / 4);
    m_gl.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    m_gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    m_gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_textureTarget ? m_framebuffer : 0);
    return m_gl.GetError() == GL_NO_ERROR;
}

void GlBackend::ForgetContextState() {
    m_program = 0;
    std::fill(std::begin(m_stageTextures), std::end(m_stageTextures), 0u);
    std::fill(std::begin(m_samplerKnown), std::end(m_samplerKnown), false);
    std::fill(std::begin(m_constantsKnown), std::end(m_constantsKnown), false);
    m_cullKnown = false;
    m_arrays = ArrayPointers();
}

void GlBackend::UseProgram(GLuint program) {
    if (program == m_program) return;
    m_program = program;
    m_gl.UseProgram(program);
}

GLuint GlBackend::LinkProgram(const char* vertexSource, const char* fragmentSource) {
    if (!m_context) return 0;
    auto compile = [&](GLenum kind, const char* source) -> GLuint {
        GLuint shader = m_gl.CreateShader(kind);
        m_gl.ShaderSource(shader, 1, &source, nullptr);
        m_gl.CompileShader(shader);
        GLint ok = 0;
        m_gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            m_gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
            m_error = log;
            m_gl.DeleteShader(shader);
            return 0;
        }
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragmentSource) : 0;
    if (!vs || !fs) {
        if (vs) m_gl.DeleteShader(vs);
        return 0;
    }
    const GLuint program = m_gl.CreateProgram();
    m_gl.AttachShader(program, vs);
    m_gl.AttachShader(program, fs);
    m_gl.BindAttribLocation(program, kGlAttribPosition, "in_Position");
    m_gl.BindAttribLocation(program, kGlAttribColour, "in_Colour");
    m_gl.BindAttribLocation(program, kGlAttribTexcoord, "in_Texcoord");
    m_gl.BindAttribLocation(program, kGlAttribNormal, "in_Normal");
    m_gl.LinkProgram(program);
    m_gl.DeleteShader(vs);
    m_gl.DeleteShader(fs);
    GLint ok = 0;
    m_gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        m_gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
        m_error = log;
        m_gl.DeleteProgram(program);
        return 0;
    }
    for (GLuint b = 0; b < kGlConstantBlocks; ++b) {
        const GLuint index = m_gl.GetUniformBlockIndex(program, kGlBlockNames[b]);
        if (index != GL_INVALID_INDEX) m_gl.UniformBlockBinding(program, index, b);
    }
    m_gl.UseProgram(program);
    for (int s = 0; s < 8; ++s) {
        const std::string name = "s_Texture" + std::to_string(s);
        const GLint at = m_gl.GetUniformLocation(program, name.c_str());
        if (at >= 0) m_gl.Uniform1i(at, s);
    }
    m_gl.UseProgram(m_program);
    return program;
}
