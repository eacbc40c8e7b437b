/*
 * Parses shader entries out of a file image into a table, builds a GPU shader for each that has
 * both stage blocks, and tracks which one drawing uses. Selection has two steps: Shader_SetPending
 * records the wish, and Shader_Apply flushes queued vertices, makes it current, sends the engine
 * uniforms and then raises any stored build error. The script built-ins at the end are thin layers
 * over these calls, and those that write uniforms first apply a selection still waiting. Table
 * entries point straight into the file image, so that memory must outlive them or be replaced
 * together with them through Shader_LoadChunk.
 */
#include "engine/render/game_shaders.h"

#include <cstring>
#include <memory>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/lights.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/shader_error_context.h"
#include "engine/gpu/shaders.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/world/event_context.h"

namespace {

// A shader's position here equals its index field, and nothing is removed singly, so indices hold
// until Shader_FreeAll.
std::vector<std::unique_ptr<CShader>> g_table;
// What was last asked for, as against g_current, which the drawing code has been given. Both are
// borrowed from g_table.
CShader* g_pending = nullptr;
CShader* g_current = nullptr;
// True while g_pending differs from g_current and Shader_Apply still has to run.
bool g_changed = false;

// The order must match ShaderEngineUniform: Shader_Compile stores the location of name u in
// uniforms[u], and SendEngineUniforms reads it back by enumerator.
constexpr const char* kEngineUniformNames[kShaderEngineUniformCount] = {
    "tw_Matrices", "tw_Lights_Direction", "tw_Lights_PosRange", "tw_Lights_Colour", "tw_AmbientColour",
    "tw_LightingEnabled"};

// ---- Reading the chunk ---------------------------------------------------------------------------

// Checked reads of the file image.
struct FileReader {
    const uint8_t* data;
    size_t size;
    std::string* error;

