/*
 * Keeps the game's shaders and carries uniform values from the setters to the GPU. ShaderM_Create
 * parses both blocks, lays out the CPU copies, compiles the stages and then builds the lookup
 * tables. Setters go through the current shader to GRShader_SetUniformData, which packs the bytes
 * into a CPU copy and marks its buffer dirty; GRShader_ApplyConstants uploads later. Since the
 * reflections and CPU copies outlive the back-end objects, ShaderM_RecreateAll can rebuild after
 * ShaderM_ReleaseAll without the blocks.
 */
#include "engine/gpu/shaders.h"

#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/core/number_conversion.h"
#include "engine/gpu/current_shader.h"

namespace {

// Holds pointers, so a GRShader keeps its address when the vector grows.
std::vector<std::unique_ptr<GRShader>>& Table() {
    static std::vector<std::unique_ptr<GRShader>> table;
    return table;
}

void Log(const char* format, const char* name) {
    if (DebugConsole) DebugConsole->Output(format, name);
}

// Returns 0 on failure, with the reason in *log when given. The description only borrows the names
// and text of r and the two local vectors, which all live until CreateShader returns.
GpuShaderHandle MakeStage(GpuStage stage, const ShaderReflection& r, std::string* log) {
    GpuBackend* backend = Gpu_Backend();
    if (!backend || !backend->HasDevice()) {
        if (log) *log = "no device";
        return 0;
    }
    if (r.kind != kShaderBlockKindGlsl) {
        if (log) *log = "the shader block holds no GLSL text";
        return 0;
    }
    std::vector<GpuShaderBinding> blocks, samplers;
    for (const ShaderConstantBufferInfo& b : r.buffers) blocks.push_back({b.name.c_str(), static_cast<int>(b.reg)});
    for (const ShaderSamplerInfo& s : r.samplers) samplers.push_back({s.name.c_str(), static_cast<int>(s.slot)});
    GpuShaderDesc desc;
    desc.stage = stage;
    desc.text = r.code.c_str();
    desc.length = r.code.size();
    desc.blocks = blocks.data();
    desc.blockCount = static_cast<int>(blocks.size());
    desc.samplers = samplers.data();
    desc.samplerCount = static_cast<int>(samplers.size());
    return backend->CreateShader(desc, log);
}

// The constant-buffer table with zero-filled CPU copies: vertex stage, then pixel stage.
void BuildBufferTable(GRShader& s) {
    s.buffers.clear();
    for (GpuStage stage : {GpuStage::Vertex, GpuStage::Pixel})
        for (const ShaderConstantBufferInfo& b : (stage == GpuStage::Vertex ? s.vertex : s.pixel).buffers) {
            GRConstantBuffer c;
            c.reg = b.reg;
            c.size = b.size;
            c.stage = stage;
            c.data.assign(b.size, 0);
            s.buffers.push_back(std::move(c));
        }
}

// Back-end constant buffers (all dirty), samplers, uniforms and vertex inputs, from the reflections.
void BuildTables(GRShader& s) {
    GpuBackend* backend = Gpu_Backend();
    for (GRConstantBuffer& c : s.buffers) {
        // A buffer of size 0 gets no back-end object and keeps handle 0.
        c.buffer = backend && c.size ? backend->CreateBuffer(GpuBufferKind::Constant, c.size) : 0;
        // A new back-end buffer lacks the values in the CPU copy, so the next
        // GRShader_ApplyConstants has to upload it.
        c.dirty = true;
    }
    s.samplers.clear();
    for (GpuStage stage : {GpuStage::Vertex, GpuStage::Pixel})
        for (const ShaderSamplerInfo& i : (stage == GpuStage::Vertex ? s.vertex : s.pixel).samplers)
            s.samplers.push_back({i.name, static_cast<int>(i.slot), stage});
    s.uniforms.clear();
    const size_t vertexBuffers = s.vertex.buffers.size();
    for (GpuStage stage : {GpuStage::Vertex, GpuStage::Pixel}) {
        const ShaderReflection& r = stage == GpuStage::Vertex ? s.vertex : s.pixel;
        // Block tables count buffers per stage, s.buffers counts both: with two vertex buffers,
        // buffer 1 of the pixel stage is index 3.
        const size_t first = stage == GpuStage::Pixel ? vertexBuffers : 0;
        // The uniforms as the back end's compiler laid them out when it says, else the block's table.
        std::vector<GpuUniformInfo> compiled;
        const GpuShaderHandle handle = stage == GpuStage::Vertex ? s.vertexShader : s.pixelShader;
        if (backend && backend->ReflectUniforms(handle, &compiled)) {
            for (const GpuUniformInfo& u : compiled) {
                // The compiler names a uniform's block, so the index is found by name among this
                // stage's buffers; uniforms of a block the table does not list are skipped.
                size_t index = first;
                while (index - first < r.buffers.size() && r.buffers[index - first].name != u.block) ++index;
                if (index - first >= r.buffers.size() || index >= s.buffers.size()) continue;
                // A uniform must lie inside its buffer's copy: setters write up to its size there.
                if (static_cast<uint64_t>(u.offset) + u.size > s.buffers[index].size) continue;
                s.uniforms.push_back(
                    {u.name, static_cast<int>(index), u.offset, u.size, u.type, u.columns, u.rows, u.elements});
            }
            // The compiler's layout replaces the block's variable table for this stage; using both
            // would list uniforms twice.
            continue;
        }
        for (const ShaderVariableInfo& v : r.variables) {
            const uint64_t index = v.buffer + first;
            if (index >= s.buffers.size()) continue;
            // The same limit as above, summed in 64 bits so that a large offset cannot wrap.
            // GRShader_SetUniformData relies on it when it writes through UniformData.
            if (static_cast<uint64_t>(v.offset) + v.size > s.buffers[index].size) continue;
            s.uniforms.push_back(
                {v.name, static_cast<int>(index), v.offset, v.size, v.type, v.columns, v.rows, v.elements});
        }
    }
    s.inputs.clear();
    for (const ShaderInputInfo& i : s.vertex.inputs) s.inputs.push_back({Shader_UsageCode(i.semantic.c_str()), i.index});
}

// Also works on a half-made shader, as zero handles are skipped. Handles are zeroed even without a
// back end, so none is used or destroyed again. With the uniform table empty, setters return false
// until BuildTables has run again.
void ReleaseBackEnd(GRShader& s) {
    GpuBackend* backend = Gpu_Backend();
    if (backend) {
        if (s.vertexShader) backend->DestroyShader(s.vertexShader);
        if (s.pixelShader) backend->DestroyShader(s.pixelShader);
        for (GRConstantBuffer& c : s.buffers)
            if (c.buffer) backend->DestroyBuffer(c.buffer);
    }
    s.vertexShader = s.pixelShader = 0;
    for (GRConstantBuffer& c : s.buffers) c.buffer = 0;
    s.samplers.clear();
    s.uniforms.clear();
    s.inputs.clear();
    // The layouts were obtained with the vertex shader just destroyed, so they go with it.
    InputLayoutCache_Clear(&s.layouts);
}

// The GRShader of the current shader, or null.
GRShader* Current() {
    const CurrentShader& c = CurrentShader_Get();
    return c.set ? GRShader_Get(c.grShader) : nullptr;
}

// True means that the handle named a uniform; GRShader_SetUniformData may still have cut or
// refused the data.
bool SetOnCurrent(int handle, const void* data, size_t bytes) {
    GRShader* s = Current();
    if (handle < 0 || !s || handle >= static_cast<int>(s->uniforms.size())) return false;
    GRShader_SetUniformData(s, handle, data, bytes);
    return true;
}

// Clamps count to 0..4, the size of values, and narrows to float before the bytes are stored.
bool SetFloats(int handle, int count, const double values[4]) {
    if (count < 0) count = 0;
    if (count > 4) count = 4;
    float f[4] = {};
    for (int i = 0; i < count; ++i) f[i] = static_cast<float>(values[i]);
    return SetOnCurrent(handle, f, static_cast<size_t>(count) * 4);
}

} // namespace

