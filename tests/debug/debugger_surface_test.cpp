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
        // A skip raised in the base SetUp returns only from that function, so it has to be tested
        // here before any surface or server call is made.
        if (IsSkipped()) return;
        Surface_ResetAll();
        DebuggerRequests_Install();
        ASSERT_TRUE(Debugger_StartServer(0));
    }
    void TearDown() override {
        // GoogleTest runs TearDown for a skipped test too, and in that case nothing below was set
        // up.
        if (!IsSkipped()) {
            // The cap is set through a free function and not held by the fixture, so it is reset
            // here for the tests that follow.
            Debugger_SetAnswerCap(0);
            Debugger_StopServer();
            VertexBatch_Flush();
            Surface_ResetAll();
        }
        GlContextTest::TearDown();
    }
};

TEST_F(DebuggerSurfaces, PixelsOfASurfaceAndOfItsTextureAndTheFailureForm) {
    // Width and height differ, so swapping them would show.
    constexpr int kW = 3, kH = 2;
    const int32_t surface = Surface_Create(kW, kH);
    ASSERT_GE(surface, 0);
    const int32_t texture = Surface_GetTexture(surface);
    std::vector<uint32_t> pixels(kW * kH);
    // Each pixel is different and opaque: pixel 1 is 0xFF102030 and pixel 5 is 0xFF50A0F0. With
    // six pixels no colour byte carries into the next, so the alpha byte stays 0xFF.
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
            // The failure form is a single -1 where the texture id would stand, with no size or
            // pixels after it. The surfaceId of a failing row is never compared.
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
            // The size must match before memcmp reads that many bytes from both buffers.
            ASSERT_EQ(bytes.size(), pixels.size() * 4);
            EXPECT_EQ(std::memcmp(bytes.data(), pixels.data(), bytes.size()), 0);
        }
    });
}

// Pixels that would take the answer past its cap are not read back: the texture gets the failure form.
// With room for one texture of 8 x 8 pixels and a little more, the second is refused and a small third
// one still goes.
TEST_F(DebuggerSurfaces, ATextureThatWouldPassTheAnswerCapTakesTheFailureForm) {
    constexpr int kSide = 8;
    // Five 4-byte words (texture, surface, width, height, byte count) and then the pixels: 20 +
    // 256 = 276 bytes.
    constexpr size_t kEntry = 20 + kSide * kSide * 4;
    const int32_t surface = Surface_Create(kSide, kSide);
    ASSERT_GE(surface, 0);
    const int32_t small = Surface_Create(1, 1);
    ASSERT_GE(small, 0);
    // The cap comes to 16 + 276 + 138 = 430 bytes. A second full entry would bring the entries
    // alone to 552, while the 1 x 1 surface needs just 20 + 4 = 24.
    Debugger_SetAnswerCap(16 + kEntry + kEntry / 2);
    dbg::Converse([&](Client& c) {
        // The same surface is asked for twice, so the refusal of the second can only come from the
        // room left and not from the surface.
        Answer a = c.Ask(18, Fields().S32(3).S32(surface).U32(0).S32(surface).U32(0).S32(small).U32(0));
        EXPECT_EQ(a.U32(), 3u);
        EXPECT_EQ(a.S32(), Surface_GetTexture(surface));
        EXPECT_EQ(a.S32(), surface);
        EXPECT_EQ(a.U32(), static_cast<uint32_t>(kSide));
        EXPECT_EQ(a.U32(), static_cast<uint32_t>(kSide));
        EXPECT_EQ(a.U32(), static_cast<uint32_t>(kSide * kSide * 4));
        EXPECT_EQ(a.Bytes(kSide * kSide * 4).size(), static_cast<size_t>(kSide * kSide * 4));
        // The refused entry takes one word, and the next entry starts right after it.
        EXPECT_EQ(a.S32(), -1);
        // The 1 x 1 surface still fits, and is sent.
        EXPECT_EQ(a.S32(), Surface_GetTexture(small));
        EXPECT_EQ(a.S32(), small);
        a.U32();
        a.U32();
        EXPECT_EQ(a.U32(), 4u);
        a.Bytes(4);
        EXPECT_EQ(a.Left(), 0u);
        EXPECT_FALSE(a.overrun);
    });
}

} // namespace