    bool Fail(const std::string& why) const {
        if (error) *error = why;
        return false;
    }
    bool Word(size_t offset, uint32_t* out) const {
        // Written as a subtraction so that a huge offset cannot wrap round. In a file of 100 bytes
        // offset 96 passes and 97 fails, with 3 bytes left. The memcpy allows unaligned offsets.
        if (offset > size || size - offset < 4) return false;
        std::memcpy(out, data + offset, 4);
        return true;
    }
    // A zero-terminated text ending inside the file; offset 0 gives null.
    bool Text(uint32_t offset, const char** out) const {
        *out = nullptr;
        if (offset == 0) return true;
        // The terminator is searched for only up to the end of the file, so a text accepted here
        // can be handed to strcmp and the like.
        if (offset >= size || !std::memchr(data + offset, 0, size - offset)) return false;
        *out = reinterpret_cast<const char*>(data + offset);
        return true;
    }
    // A block starting inside the file (offset 0: none); *bytes is what the file holds from its start.
    bool Block(uint32_t offset, const uint8_t** out, size_t* bytes) const {
        *out = nullptr;
        if (bytes) *bytes = 0;
        if (offset == 0) return true;
        if (offset >= size) return false;
        *out = data + offset;
        if (bytes) *bytes = size - offset;
        return true;
    }
};

// Decodes one entry at a file offset. The fixed part is eleven words: name, kind, six blocks,
// vertex block, pixel block and attribute count. The attribute name offsets follow, then an
// optional versioned extension. Returns false with the reason set at the first thing that does not
// fit; the caller then discards the partly filled CShader.
bool ReadEntry(const FileReader& f, uint32_t at, CShader* s) {
    const std::string where = "shader entry at " + std::to_string(at);
    uint32_t w[11];
    for (uint32_t i = 0; i < 11; ++i)
        if (!f.Word(static_cast<size_t>(at) + 4 * i, &w[i])) return f.Fail(where + " runs past the end of the file");
    if (!f.Text(w[0], &s->name)) return f.Fail(where + ": its name lies outside the file");
    // Shader_Find compares names with strcmp, which must not be given null, so a missing name
    // becomes an empty text.
    if (!s->name) s->name = "";
    // The top bit of the kind word announces the extension and is masked off the kind itself:
    // 0x80000001 means kind 1 with an extension.
    const bool extended = (w[1] & 0x80000000u) != 0;
    s->kind = w[1] & 0x7FFFFFFFu;
    for (int i = 0; i < 6; ++i)
        if (!f.Block(w[2 + i], &s->otherBlocks[i], nullptr)) return f.Fail(where + ": a block lies outside the file");
    if (!f.Block(w[8], &s->vertexBlock, &s->vertexSize) || !f.Block(w[9], &s->pixelBlock, &s->pixelSize))
        return f.Fail(where + ": a stage block lies outside the file");
    const uint32_t attributes = w[10];
    // 44 is the eleven words of four bytes just read; from here on next walks through the variable
    // part.
    size_t next = static_cast<size_t>(at) + 44;
    // The count needs no check of its own, because the read fails at the first word past the end
    // of the file, however large the count is.
    for (uint32_t i = 0; i < attributes; ++i, next += 4) {
        uint32_t offset = 0;
        const char* name = nullptr;
        if (!f.Word(next, &offset)) return f.Fail(where + ": its attribute list runs past the end of the file");
        if (!f.Text(offset, &name)) return f.Fail(where + ": an attribute name lies outside the file");
        s->attributes.push_back(name);
    }
    if (!extended) return true;
    uint32_t version = 0;
    if (!f.Word(next, &version)) return f.Fail(where + ": its extension runs past the end of the file");
    next += 4;
    // Versions add up: version 2 holds the version 1 part first, so next must have moved past it
    // before the version 2 part is read.
    if (version >= 1) {
        for (int i = 0; i < 4; ++i, next += 8) {
            uint32_t offset = 0, bytes = 0;
            size_t available = 0;
            if (!f.Word(next, &offset) || !f.Word(next + 4, &bytes))
                return f.Fail(where + ": its extension runs past the end of the file");
            // The stated size is checked against what the file holds from that offset. An offset
            // of 0 means no block, and its size is then recorded as 0 whatever the file says.
            if (!f.Block(offset, &s->furtherBlocks[i], &available) || (offset != 0 && bytes > available))
                return f.Fail(where + ": an extension block lies outside the file");
            s->furtherSizes[i] = offset ? bytes : 0;
        }
    }
    if (version >= 2) {
        // Each of these takes 8 bytes, of which only the first word, the offset, is read.
        for (int i = 0; i < 2; ++i, next += 8) {
            uint32_t offset = 0;
            if (!f.Word(next, &offset)) return f.Fail(where + ": its extension runs past the end of the file");
            if (!f.Block(offset, &s->extraBlocks[i], nullptr))
                return f.Fail(where + ": an extension block lies outside the file");
        }
    }
    return true;
}

// The contents of a lone stage block as text: up to its first zero byte or the end of the file.
std::string BlockText(const uint8_t* block, size_t bytes) {
    // The block's size runs to the end of the file, so the first zero byte is what ends the text;
    // without one, everything left is taken.
    const void* end = std::memchr(block, 0, bytes);
    const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - block) : bytes;
    return std::string(reinterpret_cast<const char*>(block), n);
}

void SendEngineUniforms(const CShader& s) {
    // A shader that did not build has no GPU side to receive values.
    if (s.grShader < 0) return;
    float matrices[kMatrixSlotCount][16] = {};
    for (int m = 0; m < kMatrixSlotCount; ++m) Matrix_Get(m, matrices[m]);
    // The rows of the local array lie back to back, so all slots go over in one call as
    // consecutive groups of 16 floats.
    Shader_SetUniformMatrix(s.uniforms[kShaderMatrices], kMatrixSlotCount, &matrices[0][0]);
    const LightShaderUniforms lights = Lights_ShaderUniforms();
    double ambient[4];
    for (int i = 0; i < 4; ++i) ambient[i] = lights.ambientColour[i];
    Shader_SetBuiltinUniformF(s.uniforms[kShaderAmbientColour], 4, ambient);
    // The count is in floats, four for each light.
    Shader_SetUniformFArray(s.uniforms[kShaderLightsDirection], 4 * kLightCount, &lights.direction[0][0]);
    Shader_SetUniformFArray(s.uniforms[kShaderLightsColour], 4 * kLightCount, &lights.colour[0][0]);
    Shader_SetUniformFArray(s.uniforms[kShaderLightsPosRange], 4 * kLightCount, &lights.positionRange[0][0]);
    const double on[4] = {lights.lightingEnabled ? 1.0 : 0.0, 0, 0, 0};
    Shader_SetBuiltinUniformF(s.uniforms[kShaderLightingEnabled], 1, on);
}