int ShaderM_Create(const uint8_t* vertexBlock, size_t vertexSize, const uint8_t* pixelBlock, size_t pixelSize,
                   std::string* log) {
    auto s = std::make_unique<GRShader>();
    if (!ShaderBlock_Read(vertexBlock, vertexSize, &s->vertex, log)) return -1;
    if (!ShaderBlock_Read(pixelBlock, pixelSize, &s->pixel, log)) return -2;
    // Needs only the reflections; BuildTables later gives these entries their back-end buffers and
    // checks uniforms against their sizes.
    BuildBufferTable(*s);
    s->vertexShader = MakeStage(GpuStage::Vertex, s->vertex, log);
    if (!s->vertexShader) return -1;
    s->pixelShader = MakeStage(GpuStage::Pixel, s->pixel, log);
    if (!s->pixelShader) {
        // The vertex shader already exists here, and dropping the GRShader would not destroy it.
        ReleaseBackEnd(*s);
        return -2;
    }
    BuildTables(*s);
    Table().push_back(std::move(s));
    return static_cast<int>(Table().size()) - 1;
}

GRShader* GRShader_Get(int index) {
    return index >= 0 && index < static_cast<int>(Table().size()) ? Table()[static_cast<size_t>(index)].get() : nullptr;
}

int GRShader_Count() { return static_cast<int>(Table().size()); }

