// The shader chunk and the shader built-ins: entries read with every offset checked, shaders that do
// not build keeping the text they raise when selected, selection, uniforms and texture stages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/builtin_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/shader_error_context.h"
#include "engine/gpu/shaders.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/game_shaders.h"
#include "engine/world/event_context.h"
#include "tests/app/shader_chunk_image.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"
#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/shader_source.h"

namespace {

using valuetext::Owned;

// tw_Matrices holds five matrices of 64 bytes each; the shader places vertices with the fifth, and
// SelectingSendsTheMatrices reads the world matrix back from the third. As the only uniform of the
// vertex stage it is expected under handle 0.
const char* kVertexText = R"(#version 330 core
layout(std140, row_major) uniform VertexGlobals {
    mat4 tw_Matrices[5];
};
in vec3 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 v_Texcoord;
void main() {
    gl_Position = vec4(in_POSITION0, 1.0) * tw_Matrices[4];
    v_Texcoord = in_TEXCOORD0;
}
)";

// Under std140 each array element starts on a 16-byte boundary, so weights takes 128 bytes and
// flags 32. The order of the samplers matters too: extra comes first, which puts tw_BaseTexture at
// index 1, the number several tests expect as sampler index and base stage.
const char* kPixelText = R"(#version 330 core
layout(std140) uniform PixelGlobals {
    vec4 tint;
    float weights[8];
    int flags[2];
    mat4 transforms[2];
    ivec4 picks;
};
uniform sampler2D extra;
uniform sampler2D tw_BaseTexture;
in vec2 v_Texcoord;
out vec4 o_Colour;
void main() { o_Colour = tint * texture(tw_BaseTexture, v_Texcoord); }
)";

// Derives the stage description from GLSL text and packs it as the chunk stores it. A text that
// cannot be derived is reported through EXPECT_TRUE with its message, and the test carries on.
std::vector<uint8_t> Block(const std::string& text, bool vertex) {
    gamedata::ShaderStage stage;
    std::string error;
    EXPECT_TRUE(gamedata::DeriveShaderStage(text, vertex, &stage, &error)) << error;
    return gamedata::WriteShaderBlock(stage);
}

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end() + 1); }

// An entry whose two stages both build. Tests take a copy and spoil one field, so a failure can be
// traced to that field alone. The attribute order is checked after loading.
shaderchunk::Entry Good(const std::string& name) {
    shaderchunk::Entry e;
    e.name = name;
    e.vertex = Block(kVertexText, true);
    e.pixel = Block(kPixelText, false);
    e.attributes = {"in_POSITION0", "in_TEXCOORD0"};
    return e;
}

// Declared ahead because SelectionAndIndexErrors calls it before its definition.
double UniformArg(const char* builtin, int shader, const char* name);

class ShaderChunkTest : public ::testing::Test {
  protected:
    // The device comes up first, since loading a chunk builds shaders on it. The function table is
    // emptied before registering so that nothing left by another test remains in it.
    void SetUp() override {
        GR_Init(&backend, 64, 48, 0);
        Code_Function_FreeAll();
        Shader_RegisterFunctions();
    }
    // Shaders and texture pages are released while the device is still up, since they refer to its
    // objects; GR_Shutdown has to come after them.
    void TearDown() override {
        Shader_FreeAll();
        Code_Function_FreeAll();
        TexturePages_FreeAll();
        GR_Shutdown();
        VertexFormat_FreeAll();
    }
    // Loads a copy held by the fixture, because loaded shaders point into the file's bytes instead
    // of copying them: a temporary image passed by a test would be gone before the checks. The
    // chunk body is passed together with the whole file, as the offsets in it count from the
    // file's start.
    bool Load(const shaderchunk::Image& image, std::string* error = nullptr) {
        keep = image;
        std::string e;
        const bool ok = Shader_LoadChunk(keep.file.data() + keep.body, keep.length, keep.file.data(), keep.file.size(), &e);
        if (error) *error = e;
        return ok;
    }
    // The CPU copy of a uniform of a shader.
    std::vector<uint8_t> UniformBytes(int shader, const char* name) {
        GRShader* s = GRShader_Get(Shader_Get(shader)->grShader);
        // The shader must have built and the name must exist in it, because the handle is used as
        // an index straight away.
        const int handle = GRShader_GetUniform(Shader_Get(shader)->grShader, name);
        const GRUniform& u = s->uniforms[static_cast<size_t>(handle)];
        const uint8_t* at = s->UniformData(u);
        // Covers the whole uniform, padding between array elements included, and is a copy, so a
        // test can compare the bytes from before and after a call.
        return std::vector<uint8_t>(at, at + u.size);
    }
    RecordingBackend backend;
    // Must outlive the shaders of the last load, which point into it.
    shaderchunk::Image keep;
};

