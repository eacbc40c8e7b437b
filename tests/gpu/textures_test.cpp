// GPU textures and the texture-page table against the recording back end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "tests/gpu/recording_backend.h"
#include "tests/support/recording_console.h"

namespace {

// Follows textures from a page id to the device object behind it: creation from pixels and encoded
// blocks, slot reuse, mip levels, render targets, multisampling, and a lost or absent device. A
// test asks for the device texture through GRTexture_EnsureGPU, a stage binding or a render target
// before it looks at what the back end recorded. Tests that need other device limits shut down,
// change the back end's fields and initialise again, so the new values are there when the device
// is made. Teardown leaves the render targets before it frees the pages, because a surface that is
// the current target refuses to be freed.
class TexturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GR_Init(&backend, 64, 48, 0);
        TexturePageTable_Clear();
    }
    void TearDown() override {
        while (RenderTarget_Level() > 0) RenderTarget_PopLevel();
        // Popping stops at level 0, which can hold a target of its own, such as the frame texture
        // that one test binds there.
        RenderTarget_Set(0, nullptr);
        TexturePages_FreeAll();
        GR_Shutdown();
    }
    RecordingBackend backend;
};

// The block is a 16-byte header of four 32-bit values followed by the pixels: 3 x 2 takes 40 bytes
// with 4-byte pixels and 28 with kind 1.
std::vector<uint8_t> RawBlock(uint32_t w, uint32_t h, uint32_t kind, uint32_t pixel) {
    const uint32_t bpp = kind == 1 ? 2 : 4;
    std::vector<uint8_t> b(16 + w * h * bpp);
    const uint32_t header[4] = {kRawImageTag, w, h, kind};
    std::memcpy(b.data(), header, 16);
    // Kind 1 copies only the first two bytes of the value, so on a little-endian machine
    // 0x12345678 is stored as 0x5678.
    for (uint32_t i = 0; i < w * h; ++i) std::memcpy(b.data() + 16 + i * bpp, &pixel, bpp);
    return b;
}

TEST_F(TexturesTest, RoundingUpToPowersOfTwo) {
    // Zero still gives a usable size of 1. The next power after 20000 is 32768, but the result
    // stops at the largest texture size.
    const int cases[][2] = {{0, 1}, {1, 1}, {17, 32}, {300, 512}, {16384, 16384}, {20000, 16384}};
    for (const auto& c : cases) EXPECT_EQ(Texture_RoundUpPow2(c[0]), c[1]) << c[0];
}

TEST_F(TexturesTest, MaximumSizeComesFromTheDevice) {
    // Device limit -> the size textures are capped at: a power of two no larger than 16384.
    const int cases[][2] = {{0, 2048}, {1024, 1024}, {3000, 2048}, {8192, 8192}, {16384, 16384}, {32768, 16384}};
    // A limit that is not a power of two goes down, 3000 to 2048, because going up would exceed
    // the device. A reported limit of 0 gives the same 2048 as having no device.
    for (const auto& c : cases) {
        GR_Shutdown();
        EXPECT_EQ(Texture_MaxSize(), 2048) << "without a device";
        backend.maxTextureSize = c[0];
        GR_Init(&backend, 64, 48, 0);
        EXPECT_EQ(Texture_MaxSize(), c[1]) << c[0];
        // Rounding up obeys the same cap, so with a limit of 1024 even 20000 comes back as 1024.
        EXPECT_EQ(Texture_RoundUpPow2(20000), c[1]) << c[0];
    }
    GR_Shutdown();
    backend.canCreate = false;
    GR_Init(&backend, 64, 48, 0);
    EXPECT_EQ(Texture_MaxSize(), 2048) << "no device could be made";
}

