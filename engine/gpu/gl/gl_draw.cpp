// The GL back end's drawing objects: shaders from GLSL text, buffers, input layouts, constant-buffer
// bindings and the draw itself.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gl/gl_mapping.h"

namespace {

// Once draws of this many vertices (half the vertex batch) have been given since the last flush, the
// driver is flushed.
constexpr int kGlEagerFlushVertices = 8192;

// The shader text with a #version line first and, for a vertex shader, the shader's main() renamed
// and called from ours, which then applies the clip-space fix-up. #line keeps the compiler's line
// numbers those of the given text.
std::string WrapSource(GpuStage stage, const char* text, size_t length) {
    const std::string source(text, length);
    // The #version directive may follow white space and comments only.
    size_t start = 0;
    for (;;) {
        while (start < source.size() && std::isspace(static_cast<unsigned char>(source[start]))) ++start;
        if (source.compare(start, 2, "//") == 0) {
            start = source.find('\n', start);
            if (start == std::string::npos) start = source.size();
        } else if (source.compare(start, 2, "/*") == 0) {
            const size_t end = source.find("*/", start + 2);
            start = end == std::string::npos ? source.size() : end + 2;
        } else {
            break;
        }
    }
    std::string version = "#version 330 core\n", body = source;
    int firstLine = 1;
    if (source.compare(start, 8, "#version") == 0) {
        // The directive moves to the top; its line stays in the body as an empty one, so line numbers
        // keep those of the given text.
        const size_t end = std::min(source.find('\n', start), source.size());
        version = source.substr(start, end - start) + "\n";
        body = source.substr(0, start) + source.substr(end);
    }
    if (stage == GpuStage::Pixel) return version + "#line " + std::to_string(firstLine) + "\n" + body + "\n";
    return version + kGlClipSpaceUniform + "#define main dorevu_shader_main\n#line " +
           std::to_string(firstLine) + "\n" + body +
           "\n#undef main\nvoid main() {\n    dorevu_shader_main();\n" + kGlClipSpaceEpilogue + "}\n";
}

std::string InputName(const char* semantic, uint32_t index) {
    std::string name = "in_";
    for (const char* c = semantic; *c; ++c) name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return name + std::to_string(index);
}

void SetLog(std::string* log, const std::string& text) {
    if (log) *log = text;
}

// Type code, columns and rows of a block member's GL type; false for types a shader block cannot
// declare.
bool MemberType(GLenum type, uint32_t* code, uint32_t* columns, uint32_t* rows) {
    struct Entry {
        GLenum gl;
        uint32_t code, columns, rows;
    };
    static constexpr Entry kTypes[] = {
        {GL_BOOL, 1, 1, 1},       {GL_BOOL_VEC2, 1, 2, 1},  {GL_BOOL_VEC3, 1, 3, 1},  {GL_BOOL_VEC4, 1, 4, 1},
        {GL_INT, 2, 1, 1},        {GL_INT_VEC2, 2, 2, 1},   {GL_INT_VEC3, 2, 3, 1},   {GL_INT_VEC4, 2, 4, 1},
        {GL_FLOAT, 3, 1, 1},      {GL_FLOAT_VEC2, 3, 2, 1}, {GL_FLOAT_VEC3, 3, 3, 1}, {GL_FLOAT_VEC4, 3, 4, 1},
        {GL_FLOAT_MAT2, 5, 2, 2}, {GL_FLOAT_MAT3, 5, 3, 3}, {GL_FLOAT_MAT4, 5, 4, 4},
    };
    for (const Entry& e : kTypes)
        if (e.gl == type) {
            *code = e.code, *columns = e.columns, *rows = e.rows;
            return true;
        }
    return false;
}

// The members of a linked program's uniform blocks: name (a trailing "[0]" dropped), block, offset,
// size (an array's stride times its length, a matrix's rows of 16 bytes, else its components) and type.
bool ReflectBlockMembers(const GlFunctions& gl, GLuint program, std::vector<GpuUniformInfo>* out) {
    out->clear();
    GLint count = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLuint index = static_cast<GLuint>(i);
        GLint block = -1, offset = 0, length = 0, type = 0, arrayStride = 0, matrixStride = 0;
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        if (block < 0) continue; // samplers and other uniforms outside blocks (u_ClipFix among them)
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_SIZE, &length);
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_TYPE, &type);
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &arrayStride);
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &matrixStride);
        char name[256] = {}, blockName[256] = {};
        gl.GetActiveUniformName(program, index, sizeof name, nullptr, name);
        gl.GetActiveUniformBlockName(program, static_cast<GLuint>(block), sizeof blockName, nullptr, blockName);
        GpuUniformInfo u;
        if (offset < 0 || length < 1 || !MemberType(static_cast<GLenum>(type), &u.type, &u.columns, &u.rows)) continue;
        u.name = name;
        u.block = blockName;
        u.offset = static_cast<uint32_t>(offset);
        const bool array = u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0;
        if (array) {
            u.name.resize(u.name.size() - 3);
            u.elements = static_cast<uint32_t>(length);
            u.size = static_cast<uint32_t>(arrayStride > 0 ? arrayStride : 16) * u.elements;
        } else if (u.type == 5) {
            u.size = static_cast<uint32_t>(matrixStride > 0 ? matrixStride : 16) * u.rows;
        } else {
            u.size = 4 * u.columns;
        }
        out->push_back(std::move(u));
    }
    return true;
}

} // namespace

