// Reading texture rectangles back and writing them, against the recording back end (which keeps the
// uploaded pixels of RGBA textures): clipping at every edge, where the clipped part lands in the
// caller's rectangle, and the row-by-row uploads of a clipped write.
#include <gtest/gtest.h>

#include <cstdint>

#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/textures.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Each test starts from an 8 x 8 texture whose texels encode their own position, then reads or
// writes rectangles and compares the result with that formula or with the uploads the back end
// logged. The fixture brings the device up before it makes the texture and frees the pages before
// it shuts the device down. Read turns a null result into an empty vector and releases the
// returned block in one place. The write tests first read one texel, so the upload count they take
// next starts from a texture that is already on the device.
constexpr int kSide = 8;

// Pixel value of texel (x, y) of the test texture: never 0.
uint32_t At(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y * 16 + x + 1); }

class TextureReadBackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GR_Init(&backend, 64, 48, 0);
        TexturePageTable_Clear();
        std::vector<uint32_t> pixels(kSide * kSide);
        // Row-major fill: texel (2, 1) lands at index 10 with 0xFF000013, since 1 * 16 + 2 + 1 =
        // 19. The factor 16 is larger than kSide, so no two texels share a value and swapped axes
        // would show.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) pixels[y * kSide + x] = At(x, y);
        texture = Texture_GetGRTexture(Texture_CreateFromPixels(kSide, kSide, pixels.data(), pixels.size() * 4));
        ASSERT_NE(texture, nullptr);
    }
    void TearDown() override {
        TexturePages_FreeAll();
        GR_Shutdown();
    }
    std::vector<uint32_t> Read(int x, int y, int w, int h) {
        // The block belongs to the caller, so it is copied out before MemoryManager_Free gets it
        // back.
        uint32_t* p = Texture_ReadPixels(texture, x, y, w, h);
        if (!p) return {};
        std::vector<uint32_t> v(p, p + static_cast<size_t>(w) * h);
        MemoryManager_Free(p);
        return v;
    }
    RecordingBackend backend;
    GRTexture* texture = nullptr;
};

TEST_F(TextureReadBackTest, ClippedReadsKeepTheRequestedSizeWithZerosOutside) {
    // The first case keeps only the bottom-right 2 x 2 of its result, the second only the top-left
    // 2 columns by 3 rows. The last is wider than the texture and hangs over the left, right and
    // bottom edges at once.
    struct Case {
        int x, y, w, h;
    } const cases[] = {{-2, -2, 4, 4}, {6, 5, 4, 4}, {0, 0, 8, 8}, {3, 1, 2, 3}, {-1, 6, 10, 3}};
    for (const Case& c : cases) {
        const std::vector<uint32_t> got = Read(c.x, c.y, c.w, c.h);
        ASSERT_EQ(got.size(), static_cast<size_t>(c.w) * c.h) << c.x << "," << c.y;
        for (int r = 0; r < c.h; ++r)
            for (int col = 0; col < c.w; ++col) {
                const int tx = c.x + col, ty = c.y + r;
                // For the read at (-2, -2), result pixel (0, 0) is texel (-2, -2) and must be 0,
                // while pixel (2, 2) is texel (0, 0) and must be 0xFF000001.
                const bool inside = tx >= 0 && ty >= 0 && tx < kSide && ty < kSide;
                EXPECT_EQ(got[r * c.w + col], inside ? At(tx, ty) : 0u)
                    << "read at " << c.x << "," << c.y << " pixel " << col << "," << r;
            }
    }
}