// The uniform built-ins write to the shader about to draw: a pending selection is applied first.
void PrepareForUniform() {
    // Vertices already queued must be drawn with the uniform values they were queued under, so
    // they go out before any value changes.
    VertexBatch_Flush();
    if (g_changed) Shader_Apply();
}

// The shader of a built-in's index argument; raises "Illegal shader handle" for one outside the table.
CShader* ShaderArgument(const RValue* args) {
    // Callers set their failure result before calling this and return on null, so the script still
    // gets a defined value if execution continues after the error.
    const int32_t index = Arg_GetInt32(args, 0);
    CShader* s = Shader_Get(index);
    if (!s) Error_Runtime("Illegal shader handle");
    return s;
}

RefDynamicArrayOfRValue* ArrayArgument(int argc, const RValue* args) {
    if (argc < 2 || args[1].Kind() != VALUE_ARRAY || !args[1].arr) {
        Error_Runtime("Illegal argument type");
        return nullptr;
    }
    return args[1].arr;
}

// ---- Built-ins -----------------------------------------------------------------------------------

void F_ShaderSet(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) { Shader_SetDirect(Arg_GetInt32(args, 0)); }

void F_ShaderGetName(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    if (!Shader_Exists(index)) {
        Error_Runtime("Illegal shader index %d", index);
        return;
    }
    RValue_SetString(&result, Shader_GetName(index));
}

void F_ShaderReset(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Shader_Reset(); }

void F_ShaderCurrent(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // Reports the pending shader, so a script sees its own selection even before it has been
    // applied.
    RValue_SetReal(&result, g_pending ? g_pending->index : -1);
}

void F_ShaderGetUniform(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, -1);
    const CShader* s = ShaderArgument(args);
    if (!s) return;
    RValue_SetReal(&result, GRShader_GetUniform(s->grShader, Arg_GetString(args, 1)));
}

void F_ShaderGetSamplerIndex(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, -1);
    const CShader* s = ShaderArgument(args);
    if (!s) return;
    RValue_SetReal(&result, GRShader_GetSamplerIndex(s->grShader, Arg_GetString(args, 1)));
}

// Argument 0 the handle, arguments 1 to 4 (those given) the values.
int UniformValues(int argc, const RValue* args, double values[4]) {
    // The handle is not a value: argc 3 gives two values, and argc 0 would give -1, which is
    // raised to 0. Anything past four values is ignored.
    int n = argc - 1;
    if (n < 0) n = 0;
    if (n > 4) n = 4;
    for (int i = 0; i < n; ++i) values[i] = Arg_GetReal(args, i + 1);
    return n;
}

void F_ShaderSetUniformI(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // This comes before the write because applying a waiting selection changes which shader is
    // current.
    PrepareForUniform();
    double values[4] = {};
    const int n = UniformValues(argc, args, values);
    Shader_SetUniformI(argc > 0 ? Arg_GetInt32(args, 0) : -1, n, values);
}

void F_ShaderSetUniformF(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    PrepareForUniform();
    double values[4] = {};
    const int n = UniformValues(argc, args, values);
    Shader_SetUniformF(argc > 0 ? Arg_GetInt32(args, 0) : -1, n, values);
}