GpuShaderHandle GlBackend::CreateShader(const GpuShaderDesc& desc, std::string* log) {
    if (!m_context || !desc.text) {
        SetLog(log, m_context ? "no shader text" : "no device");
        return 0;
    }
    const std::string source = WrapSource(desc.stage, desc.text, desc.length);
    const char* text = source.c_str();
    Shader shader;
    shader.stage = desc.stage;
    shader.object = m_gl.CreateShader(desc.stage == GpuStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    m_gl.ShaderSource(shader.object, 1, &text, nullptr);
    m_gl.CompileShader(shader.object);
    GLint ok = 0;
    m_gl.GetShaderiv(shader.object, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        m_gl.GetShaderInfoLog(shader.object, sizeof info, nullptr, info);
        SetLog(log, info);
        m_gl.DeleteShader(shader.object);
        return 0;
    }
    for (int i = 0; i < desc.blockCount; ++i)
        if (desc.blocks[i].name) shader.blocks.emplace_back(desc.blocks[i].name, desc.blocks[i].slot);
    for (int i = 0; i < desc.samplerCount; ++i)
        if (desc.samplers[i].name) shader.samplers.emplace_back(desc.samplers[i].name, desc.samplers[i].slot);
    if (desc.stage == GpuStage::Pixel) {
        // A program of the pixel stage alone tells how its uniform blocks are laid out.
        const GLuint probe = m_gl.CreateProgram();
        m_gl.AttachShader(probe, shader.object);
        m_gl.LinkProgram(probe);
        m_gl.GetProgramiv(probe, GL_LINK_STATUS, &ok);
        if (ok) shader.reflected = ReflectBlockMembers(m_gl, probe, &shader.uniforms);
        m_gl.DeleteProgram(probe);
    }
    if (desc.stage == GpuStage::Vertex) {
        // A program of the vertex stage alone tells which inputs the shader reads and how its uniform
        // blocks are laid out.
        const GLuint probe = m_gl.CreateProgram();
        m_gl.AttachShader(probe, shader.object);
        m_gl.LinkProgram(probe);
        m_gl.GetProgramiv(probe, GL_LINK_STATUS, &ok);
        if (ok) shader.reflected = ReflectBlockMembers(m_gl, probe, &shader.uniforms);
        if (!ok) {
            char info[2048] = {};
            m_gl.GetProgramInfoLog(probe, sizeof info, nullptr, info);
            SetLog(log, info);
            m_gl.DeleteProgram(probe);
            m_gl.DeleteShader(shader.object);
            return 0;
        }
        GLint count = 0;
        m_gl.GetProgramiv(probe, GL_ACTIVE_ATTRIBUTES, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[256] = {};
            GLint size = 0;
            GLenum type = 0;
            m_gl.GetActiveAttrib(probe, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
            if (std::strncmp(name, "gl_", 3) != 0) shader.inputs.emplace_back(name);
        }
        m_gl.DeleteProgram(probe);
    }
    const GpuShaderHandle handle = m_nextHandle++;
    m_shaders[handle] = std::move(shader);
    return handle;
}

bool GlBackend::ReflectUniforms(GpuShaderHandle handle, std::vector<GpuUniformInfo>* out) const {
    const auto it = m_shaders.find(handle);
    if (it == m_shaders.end() || !it->second.reflected) return false;
    *out = it->second.uniforms;
    return true;
}

void GlBackend::DestroyShader(GpuShaderHandle handle) {
    auto it = m_shaders.find(handle);
    if (it == m_shaders.end()) return;
    for (auto p = m_programs.begin(); p != m_programs.end();) {
        if (p->first.first == handle || p->first.second == handle) {
            if (m_context && p->second.name) {
                if (p->second.name == m_program) UseProgram(0);
                if (p->second.name == m_arrays.program) m_arrays = ArrayPointers();
                m_gl.DeleteProgram(p->second.name);
            }
            p = m_programs.erase(p);
        } else {
            ++p;
        }
    }
    if (m_context) m_gl.DeleteShader(it->second.object);
    m_shaders.erase(it);
}

GpuBufferHandle GlBackend::CreateBuffer(GpuBufferKind kind, size_t bytes) {
    if (!m_context || bytes == 0) return 0;
    Buffer buffer;
    buffer.size = bytes;
    m_gl.GenBuffers(1, &buffer.name);
    const GLenum target = kind == GpuBufferKind::Constant ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
    const GLenum usage = kind == GpuBufferKind::DefaultVertex ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
    const std::vector<uint8_t> zeros(bytes, 0);
    m_gl.BindBuffer(target, buffer.name);
    m_gl.BufferData(target, static_cast<GLsizeiptr>(bytes), zeros.data(), usage);
    if (m_gl.GetError() != GL_NO_ERROR) {
        m_gl.DeleteBuffers(1, &buffer.name);
        return 0;
    }
    const GpuBufferHandle handle = m_nextHandle++;
    m_buffers[handle] = buffer;
    return handle;
}

void GlBackend::DestroyBuffer(GpuBufferHandle handle) {
    auto it = m_buffers.find(handle);
    if (it == m_buffers.end()) return;
    if (m_context) m_gl.DeleteBuffers(1, &it->second.name);
    // Deleting detaches the buffer from the vertex arrays, and GL may hand its name out again.
    if (it->second.name == m_arrays.buffer) m_arrays = ArrayPointers();
    m_buffers.erase(it);
}

bool GlBackend::WriteBuffer(GpuBufferHandle handle, size_t offset, const void* data, size_t bytes, bool discard) {
    auto it = m_buffers.find(handle);
    if (!m_context || it == m_buffers.end() || !data || offset > it->second.size || bytes > it->second.size - offset)
        return false;
    m_gl.BindBuffer(GL_ARRAY_BUFFER, it->second.name);
    if (discard) {
        // The buffer's old contents are given up (draws still reading them keep them). Mapped with
        // invalidation rather than given new storage by BufferData, which a software driver fills with
        // zeros first: the vertex ring does this every time it comes round to a buffer.
        if (bytes > 0) {
            void* to = m_gl.MapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset),
                                           static_cast<GLsizeiptr>(bytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
            if (to) {
                std::memcpy(to, data, bytes);
                // False only when the storage was lost while mapped; then written again below.
                if (m_gl.UnmapBuffer(GL_ARRAY_BUFFER)) return true;
            }
        }
        m_gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(it->second.size), nullptr, GL_DYNAMIC_DRAW);
    }
    m_gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    return true;
}

GpuLayoutHandle GlBackend::CreateInputLayout(const GpuInputElement* elements, int count, GpuShaderHandle vertexShader,
                                             std::string* log) {
    auto shader = m_shaders.find(vertexShader);
    if (!m_context || !elements || count <= 0 || shader == m_shaders.end() ||
        shader->second.stage != GpuStage::Vertex) {
        SetLog(log, "no elements or no vertex shader");
        return 0;
    }
    std::vector<LayoutElement> layout;
    for (int i = 0; i < count; ++i) {
        if (!elements[i].semantic) {
            SetLog(log, "an element has no semantic name");
            return 0;
        }
        layout.push_back({InputName(elements[i].semantic, elements[i].index), elements[i].format, elements[i].offset});
    }
    for (const std::string& input : shader->second.inputs) {
        bool fed = false;
        for (const LayoutElement& e : layout) fed = fed || e.input == input;
        if (!fed) {
            SetLog(log, "the vertex shader reads " + input + ", which no element feeds");
            return 0;
        }
    }
    const GpuLayoutHandle handle = m_nextHandle++;
    m_layouts[handle] = std::move(layout);
    return handle;
}

void GlBackend::DestroyInputLayout(GpuLayoutHandle handle) {
    m_layouts.erase(handle);
    if (handle == m_arrays.layout) m_arrays = ArrayPointers();
    for (auto& [pair, program] : m_programs) program.locations.erase(handle);
}

void GlBackend::BindConstantBuffer(GpuStage stage, int slot, GpuBufferHandle handle) {
    const int binding = GlMap_ConstantBinding(stage, slot);
    if (!m_context || binding < 0) return;
    auto it = m_buffers.find(handle);
    m_gl.BindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding), it == m_buffers.end() ? 0 : it->second.name);
}

