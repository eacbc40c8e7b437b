// The vertex batch against the recording back end: when requests join, what each draw call carries,
// and how the ring of dynamic buffers is used frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/gpu/builtin_shaders.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/gpu/viewport.h"
#include "tests/gpu/recording_backend.h"
#include "tests/support/recording_console.h"

namespace {

class VertexBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GR_Init(&backend, 64, 48, 0);
        VertexBatch_Flush();
        backend.draws.clear();
        backend.writes.clear();
    }
    void TearDown() override {
        CurrentShader_Reset();
        GR_Shutdown();
        VertexFormat_FreeAll();
    }
    // n vertices of the format whose first four bytes are their number, counting on from `first`.
    void Put(int type, int32_t format, int n, GRTexture* texture = nullptr, int first = 0) {
        auto* p = static_cast<uint8_t*>(VertexBatch_Alloc(type, texture, format, n));
        ASSERT_NE(p, nullptr);
        const int stride = format & kVertexFormatUserBit ? static_cast<int>(VertexFormat_Find(format)->stride) : format;
        std::memset(p, 0, static_cast<size_t>(n) * stride);
        for (int i = 0; i < n; ++i) {
            const int32_t number = first + i;
            std::memcpy(p + static_cast<size_t>(i) * stride, &number, 4);
        }
    }
    // The vertex numbers a draw carried.
    static std::vector<int32_t> Numbers(const RecordingBackend::DrawCall& d) {
        std::vector<int32_t> out;
        for (int i = 0; i < d.count; ++i) {
            int32_t n;
            std::memcpy(&n, d.vertices.data() + static_cast<size_t>(i) * d.stride, 4);
            out.push_back(n);
        }
        return out;
    }
    const std::string& VertexText(const RecordingBackend::DrawCall& d) { return backend.shaders.at(d.vs).text; }
    int32_t UserFormat(std::initializer_list<std::pair<uint32_t, uint32_t>> elements) {
        EXPECT_EQ(VertexFormat_Begin(), VertexFormatResult::Ok);
        for (auto [type, usage] : elements) EXPECT_EQ(VertexFormat_Add(type, usage), VertexFormatResult::Ok);
        int32_t id = 0;
        EXPECT_EQ(VertexFormat_End(&id), VertexFormatResult::Ok);
        return id;
    }

    RecordingBackend backend;
};

TEST_F(VertexBatchTest, ListsJoinStripsAndFansDoNot) {
    GRTexture* other = GRTexture_Create(4, 4, 0, 0, 6);
    struct Case {
        const char* what;
        int type1, type2;
        int32_t format2;
        bool otherTexture, stateChange;
        size_t draws;
        GpuTopology topology;
    };
    const Case cases[] = {
        {"points", 1, 1, 16, false, false, 1, GpuTopology::PointList},
        {"lines", 2, 2, 16, false, false, 1, GpuTopology::LineList},
        {"line strips", 3, 3, 16, false, false, 2, GpuTopology::LineStrip},
        {"triangles", 4, 4, 16, false, false, 1, GpuTopology::TriangleList},
        {"triangle strips", 5, 5, 16, false, false, 2, GpuTopology::TriangleStrip},
        {"fans", 6, 6, 16, false, false, 2, GpuTopology::TriangleList},
        {"unknown types draw points", 9, 9, 16, false, false, 1, GpuTopology::PointList},
        {"type change", 4, 2, 16, false, false, 2, GpuTopology::TriangleList},
        {"format change", 4, 4, 24, false, false, 2, GpuTopology::TriangleList},
        {"texture change", 4, 4, 16, true, false, 2, GpuTopology::TriangleList},
        {"render state between", 4, 4, 16, false, true, 2, GpuTopology::TriangleList},
    };
    // The array grows first, so that no case overflows it.
    Put(4, 16, 64);
    for (const Case& c : cases) {
        VertexBatch_Flush();
        VertexBatch_EndFrame(); // each case starts a pass
        backend.draws.clear();
        Put(c.type1, 16, 3);
        if (c.stateChange) GPU_State().SetRenderState(12, GPU_State().GetRenderState(12) ^ 1);
        Put(c.type2, c.format2, 3, c.otherTexture ? other : nullptr, 3);
        VertexBatch_Flush();
        ASSERT_EQ(backend.draws.size(), c.draws) << c.what;
        EXPECT_EQ(backend.draws[0].topology, c.topology) << c.what;
        if (c.draws == 1) {
            EXPECT_EQ(Numbers(backend.draws[0]), (std::vector<int32_t>{0, 1, 2, 3, 4, 5})) << c.what;
        }
    }
    GRTexture_Free(other);
}

