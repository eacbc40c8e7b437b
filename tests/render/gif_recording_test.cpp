// GIF recording from a surface on llvmpipe: frames added at quality 0 and through the quantiser, the
// GIF decoded back with giflib for its size, loop block, delays and colours; recording ids, refused
// arguments and frames too small for the quantiser.
#include "engine/library/gif_recording.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/library/misc_registration.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/gpu/gpu_device.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Real;

// The GIF bytes of a buffer, decoded by giflib (null when they do not decode).
struct Decoded {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    GifFileType* gif = nullptr;
    ~Decoded() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};
int ReadBytes(GifFileType* gif, GifByteType* out, int length) {
    auto* d = static_cast<Decoded*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(length), d->bytes.size() - d->at);
    std::memcpy(out, d->bytes.data() + d->at, n);
    d->at += n;
    return static_cast<int>(n);
}
void Decode(int32_t buffer, Decoded* d) {
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    d->bytes.assign(b->data, b->data + b->usedSize);
    int error = 0;
    d->gif = DGifOpen(d, ReadBytes, &error);
    ASSERT_NE(d->gif, nullptr);
    ASSERT_EQ(DGifSlurp(d->gif), GIF_OK);
}

// The GIF built-ins registered on an empty surface table, in a version-2 game; and all of it undone.
void StartRecordingState() {
    Surface_ResetAll();
    Buffer_FreeAll();
    Code_Function_FreeAll();
    GameHeader_SetVersionTwoMode(true);
    Misc_RegisterFunctions();
}
void EndRecordingState() {
    Gif_CloseAll();
    VertexBatch_Flush();
    Surface_ResetAll();
    Code_Function_FreeAll();
    GameHeader_SetVersionTwoMode(false);
    Buffer_FreeAll();
}

class GifRecordingTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        StartRecordingState();
        // A 32 x 24 surface: the left half pure red, the right half pure blue.
        surface = Surface_Create(32, 24);
        std::vector<uint32_t> pixels(32 * 24);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) pixels[static_cast<size_t>(y * 32 + x)] = x < 16 ? 0xFF0000FFu : 0xFFFF0000u;
        Texture_WritePixels(pixels.data(), Texture_GetGRTexture(Surface_GetTexture(static_cast<int32_t>(surface))), 0, 0, 32, 24);
    }
    void TearDown() override {
        if (!IsSkipped()) EndRecordingState();
        GlContextTest::TearDown();
    }

    double surface = -1;
};

TEST_F(GifRecordingTest, FramesDecodeWithSizeLoopDelaysAndColours) {
    if (IsSkipped()) GTEST_SKIP();
    struct Row {
        int quality; // -1: no quality argument
    };
    for (const Row row : {Row{0}, Row{1}, Row{3}, Row{-1}}) {
        const double id = Real("gif_open", {32, 24, 0x0000FF}); // pure red background
        ASSERT_GE(id, 0);
        const double second = row.quality < 0 ? Real("gif_add_surface", {id, surface, 7})
                                              : Real("gif_add_surface", {id, surface, 7, 0, 0, static_cast<double>(row.quality)});
        ASSERT_EQ(second, 0) << row.quality;
        ASSERT_EQ(Real("gif_add_surface", {id, surface, 12, 8, 4, row.quality < 0 ? 2.0 : static_cast<double>(row.quality)}), 0);
        const double buffer = Real("gif_save_buffer", {id});
        ASSERT_GE(buffer, 0);
        EXPECT_EQ(Real("gif_save_buffer", {id}), -1); // already saved

        Decoded d;
        Decode(static_cast<int32_t>(buffer), &d);
        EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.begin() + 6), "GIF89a");
        EXPECT_EQ(d.gif->SWidth, 32);
        EXPECT_EQ(d.gif->SHeight, 24);
        EXPECT_EQ(d.gif->SBackGroundColor, 224); // pure red's fixed index
        ASSERT_EQ(d.gif->ImageCount, 2);
        const int delays[2] = {7, 12};
        for (int f = 0; f < 2; ++f) {
            const SavedImage& frame = d.gif->SavedImages[f];
            bool loop = false;
            for (int e = 0; e < frame.ExtensionBlockCount; ++e) {
                const ExtensionBlock& block = frame.ExtensionBlocks[e];
                if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11)
                    loop = std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0;
            }
            EXPECT_TRUE(loop) << row.quality << " frame " << f;
            GraphicsControlBlock control{};
            ASSERT_EQ(DGifSavedExtensionToGCB(d.gif, f, &control), GIF_OK);
            EXPECT_EQ(control.DelayTime, delays[f]);
            // The pixel at (2, 2) comes from the red half; its colour-table entry is pure red's.
            const ColorMapObject* map = frame.ImageDesc.ColorMap;
            ASSERT_NE(map, nullptr);
            const GifColorType red = map->Colors[frame.RasterBits[2 * 32 + 2]];
            const GifColorType blue = map->Colors[frame.RasterBits[2 * 32 + 30 - 8 * f]];
            if (row.quality == 0) {
                EXPECT_EQ(frame.RasterBits[2 * 32 + 2], 224);
                EXPECT_EQ(red.Red, 239);
                EXPECT_EQ(blue.Blue, 223);
            } else {
                EXPECT_GE(red.Red, 240) << row.quality;
                EXPECT_LE(red.Blue, 15) << row.quality;
                EXPECT_GE(blue.Blue, 240) << row.quality;
                EXPECT_LE(blue.Red, 15) << row.quality;
            }
        }
        // Quality 0 with offsets: the frame area past the surface keeps the background index.
        if (row.quality == 0) {
            EXPECT_EQ(d.gif->SavedImages[1].RasterBits[23 * 32 + 31], 224);
        }
        Buffer_Free(static_cast<int32_t>(buffer));
    }
}