void F_ShaderSetUniformIArray(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The argument is checked before PrepareForUniform, so a wrong type neither flushes the batch
    // nor applies a selection.
    RefDynamicArrayOfRValue* array = ArrayArgument(argc, args);
    if (!array) return;
    PrepareForUniform();
    const int32_t length = Array_GetLength(array);
    if (length <= 0) {
        Error_Runtime("Illegal array count");
        return;
    }
    std::vector<int32_t> values(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) values[static_cast<size_t>(i)] = RValue_ToInt32(Array_GetItem(array, i));
    Shader_SetUniformIArray(Arg_GetInt32(args, 0), length, values.data());
}

void F_ShaderSetUniformFArray(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = ArrayArgument(argc, args);
    if (!array) return;
    PrepareForUniform();
    const int32_t length = Array_GetLength(array);
    if (length <= 0) {
        Error_Runtime("Illegal array count");
        return;
    }
    std::vector<float> values(static_cast<size_t>(length) + 4, 0.0f); // four zeros follow the elements
    for (int32_t i = 0; i < length; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(RValue_ToReal(Array_GetItem(array, i)));
    Shader_SetUniformFArray(Arg_GetInt32(args, 0), length, values.data());
}

void F_ShaderSetUniformMatrix(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    PrepareForUniform();
    // The values sent are the engine's current world matrix; the script supplies only the uniform
    // handle.
    float world[16] = {};
    Matrix_Get(kMatrixWorld, world);
    Shader_SetUniformMatrix(Arg_GetInt32(args, 0), 1, world);
}

void F_ShaderSetUniformMatrixArray(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = ArrayArgument(argc, args);
    if (!array) return;
    PrepareForUniform();
    // Rounds down to whole matrices: 35 elements give 32, sent as two matrices, and the last three
    // are ignored. Fewer than 16 elements give 0 and raise the error.
    const int32_t length = Array_GetLength(array) / 16 * 16;
    if (length < 16) {
        Error_Runtime("Illegal array count");
        return;
    }
    std::vector<float> values(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(RValue_ToReal(Array_GetItem(array, i)));
    Shader_SetUniformMatrix(Arg_GetInt32(args, 0), length / 16, values.data());
}

void F_ShaderIsCompiled(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, 0);
    const CShader* s = ShaderArgument(args);
    if (!s) return;
    // Shader_LoadChunk also sets hasError on an entry with neither stage block, so such a shader
    // reports 0 here as well.
    RValue_SetReal(&result, s->hasError ? 0 : 1);
}

void F_ShadersAreSupported(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, 1);
}

void F_TextureSetStage(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Queued vertices still expect the texture now bound to the stage, so they are drawn before it
    // changes.
    VertexBatch_Flush();
    Texture_SetStage(Arg_GetInt32(args, 0), Texture_FromScriptValue(Arg_GetInt64(args, 1)));
}

void TexelSize(RValue& result, const RValue* args, bool width) {
    const GRTexture* t = Texture_FromScriptValue(Arg_GetInt64(args, 0));
    // An unknown texture or a size of zero ends up as 1.0 instead of a division by zero; a width
    // of 64 gives 0.015625.
    const int pixels = t ? (width ? t->width : t->height) : 0;
    RValue_SetReal(&result, pixels > 0 ? 1.0 / pixels : 1.0);
}

void F_TextureGetTexelWidth(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TexelSize(result, args, true);
}

void F_TextureGetTexelHeight(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TexelSize(result, args, false);
}

// Restores the event type the error report is headed with once the error has been raised.
struct EventTypeScope {
    // Read when the object is made, so it must be declared before the event type is overwritten.
    // The destructor puts the value back on every way out of the scope, an exception included.
    int saved = g_CurrentEventType;
    ~EventTypeScope() { g_CurrentEventType = saved; }
};

} // namespace