// Entries in chunk order, offsets of 0 skipped; what each failing shader reports and raises.
TEST_F(ShaderChunkTest, EntriesAndWhatEachBuildLeaves) {
    shaderchunk::Entry vertexOnly = Good("vertexOnly");
    // With no pixel stage beside it, this text itself is expected as the shader's error.
    vertexOnly.vertex = Text("vertex stage refused: no GLSL here");
    vertexOnly.pixel.reset();
    shaderchunk::Entry pixelOnly = Good("pixelOnly");
    pixelOnly.vertex.reset();
    pixelOnly.pixel = Text("pixel stage refused");
    shaderchunk::Entry neither = Good("neither");
    // With both stages gone there is no text to report, so the general message is expected.
    neither.vertex.reset();
    neither.pixel.reset();
    shaderchunk::Entry badPixel = Good("badPixel");
    // The added line is a GLSL comment, so the block still derives; it is the build on the device
    // that has to fail.
    badPixel.pixel = Block(std::string(kPixelText) + "// FAIL\n", false);
    shaderchunk::Entry badVertex = Good("badVertex");
    // The same kind of plain text as in vertexOnly, but next to a pixel stage that is present:
    // here the device message is expected and not the text.
    badVertex.vertex = Text("not a block");
    // The second list gives the offset list in order, by entry index, with -1 for an offset of 0.
    // Eight offsets therefore make seven shaders, and "second" gets index 1 although it stands
    // third in the list.
    ASSERT_TRUE(Load(shaderchunk::Build({Good("first"), Good("second"), vertexOnly, pixelOnly, neither, badPixel, badVertex},
                                        {0, -1, 1, 2, 3, 4, 5, 6})));
    // A stage of 1 means that the pixel stage is to be blamed, 0 the vertex stage; it is not
    // looked at for shaders that build.
    struct Case {
        const char* name;
        bool compiled;
        const char* error;
        int stage;
    };
    const Case cases[] = {
        {"first", true, "", 0},
        {"second", true, "", 0},
        {"vertexOnly", false, "vertex stage refused: no GLSL here", 0},
        {"pixelOnly", false, "pixel stage refused", 1},
        {"neither", false, "Invalid shader", 0},
        {"badPixel", false, "Pixel shader not compatible with this device", 1},
        {"badVertex", false, "Vertex shader not compatible with this device", 0},
    };
    ASSERT_EQ(Shader_Count(), 7);
    for (int i = 0; i < 7; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Shader_Find(c.name), i) << "the entry after an offset of 0 takes the next index";
        EXPECT_STREQ(Shader_GetName(i), c.name);
        EXPECT_EQ(builtincall::Real("shader_is_compiled", {double(i)}), c.compiled ? 1.0 : 0.0);
        EXPECT_EQ(Shader_Get(i)->grShader >= 0, c.compiled);
        if (c.compiled) {
            EXPECT_EQ(builtincall::ErrorOfArgs("shader_set", {i}), "<no error>");
            EXPECT_EQ(CurrentShader_Get().grShader, Shader_Get(i)->grShader);
            continue;
        }
        EXPECT_EQ(Shader_Get(i)->error, c.error);
        // Cleared so that the name left by the previous failing shader cannot satisfy the check
        // below.
        g_ShaderErrorName = nullptr;
        const int eventType = g_CurrentEventType;
        EXPECT_EQ(builtincall::ErrorOfArgs("shader_set", {i}), c.error);
        EXPECT_STREQ(g_ShaderErrorName, c.name);
        EXPECT_EQ(g_ShaderErrorInFragmentStage, c.stage == 1);
        EXPECT_EQ(g_CurrentEventType, eventType) << "the event type is restored after the report";
        // It is selected all the same, and draws through the fallback.
        EXPECT_EQ(builtincall::Real("shader_current", {}), i);
        EXPECT_TRUE(CurrentShader_Get().set);
        // Set with a handle of -1 marks a selected shader that did not build, as opposed to no
        // selection, where set is false.
        EXPECT_EQ(CurrentShader_Get().grShader, -1);
    }
    EXPECT_STREQ(Shader_GetName(7), "<undefined>");
    EXPECT_STREQ(Shader_GetName(-1), "<undefined>");
    EXPECT_EQ(Shader_Find("First"), -1) << "names are case-sensitive";
    // The sampler extra is declared first and takes index 0.
    EXPECT_EQ(Shader_Get(0)->baseSampler, 1);
    EXPECT_EQ(Shader_Get(0)->uniforms[kShaderMatrices], 0);
    // Neither stage declares this uniform, so its handle is -1.
    EXPECT_EQ(Shader_Get(0)->uniforms[kShaderAmbientColour], -1);
    ASSERT_EQ(Shader_Get(0)->attributes.size(), 2u);
    EXPECT_STREQ(Shader_Get(0)->attributes[1], "in_TEXCOORD0");
}