TEST_F(VertexBatchTest, FansBecomeTriangleLists) {
    Put(6, 16, 5);
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].topology, GpuTopology::TriangleList);
    EXPECT_EQ(Numbers(backend.draws[0]), (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    // Too few vertices for a triangle: nothing is drawn, the batch is emptied.
    for (int n : {0, 1, 2}) {
        Put(6, 16, n);
        VertexBatch_Flush();
        EXPECT_EQ(VertexBatch_PendingCount(), 0);
    }
    EXPECT_EQ(backend.draws.size(), 1u);
}

TEST_F(VertexBatchTest, UnreserveGivesBackUnwrittenVertices) {
    Put(4, 16, 9);
    VertexBatch_Unreserve(3);
    Put(4, 16, 3, nullptr, 6);
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(Numbers(backend.draws[0]), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// An overflowing request flushes the earlier vertices and reserves room for both, so the next requests
// join again; past the request limit only the request itself is reserved.
TEST_F(VertexBatchTest, OverflowReservesRoomForOldAndNew) {
    Put(4, 16, 100); // 1600 bytes: the array grows to 2048, 128 vertices
    Put(4, 16, 100, nullptr, 100);
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].count, 100);
    Put(4, 16, 100, nullptr, 200); // 200 of 256 now fit: joins
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_EQ(backend.draws[1].count, 200);
    EXPECT_EQ(Numbers(backend.draws[1]).back(), 299);

    backend.draws.clear();
    Put(4, 16, 16000);
    Put(4, 16, 1000); // 17000 would pass the limit: only 1000 reserved, the array keeps its size
    Put(4, 16, 1000);
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_EQ(backend.draws[0].count, 16000);
    EXPECT_EQ(backend.draws[1].count, 2000);
    EXPECT_EQ(VertexBatch_Stats().mostPending, 16000);
}

// Ring buffers hold 0x90000 bytes (36864 vertices of 16 bytes). A frame fills buffer A front to back,
// overflows into a new buffer B, and only the next frame may reuse A, from its start with a discard.
TEST_F(VertexBatchTest, RingBuffersAreReusedOnlyInALaterFrame) {
    auto draw = [&](int n) {
        Put(5, 16, n);
        VertexBatch_Flush();
        return backend.writes.back();
    };
    const RecordingBackend::Write a0 = draw(16384);
    const RecordingBackend::Write a1 = draw(16384);
    EXPECT_EQ(a1.buffer, a0.buffer);
    EXPECT_TRUE(a0.discard);
    EXPECT_EQ(a1.offset, 16384u * 16);
    EXPECT_FALSE(a1.discard);
    const RecordingBackend::Write b0 = draw(16384); // A is full and was written this frame
    EXPECT_NE(b0.buffer, a0.buffer);
    EXPECT_EQ(b0.offset, 0u);
    EXPECT_EQ(backend.buffers.at(b0.buffer).kind, GpuBufferKind::DynamicVertex);
    EXPECT_EQ(backend.buffers.at(b0.buffer).bytes.size(), 0x90000u);
    VertexBatch_EndFrame();
    const RecordingBackend::Write b1 = draw(16384); // B still has room
    EXPECT_EQ(b1.buffer, b0.buffer);
    EXPECT_EQ(b1.offset, 16384u * 16);
    const RecordingBackend::Write a2 = draw(16384); // B is full; A's last use was a frame ago
    EXPECT_EQ(a2.buffer, a0.buffer);
    EXPECT_EQ(a2.offset, 0u);
    EXPECT_TRUE(a2.discard);
    EXPECT_EQ(VertexBatch_RingBuffer(2), nullptr);
    // A request larger than a ring buffer gets a buffer of its own size.
    Put(4, 36, 16384);
    VertexBatch_Flush();
    ASSERT_NE(VertexBatch_RingBuffer(2), nullptr);
    EXPECT_EQ(VertexBatch_RingBuffer(2)->capacity, 16384u * 36);
}

TEST_F(VertexBatchTest, FlushWithNothingPendingStillSendsStateChanges) {
    GPU_State().SetRenderState(12, GPU_State().GetRenderState(12) ^ 1);
    ASSERT_NE(GPU_State().AnyDirty(), 0u);
    VertexBatch_Flush();
    EXPECT_EQ(GPU_State().AnyDirty(), 0u);
    EXPECT_TRUE(backend.draws.empty());
}

TEST_F(VertexBatchTest, MatrixChangesAndTargetChangesFlushFirst) {
    Put(4, 16, 3);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Matrix_Set(kMatrixWorld, identity);
    EXPECT_EQ(backend.draws.size(), 1u);
    Put(4, 16, 3);
    GRTexture* target = GRTexture_Create(8, 8, 0, kTextureRenderTarget, 6);
    RenderTarget_PushLevel();
    RenderTarget_Set(0, target);
    EXPECT_EQ(backend.draws.size(), 2u);
    Put(4, 16, 3);
    RenderTarget_PopLevel();
    EXPECT_EQ(backend.draws.size(), 3u);
    GRTexture_Free(target);
}

// Which built-in pair and which layout a format draws with, without a game shader.
TEST_F(VertexBatchTest, BuiltinPairsByFormat) {
    const int32_t coloured = UserFormat({{kVertexFloat3, kUsagePosition}, {kVertexColour, kUsageColour}});
    const int32_t textured = UserFormat({{kVertexFloat3, kUsagePosition},
                                         {kVertexColour, kUsageColour},
                                         {kVertexFloat2, kUsageTexCoord},
                                         {kVertexFloat2, kUsageTexCoord}});
    const int32_t lit = UserFormat({{kVertexFloat3, kUsagePosition},
                                    {kVertexFloat3, kUsageNormal},
                                    {kVertexColour, kUsageColour},
                                    {kVertexFloat2, kUsageTexCoord}});
    const int32_t odd = UserFormat({{kVertexFloat2, kUsagePosition},
                                    {kVertexFloat3, kUsageNormal},
                                    {kVertexColour, kUsageColour}});
    struct Case {
        int32_t format;
        bool lighting;
        const char* vertex;
        std::vector<std::pair<std::string, uint32_t>> elements; // semantic and offset
    };
    const Case cases[] = {
        {16, true, kColourShaderVertex, {{"POSITION", 0}, {"COLOR", 12}}},
        {24, true, kTextureShaderVertex, {{"POSITION", 12}, {"COLOR", 8}, {"TEXCOORD", 0}}},
        {36, true, kLitShaderVertex, {{"POSITION", 0}, {"NORMAL", 12}, {"COLOR", 24}, {"TEXCOORD", 28}}},
        {36, false, kNormalShaderVertex, {{"POSITION", 0}, {"NORMAL", 12}, {"COLOR", 24}, {"TEXCOORD", 28}}},
        {20, true, kColourShaderVertex, {{"POSITION", 0}, {"NORMAL", 12}, {"COLOR", 24}, {"TEXCOORD", 28}}},
        {coloured, true, kColourShaderVertex, {{"POSITION", 0}, {"COLOR", 12}}},
        // The first of two texture coordinates is TEXCOORD 0.
        {textured, true, kTextureShaderVertex, {{"POSITION", 0}, {"COLOR", 12}, {"TEXCOORD", 16}}},
        {lit, true, kLitShaderVertex, {{"POSITION", 0}, {"NORMAL", 12}, {"COLOR", 24}, {"TEXCOORD", 28}}},
        {lit, false, kNormalShaderVertex, {{"POSITION", 0}, {"NORMAL", 12}, {"COLOR", 24}, {"TEXCOORD", 28}}},
        // No pair of its own: the colour pair, fed from the format's own position and colour.
        {odd, true, kColourShaderVertex, {{"POSITION", 0}, {"COLOR", 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << " lighting " << c.lighting);
        GPU_State().SetRenderState(21, c.lighting ? 1 : 0);
        VertexBatch_EndFrame(); // each case starts a pass
        backend.draws.clear();
        Put(4, c.format, 3);
        VertexBatch_Flush();
        ASSERT_EQ(backend.draws.size(), 1u);
        const RecordingBackend::DrawCall& d = backend.draws[0];
        const std::string full = c.vertex;
        const std::string plain = full == kLitShaderVertex      ? full
                                  : full == kColourShaderVertex ? kColourShaderVertexPlain
                                                                : kTextureShaderVertexPlain;
        EXPECT_EQ(VertexText(d), plain);
        const RecordingBackend::Layout& layout = backend.layouts.at(d.layout);
        ASSERT_EQ(layout.elements.size(), c.elements.size());
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(layout.elements[i].semantic, c.elements[i].first) << i;
            EXPECT_EQ(layout.elements[i].offset, c.elements[i].second) << i;
            EXPECT_EQ(layout.elements[i].index, 0u) << i;
        }
        // With the alpha test and fog off, the plain shaders (the lit pair keeps its vertex shader); with
        // the alpha test on (and vertices whose alpha of 0 fails it), the tested pixel shader after the
        // plain vertex shader; with fog on, the full pair.
        const bool coloured = c.vertex == kColourShaderVertex;
        const bool texture = c.format == 24 || c.format == textured; // the texture pair (the normal one shares its vertex text)
        EXPECT_EQ(backend.shaders.at(d.ps).text, coloured ? kColourShaderPixelPlain
                                                 : texture ? kTextureShaderPixelPlain
                                                           : kTexturedShaderPixelPlain);
        struct StateCase {
            int state;
            const char* pixel;
            const std::string& vertex;
        };
        const StateCase states[] = {
            {5, coloured ? kColourShaderPixelTest : texture ? kTextureShaderPixelTest : kTexturedShaderPixelTest, plain},
            {13, coloured ? kColourShaderPixel : texture ? kTextureShaderPixel : kTexturedShaderPixel, full},
        };
        for (const StateCase& sc : states) {
            SCOPED_TRACE(testing::Message() << "render state " << sc.state << " on");
            GPU_State().SetRenderState(sc.state, 1);
            VertexBatch_EndFrame();
            backend.draws.clear();
            Put(4, c.format, 3);
            VertexBatch_Flush();
            ASSERT_EQ(backend.draws.size(), 1u);
            EXPECT_EQ(backend.shaders.at(backend.draws[0].ps).text, sc.pixel);
            EXPECT_EQ(VertexText(backend.draws[0]), sc.vertex);
            GPU_State().SetRenderState(sc.state, 0);
            VertexBatch_Flush();
        }
    }
}

// With the alpha test on, a draw none of whose pixels can fail it (the white texture or none, and every
// vertex's alpha above the reference) is drawn without the test; any other keeps it, and fog keeps the
// full pair.
TEST_F(VertexBatchTest, AlphaTestLeftOutWhereNoPixelCanFail) {
    GRTexture* other = GRTexture_Create(4, 4, 0, 0, 6);
    const int32_t user = UserFormat({{kVertexFloat3, kUsagePosition}, {kVertexColour, kUsageColour}});
    struct Case {
        const char* what;
        int32_t format;
        GRTexture* texture;
        uint8_t lowest; // the alpha of the last vertex; the others have 255
        int32_t reference;
        bool fog;
        const char* pixel;
    };
    const Case cases[] = {
        {"coloured, above", 16, nullptr, 129, 128, false, kColourShaderPixelPlain},
        {"coloured, at the reference", 16, nullptr, 128, 128, false, kColourShaderPixelTest},
        {"textured, white texture", 24, Texture_White(), 129, 128, false, kTextureShaderPixelPlain},
        {"textured, other texture", 24, other, 255, 128, false, kTextureShaderPixelTest},
        {"textured, below", 24, nullptr, 0, 128, false, kTextureShaderPixelTest},
        {"lit, above", 36, nullptr, 1, 0, false, kTexturedShaderPixelPlain},
        {"lit, at the reference", 36, nullptr, 0, 0, false, kTexturedShaderPixelTest},
        {"reference 255", 16, nullptr, 255, 255, false, kColourShaderPixelTest},
        {"negative reference", 16, nullptr, 0, -1, false, kColourShaderPixelPlain},
        {"user format", user, nullptr, 255, 128, false, kColourShaderPixelTest},
        {"fog", 16, nullptr, 255, 128, true, kColourShaderPixel},
    };
    GPU_State().SetRenderState(21, 0);
    GPU_State().SetRenderState(5, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GPU_State().SetRenderState(10, static_cast<uint32_t>(c.reference));
        GPU_State().SetRenderState(13, c.fog ? 1 : 0);
        VertexBatch_Flush();
        VertexBatch_EndFrame(); // each case starts a pass
        backend.draws.clear();
        const int stride = c.format & kVertexFormatUserBit ? 16 : c.format;
        const size_t alpha = c.format == 24 ? 11 : c.format == 36 ? 27 : 15;
        auto* p = static_cast<uint8_t*>(VertexBatch_Alloc(4, c.texture, c.format, 3));
        std::memset(p, 0, static_cast<size_t>(3 * stride));
        for (int i = 0; i < 3; ++i) p[static_cast<size_t>(i * stride) + alpha] = i == 2 ? c.lowest : 255;
        VertexBatch_Flush();
        ASSERT_EQ(backend.draws.size(), 1u);
        EXPECT_EQ(backend.shaders.at(backend.draws[0].ps).text, c.pixel);
    }
    GPU_State().SetRenderState(13, 0);
    GPU_State().SetRenderState(5, 0);
    VertexBatch_Flush();
    GRTexture_Free(other);
}

// Under a blend that keeps pixels of alpha 1 as they are, a draw all of whose pixels have alpha 1 (the
// white texture or none, every vertex's alpha 255, no game shader) is drawn with blending off, and the
// blend goes back on after it; any other draw is blended.
TEST_F(VertexBatchTest, BlendLeftOutForOpaqueDraws) {
    GRTexture* other = GRTexture_Create(4, 4, 0, 0, 6);
    struct Case {
        const char* what;
        int32_t format;
        GRTexture* texture;
        uint8_t lowest; // the alpha of the last vertex; the others have 255
        int src, dst;   // the colour factors (the alpha factors: one and zero)
        bool gameShader;
        bool blended;
    };
    const Case cases[] = {
        {"coloured, opaque", 16, nullptr, 255, 5, 6, false, false},
        {"coloured, one vertex translucent", 16, nullptr, 254, 5, 6, false, true},
        {"textured, white texture", 24, Texture_White(), 255, 5, 6, false, false},
        {"textured, other texture", 24, other, 255, 5, 6, false, true},
        {"lit, opaque", 36, nullptr, 255, 5, 6, false, false},
        {"one and zero", 16, nullptr, 255, 2, 1, false, false},
        {"additive", 16, nullptr, 255, 5, 2, false, true},
        {"destination colour", 16, nullptr, 255, 9, 1, false, true},
        {"game shader", 16, nullptr, 255, 5, 6, true, true},
    };
    GPU_State().SetRenderState(12, 1);
    GPU_State().SetRenderState(34, 2);
    GPU_State().SetRenderState(35, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GPU_State().SetRenderState(6, static_cast<uint32_t>(c.src));
        GPU_State().SetRenderState(7, static_cast<uint32_t>(c.dst));
        if (c.gameShader) CurrentShader_Set(-1, 0, 0);
        VertexBatch_Flush();
        VertexBatch_EndFrame(); // each case starts a pass
        backend.draws.clear();
        const size_t from = backend.calls.size();
        const size_t alpha = c.format == 24 ? 11 : c.format == 36 ? 27 : 15;
        auto* p = static_cast<uint8_t*>(VertexBatch_Alloc(4, c.texture, c.format, 3));
        std::memset(p, 0, static_cast<size_t>(3 * c.format));
        for (int i = 0; i < 3; ++i) p[static_cast<size_t>(i * c.format) + alpha] = i == 2 ? c.lowest : 255;
        VertexBatch_Flush();
        CurrentShader_Reset();
        ASSERT_EQ(backend.draws.size(), 1u);
        // The blend in force at the draw: the last one applied before it.
        const auto draw = std::find(backend.calls.begin() + static_cast<std::ptrdiff_t>(from), backend.calls.end(), "Draw");
        const auto before = std::count(backend.calls.begin(), draw, "Blend");
        ASSERT_GT(before, 0);
        const GpuBlendDesc& atDraw = backend.blends[static_cast<size_t>(before - 1)];
        EXPECT_EQ(atDraw.enable, c.blended);
        EXPECT_EQ(atDraw.srcColour, c.src);
        EXPECT_EQ(atDraw.dstColour, c.dst);
        EXPECT_TRUE(backend.blends.back().enable) << "blending is back on after the draw";
    }
    GPU_State().SetRenderState(12, 0);
    VertexBatch_Flush();
    GRTexture_Free(other);
}

// Untextured vertices join textured ones once a pass has drawn with the textured pair: they go in the
// textured format (position and colour where that format holds them, both texture coordinates
// kUntexturedCoordinate) and take the texture of the textured vertices they join; alone they leave the
// stage's texture bound unless it is a render target. A pass starts untextured vertices afresh in their
// own format, and a game shader always gets them as written.
TEST_F(VertexBatchTest, UntexturedVerticesJoinTexturedOnesOnceAPassHasThem) {
    GRTexture* other = GRTexture_Create(4, 4, 0, 0, 6);
    GRTexture* target = GRTexture_Create(8, 8, 0, kTextureRenderTarget, 6);
    auto coloured = [&](int type, int n, uint8_t mark) {
        auto* p = static_cast<uint8_t*>(VertexBatch_Alloc(type, nullptr, 16, n));
        for (int i = 0; i < n; ++i) {
            const float xyz[3] = {1.0f + i, 2.0f, 3.0f};
            const uint8_t colour[4] = {mark, 0, 0, 255};
            std::memcpy(p + 16 * i, xyz, 12);
            std::memcpy(p + 16 * i + 12, colour, 4);
        }
    };
    Put(4, 16, 64); // the array grows first, so that no request below overflows it
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].stride, 16) << "a pass starts untextured vertices in their own format";

    backend.draws.clear();
    Put(4, 24, 3, other);
    coloured(4, 3, 7);
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    const RecordingBackend::DrawCall& joined = backend.draws[0];
    EXPECT_EQ(joined.stride, 24);
    ASSERT_EQ(joined.count, 6);
    for (int i = 3; i < 6; ++i) {
        float v[5];
        std::memcpy(&v[0], joined.vertices.data() + 24 * i, 8);
        std::memcpy(&v[2], joined.vertices.data() + 24 * i + 12, 12);
        EXPECT_EQ(v[0], kUntexturedCoordinate);
        EXPECT_EQ(v[1], kUntexturedCoordinate);
        EXPECT_EQ(v[2], 1.0f + (i - 3));
        EXPECT_EQ(v[3], 2.0f);
        EXPECT_EQ(v[4], 3.0f);
        EXPECT_EQ(joined.vertices[24 * i + 8], 7);
        EXPECT_EQ(joined.vertices[24 * i + 11], 255);
    }
    EXPECT_EQ(Texture_StageTexture(0), other);

    // Untextured first, then textured vertices of a texture joining them.
    backend.draws.clear();
    coloured(2, 2, 1);
    Put(2, 24, 2, other);
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].count, 4);

    // Alone, they keep the stage's texture...
    const int binds = Texture_BindCount();
    coloured(2, 2, 1);
    VertexBatch_Flush();
    EXPECT_EQ(Texture_StageTexture(0), other);
    EXPECT_EQ(Texture_BindCount(), binds);
    // ...but not a render target's.
    Put(4, 24, 3, target);
    VertexBatch_Flush();
    ASSERT_EQ(Texture_StageTexture(0), target);
    coloured(2, 2, 1);
    VertexBatch_Flush();
    EXPECT_NE(Texture_StageTexture(0), target);

    // Requests written short give back the right vertices.
    backend.draws.clear();
    coloured(4, 6, 9);
    VertexBatch_Unreserve(3);
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].count, 3);
    EXPECT_EQ(backend.draws[0].vertices[24 * 2 + 8], 9);

    // A game shader gets them as written.
    CurrentShader_Set(-1, 0, 0);
    backend.draws.clear();
    Put(4, 16, 3);
    VertexBatch_Flush();
    CurrentShader_Reset();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].stride, 16);

    VertexBatch_EndFrame();
    backend.draws.clear();
    Put(4, 16, 3);
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.draws[0].stride, 16) << "the next pass starts afresh";
    GRTexture_Free(target);
    GRTexture_Free(other);
}