bool Shader_LoadChunk(const uint8_t* body, size_t length, const uint8_t* file, size_t fileSize, std::string* error) {
    // The old table goes first, so a load that fails leaves it empty rather than half replaced.
    Shader_FreeAll();
    const FileReader f{file, fileSize, error};
    uint32_t count = 0;
    if (!body || length < 4) return f.Fail("the shader chunk has no entry count");
    std::memcpy(&count, body, 4);
    // Dividing the space left avoids the overflow that multiplying count by four could cause. A
    // body of 12 bytes has room for two offsets, so a count of 3 is refused.
    if ((length - 4) / 4 < count) return f.Fail("the shader chunk's entry list runs past its end");
    // Entries are gathered here and enter the table only when all have been read, so a bad last
    // entry leaves no shaders behind and nothing has been built for the GPU.
    std::vector<CShader> entries;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        std::memcpy(&at, body + 4 + 4 * static_cast<size_t>(i), 4);
        // A zero offset is skipped without keeping its place: offsets 500, 0 and 900 give shaders
        // 0 and 1.
        if (at == 0) continue;
        CShader s;
        if (!ReadEntry(f, at, &s)) return false;
        entries.push_back(std::move(s));
    }
    for (const CShader& fields : entries) {
        CShader* s = Shader_Add(fields);
        // A failed build does not fail the load. When hasError is still false after a failure, the
        // entry had neither stage block, so the general text is stored for Shader_ReportError to
        // raise.
        if (!Shader_Compile(s) && !s->hasError) {
            if (DebugConsole)
                DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                     s->name);
            s->hasError = true;
            s->error = "Invalid shader";
        }
    }
    return true;
}

void Shader_FreeAll() {
    g_table.clear();
    // Both point at shaders just destroyed, so they are cleared here, and the drawing code is told
    // to drop its selection too.
    g_pending = g_current = nullptr;
    g_changed = false;
    CurrentShader_Reset();
}

CShader* Shader_Add(const CShader& fields) {
    // Stores a copy, whose index is its place in the table. The returned pointer stays good as the
    // table grows, because each shader is allocated separately, and ends with Shader_FreeAll.
    auto s = std::make_unique<CShader>(fields);
    s->index = static_cast<int>(g_table.size());
    g_table.push_back(std::move(s));
    return g_table.back().get();
}

bool Shader_Compile(CShader* s) {
    // Only a complete pair of stages is built. On failure an index of -1 stands for the vertex
    // stage and other negative values for the pixel stage; the detailed log goes to the debug
    // console, while the stored error is a fixed text.
    if (s->vertexBlock && s->pixelBlock) {
        std::string log;
        const int index = ShaderM_Create(s->vertexBlock, s->vertexSize, s->pixelBlock, s->pixelSize, &log);
        if (index < 0) {
            if (DebugConsole && !log.empty()) DebugConsole->Output("Shader \"%s\": %s\n", s->name, log.c_str());
            s->hasError = true;
            s->error = index == -1 ? "Vertex shader not compatible with this device"
                                   : "Pixel shader not compatible with this device";
            s->failingStage = index == -1 ? 0 : 1;
            s->grShader = -1;
            return false;
        }
        s->grShader = index;
        s->baseSampler = GRShader_GetSamplerIndex(index, "tw_BaseTexture");
        // Locations are looked up once here, so applying the shader later needs no search by name.
        for (int u = 0; u < kShaderEngineUniformCount; ++u) s->uniforms[u] = GRShader_GetUniform(index, kEngineUniformNames[u]);
        return true;
    }
    s->grShader = -1;
    // With a single stage block nothing is built; the block's own contents are taken as the error
    // text, and which block it was decides the stage the error is reported under.
    if (s->vertexBlock || s->pixelBlock) {
        const bool vertex = s->vertexBlock != nullptr;
        s->hasError = true;
        s->error = vertex ? BlockText(s->vertexBlock, s->vertexSize) : BlockText(s->pixelBlock, s->pixelSize);
        s->failingStage = vertex ? 0 : 1;
    }
    return false;
}

int Shader_Count() { return static_cast<int>(g_table.size()); }

bool Shader_Exists(int index) { return Shader_Get(index) != nullptr; }

CShader* Shader_Get(int index) {
    if (index < 0 || index >= Shader_Count()) return nullptr;
    return g_table[static_cast<size_t>(index)].get();
}