// Every count and offset that does not fit fails the load with a message and leaves no shader.
TEST_F(ShaderChunkTest, OffsetsOutsideTheFileFailTheLoad) {
    // Far beyond the image's end, yet still positive as a signed number. Adding 16 gives
    // 0x80000000, so a check that adds a size in signed 32-bit arithmetic would overflow.
    const uint32_t far = 0x7FFFFFF0u;
    struct Case {
        const char* what;
        shaderchunk::Entry entry;
        const char* message;
    };
    std::vector<Case> cases;
    {
        shaderchunk::Entry e = Good("name");
        e.nameOffset = far;
        cases.push_back({"name outside", e, "its name lies outside the file"});
    }
    {
        shaderchunk::Entry e = Good("attributes");
        // Times four bytes this is exactly 2^32, which wraps to 0 in 32 bits; a length computed
        // that way would seem to fit.
        e.attributeCount = 0x40000000u;
        cases.push_back({"attribute count past the end", e, "attribute"});
    }
    {
        shaderchunk::Entry e = Good("extension");
        e.version = 1;
        // The first number is the block's offset and the second its size. The offset 16 is valid,
        // so only the size can make the load fail.
        e.further[2][0] = 16;
        e.further[2][1] = far;
        cases.push_back({"extension block size past the end", e, "extension block lies outside the file"});
    }
    {
        shaderchunk::Entry e = Good("extra");
        e.version = 2;
        // Unlike the further blocks, these are bare offsets without a size.
        e.extra[1] = far;
        cases.push_back({"second further block outside", e, "extension block lies outside the file"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good load first, so that the count of 0 below shows two things: the earlier shader is
        // gone, and the valid "before" entry of the failed chunk was not kept either.
        ASSERT_TRUE(Load(shaderchunk::Build({Good("before")}, {0})));
        std::string error;
        EXPECT_FALSE(Load(shaderchunk::Build({Good("before"), c.entry}, {0, 1}), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(Shader_Count(), 0);
    }
    // The entry list longer than the body, and entry and block offsets outside the file.
    shaderchunk::Image image = shaderchunk::Build({Good("a")}, {0});
    std::string error;
    // The body starts with the entry count, followed by the offsets. A count of 2 now claims one
    // offset more than the body was built with. Each case below rebuilds the image, since Put
    // spoils it.
    shaderchunk::Put(image.file, image.body, 2);
    EXPECT_FALSE(Load(image, &error));
    EXPECT_NE(error.find("runs past its end"), std::string::npos) << error;
    image = shaderchunk::Build({Good("a")}, {0});
    // The entry now starts inside the file but has only 8 bytes left, which is too few for its
    // fixed part.
    shaderchunk::Put(image.file, image.body + 4, static_cast<uint32_t>(image.file.size() - 8));
    EXPECT_FALSE(Load(image, &error));
    EXPECT_NE(error.find("runs past the end of the file"), std::string::npos) << error;
    image = shaderchunk::Build({Good("a")}, {0});
    uint32_t entry = 0;
    std::memcpy(&entry, image.file.data() + image.body + 4, 4);
    // The entry's own offset is read from the list first; the word at byte 36 of the entry is then
    // the offset of a stage block.
    shaderchunk::Put(image.file, entry + 4 * 9, far);
    EXPECT_FALSE(Load(image, &error));
    EXPECT_NE(error.find("stage block lies outside the file"), std::string::npos) << error;
    // Two bytes cannot hold even the 4-byte entry count.
    EXPECT_FALSE(Shader_LoadChunk(image.file.data(), 2, image.file.data(), image.file.size(), &error));
}

// An extended entry keeps its further blocks with their sizes.
TEST_F(ShaderChunkTest, ExtendedEntriesKeepTheirFurtherBlocks) {
    shaderchunk::Entry e = Good("extended");
    e.kind = 1;
    e.version = 2;
    // Offset 16, size 8. The blocks left at offset 0 come back as null pointers.
    e.further[0][0] = 16, e.further[0][1] = 8;
    e.extra[0] = 20;
    ASSERT_TRUE(Load(shaderchunk::Build({e}, {0})));
    const CShader* s = Shader_Get(0);
    EXPECT_EQ(s->kind, 1u) << "bit 31 is cleared";
    // A pointer into the loaded file, not a copy, which is why the fixture keeps the image.
    EXPECT_EQ(s->furtherBlocks[0], keep.file.data() + 16);
    EXPECT_EQ(s->furtherSizes[0], 8u);
    EXPECT_EQ(s->furtherBlocks[1], nullptr);
    EXPECT_EQ(s->extraBlocks[0], keep.file.data() + 20);
    EXPECT_EQ(s->extraBlocks[1], nullptr);
    EXPECT_GE(s->grShader, 0);
}

TEST_F(ShaderChunkTest, SelectionAndIndexErrors) {
    ASSERT_TRUE(Load(shaderchunk::Build({Good("a"), Good("b")}, {0, 1})));
    EXPECT_EQ(builtincall::Real("shader_current", {}), -1);
    builtincall::Call("shader_set", {1});
    EXPECT_EQ(builtincall::Real("shader_current", {}), 1);
    // The base texture's stage is its sampler index in the selected shader; it returns to 0 when
    // the shader is reset.
    EXPECT_EQ(CurrentShader_Get().baseStage, 1);
    EXPECT_EQ(builtincall::ErrorOfArgs("shader_set", {2}), "Illegal shader handle");
    EXPECT_EQ(builtincall::Real("shader_current", {}), 1) << "an illegal index changes nothing";
    // -1 is a legal argument here and deselects, whereas shader_is_compiled refuses it below.
    builtincall::Call("shader_set", {-1});
    EXPECT_EQ(builtincall::Real("shader_current", {}), -1);
    EXPECT_FALSE(CurrentShader_Get().set);
    builtincall::Call("shader_set", {0});
    builtincall::Call("shader_reset", {0});
    EXPECT_EQ(builtincall::Real("shader_current", {}), -1);
    EXPECT_EQ(CurrentShader_Get().baseStage, 0);

    EXPECT_EQ(builtincall::Text("shader_get_name", {1}), "b");
    EXPECT_EQ(builtincall::ErrorOfArgs("shader_get_name", {7}), "Illegal shader index 7");
    // With two shaders loaded, 2 is the first index past the end.
    for (const char* name : {"shader_get_uniform", "shader_get_sampler_index"})
        EXPECT_EQ(builtincall::ErrorOfArgs(name, {2, "tint"}), "Illegal shader handle") << name;
    EXPECT_EQ(builtincall::ErrorOfArgs("shader_is_compiled", {-1}), "Illegal shader handle");
    EXPECT_EQ(UniformArg("shader_get_uniform", 1, "tint"), GRShader_GetUniform(Shader_Get(1)->grShader, "tint"));
    EXPECT_EQ(UniformArg("shader_get_uniform", 1, "missing"), -1);
    EXPECT_EQ(UniformArg("shader_get_sampler_index", 1, "tw_BaseTexture"), 1);
    EXPECT_EQ(builtincall::Real("shaders_are_supported", {}), 1);
}

// Selecting a shader sends it the engine's matrices.
TEST_F(ShaderChunkTest, SelectingSendsTheMatrices) {
    ASSERT_TRUE(Load(shaderchunk::Build({Good("a")}, {0})));
    float world[16] = {};
    // Sixteen different values, so a transposed or shifted matrix cannot pass.
    for (int i = 0; i < 16; ++i) world[i] = static_cast<float>(i + 1);
    // Set before the shader is selected, because selecting is what sends it.
    Matrix_Set(kMatrixWorld, world);
    builtincall::Call("shader_set", {0});
    const std::vector<uint8_t> bytes = UniformBytes(0, "tw_Matrices");
    float sent[16];
    // Skips two matrices of 64 bytes to reach the world matrix, bytes 128 to 191.
    std::memcpy(sent, bytes.data() + 2 * 64, 64);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sent[i], world[i]) << i;
}

// A built-in of a shader index and a name, as a real.
double UniformArg(const char* builtin, int shader, const char* name) {
    const Owned result = builtincall::CallArgs(builtin, {shader, name});
    EXPECT_EQ(result.v.Kind(), VALUE_REAL) << builtin;
    return result.v.real;
}

Owned Reals(const std::vector<double>& values) {
    Owned o;
    Array_SetRealsResult(o.v, values.data(), static_cast<int32_t>(values.size()));
    return o;
}

TEST_F(ShaderChunkTest, UniformBuiltinsWriteTheCurrentShader) {
    ASSERT_TRUE(Load(shaderchunk::Build({Good("a")}, {0})));
    builtincall::Call("shader_set", {0});
    const double tint = UniformArg("shader_get_uniform", 0, "tint");
    // Reads the first n floats of a uniform, which must be at least 4 * n bytes long.
    auto floats = [&](const char* name, size_t n) {
        const std::vector<uint8_t> b = UniformBytes(0, name);
        std::vector<float> f(n);
        std::memcpy(f.data(), b.data(), 4 * n);
        return f;
    };
    // Two values write 8 bytes; of six values the first four are used.
    builtincall::Call("shader_set_uniform_f", {tint, 1, 2, 3, 4});
    builtincall::Call("shader_set_uniform_f", {tint, 5, 6});
    EXPECT_EQ(floats("tint", 4), (std::vector<float>{5, 6, 3, 4}));
    builtincall::Call("shader_set_uniform_f", {tint, 9, 8, 7, 6, 5, 4});
    EXPECT_EQ(floats("tint", 4), (std::vector<float>{9, 8, 7, 6}));
    // An array of floats, each element on its own 16-byte boundary.
    const double weights = UniformArg("shader_get_uniform", 0, "weights");
    builtincall::CallArgs("shader_set_uniform_f_array", {weights, Reals({0.5, 1.5, 2.5})});
    // Nine floats reach the start of the third element: the elements lie at floats 0, 4 and 8.
    const std::vector<float> w = floats("weights", 9);
    EXPECT_EQ(w[0], 0.5f);
    EXPECT_EQ(w[4], 1.5f);
    EXPECT_EQ(w[8], 2.5f);
    const double flags = UniformArg("shader_get_uniform", 0, "flags");
    builtincall::CallArgs("shader_set_uniform_i_array", {flags, Reals({7, -3})});
    const std::vector<uint8_t> f = UniformBytes(0, "flags");
    int32_t i0 = 0, i1 = 0;
    std::memcpy(&i0, f.data(), 4);
    // The second element starts at byte 16, not 4, by the same array rule as the floats.
    std::memcpy(&i1, f.data() + 16, 4);
    EXPECT_EQ(i0, 7);
    EXPECT_EQ(i1, -3);
    // Matrix arrays: the length rounded down to whole matrices.
    const double transforms = UniformArg("shader_get_uniform", 0, "transforms");
    // 20 values hold one whole matrix of 16; the four left over must not reach the second matrix.
    std::vector<double> twenty(20);
    for (int i = 0; i < 20; ++i) twenty[static_cast<size_t>(i)] = i + 1;
    builtincall::CallArgs("shader_set_uniform_matrix_array", {transforms, Reals(twenty)});
    const std::vector<float> m = floats("transforms", 32);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[15], 16.0f);
    EXPECT_EQ(m[16], 0.0f) << "one matrix only";

    // Argument errors change nothing.
    const std::vector<float> before = floats("weights", 9);
    struct Bad {
        const char* name;
        Owned (*array)();
        const char* message;
    };
    // Fifteen values round down to no matrix at all and are refused just like an empty array.
    const Bad bad[] = {
        {"shader_set_uniform_f_array", [] { return Reals({}); }, "Illegal array count"},
        {"shader_set_uniform_i_array", [] { return Reals({}); }, "Illegal array count"},
        {"shader_set_uniform_matrix_array", [] { return Reals(std::vector<double>(15, 1.0)); }, "Illegal array count"},
        {"shader_set_uniform_f_array", [] { return valuetext::Real(3); }, "Illegal argument type"},
        {"shader_set_uniform_i_array", [] { return valuetext::Str("x"); }, "Illegal argument type"},
        {"shader_set_uniform_matrix_array", [] { return valuetext::Real(3); }, "Illegal argument type"},
    };
    for (const Bad& b : bad) EXPECT_EQ(builtincall::ErrorOfArgs(b.name, {weights, b.array()}), b.message) << b.name;
    EXPECT_EQ(floats("weights", 9), before);
    // No shader current: the setters do nothing.
    builtincall::Call("shader_reset", {});
    // The handle is still the one from before the reset; without a current shader it is neither
    // used nor reported.
    EXPECT_EQ(builtincall::ErrorOfArgs("shader_set_uniform_f", {tint, 1}), "<no error>");
    EXPECT_EQ(floats("tint", 4), (std::vector<float>{9, 8, 7, 6}));
}

// shader_set_uniform_i writes the values given (at most four) as integers truncated toward zero, NaN
// and numbers beyond the int32 range as its lowest; shader_set_uniform_matrix writes the current world
// matrix as one matrix.
TEST_F(ShaderChunkTest, IntegerUniformsAndTheWorldMatrix) {
    ASSERT_TRUE(Load(shaderchunk::Build({Good("a")}, {0})));
    builtincall::Call("shader_set", {0});
    const double picks = UniformArg("shader_get_uniform", 0, "picks");
    ASSERT_GE(picks, 0);
    auto ints = [&] {
        const std::vector<uint8_t> b = UniformBytes(0, "picks");
        std::vector<int32_t> v(4);
        std::memcpy(v.data(), b.data(), 16);
        return v;
    };
    struct Case {
        std::vector<double> values;
        std::vector<int32_t> picks;
    };
    // The order matters, as each case starts from what the one before it left: {7.9, -7.9} keeps
    // the 3 and 4 of the first. The range is judged after truncation, so 2147483647.5 becomes
    // INT32_MAX and -2147483648.9 INT32_MIN, while 2147483648.0 is out of range and gives
    // INT32_MIN.
    const Case cases[] = {
        {{1, -2, 3, 4}, {1, -2, 3, 4}},
        {{7.9, -7.9}, {7, -7, 3, 4}}, // two values write two
        {{9, 8, 7, 6, 5}, {9, 8, 7, 6}},
        {{NAN, 1e20, -1e20, 2147483647.5}, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX}},
        {{-2147483648.9, 2147483648.0}, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX}},
    };
    for (const Case& c : cases) {
        // The uniform's handle goes first, then the values.
        std::vector<double> args = {picks};
        args.insert(args.end(), c.values.begin(), c.values.end());
        builtincall::CallReals("shader_set_uniform_i", args);
        EXPECT_EQ(ints(), c.picks) << c.values.size() << " values from " << c.values[0];
    }

    float world[16];
    // A move, a turn and unequal scales make a matrix that differs from its transpose, so the
    // element order is tested too.
    Matrix_BuildTransform(world, 5, 6, 0, 0, 0, 30, 2, 3, 1);
    Matrix_Set(kMatrixWorld, world);
    const double transforms = UniformArg("shader_get_uniform", 0, "transforms");
    builtincall::Call("shader_set_uniform_matrix", {transforms});
    const std::vector<uint8_t> bytes = UniformBytes(0, "transforms");
    float sent[32];
    std::memcpy(sent, bytes.data(), sizeof sent);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sent[i], world[i]) << i;
    for (int i = 16; i < 32; ++i) EXPECT_EQ(sent[i], 0.0f) << "one matrix only: " << i;

    // No shader current: nothing is written.
    builtincall::Call("shader_reset", {});
    builtincall::Call("shader_set_uniform_i", {picks, 5, 5, 5, 5});
    // Differs from the matrix already sent, so a write without a current shader would show in the
    // comparison.
    Matrix_Identity(world);
    Matrix_Set(kMatrixWorld, world);
    builtincall::Call("shader_set_uniform_matrix", {transforms});
    EXPECT_EQ(ints(), (std::vector<int32_t>{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX}));
    EXPECT_EQ(UniformBytes(0, "transforms"), bytes);
}

TEST_F(ShaderChunkTest, TexelSizesAndStagesGoThroughTheTextureValue) {
    std::vector<uint32_t> pixels(256 * 4, 0xFFFFFFFFu);
    // The last argument is the size in bytes: 1024 pixels of 4 bytes, 4096.
    const int id = Texture_CreateFromPixels(256, 4, pixels.data(), pixels.size() * 4);
    ASSERT_GE(id, 0);
    struct Case {
        double value;
        double width, height;
    };
    // A texel is 1/256 wide and 1/4 high for the real texture. Values that name no texture, such
    // as -1 or the id after the only one created, give 1 for both.
    const Case cases[] = {{double(id), 0.00390625, 0.25}, {-1, 1, 1}, {double(id) + 1, 1, 1}, {123456789.0, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(builtincall::Real("texture_get_texel_width", {c.value}), c.width) << c.value;
        EXPECT_EQ(builtincall::Real("texture_get_texel_height", {c.value}), c.height) << c.value;
        for (int stage : {-1, 0, 3, 7, 8}) // stages outside 0..7 are ignored
            EXPECT_EQ(builtincall::ErrorOfArgs("texture_set_stage", {stage, c.value}), "<no error>");
    }
}

} // namespace