TEST_F(TextureReadBackTest, ReadsWithNothingInsideGiveNull) {
    struct Case {
        // The first four rectangles only touch an edge: x = 8 is one past the last column, and -4
        // + 4 ends at column 0. The extreme positions would wrap if position plus size were taken
        // in 32 bits; INT32_MIN + INT32_MAX is -1, still left of the texture.
        int x, y, w, h;
    } const cases[] = {{8, 0, 4, 4},          {0, 8, 4, 4},          {-4, 0, 4, 4},        {0, -4, 4, 4},
                       {20, 20, 1, 1},        {0, 0, 0, 4},          {INT32_MIN, 0, 4, 4}, {0, INT32_MIN, 4, 4},
                       {INT32_MAX, 0, 4, 4},  {0, INT32_MAX, 4, 4},  {INT32_MIN, INT32_MIN, INT32_MAX, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(Texture_ReadPixels(texture, c.x, c.y, c.w, c.h), nullptr) << c.x << "," << c.y;
    }
    EXPECT_EQ(Texture_ReadPixels(nullptr, 0, 0, 1, 1), nullptr);
}

TEST_F(TextureReadBackTest, ScreenReadsComeFromTheFrameTexture) {
    GRTexture* frame = Texture_Frame();
    ASSERT_NE(frame, nullptr);
    const std::vector<uint32_t> red(4, 0xFF0000FFu);
    Texture_WritePixels(red.data(), frame, 10, 20, 2, 2);
    // The red block starts at column 10, so a read from column 9 gets one untouched pixel and then
    // one red one.
    uint32_t* p = Screen_ReadPixels(9, 20, 2, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0u);
    EXPECT_EQ(p[1], 0xFF0000FFu);
    MemoryManager_Free(p);
}

TEST_F(TextureReadBackTest, UnclippedWriteIsOneUploadAtItsPlace) {
    Texture_ReadPixels(texture, 0, 0, 1, 1); // the GPU texture exists
    const size_t before = backend.uploads.size();
    const std::vector<uint32_t> block(6, 0xFF123456u);
    Texture_WritePixels(block.data(), texture, 2, 4, 3, 2);
    ASSERT_EQ(backend.uploads.size(), before + 1);
    const RecordingBackend::Upload& u = backend.uploads.back();
    EXPECT_EQ(u.x, 2);
    EXPECT_EQ(u.y, 4);
    EXPECT_EQ(u.width, 3);
    EXPECT_EQ(u.height, 2);
    // Three pixels of 4 bytes each.
    EXPECT_EQ(u.rowPitch, 12);
    EXPECT_EQ(Read(2, 4, 3, 2), block);
    // The texel just left of the block keeps its old value.
    EXPECT_EQ(Read(1, 4, 1, 1), std::vector<uint32_t>{At(1, 4)});
}

TEST_F(TextureReadBackTest, ClippedWriteGoesRowByRowAndKeepsTheCpuCopy) {
    Texture_ReadPixels(texture, 0, 0, 1, 1);
    // A 4 x 3 block at (-1, 6): its first column and last row fall outside.
    std::vector<uint32_t> block(12);
    for (int i = 0; i < 12; ++i) block[i] = 0xAB000000u | static_cast<uint32_t>(i);
    const size_t before = backend.uploads.size();
    // Columns -1 to 2 and rows 6 to 8 leave columns 0 to 2 and rows 6 and 7, which are block
    // entries 1 to 3 and 5 to 7.
    Texture_WritePixels(block.data(), texture, -1, 6, 4, 3);
    ASSERT_EQ(backend.uploads.size(), before + 2);
    for (int i = 0; i < 2; ++i) {
        const RecordingBackend::Upload& u = backend.uploads[before + i];
        EXPECT_EQ(u.x, 0);
        EXPECT_EQ(u.y, 6 + i);
        EXPECT_EQ(u.width, 3);
        EXPECT_EQ(u.height, 1);
        // The pitch is that of the visible part, 3 * 4 bytes, not the 16 bytes of a row in the
        // caller's block.
        EXPECT_EQ(u.rowPitch, 12);
    }
    // The read is one column wider than the written part, so x = 3 has to show the original
    // texels.
    const std::vector<uint32_t> expected = {block[1], block[2], block[3], At(3, 6),
                                            block[5], block[6], block[7], At(3, 7)};
    EXPECT_EQ(Read(0, 6, 4, 2), expected);
    // The texture made again from its CPU copy still holds the block.
    Textures_FlushAll(true);
    EXPECT_EQ(Read(0, 6, 4, 2), expected);
    // Nothing inside: nothing written.
    const size_t count = backend.uploads.size();
    Texture_WritePixels(block.data(), texture, 8, 0, 4, 3);
    // Rows -3 to -1 end just above the texture.
    Texture_WritePixels(block.data(), texture, 0, -3, 4, 3);
    EXPECT_EQ(backend.uploads.size(), count);
}

} // namespace