GlBackend::Program* GlBackend::ProgramFor(GpuShaderHandle vs, GpuShaderHandle ps) {
    auto found = m_programs.find({vs, ps});
    if (found != m_programs.end()) return &found->second;
    auto v = m_shaders.find(vs), p = m_shaders.find(ps);
    if (v == m_shaders.end() || p == m_shaders.end() || v->second.stage != GpuStage::Vertex ||
        p->second.stage != GpuStage::Pixel)
        return nullptr;
    Program& program = m_programs[{vs, ps}];
    const GLuint name = m_gl.CreateProgram();
    m_gl.AttachShader(name, v->second.object);
    m_gl.AttachShader(name, p->second.object);
    m_gl.LinkProgram(name);
    m_gl.DetachShader(name, v->second.object);
    m_gl.DetachShader(name, p->second.object);
    GLint ok = 0;
    m_gl.GetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        m_gl.GetProgramInfoLog(name, sizeof info, nullptr, info);
        m_error = info;
        while (!m_error.empty() && m_error.back() == '\n') m_error.pop_back();
        // Reported once: the failed pair is remembered and its draws dropped.
        if (DebugConsole) DebugConsole->Output("OpenGL: a shader pair does not link: %s\n", m_error.c_str());
        m_gl.DeleteProgram(name);
        return &program;
    }
    program.name = name;
    auto bindBlock = [&](const std::string& block, GLuint binding) {
        const GLuint index = m_gl.GetUniformBlockIndex(name, block.c_str());
        if (index != GL_INVALID_INDEX) m_gl.UniformBlockBinding(name, index, binding);
    };
    for (GLuint b = 0; b < kGlConstantBlocks; ++b) bindBlock(kGlBlockNames[b], b);
    // The vertex stage last: a block both stages declare is one block, bound at the vertex register.
    for (const Shader* shader : {&p->second, &v->second})
        for (const auto& [block, slot] : shader->blocks) {
            const int binding = GlMap_ConstantBinding(shader->stage, slot);
            if (binding >= 0) bindBlock(block, static_cast<GLuint>(binding));
        }
    m_gl.UseProgram(name);
    program.clipFixAt = m_gl.GetUniformLocation(name, "u_ClipFix");
    auto bindSampler = [&](const std::string& sampler, int stage) {
        const GLint at = m_gl.GetUniformLocation(name, sampler.c_str());
        if (at >= 0 && stage >= 0 && stage < 8) m_gl.Uniform1i(at, stage);
    };
    for (int s = 0; s < 8; ++s) bindSampler("s_Texture" + std::to_string(s), s);
    for (const Shader* shader : {&v->second, &p->second})
        for (const auto& [sampler, stage] : shader->samplers) bindSampler(sampler, stage);
    m_gl.UseProgram(m_program);
    return &program;
}