// A draw that could leave out the alpha test or blending with the same pixels does so at the start of a
// pass, or after a draw that left them out too; after one that kept them it keeps them as well, so
// that the driver's state does not change between the two. A change of targets starts a pass.
TEST_F(VertexBatchTest, ShortcutsThatWouldChangeTheDriversStateWaitForANewPass) {
    GRTexture* other = GRTexture_Create(4, 4, 0, 0, 6);
    GRTexture* target = GRTexture_Create(8, 8, 0, kTextureRenderTarget, 6);
    GPU_State().SetRenderState(21, 0);
    GPU_State().SetRenderState(5, 1);   // alpha test, reference 128
    GPU_State().SetRenderState(10, 128);
    GPU_State().SetRenderState(12, 1);  // blending by the source alpha
    GPU_State().SetRenderState(6, 5);
    GPU_State().SetRenderState(7, 6);
    GPU_State().SetRenderState(34, 2);
    GPU_State().SetRenderState(35, 1);
    auto opaque = [&](GRTexture* texture) {
        const int32_t format = texture ? 24 : 16;
        auto* p = static_cast<uint8_t*>(VertexBatch_Alloc(4, texture, format, 3));
        std::memset(p, 0, static_cast<size_t>(3 * format));
        for (int i = 0; i < 3; ++i) p[i * format + (texture ? 11 : 15)] = 255; // alpha 255
        VertexBatch_Flush();
    };
    // The pixel shader and the blending at the last draw.
    auto last = [&]() {
        const RecordingBackend::DrawCall& d = backend.draws.back();
        const auto draw = std::find(backend.calls.rbegin(), backend.calls.rend(), "Draw");
        const auto blendsAfter = std::count(backend.calls.rbegin(), draw, "Blend");
        const auto blends = static_cast<std::ptrdiff_t>(backend.blends.size()) - blendsAfter;
        const bool blended = blends > 0 && backend.blends[static_cast<size_t>(blends - 1)].enable;
        return std::pair{backend.shaders.at(d.ps).text, blended};
    };
    VertexBatch_EndFrame();
    opaque(nullptr);
    EXPECT_EQ(last(), (std::pair{std::string(kColourShaderPixelPlain), false})) << "at the start of a pass";
    opaque(other);
    EXPECT_EQ(last(), (std::pair{std::string(kTextureShaderPixelTest), true})) << "a texture keeps both";
    opaque(nullptr);
    EXPECT_EQ(last(), (std::pair{std::string(kTextureShaderPixelTest), true})) << "after a draw that kept them";
    RenderTarget_PushLevel();
    RenderTarget_Set(0, target);
    opaque(nullptr);
    EXPECT_EQ(last(), (std::pair{std::string(kColourShaderPixelPlain), false})) << "after a change of targets";
    opaque(nullptr);
    EXPECT_EQ(last(), (std::pair{std::string(kColourShaderPixelPlain), false})) << "after a draw that left them out";
    RenderTarget_PopLevel();
    for (const auto& [state, value] : {std::pair{5, 0}, {12, 0}, {6, 2}, {7, 1}})
        GPU_State().SetRenderState(state, static_cast<uint32_t>(value));
    VertexBatch_Flush();
    GRTexture_Free(target);
    GRTexture_Free(other);
}

