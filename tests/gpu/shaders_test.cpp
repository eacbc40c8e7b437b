// Game shaders against the recording back end: building a GRShader from two blocks, uniform look-ups
// and packing, constant-buffer uploads, input layouts per format and device loss.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/shaders.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "tests/gpu/recording_backend.h"
#include "tests/gpu/shader_block_writer.h"
#include "tests/support/recording_console.h"

namespace {

// Vertex stage: buffer 0 "VsGlobals" (register 1, 64 bytes) with "offset" (float2 at 0) and "_scale"
// (float at 8), buffer 1 "VsMore" (register 0, 16 bytes); a sampler; inputs POSITION 0 and TEXCOORD 0.
// Pixel stage: buffer 0 "PsGlobals" (register 2, 48 bytes) with "pairs" (float2[3] at 0, 40 bytes) and
// "scale" (float at 40), and two variables that are dropped.
ShaderReflection VertexStage() {
    ShaderReflection r;
    r.kind = kShaderBlockKindGlsl;
    r.buffers = {{"VsGlobals", 1, 64}, {"VsMore", 0, 16}};
    r.variables = {{"offset", 0, 0, 8, 3, 2, 1, 0}, {"_scale", 0, 8, 4, 3, 1, 1, 0}, {"more", 1, 0, 16, 3, 4, 1, 0},
                   {"world", 0, 0, 64, 5, 4, 4, 0}};
    r.samplers = {{"vsTex", 3}};
    r.inputs = {{"POSITION", 0}, {"texcoord", 0}};
    r.code = "vertex text";
    return r;
}

ShaderReflection PixelStage() {
    ShaderReflection r;
    r.kind = kShaderBlockKindGlsl;
    r.buffers = {{"PsGlobals", 2, 48}};
    r.variables = {{"pairs[0]", 0, 0, 40, 3, 2, 1, 3},
                   {"scale", 0, 40, 4, 3, 1, 1, 0},
                   {"lost", 1, 0, 4, 3, 1, 1, 0},     // no pixel buffer 1: dropped
                   {"spills", 0, 40, 16, 3, 4, 1, 0}}; // passes the buffer's end: dropped
    r.samplers = {{"sampler__base", 0}, {"base", 5}};
    r.code = "pixel text";
    return r;
}

class ShadersTest : public ::testing::Test {
  protected:
    void SetUp() override { GR_Init(&backend, 64, 48, 0); }
    void TearDown() override {
        CurrentShader_Reset();
        GR_Shutdown();
        VertexFormat_FreeAll();
    }
    int Create(const ShaderReflection& vertex, const ShaderReflection& pixel) {
        const std::vector<uint8_t> v = WriteShaderBlock(vertex), p = WriteShaderBlock(pixel);
        return ShaderM_Create(v.data(), v.size(), p.data(), p.size());
    }
    // Creates the sample shader and makes it current.
    GRShader* Current(int kind = 0) {
        const int index = Create(VertexStage(), PixelStage());
        EXPECT_GE(index, 0);
        CurrentShader_Set(index, kind, -1);
        return GRShader_Get(index);
    }
    static std::vector<float> Floats(const GRShader* s, int buffer, size_t from, size_t count) {
        std::vector<float> out(count);
        std::memcpy(out.data(), s->buffers[static_cast<size_t>(buffer)].data.data() + from, count * 4);
        return out;
    }