TEST_F(TexturesTest, AntialiasLevelAndMultisampledRenderTargets) {
    GR_Shutdown();
    backend.multisampleSupport = 4 | 8 | 0x100; // bits other than 2, 4, 8 and 16 are not counts
    GR_Init(&backend, 64, 48, 0);
    // 4 and 8 survive the filter and 0x100 drops out, which leaves 12.
    EXPECT_EQ(GR_Display().antialiasSupport, 12u);
    // Requested level -> stored level: a level sharing a bit with the mask is stored as asked.
    const int levels[][2] = {{0, 0}, {4, 4}, {8, 8}, {2, 0}, {16, 0}, {6, 6}, {12, 12}, {-1, -1}};
    for (const auto& l : levels) {
        // Against the mask 12, level 2 shares no bit and becomes 0, while 6 shares the 4 and is
        // kept as 6. -1 has all bits set and is kept too.
        GPU_SetAntialiasLevel(l[0]);
        EXPECT_EQ(GR_Display().antialiasLevel, l[1]) << l[0];
    }

    // Render target made at level -> its sample count (6 and 12 are no sample counts).
    const int targets[][2] = {{4, 4}, {8, 8}, {6, 0}, {12, 0}, {0, 0}};
    for (const auto& c : targets) {
        // The level is set before the surface is first bound, because the sample count is fixed
        // when the device texture is made.
        GPU_SetAntialiasLevel(c[0]);
        GRTexture* surface = Texture_GetGRTexture(Texture_CreateEmpty(8, 8, true, 4));
        RenderTarget_PushLevel();
        RenderTarget_Set(0, surface);
        EXPECT_EQ(backend.textures[surface->gpu].samples, c[1]) << c[0];
        EXPECT_EQ(surface->multisampled, c[1] != 0) << c[0];
        RenderTarget_PopLevel();
    }
    const uint32_t px[4] = {};
    GPU_SetAntialiasLevel(4);
    GRTexture* plain = Texture_GetGRTexture(Texture_CreateFromPixels(2, 2, px, sizeof px));
    // Binding to a stage makes the device texture while level 4 is in force.
    Texture_SetStage(2, plain);
    EXPECT_EQ(backend.textures[plain->gpu].samples, 0) << "only render targets are multisampled";

    // Binding a target resolves it once after each time it was drawn into.
    GRTexture* surface = Texture_GetGRTexture(Texture_CreateEmpty(8, 8, true, 4));
    RenderTarget_PushLevel();
    RenderTarget_Set(0, surface);
    RenderTarget_PopLevel();
    // Emptied after the surface was a target, so that only resolves caused by binding it as a
    // texture are counted.
    backend.calls.clear();
    Texture_SetStage(1, surface);
    Texture_SetStage(1, nullptr);
    Texture_SetStage(1, surface);
    // The second binding finds the surface already resolved and adds nothing.
    EXPECT_EQ(backend.Count("Resolve"), 1);
    RenderTarget_PushLevel();
    RenderTarget_Set(0, surface); // unbinds it from stage 1
    RenderTarget_PopLevel();
    Texture_SetStage(1, surface);
    EXPECT_EQ(backend.Count("Resolve"), 2);
    GPU_SetAntialiasLevel(0);
}

TEST_F(TexturesTest, FreedSlotsAreReusedLowestFirst) {
    const uint32_t px[4] = {};
    const int a = Texture_CreateFromPixels(2, 2, px, sizeof px);
    const int b = Texture_CreateFromPixels(2, 2, px, sizeof px);
    const int c = Texture_CreateFromPixels(2, 2, px, sizeof px);
    Texture_Free(b);
    EXPECT_FALSE(Texture_Exists(b));
    // The slot before b is still taken, so b's is the lowest free one and its id comes back.
    EXPECT_EQ(Texture_CreateFromPixels(2, 2, px, sizeof px), b);
    EXPECT_NE(a, c);
    EXPECT_EQ(Texture_GetPage(99), nullptr);
    // An unknown id gives 1, which leaves a coordinate unchanged when multiplied.
    EXPECT_EQ(Texture_GetTexelWidth(99), 1.0f);
}

TEST_F(TexturesTest, PixelsGetAOnePixelBorderInsideTheRoundedTexture) {
    std::vector<uint32_t> px(300 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) px[static_cast<size_t>(y) * 300 + x] = static_cast<uint32_t>(y * 1000 + x);
    // 300 x 200 is stored in a 512 x 256 texture, so a row is 512 pixels long in the indices below
    // and 300 in px.
    const int id = Texture_CreateFromPixels(300, 200, px.data(), px.size() * 4);
    EXPECT_FLOAT_EQ(Texture_GetTexelWidth(id), 300.0f / 512.0f);
    const GRTexture* t = Texture_GetGRTexture(id);
    ASSERT_EQ(t->width, 512);
    ASSERT_EQ(t->height, 256);
    // Column 300 is one past the image and repeats column 299. Row 200 repeats row 199 in the same
    // way, and the corner repeats the last pixel.
    EXPECT_EQ(t->pixels[10 * 512 + 300], px[10 * 300 + 299]);
    EXPECT_EQ(t->pixels[200 * 512 + 10], px[199 * 300 + 10]);
    EXPECT_EQ(t->pixels[200 * 512 + 300], px[199 * 300 + 299]);
    // The border is one pixel only: row 201 stays zero.
    EXPECT_EQ(t->pixels[201 * 512 + 10], 0u);
}