void GRShader_ApplyConstants(GRShader* s) {
    GpuBackend* backend = Gpu_Backend();
    if (!s || !backend) return;
    for (GRConstantBuffer& c : s->buffers) {
        // A buffer without a back-end object stays dirty, so its values are uploaded once it has
        // one.
        if (c.dirty && c.buffer) {
            backend->WriteBuffer(c.buffer, 0, c.data.data(), c.data.size(), true);
            c.dirty = false;
        }
        // Binds unchanged buffers too, since another shader may have taken the registers since the
        // last draw.
        backend->BindConstantBuffer(c.stage, static_cast<int>(c.reg), c.buffer);
    }
}

GpuLayoutHandle GRShader_GetInputLayout(GRShader* s, int32_t format) {
    if (!s) return 0;
    return InputLayout_Get(format, &s->layouts, s->inputs.data(), static_cast<int>(s->inputs.size()), s->vertexShader);
}

int GRShader_GetSamplerIndex(int grShader, const char* name) {
    const GRShader* s = GRShader_Get(grShader);
    if (!s || !name) return -1;
    const std::string alternative = std::string("sampler__") + name;
    // Returns the texture slot, not the position in the table. When both stages have the name, the
    // vertex stage's slot is returned, as it comes first.
    for (const GRSampler& sampler : s->samplers)
        if (sampler.name == name || sampler.name == alternative) return sampler.slot;
    return -1;
}

int GRShader_GetUniform(int grShader, const char* name) {
    const GRShader* s = GRShader_Get(grShader);
    if (!s || !name) return -1;
    // A uniform declared as "_tint" is thus also found as "tint".
    const std::string alternative = std::string("_") + name;
    for (size_t i = 0; i < s->uniforms.size(); ++i)
        if (s->uniforms[i].name == name || s->uniforms[i].name == alternative) return static_cast<int>(i);
    return -1;
}

