// A surface's and a texture's pixels read through the debugger link (request 18).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/debug/debugger_requests.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/net/debugger_link.h"
#include "engine/render/surfaces.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/support/debugger_client.h"

namespace {

using dbg::Answer;
using dbg::Client;
using dbg::Fields;

class DebuggerSurfaces : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        Surface_ResetAll();
        DebuggerRequests_Install();
        ASSERT_TRUE(Debugger_StartServer(0));
    }
    void TearDown() override {
        if (!IsSkipped()) {
            Debugger_StopServer();
            VertexBatch_Flush();
            Surface_ResetAll();
        }
        GlContextTest::TearDown();
    }
};

TEST_F(DebuggerSurfaces, PixelsOfASurfaceAndOfItsTextureAndTheFailureForm) {
    constexpr int kW = 3, kH = 2;
    const int32_t surface = Surface_Create(kW, kH);
    ASSERT_GE(surface, 0);
    const int32_t texture = Surface_GetTexture(surface);
    std::vector<uint32_t> pixels(kW * kH);
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = 0xFF000000u | static_cast<uint32_t>(k * 0x102030u);
    Texture_WritePixels(pixels.data(), Texture_GetGRTexture(texture), 0, 0, kW, kH);
    struct Row {
        const char* name;
        int32_t id;
        uint32_t isTexture;
        int32_t surfaceId; // -1 for a texture
        bool fails;
    };
    const Row rows[] = {
        {"by surface", surface, 0, surface, false},
        {"by texture", texture, 1, -1, false},
        {"an unknown surface", surface + 7, 0, 0, true},
        {"an unknown texture", 9999, 1, 0, true},
    };
    dbg::Converse([&](Client& c) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Answer a = c.Ask(18, Fields().S32(1).S32(row.id).U32(row.isTexture));
            EXPECT_EQ(a.U32(), 1u);
            if (row.fails) {
                EXPECT_EQ(a.S32(), -1);
                EXPECT_EQ(a.Left(), 0u);
                continue;
            }
            EXPECT_EQ(a.S32(), texture);
            EXPECT_EQ(a.S32(), row.surfaceId);
            EXPECT_EQ(a.U32(), static_cast<uint32_t>(kW));
            EXPECT_EQ(a.U32(), static_cast<uint32_t>(kH));
            EXPECT_EQ(a.U32(), static_cast<uint32_t>(kW * kH * 4));
            const std::vector<uint8_t> bytes = a.Bytes(kW * kH * 4);
            ASSERT_EQ(bytes.size(), pixels.size() * 4);
            EXPECT_EQ(std::memcmp(bytes.data(), pixels.data(), bytes.size()), 0);
        }
    });
}

} // namespace