int Shader_Find(const char* name) {
    if (!name) return -1;
    // Names need not be unique; the lowest index wins.
    for (const auto& s : g_table)
        if (std::strcmp(s->name, name) == 0) return s->index;
    return -1;
}

const char* Shader_GetName(int index) {
    const CShader* s = Shader_Get(index);
    return s ? s->name : "<undefined>";
}

void Shader_SetPending(CShader* s) {
    if (s == g_pending) return;
    g_pending = s;
    // Compared with the current shader, not the previous wish. With A current, choosing B sets the
    // flag, and going back to A before an apply clears it, so no work is done.
    g_changed = s != g_current;
}

void Shader_Apply() {
    // The queued vertices were made for the shader current until now, so they must be drawn before
    // g_current moves on.
    VertexBatch_Flush();
    g_current = g_pending;
    // Cleared ahead of the error report, so a following uniform built-in does not apply the failed
    // shader and raise its error again.
    g_changed = false;
    // The drawing code follows the selection before a build error is raised, so that a failed shader
    // draws through the fallback rather than through the one selected before it.
    if (!g_current) {
        CurrentShader_Reset();
    } else {
        CurrentShader_Set(g_current->grShader, static_cast<int>(g_current->kind), g_current->baseSampler);
        SendEngineUniforms(*g_current);
    }
    Shader_ReportError(g_current);
}

void Shader_SetDirect(int index) {
    CShader* s = nullptr;
    // -1 stands for no shader and is valid. Any other index outside the table raises the error and
    // leaves the selection as it was.
    if (index != -1) {
        s = Shader_Get(index);
        if (!s) {
            Error_Runtime("Illegal shader handle");
            return;
        }
    }
    Shader_SetPending(s);
    // Selecting the shader that is already current does nothing, so its build error is not raised
    // a second time.
    if (g_changed) Shader_Apply();
}

void Shader_Reset() {
    VertexBatch_Flush();
    if (g_pending) {
        g_pending = nullptr;
        // If the pending shader was never applied and nothing is current, there is nothing to undo
        // and the apply below is skipped.
        g_changed = g_current != nullptr;
    }
    if (g_changed) Shader_Apply();
}

void Shader_ReportError(const CShader* s) {
    if (!s || !s->hasError) return;
    // The stage, name and event type are globals that head the report, so they are set before the
    // error is raised.
    g_ShaderErrorInFragmentStage = s->failingStage != 0;
    g_ShaderErrorName = s->name;
    EventTypeScope scope;
    g_CurrentEventType = kEventTypeShaderCompile;
    // The stored text may come straight from the file, so it is passed as an argument; as the
    // format itself, a percent sign in it would be misread.
    Error_Runtime("%s", s->error.c_str());
}

CShader* Shader_Pending() { return g_pending; }
CShader* Shader_Current() { return g_current; }

// The two registered with -1 take one to four values and work out how many from argc, in
// UniformValues.
void Shader_RegisterFunctions() {
    Code_Function_Add("shader_set", F_ShaderSet, 1);
    Code_Function_Add("shader_get_name", F_ShaderGetName, 1);
    Code_Function_Add("shader_reset", F_ShaderReset, 1);
    Code_Function_Add("shader_current", F_ShaderCurrent, 0);
    Code_Function_Add("shader_get_uniform", F_ShaderGetUniform, 2);
    Code_Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
    Code_Function_Add("shader_set_uniform_i", F_ShaderSetUniformI, -1);
    Code_Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2);
    Code_Function_Add("shader_set_uniform_f", F_ShaderSetUniformF, -1);
    Code_Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2);
    Code_Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1);
    Code_Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2);
    Code_Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1);
    Code_Function_Add("shaders_are_supported", F_ShadersAreSupported, 0);
    Code_Function_Add("texture_set_stage", F_TextureSetStage, 2);
    Code_Function_Add("texture_get_texel_width", F_TextureGetTexelWidth, 1);
    Code_Function_Add("texture_get_texel_height", F_TextureGetTexelHeight, 1);
}