void GlBackend::Draw(GpuTopology topology, int count, GpuBufferHandle bufferHandle, int stride, int offset,
                     GpuLayoutHandle layoutHandle, GpuShaderHandle vs, GpuShaderHandle ps) {
    const bool inside = m_insideNext;
    m_insideNext = false;
    if (!m_context || count <= 0 || stride <= 0 || offset < 0) return;
    auto buffer = m_buffers.find(bufferHandle);
    auto layout = m_layouts.find(layoutHandle);
    if (buffer == m_buffers.end() || layout == m_layouts.end()) return;
    // Never read past the buffer's end: the last vertex's furthest element must lie inside it.
    size_t extent = 0;
    for (const LayoutElement& e : layout->second) {
        const GlElement f = GlMap_Element(e.format);
        const size_t end = e.offset + static_cast<size_t>(f.components) * (f.type == GL_FLOAT ? 4 : 1);
        if (end > extent) extent = end;
    }
    const size_t last = static_cast<size_t>(offset) + static_cast<size_t>(count - 1) * static_cast<size_t>(stride);
    if (last + extent > buffer->second.size) return;
    Program* program = ProgramFor(vs, ps);
    if (!program || !program->name) return;
    auto& locations = program->locations[layoutHandle];
    if (locations.empty())
        for (const LayoutElement& e : layout->second)
            locations.push_back(m_gl.GetAttribLocation(program->name, e.input.c_str()));
    UseProgram(program->name);
    const bool triangles = topology == GpuTopology::TriangleList || topology == GpuTopology::TriangleStrip;
    if (!(triangles && inside)) WantWideViewport(triangles);
    ApplyClipFix(*program, topology);
    // The arrays point at the vertex the buffer's run of this stride starts from; a draw further on
    // names its first vertex, so consecutive draws from one buffer set no pointer again.
    const size_t step = static_cast<size_t>(stride);
    const size_t base = static_cast<size_t>(offset) % step;
    const GLint first = static_cast<GLint>(static_cast<size_t>(offset) / step);
    const ArrayPointers wanted{buffer->second.name, program->name, layoutHandle, stride, base, true};
    const ArrayPointers& had = m_arrays;
    if (!had.known || had.buffer != wanted.buffer || had.program != wanted.program || had.layout != wanted.layout ||
        had.stride != wanted.stride || had.base != wanted.base) {
        m_gl.BindBuffer(GL_ARRAY_BUFFER, buffer->second.name);
        uint32_t enabled = 0;
        for (size_t i = 0; i < layout->second.size(); ++i) {
            const GLint at = locations[i];
            if (at < 0 || at >= 32) continue;
            const LayoutElement& e = layout->second[i];
            const GlElement f = GlMap_Element(e.format);
            const void* pointer = reinterpret_cast<const void*>(base + e.offset);
            if (!(m_enabledAttributes & (1u << at))) m_gl.EnableVertexAttribArray(static_cast<GLuint>(at));
            if (f.integer)
                m_gl.VertexAttribIPointer(static_cast<GLuint>(at), f.components, f.type, stride, pointer);
            else
                m_gl.VertexAttribPointer(static_cast<GLuint>(at), f.components, f.type, f.normalised, stride, pointer);
            enabled |= 1u << at;
        }
        for (GLuint a = 0; a < 32; ++a)
            if ((m_enabledAttributes & ~enabled) & (1u << a)) m_gl.DisableVertexAttribArray(a);
        m_enabledAttributes = enabled;
        m_arrays = wanted;
    }
    if (m_pendingClear.active) {
        // The draw's state reaches the driver through a primitive made of its first vertex alone, then
        // the clear runs, then the draw (see Clear). When the draw writes a buffer the clear leaves
        // alone, the clear just runs first.
        if (PendingClearCoversDraw()) {
            if (topology == GpuTopology::PointList) {
                m_gl.DrawArrays(GL_POINTS, first, 1);
            } else {
                const bool lines = topology == GpuTopology::LineList || topology == GpuTopology::LineStrip;
                m_gl.DrawElementsBaseVertex(GlMap_Topology(topology), lines ? 2 : 3, GL_UNSIGNED_INT, nullptr,
                                            first);
            }
        }
        RunPendingClear();
    }
    m_gl.DrawArrays(GlMap_Topology(topology), first, count);
    // Many vertices are handed on at once, so that the GPU (or a software rasteriser's threads) works on
    // them while the next batch is written, instead of everything waiting for the frame's end: those of
    // one large draw, or of a large draw given as pieces, or of many small ones.
    m_unflushedVertices += count;
    if (m_unflushedVertices >= kGlEagerFlushVertices) {
        m_gl.Flush();
        m_unflushedVertices = 0;
    }
}

// Device teardown: every drawing object goes with the context.
void GlBackend::ReleaseDrawObjects() {
    for (auto& [pair, program] : m_programs)
        if (program.name) m_gl.DeleteProgram(program.name);
    m_programs.clear();
    for (auto& [handle, shader] : m_shaders) m_gl.DeleteShader(shader.object);
    m_shaders.clear();
    for (auto& [handle, buffer] : m_buffers) m_gl.DeleteBuffers(1, &buffer.name);
    m_buffers.clear();
    m_layouts.clear();
    m_enabledAttributes = 0;
    m_program = 0;
    m_arrays = ArrayPointers();
}