// A large draw with a vertex outside the clip volume goes as several draw calls of whole primitives, in
// order; one wholly inside, a small one, points, strips and a game shader's draw go whole. Triangles
// are cut only past the reach the back end gives them; lines at the clip volume's edge whatever it is.
TEST_F(VertexBatchTest, LargeDrawsReachingOutsideTheClipVolumeGoInPieces) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Matrix_Set(kMatrixWorld, identity);
    Matrix_Set(kMatrixView, identity);
    Matrix_Set(kMatrixProjection, identity); // clip space is the positions themselves
    GR_SetViewportScissor(0, 0, 64, 48);      // the rectangle the back end is asked about
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int type;
        int32_t format;
        int count;
        int outside;   // the vertex placed outside, or -1
        float x;       // its x
        bool gameShader;
        int perPiece;  // vertices per draw call but the last; 0: one draw call
        float reach = 1.0f; // the back end's reach for triangles
    };
    const Case cases[] = {
        {"triangles inside", 4, 16, 3000, -1, 0.0f, false, 0},
        {"triangles, one vertex outside", 4, 16, 3000, 1700, 1.5f, false, 510},
        {"triangles on the boundary", 4, 16, 3000, 5, 1.0f, false, 0},
        {"triangles, textured vertex", 4, 24, 3000, 2999, -2.0f, false, 510},
        {"triangles, a NaN", 4, 16, 3000, 0, nan, false, 510},
        {"lines, one vertex outside", 2, 16, 2000, 3, 7.0f, false, 512},
        {"few triangles", 4, 16, 510, 3, 7.0f, false, 0},
        {"points", 1, 16, 2000, 3, 7.0f, false, 0},
        {"game shader", 4, 16, 3000, 3, 7.0f, true, 0},
        {"triangles within the back end's reach", 4, 16, 3000, 1700, -1.5f, false, 0, 2.0f},
        {"triangles past the back end's reach", 4, 16, 3000, 1700, 2.5f, false, 510, 2.0f},
        {"lines within the triangles' reach", 2, 16, 2000, 3, 1.5f, false, 512, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.gameShader) CurrentShader_Set(-1, 0, 0);
        backend.triangleReach = c.reach;
        VertexBatch_Flush();
        VertexBatch_EndFrame(); // each case starts a pass
        backend.draws.clear();
        const int position = c.format == 24 ? 12 : 0;
        auto* p = static_cast<uint8_t*>(VertexBatch_Alloc(c.type, nullptr, c.format, c.count));
        std::memset(p, 0, static_cast<size_t>(c.count) * c.format);
        for (int i = 0; i < c.count; ++i) {
            const float xyz[3] = {i == c.outside ? c.x : 0.5f, -0.5f, 0.0f};
            std::memcpy(p + static_cast<size_t>(i) * c.format + position, xyz, sizeof xyz);
            p[static_cast<size_t>(i) * c.format + (c.format == 24 ? 0 : 12)] = static_cast<uint8_t>(i);
        }
        VertexBatch_Flush();
        CurrentShader_Reset();
        const size_t calls = c.perPiece ? static_cast<size_t>((c.count + c.perPiece - 1) / c.perPiece) : 1;
        ASSERT_EQ(backend.draws.size(), calls);
        std::vector<uint8_t> drawn;
        for (size_t d = 0; d < calls; ++d) {
            const RecordingBackend::DrawCall& call = backend.draws[d];
            EXPECT_EQ(call.count, d + 1 < calls ? (c.perPiece ? c.perPiece : c.count)
                                                : c.count - static_cast<int>(d) * c.perPiece);
            drawn.insert(drawn.end(), call.vertices.begin(), call.vertices.end());
        }
        // The pieces carry every vertex once, in order.
        ASSERT_EQ(drawn.size(), static_cast<size_t>(c.count) * c.format);
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(drawn[static_cast<size_t>(i) * c.format + (c.format == 24 ? 0 : 12)], static_cast<uint8_t>(i));
    }
}