    RecordingBackend backend;
};

TEST_F(ShadersTest, TablesComeFromBothBlocks) {
    const int index = Create(VertexStage(), PixelStage());
    ASSERT_GE(index, 0);
    const GRShader* s = GRShader_Get(index);
    ASSERT_EQ(s->buffers.size(), 3u);
    EXPECT_EQ(s->buffers[0].reg, 1u);
    EXPECT_EQ(s->buffers[2].reg, 2u);
    EXPECT_EQ(s->buffers[2].stage, GpuStage::Pixel);
    EXPECT_TRUE(s->buffers[2].dirty);
    EXPECT_EQ(s->buffers[2].data, std::vector<uint8_t>(48, 0));
    ASSERT_EQ(s->uniforms.size(), 6u);
    EXPECT_EQ(s->uniforms[4].name, "pairs");
    EXPECT_EQ(s->uniforms[4].buffer, 2); // past the two vertex buffers
    ASSERT_EQ(s->samplers.size(), 3u);
    EXPECT_EQ(s->samplers[0].stage, GpuStage::Vertex);
    ASSERT_EQ(s->inputs.size(), 2u);
    EXPECT_EQ(s->inputs[1].usage, kUsageTexCoord);
    // The back end got each stage's blocks and samplers with their registers.
    const RecordingBackend::Shader& vs = backend.shaders.at(s->vertexShader);
    EXPECT_EQ(vs.text, "vertex text");
    EXPECT_EQ(vs.blocks, (std::vector<std::pair<std::string, int>>{{"VsGlobals", 1}, {"VsMore", 0}}));
    EXPECT_EQ(backend.shaders.at(s->pixelShader).samplers.size(), 2u);
}

TEST_F(ShadersTest, CreationFailuresByStage) {
    ShaderReflection badText = VertexStage();
    badText.code = "FAIL";
    ShaderReflection otherKind = PixelStage();
    otherKind.kind = 0x44584243; // byte code of another target
    EXPECT_EQ(Create(badText, PixelStage()), -1);
    EXPECT_EQ(Create(VertexStage(), otherKind), -2);
    ShaderReflection badPixel = PixelStage();
    badPixel.code = "FAIL";
    const size_t shadersBefore = backend.shaders.size();
    EXPECT_EQ(Create(VertexStage(), badPixel), -2);
    EXPECT_EQ(backend.shaders.size(), shadersBefore); // the vertex shader made is released again
    const uint8_t shortBlock[10] = {};
    const std::vector<uint8_t> p = WriteShaderBlock(PixelStage());
    EXPECT_EQ(ShaderM_Create(shortBlock, sizeof shortBlock, p.data(), p.size()), -1);
    EXPECT_EQ(GRShader_Count(), 0);
    EXPECT_EQ(Create(VertexStage(), PixelStage()), 0);
}

TEST_F(ShadersTest, LookupsByNameInTableOrder) {
    const int index = Create(VertexStage(), PixelStage());
    struct Case {
        const char* name;
        int uniform;
    };
    // "scale" finds "_scale" (vertex, earlier in the table) before the exact "scale" of the pixel stage.
    const Case uniforms[] = {{"offset", 0}, {"scale", 1}, {"_scale", 1}, {"pairs", 4}, {"pairs[0]", -1},
                             {"lost", -1}, {"spills", -1}, {"Offset", -1}};
    for (const Case& c : uniforms) EXPECT_EQ(GRShader_GetUniform(index, c.name), c.uniform) << c.name;
    EXPECT_EQ(GRShader_GetUniform(index, nullptr), -1);
    EXPECT_EQ(GRShader_GetUniform(index + 1, "offset"), -1);
    EXPECT_EQ(GRShader_GetUniform(-1, "offset"), -1);
    EXPECT_EQ(GRShader_GetSamplerIndex(index, "vsTex"), 3);
    EXPECT_EQ(GRShader_GetSamplerIndex(index, "base"), 0); // "sampler__base" comes first
    EXPECT_EQ(GRShader_GetSamplerIndex(index, "none"), -1);
}

// A float2 array of three elements (40 bytes) takes one element per 16 bytes.
TEST_F(ShadersTest, ArraysOfFewerThanFourColumnsArePackedPerRegister) {
    GRShader* s = Current();
    const int pairs = GRShader_GetUniform(0, "pairs");
    const float six[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(Shader_SetUniformFArray(pairs, 6, six));
    EXPECT_EQ(Floats(s, 2, 0, 10), (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6}));
    // Five floats: two whole elements, the fifth float after the second element's slot; the sixth
    // keeps its value.
    const float five[5] = {10, 20, 30, 40, 50};
    ASSERT_TRUE(Shader_SetUniformFArray(pairs, 5, five));
    EXPECT_EQ(Floats(s, 2, 0, 10), (std::vector<float>{10, 20, 0, 0, 30, 40, 0, 0, 50, 6}));
    EXPECT_TRUE(s->buffers[2].dirty);

    struct Case {
        int n;
        const char* message;
    };
    const Case wrong[] = {{1, "Trying to set too little data for shader uniform pairs...\n"},
                          {8, "Trying to set too much data for shader uniform pairs...\n"}};
    for (const Case& c : wrong) {
        s->buffers[2].dirty = false;
        const std::vector<float> before = Floats(s, 2, 0, 12);
        CapturingConsole console;
        const float values[8] = {7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_TRUE(Shader_SetUniformFArray(pairs, c.n, values));
        EXPECT_EQ(console.pieces, std::vector<std::string>{c.message});
        EXPECT_EQ(Floats(s, 2, 0, 12), before);
        EXPECT_FALSE(s->buffers[2].dirty);
    }
}

TEST_F(ShadersTest, SettersWriteTheirValuesOrRefuse) {
    GRShader* s = Current();
    const double values[4] = {1.5, -2.75, 3, 4};
    ASSERT_TRUE(Shader_SetUniformF(0, 2, values)); // "offset", 8 bytes
    EXPECT_EQ(Floats(s, 0, 0, 3), (std::vector<float>{1.5f, -2.75f, 0}));
    ASSERT_TRUE(Shader_SetUniformI(2, 4, values)); // "more": truncated integers
    int32_t ints[4];
    std::memcpy(ints, s->buffers[1].data.data(), sizeof ints);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{1, -2, 3, 4}));
    // Only as much as the uniform holds is written.
    ASSERT_TRUE(Shader_SetUniformF(1, 4, values)); // "_scale", 4 bytes at 8
    EXPECT_EQ(Floats(s, 0, 8, 2), (std::vector<float>{1.5f, 0}));