TEST_F(GifRecordingTest, IdsRefusalsAndSmallFrames) {
    if (IsSkipped()) GTEST_SKIP();
    EXPECT_EQ(Real("gif_open", {10, 10}), 0);
    EXPECT_EQ(Real("gif_open", {20, 20}), 1);
    EXPECT_EQ(Real("gif_open", {100, 100}), 2);
    EXPECT_EQ(builtincall::ErrorOfReals("gif_open", {5}), "gif_open: must specify dimensions for gif");
    for (const std::vector<double>& size : {std::vector<double>{0, 10}, {10, -1}, {100000, 10}})
        EXPECT_EQ(builtincall::Real("gif_open", {size[0], size[1]}), -1);
    // 20 x 20 is 400 pixels: too few for the quantiser, fine at quality 0.
    EXPECT_EQ(builtincall::ErrorOfReals("gif_add_surface", {1, double(surface), 5, 0, 0, 2}), "Gif too small");
    EXPECT_EQ(Real("gif_add_surface", {1, surface, 5, 0, 0, 0}), 0);
    EXPECT_EQ(Real("gif_add_surface", {7, surface, 5}), -1);
    EXPECT_EQ(Real("gif_add_surface", {1, 999, 5}), -1);
    EXPECT_EQ(Real("gif_add_surface", {-1, surface, 5}), -1);
    const double buffer = Real("gif_save_buffer", {1});
    ASSERT_GE(buffer, 0);
    Buffer_Free(static_cast<int32_t>(buffer));
    EXPECT_EQ(Real("gif_open", {30, 30}), 1); // the saved id is free again
}

// A surface whose pixels cannot be read adds no frame, and that is no failure: the result is 0 (a
// missing recording or surface gives -1).
TEST(GifRecordingUnread, AFailedSurfaceReadAddsNoFrameAndAnswersZero) {
    RecordingBackend backend;
    ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
    StartRecordingState();
    const double surface = Surface_Create(32, 24);
    ASSERT_GE(surface, 0);
    const double id = Real("gif_open", {32, 24});
    ASSERT_GE(id, 0);
    backend.failReads = true;
    EXPECT_EQ(Real("gif_add_surface", {id, surface, 5}), 0);
    EXPECT_EQ(Real("gif_add_surface", {id, surface, 5, 0, 0, 0}), 0);
    backend.failReads = false;
    EXPECT_EQ(Real("gif_add_surface", {id, surface, 5, 0, 0, 0}), 0);
    EXPECT_EQ(Real("gif_add_surface", {id, 999, 5}), -1);
    const double buffer = Real("gif_save_buffer", {id});
    ASSERT_GE(buffer, 0);
    {
        Decoded d;
        Decode(static_cast<int32_t>(buffer), &d);
        EXPECT_EQ(d.gif->ImageCount, 1) << "only the frame that was read";
    }
    Buffer_Free(static_cast<int32_t>(buffer));
    EndRecordingState();
    TexturePages_FreeAll();
    GR_Shutdown();
}

} // namespace