// Under a turned projection the box round a draw's vertices reaches outside the clip volume while none
// of them does: the draw goes whole; with one vertex moved out past a corner, in pieces.
TEST_F(VertexBatchTest, ALargeDrawWhoseBoxAloneReachesOutsideGoesWhole) {
    // Turned by 45 degrees (and grown): the diamond |x| + |y| <= 1 becomes the clip square.
    const float turned[16] = {1, 1, 0, 0, -1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Matrix_Set(kMatrixWorld, identity);
    Matrix_Set(kMatrixView, identity);
    Matrix_Set(kMatrixProjection, turned);
    GR_SetViewportScissor(0, 0, 64, 48);
    backend.triangleReach = 1.0f;
    for (const bool oneOut : {false, true}) {
        SCOPED_TRACE(oneOut ? "one vertex out" : "all inside");
        VertexBatch_Flush();
        VertexBatch_EndFrame();
        backend.draws.clear();
        constexpr int kCount = 3000;
        auto* p = static_cast<uint8_t*>(VertexBatch_Alloc(4, nullptr, 16, kCount));
        std::memset(p, 0, static_cast<size_t>(kCount) * 16);
        // The diamond's four tips in turn (the box is the square of side 2 round them), one of them
        // pushed out along its axis.
        const float tips[4][2] = {{0.95f, 0}, {0, 0.95f}, {-0.95f, 0}, {0, -0.95f}};
        for (int i = 0; i < kCount; ++i) {
            float xyz[3] = {tips[i % 4][0], tips[i % 4][1], 0.0f};
            if (oneOut && i == 1701) xyz[1] = 1.2f;
            std::memcpy(p + static_cast<size_t>(i) * 16, xyz, sizeof xyz);
        }
        VertexBatch_Flush();
        EXPECT_EQ(backend.draws.size(), oneOut ? 6u : 1u);
    }
}

// A small draw of triangles with the built-in shaders whose vertices all lie inside the clip volume is
// marked so for the back end; one reaching outside, lines, a large draw and a game shader's are not.
TEST_F(VertexBatchTest, SmallTriangleDrawsInsideTheClipVolumeAreMarkedSo) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Matrix_Set(kMatrixWorld, identity);
    Matrix_Set(kMatrixView, identity);
    Matrix_Set(kMatrixProjection, identity); // clip space is the positions themselves
    const struct {
        const char* what;
        int type, count;
        float x; // of the last vertex; the others at 0.5
        bool gameShader;
        bool marked;
    } cases[] = {
        {"triangles inside", 4, 6, 0.9f, false, true},
        {"triangles on the boundary", 4, 6, 1.0f, false, true},
        {"triangles reaching outside", 4, 6, 1.1f, false, false},
        {"lines inside", 2, 6, 0.9f, false, false},
        {"a large draw inside", 4, 600, 0.9f, false, false},
        {"a game shader's triangles", 4, 6, 0.9f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.gameShader) CurrentShader_Set(-1, 0, 0);
        VertexBatch_Flush();
        backend.draws.clear();
        auto* p = static_cast<uint8_t*>(VertexBatch_Alloc(c.type, nullptr, 16, c.count));
        std::memset(p, 0, static_cast<size_t>(c.count) * 16);
        for (int i = 0; i < c.count; ++i) {
            const float xyz[3] = {i == c.count - 1 ? c.x : 0.5f, -0.5f, 0.0f};
            std::memcpy(p + static_cast<size_t>(i) * 16, xyz, sizeof xyz);
        }
        VertexBatch_Flush();
        CurrentShader_Reset();
        ASSERT_FALSE(backend.draws.empty());
        for (const RecordingBackend::DrawCall& d : backend.draws) EXPECT_EQ(d.inside, c.marked);
    }
}