// Picks one of three packings by the uniform's shape: spread array elements, transposed matrices
// or a plain copy. Both refusals return before the buffer is touched or marked dirty.
void GRShader_SetUniformData(GRShader* s, int handle, const void* data, size_t bytes) {
    if (!s || handle < 0 || handle >= static_cast<int>(s->uniforms.size())) return;
    const GRUniform& u = s->uniforms[static_cast<size_t>(handle)];
    uint8_t* to = s->UniformData(u);
    const auto* from = static_cast<const uint8_t*>(data);
    // Arrays of one to three columns arrive tightly packed but are stored 16 bytes apart: three
    // floats go to offsets 0, 16 and 32.
    if (u.columns != 4 && u.columns != 0 && u.elements != 0 && u.rows == 1) {
        // Each element on its own 16-byte boundary.
        const size_t e = u.columns * 4u;
        const size_t n = bytes / e;
        if (n < 1) return Log("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
        // The last element needs only its own bytes, not a full 16: a vec3 array of 60 bytes takes
        // 4 elements (64 - 16 + 12 = 60), while 5 would need 76.
        if (n * 16 - 16 + e > u.size) return Log("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
        for (size_t i = 0; i < n; ++i) std::memcpy(to + 16 * i, from + e * i, e);
        // Bytes short of a whole element go to the start of the next one, cut to the room left.
        // For that vec3 array, 28 bytes are two elements and a rest of 4, written at offset 32.
        const size_t rest = bytes - n * e, room = u.size > 16 * n ? u.size - 16 * n : 0;
        if (rest > 0) std::memcpy(to + 16 * n, from + n * e, rest < room ? rest : room);
    } else if (CurrentShader_Get().kind == 1 && u.columns == 4 && u.rows == 4 && u.type == 5) {
        // Only whole matrices are stored: 100 bytes give one, and the other 36 are ignored.
        const size_t n = (bytes < u.size ? bytes : u.size) / 64;
        for (size_t m = 0; m < n; ++m) {
            float given[16], stored[16];
            std::memcpy(given, from + 64 * m, 64);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) stored[r * 4 + c] = given[c * 4 + r];
            std::memcpy(to + 64 * m, stored, 64);
        }
    } else {
        // Surplus bytes are dropped without a message, unlike for the arrays above.
        const size_t n = bytes < u.size ? bytes : u.size;
        if (n) std::memcpy(to, from, n);
    }
    s->buffers[static_cast<size_t>(u.buffer)].dirty = true;
}

bool Shader_SetUniformF(int handle, int count, const double values[4]) { return SetFloats(handle, count, values); }
bool Shader_SetBuiltinUniformF(int handle, int count, const double values[4]) {
    return SetFloats(handle, count, values);
}

bool Shader_SetUniformI(int handle, int count, const double values[4]) {
    if (count < 0) count = 0;
    if (count > 4) count = 4;
    int32_t v[4] = {};
    for (int i = 0; i < count; ++i) v[i] = Real_TruncateToInt32(values[i]);
    return SetOnCurrent(handle, v, static_cast<size_t>(count) * 4);
}

bool Shader_SetUniformFArray(int handle, int n, const float* values) {
    // A null pointer or a count below 1 becomes 0 bytes, for which GRShader_SetUniformData never
    // reads the pointer.
    return SetOnCurrent(handle, values, n > 0 && values ? static_cast<size_t>(n) * 4 : 0);
}

bool Shader_SetUniformIArray(int handle, int n, const int32_t* values) {
    return SetOnCurrent(handle, values, n > 0 && values ? static_cast<size_t>(n) * 4 : 0);
}

bool Shader_SetUniformMatrix(int handle, int n, const float* matrices) {
    return SetOnCurrent(handle, matrices, n > 0 && matrices ? static_cast<size_t>(n) * 64 : 0);
}

// The entries stay in the table, so shader indexes held elsewhere remain valid.
void ShaderM_ReleaseAll() {
    for (auto& s : Table()) ReleaseBackEnd(*s);
}

// Expects ShaderM_ReleaseAll to have run, as it overwrites the handles without destroying what
// they name. A shader that fails to compile keeps its index but has no handles or uniforms, and
// the rest are still rebuilt.
void ShaderM_RecreateAll() {
    for (auto& s : Table()) {
        s->vertexShader = MakeStage(GpuStage::Vertex, s->vertex, nullptr);
        if (!s->vertexShader) continue;
        s->pixelShader = MakeStage(GpuStage::Pixel, s->pixel, nullptr);
        if (!s->pixelShader) {
            ReleaseBackEnd(*s);
            continue;
        }
        BuildTables(*s);
    }
}

// Back-end objects go first, because clearing the table would lose their handles. Indexes start
// again from 0 afterwards.
void ShaderM_FreeAll() {
    ShaderM_ReleaseAll();
    Table().clear();
}