TEST_F(TexturesTest, ASizeThatIsNotWidthTimesHeightTimesFourIsAnEncodedBlock) {
    // The header makes this 80 bytes, where plain 4 x 4 pixels would be 64.
    const std::vector<uint8_t> raw = RawBlock(4, 4, 0, 0xFF00FF00);
    const int id = Texture_CreateFromPixels(4, 4, raw.data(), raw.size());
    ASSERT_TRUE(Texture_Exists(id));
    // The texture holds the caller's own pointer, so the buffer must stay alive for as long as the
    // texture may be decoded from it.
    EXPECT_EQ(Texture_GetGRTexture(id)->source, raw.data());
    // 64 x 64 plain pixels would take 16384 bytes, so these 10000 are tried as an encoded block,
    // and no image can be read from them.
    std::vector<uint8_t> junk(10000, 7);
    EXPECT_EQ(Texture_CreateFromPixels(64, 64, junk.data(), junk.size()), -1);
}

TEST_F(TexturesTest, RawBlocksOfBothPixelKinds) {
    struct Case {
        uint32_t kind;
        int format, pitch;
        GpuFormat gpu;
        bool mips; // only 32-bit pixels get mip levels
    };
    // Three pixels in a row give a pitch of 12 bytes at 4 bytes each and 6 bytes at 2.
    for (const Case c : {Case{0, 6, 12, GpuFormat::RGBA8, true}, Case{1, 11, 6, GpuFormat::B5G6R5, false}}) {
        const std::vector<uint8_t> raw = RawBlock(3, 2, c.kind, 0x12345678);
        const int id = TexturePage_CreateFromFileData(raw.data(), raw.size(), true);
        GRTexture* t = Texture_GetGRTexture(id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->format, c.format);
        // Remembers where this texture's uploads begin. The full-size level comes first, so its
        // pitch is read there even when mip levels follow.
        const size_t first = backend.uploads.size();
        GRTexture_EnsureGPU(t, 1);
        EXPECT_EQ(backend.textures[t->gpu].format, c.gpu);
        ASSERT_GT(backend.uploads.size(), first);
        EXPECT_EQ(backend.uploads[first].rowPitch, c.pitch);
        EXPECT_EQ(t->mipsBuilt, c.mips);
    }
    // A block too short for its header's size makes nothing.
    std::vector<uint8_t> shortBlock = RawBlock(3, 2, 0, 0);
    // 20 bytes hold the header and one pixel; 3 x 2 pixels need 40.
    shortBlock.resize(20);
    EXPECT_EQ(TexturePage_CreateFromFileData(shortBlock.data(), shortBlock.size(), true), -1);
}

TEST_F(TexturesTest, MipLevelsFollowTheModeAndTheLimit) {
    std::vector<uint32_t> row(256);
    for (int x = 0; x < 256; ++x) row[static_cast<size_t>(x)] = static_cast<uint32_t>(x * 2) & 0xFF;
    GRTexture* t = GRTexture_CreateFromPixels(row.data(), 256, 1, nullptr);
    GRTexture_EnsureGPU(t, 1);
    // 256 halves eight times to reach 1, so there are nine levels with one upload each, and the
    // eighth upload from the end is level 1.
    EXPECT_EQ(t->gpuLevels, 9);
    // Level 1's first pixel is the mean of level 0's first two: (0 + 2) / 2.
    EXPECT_EQ(backend.uploads[backend.uploads.size() - 8].firstRow[0], 1);
    GRTexture_EnsureGPU(t, 0); // mode off with mips built: remade with one level
    EXPECT_EQ(t->gpuLevels, 1);

    GRTexture* page = GRTexture_Create(1024, 1024, 3, kTextureMipPage, 6);
    GRTexture_EnsureGPU(page, 2);
    // A mip page stops early: 1024, 512, 256 and 128, where a full chain would have eleven levels.
    EXPECT_EQ(page->gpuLevels, 4);
    GRTexture_EnsureGPU(page, 0);
    EXPECT_EQ(page->gpuLevels, 1);
    GRTexture_EnsureGPU(page, -1); // no request: kept as it is
    EXPECT_EQ(page->gpuLevels, 1);
    // These two were made directly, without a page id, so freeing the pages in teardown would not
    // reach them.
    GRTexture_Free(t);
    GRTexture_Free(page);
}