TEST_F(VertexBatchTest, UnknownUserFormatIsReportedAndNotDrawn) {
    CapturingConsole console;
    Put(4, 16, 3);
    VertexBatch_Alloc(4, nullptr, kVertexFormatUserBit | 0x63, 4);
    VertexBatch_Flush();
    EXPECT_EQ(backend.draws.size(), 1u);
    const std::vector<std::string> expected = {"Invalid vertex format: 0x1000063\n", "Invalid vertex format: 0x1000063\n",
                                               "Draw failed due to invalid input layout\n"};
    EXPECT_EQ(console.pieces, expected);
}

// A game shader that did not build draws with the colour pair and the format-36 layout.
TEST_F(VertexBatchTest, GameShaderWithoutAPairFallsBackToTheColourShader) {
    CurrentShader_Set(-1, 0, -1);
    Put(4, 24, 3);
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(VertexText(backend.draws[0]), kColourShaderVertex);
    EXPECT_EQ(backend.layouts.at(backend.draws[0].layout).elements.size(), 4u);
}

TEST_F(VertexBatchTest, StatisticsCountRequestsDrawsAndFrames) {
    Put(4, 16, 16); // a frame of 16 vertices, which also grows the array past what follows
    VertexBatch_Flush();
    VertexBatch_EndFrame();
    VertexBatch_ResetFrameCounts();
    Put(4, 16, 6);
    Put(4, 16, 3);
    Put(5, 16, 4);
    VertexBatch_Flush();
    EXPECT_EQ(VertexBatch_Stats().requests, 3);
    EXPECT_EQ(VertexBatch_Stats().drawCalls, 2);
    EXPECT_EQ(VertexBatch_Stats().verticesThisFrame, 13);
    const uint64_t frame = VertexBatch_FrameNumber();
    VertexBatch_EndFrame();
    EXPECT_EQ(VertexBatch_FrameNumber(), frame + 1);
    EXPECT_EQ(VertexBatch_Stats().verticesThisFrame, 0);
    EXPECT_EQ(VertexBatch_Stats().mostVerticesInAFrame, 16);
    Put(4, 16, 20);
    VertexBatch_Flush();
    VertexBatch_EndFrame();
    EXPECT_EQ(VertexBatch_Stats().mostVerticesInAFrame, 20);
}