    EXPECT_FALSE(Shader_SetUniformF(-1, 1, values));
    EXPECT_FALSE(Shader_SetUniformF(6, 1, values));
    CurrentShader_Set(7, 0, -1); // no such GRShader
    EXPECT_FALSE(Shader_SetUniformF(0, 1, values));
    CurrentShader_Reset();
    EXPECT_FALSE(Shader_SetUniformF(0, 1, values));
}

// A 4 x 4 matrix of type code 5 is stored transposed only for shaders of kind 1.
TEST_F(ShadersTest, MatricesAreTransposedForKindOne) {
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
    for (int kind : {0, 1}) {
        GRShader* s = Current(kind);
        const int world = GRShader_GetUniform(CurrentShader_Get().grShader, "world");
        ASSERT_TRUE(Shader_SetUniformMatrix(world, 1, m));
        const std::vector<float> stored = Floats(s, 0, 0, 16);
        EXPECT_EQ(stored[1], kind == 1 ? 4.0f : 1.0f) << kind;
        EXPECT_EQ(stored[4], kind == 1 ? 1.0f : 4.0f) << kind;
    }
}

TEST_F(ShadersTest, DirtyBuffersAreUploadedOnceAndAllAreBound) {
    GRShader* s = Current();
    GRShader_ApplyConstants(s);
    EXPECT_EQ(backend.writes.size(), 3u);
    EXPECT_EQ(backend.constantBindings.at({0, 1}), s->buffers[0].buffer);
    EXPECT_EQ(backend.constantBindings.at({0, 0}), s->buffers[1].buffer);
    EXPECT_EQ(backend.constantBindings.at({1, 2}), s->buffers[2].buffer);
    backend.writes.clear();
    GRShader_ApplyConstants(s);
    EXPECT_TRUE(backend.writes.empty());
    const double one[4] = {1, 0, 0, 0};
    Shader_SetUniformF(GRShader_GetUniform(0, "scale"), 1, one);
    GRShader_ApplyConstants(s);
    ASSERT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(backend.writes[0].buffer, s->buffers[0].buffer);
    EXPECT_EQ(backend.buffers.at(s->buffers[0].buffer).bytes[8 + 3], 0x3F); // 1.0f
}

// A user format without one of the shader's inputs gets no layout: reported once, and every draw with
// it is dropped without trying again.
TEST_F(ShadersTest, MissingInputIsReportedOnceAndDrawsAreDropped) {
    GRShader* s = Current();
    backend.inputs[s->vertexShader] = {"POSITION0", "TEXCOORD0"};
    ASSERT_EQ(VertexFormat_Begin(), VertexFormatResult::Ok);
    VertexFormat_Add(kVertexFloat3, kUsagePosition);
    VertexFormat_Add(kVertexColour, kUsageColour);
    int32_t format = 0;
    VertexFormat_End(&format);
    CapturingConsole console;
    backend.calls.clear();
    for (int i = 0; i < 2; ++i) {
        VertexBatch_Alloc(4, nullptr, format, 3);
        VertexBatch_Flush();
    }
    EXPECT_EQ(backend.Count("CreateInputLayout"), 1);
    const std::vector<std::string> expected = {
        "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n",
        "Draw failed due to invalid input layout\n", "Draw failed due to invalid input layout\n"};
    EXPECT_EQ(console.pieces, expected);
    EXPECT_TRUE(backend.draws.empty());
    // A format with both draws with the game shader's pair and a layout of the shader's inputs.
    VertexFormat_Begin();
    VertexFormat_Add(kVertexFloat2, kUsageTexCoord);
    VertexFormat_Add(kVertexFloat3, kUsagePosition);
    int32_t both = 0;
    VertexFormat_End(&both);
    VertexBatch_Alloc(4, nullptr, both, 3);
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].vs, s->vertexShader);
    EXPECT_EQ(backend.draws[0].ps, s->pixelShader);
    const RecordingBackend::Layout& layout = backend.layouts.at(backend.draws[0].layout);
    ASSERT_EQ(layout.elements.size(), 2u);
    EXPECT_EQ(layout.elements[0].semantic, "POSITION");
    EXPECT_EQ(layout.elements[0].offset, 8u);
    EXPECT_EQ(layout.elements[1].semantic, "TEXCOORD");
}

TEST_F(ShadersTest, UniformValuesSurviveADeviceLoss) {
    Current();
    const double values[4] = {0.25, 0.5, 0, 0};
    ASSERT_TRUE(Shader_SetUniformF(0, 2, values));
    GR_RecreateDevice();
    GRShader* s = GRShader_Get(0);
    ASSERT_NE(s->vertexShader, 0u);
    ASSERT_EQ(s->uniforms.size(), 6u);
    backend.writes.clear();
    GRShader_ApplyConstants(s);
    ASSERT_EQ(backend.writes.size(), 3u);
    std::vector<float> uploaded(2);
    std::memcpy(uploaded.data(), backend.buffers.at(s->buffers[0].buffer).bytes.data(), 8);
    EXPECT_EQ(uploaded, (std::vector<float>{0.25f, 0.5f}));
}

} // namespace