TEST_F(TexturesTest, RenderTargetLevelsAndBinding) {
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(RenderTarget_PushLevel());
    // Eight levels fit above the first; the ninth push fails and leaves the level where it was.
    EXPECT_FALSE(RenderTarget_PushLevel());
    while (RenderTarget_Level() > 0) RenderTarget_PopLevel();

    const int id = Texture_CreateEmpty(8, 8, true, 4);
    GRTexture* surface = Texture_GetGRTexture(id);
    EXPECT_TRUE(surface->depthWanted);
    RenderTarget_PushLevel();
    RenderTarget_Set(0, surface);
    EXPECT_EQ(backend.colourTargets[0], surface->gpu);
    // The surface was made with depth wanted, so the same handle serves as colour and depth
    // target.
    EXPECT_EQ(backend.depthTarget, surface->gpu);
    // Binding the current target as a texture is refused; freeing it raises the surface error.
    Texture_SetStage(1, surface);
    EXPECT_EQ(Texture_StageTexture(1), nullptr);
    const char* error = nullptr;
    // The refusal leaves the surface whole: after the level is popped it can be bound to stage 1.
    EXPECT_FALSE(GRTexture_Free(surface, &error));
    EXPECT_NE(error, nullptr);
    RenderTarget_PopLevel();
    EXPECT_EQ(backend.colourTargets[0], 0u); // the back buffer again
    Texture_SetStage(1, surface);
    EXPECT_EQ(Texture_StageTexture(1), surface);
    // The frame texture may be freed while it is a target.
    RenderTarget_Set(0, Texture_Frame());
    EXPECT_TRUE(GRTexture_Free(Texture_Frame()));
}

TEST_F(TexturesTest, DeviceLossDropsEveryTextureAndRemakesTheDefaults) {
    const uint32_t px[4] = {};
    GRTexture* t = Texture_GetGRTexture(Texture_CreateFromPixels(2, 2, px, sizeof px));
    // Gives the texture a device object, so that there is something to lose.
    GRTexture_EnsureGPU(t, -1);
    ASSERT_NE(t->gpu, 0u);
    const int before = backend.devicesMade;
    GR_RecreateDevice();
    EXPECT_EQ(backend.devicesMade, before + 1);
    // Only the device handle is cleared; the texture object and its page stay valid. The white and
    // frame textures, by contrast, have new handles as soon as the device is back.
    EXPECT_EQ(t->gpu, 0u);
    ASSERT_NE(Texture_White(), nullptr);
    EXPECT_NE(Texture_White()->gpu, 0u);
    EXPECT_NE(Texture_Frame()->gpu, 0u);
    EXPECT_EQ(backend.stages[0], Texture_White()->gpu);
    EXPECT_EQ(StateManager_Flags() & kStateAll, kStateAll);
}

// An image wider or taller than the largest upload makes nothing on the device, and says so.
TEST_F(TexturesTest, AnImageOverTheUploadLimitInEitherSideIsReported) {
    struct Row {
        uint32_t width, height;
        const char* line; // null: made, nothing said
    };
    const Row rows[] = {
        {16385, 1, "Attempting to create a texture of size 16385 x 1 in SetupD3DTexture, this is bigger than the "
                   "maximum allowable dimension (16384)\n"},
        {1, 16385, "Attempting to create a texture of size 1 x 16385 in SetupD3DTexture, this is bigger than the "
                   "maximum allowable dimension (16384)\n"},
        {16384, 1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        const std::vector<uint8_t> raw = RawBlock(row.width, row.height, 0, 0xFF00FF00);
        // The texture object is made even for an oversized image. The limit applies only when it
        // is put on the device.
        GRTexture* t = GRTexture_CreateFromImage(raw.data(), raw.size(), nullptr, false);
        ASSERT_NE(t, nullptr);
        // Made after the texture and anew for each row, so it catches only what this one attempt
        // to reach the device prints.
        CapturingConsole console;
        GRTexture_EnsureGPU(t, -1);
        if (row.line) {
            EXPECT_EQ(t->gpu, 0u);
            EXPECT_EQ(console.pieces, std::vector<std::string>{row.line});
        } else {
            EXPECT_NE(t->gpu, 0u);
            EXPECT_TRUE(console.pieces.empty());
        }
        GRTexture_Free(t);
    }
}

TEST_F(TexturesTest, WithoutADeviceNothingIsMadeAndStartUpStillSucceeds) {
    GR_Shutdown();
    RecordingBackend none;
    none.canCreate = false;
    // A missing device is not a start-up failure: initialisation returns true, and callers have to
    // ask GR_HasDevice.
    EXPECT_TRUE(GR_Init(&none, 64, 48, 0));
    EXPECT_FALSE(GR_HasDevice());
    EXPECT_EQ(Texture_White(), nullptr);
    GR_Shutdown();
    // The local back end ends with this test, so the fixture's own is put back before teardown
    // uses the device.
    GR_Init(&backend, 64, 48, 0);
}

} // namespace