// A frozen buffer is drawn directly, after the batch's own vertices.
TEST_F(VertexBatchTest, PreparedBuffersAreDrawnDirectly) {
    GRVertexBuffer frozen;
    frozen.Create(16, 4, 0);
    ASSERT_NE(frozen.buffer, 0u);
    EXPECT_EQ(frozen.capacity, 64u);
    EXPECT_EQ(backend.buffers.at(frozen.buffer).kind, GpuBufferKind::DefaultVertex);
    std::vector<uint8_t> bytes(100, 0xAB);
    frozen.Upload(bytes.data(), bytes.size()); // only what fits
    EXPECT_EQ(backend.writes.back().bytes, 64u);

    VertexBatch_DrawBuffer(4, 3, 0, 16, nullptr, nullptr); // nothing
    EXPECT_TRUE(backend.draws.empty());
    GRTexture* texture = GRTexture_Create(4, 4, 0, 0, 6);
    Put(4, 16, 3);
    const int drawCalls = VertexBatch_Stats().drawCalls;
    VertexBatch_DrawBuffer(5, 4, 0, 16, texture, &frozen);
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_NE(backend.draws[0].buffer, frozen.buffer);
    EXPECT_EQ(backend.draws[1].buffer, frozen.buffer);
    EXPECT_EQ(backend.draws[1].topology, GpuTopology::TriangleStrip);
    EXPECT_EQ(backend.stages[0], texture->gpu);
    EXPECT_EQ(VertexBatch_Stats().drawCalls, drawCalls + 2);
    frozen.Release();
    EXPECT_EQ(backend.buffers.count(frozen.buffer), 0u);
    GRTexture_Free(texture);
}

// A texture that goes away while its vertices wait is forgotten: they are drawn untextured.
TEST_F(VertexBatchTest, FreedTextureIsForgotten) {
    GRTexture* texture = GRTexture_Create(4, 4, 0, 0, 6);
    Put(4, 16, 3, texture);
    GRTexture_Free(texture);
    EXPECT_TRUE(backend.draws.empty());
    VertexBatch_Flush();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.stages[0], Texture_White()->gpu);
}

} // namespace
