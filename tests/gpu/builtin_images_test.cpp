// The built-in image table: its entries and their kinds and sizes, a few pixels of the pictures, the
// overlay font's glyph table, the address test texture freeing relies on, and texture creation through
// the installed maker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/gpu/builtin_images.h"
#include "engine/gpu/builtin_images_font.h"
#include "engine/gpu/image_png.h"

namespace {

// Builds the word from its bytes, lowest first, so the result depends neither on the host's byte
// order nor on the alignment of p. The bytes 20, 0, 0, 0 give 20.
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Every test starts from the program's own images. The maker and the current table are global to
// the engine, so whatever a test installs has to be undone here or the next test would see it.
class BuiltinImagesTest : public ::testing::Test {
protected:
    void SetUp() override { BuiltinImages_Init(); }
    void TearDown() override {
        // CreateTextureHandsTheEntryToTheMaker expects null before it installs a maker, so none
        // may be left over from another test.
        BuiltinImages_SetTextureMaker(nullptr);
        BuiltinImages_Init();
        // Repeated here because a failed ASSERT leaves a test before it reaches its own call.
        PNGReader_Free();
    }

    // Pixel (x, y) of a "RAW " entry: red, green, blue, alpha.
    static const uint8_t* RawPixel(int32_t index, int32_t x, int32_t y) {
        const uint8_t* block = BuiltinImages_Block(index, nullptr);
        // The pixels follow a 16-byte header whose word at offset 4 is the width, row after row
        // without padding. In a 64-wide image (40, 32) lies at 16 + (32 * 64 + 40) * 4 = 8368.
        // Nothing is checked: the index must name a "RAW " entry and the point must lie inside it.
        return block + 16 + (size_t(y) * U32(block + 4) + x) * 4;
    }
};

TEST_F(BuiltinImagesTest, EighteenEntriesOfTheirKindsAndSizes) {
    ASSERT_EQ(BuiltinImages_Count(), kBuiltinImageCount);
    struct Kind {
        bool raw;
        int32_t width, height;
    };
    int64_t total = 0;
    for (int32_t k = 0; k < kBuiltinImageCount; ++k) {
        // Entries 0 to 14 are raw 64 x 64 pictures, 15 is the raw font sheet, 16 the small PNG,
        // and the last branch is left with 17, the splash. An entry added to the table needs its
        // own case here.
        const Kind kind = k <= 14 ? Kind{true, 64, 64} : k == 15 ? Kind{true, 256, 128} : k == 16 ? Kind{false, 64, 64}
                                                                                              : Kind{false, 1920, 1080};
        int32_t size = 0;
        const uint8_t* block = BuiltinImages_Block(k, &size);
        ASSERT_NE(block, nullptr) << k;
        total += size;
        if (kind.raw) {
            EXPECT_EQ(std::memcmp(block, "RAW ", 4), 0) << k;
            EXPECT_EQ(U32(block + 4), uint32_t(kind.width)) << k;
            EXPECT_EQ(U32(block + 8), uint32_t(kind.height)) << k;
            EXPECT_NE(U32(block + 12), 1u) << k; // 32-bit pixels
            // The size counts the header too: 16 + 64 * 64 * 4 = 16400 bytes for a small picture,
            // 131088 for the font sheet.
            EXPECT_EQ(size, 16 + kind.width * kind.height * 4) << k;
        } else {
            int32_t w = 0, h = 0;
            EXPECT_TRUE(PNG_ReadSize(block, size_t(size), &w, &h)) << k;
            EXPECT_EQ(w, kind.width) << k;
            EXPECT_EQ(h, kind.height) << k;
        }
    }
    // The total is the sum of the entries' sizes alone, without the count and directory words of a
    // laid-out table.
    EXPECT_EQ(BuiltinImages_TotalSize(), total);
    EXPECT_EQ(BuiltinImages_Block(18, nullptr), nullptr);
    EXPECT_EQ(BuiltinImages_Block(-1, nullptr), nullptr);
}

TEST_F(BuiltinImagesTest, ParticleShapesAreWhiteWithTheShapeInAlpha) {
    struct Probe {
        int32_t shape, x, y;
        // Both bounds are inclusive, so an equal pair demands one exact alpha. The wider ranges
        // leave room for soft edges.
        int minAlpha, maxAlpha;
    };
    const Probe probes[] = {
        {0, 32, 32, 255, 255}, {0, 40, 32, 0, 0},      // pixel: a small dot
        {1, 32, 32, 255, 255}, {1, 32, 5, 255, 255},   {1, 32, 2, 0, 0}, {1, 0, 0, 0, 0}, // disk radius 28
        {2, 4, 4, 255, 255},   {2, 1, 1, 0, 0},        // square 58 wide
        {3, 6, 32, 255, 255},  {3, 32, 40, 0, 0},      // line 56 x 11
        {4, 32, 32, 170, 175}, {4, 0, 0, 0, 0},        // star, alpha up to 175
        {5, 58, 32, 200, 255}, {5, 32, 32, 0, 0},      // circle outline radius 26
        {6, 58, 32, 200, 255}, {6, 33, 32, 0, 5},      // ring fading inward
        {7, 32, 32, 236, 238}, {7, 63, 32, 0, 0},      // sphere
        {11, 32, 32, 0, 92},   {12, 32, 32, 200, 205}, // cloud, smoke
        {13, 32, 32, 255, 255}, {13, 6, 32, 200, 255}, {13, 0, 0, 0, 0}, // snowflake arms
    };
    for (const Probe& p : probes) {
        // Shape n is image n + 1.
        const uint8_t* px = RawPixel(1 + p.shape, p.x, p.y);
        // The AND is 255 only if all three channels are. This holds for the fully transparent
        // probes as well: the colour stays white there and alpha alone carries the shape.
        EXPECT_EQ(px[0] & px[1] & px[2], 255) << p.shape;
        EXPECT_GE(px[3], p.minAlpha) << p.shape << " at " << p.x << "," << p.y;
        EXPECT_LE(px[3], p.maxAlpha) << p.shape << " at " << p.x << "," << p.y;
    }
    // The explosion and cloud stay within their alpha, and every shape is inked somewhere.
    for (int32_t shape = 0; shape < 14; ++shape) {
        int most = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) most = std::max<int>(most, RawPixel(1 + shape, x, y)[3]);
        EXPECT_GT(most, 40) << shape;
        if (shape == 10) {
            EXPECT_LE(most, 200);
        }
        if (shape == 11) {
            EXPECT_LE(most, 92);
        }
    }
}

TEST_F(BuiltinImagesTest, OverlayFontSheetMatchesItsGlyphTable) {
    const uint8_t* table = OverlayFont_GlyphTable();
    for (int32_t code = kOverlayFontFirst; code <= kOverlayFontLast; ++code) {
        // Four bytes per glyph: left, top, width and height of its cell in the sheet, starting
        // with the glyph of kOverlayFontFirst.
        const uint8_t* g = table + (code - kOverlayFontFirst) * 4;
        // The bytes are widened to int before they are added, so a cell reaching past 255 is
        // compared with its true right edge instead of a wrapped one.
        EXPECT_LE(g[0] + g[2], kOverlayFontSheetWidth) << code;
        EXPECT_LE(g[1] + g[3], kOverlayFontSheetHeight) << code;
        int inked = 0;
        // Each comparison adds 0 or 1, and only fully opaque pixels count as ink.
        for (int32_t y = 0; y < g[3]; ++y)
            for (int32_t x = 0; x < g[2]; ++x) inked += RawPixel(kBuiltinOverlayFontImage, g[0] + x, g[1] + y)[3] == 255;
        // The blank has a table entry like the others but must leave its cell empty.
        if (code == ' ') {
            EXPECT_EQ(inked, 0);
        } else {
            EXPECT_GT(inked, 0) << code;
        }
    }
    // The at sign sets the overlay's line height: 9 + 2.
    EXPECT_EQ(table[(64 - kOverlayFontFirst) * 4 + 3], 9);
    // "T": the top row full, then the middle column.
    const uint8_t* t = table + ('T' - kOverlayFontFirst) * 4;
    // The letter's ink takes columns 0 to 4, which makes column 2 its middle; column 5 still
    // belongs to no ink.
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(RawPixel(15, t[0] + x, t[1])[3], 255) << x;
    EXPECT_EQ(RawPixel(15, t[0] + 2, t[1] + 6)[3], 255);
    EXPECT_EQ(RawPixel(15, t[0] + 0, t[1] + 6)[3], 0);
    EXPECT_EQ(RawPixel(15, t[0] + 5, t[1])[3], 0); // the spacing column
}

TEST_F(BuiltinImagesTest, SplashAndGlowDecode) {
    int32_t size = 0;
    const uint8_t* splash = BuiltinImages_Block(kBuiltinSplashImage, &size);
    int32_t w = 0, h = 0;
    const uint8_t* px = Texture_DecodePNG(splash, size_t(size), &w, &h, false);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 1920);
    // Opaque and dark in the corners, lettered in the middle.
    EXPECT_EQ(px[3], 255);
    EXPECT_LT(px[0] + px[1] + px[2], 120);
    bool lettered = false;
    // Row 540 is halfway down the 1080 rows and the columns are centred on 960. One pixel with a
    // first channel above 200 is enough, and the scan stops there.
    for (int32_t x = 700; x < 1220 && !lettered; ++x) lettered = px[(size_t(540) * 1920 + x) * 4] > 200;
    EXPECT_TRUE(lettered);
    // px is not read after this call; the next picture gets a fresh decode.
    PNGReader_Free();

    const uint8_t* glow = BuiltinImages_Block(16, &size);
    px = Texture_DecodePNG(glow, size_t(size), &w, &h, false);
    ASSERT_NE(px, nullptr);
    // Alpha of the centre pixel, then of the top-left one: the glow is solid in the middle and
    // gone at the corner.
    EXPECT_EQ(px[(32 * 64 + 32) * 4 + 3], 255);
    EXPECT_EQ(px[3], 0);
    PNGReader_Free();
}

TEST_F(BuiltinImagesTest, ContainsCoversTheImageBlocks) {
    const uint8_t* table = BuiltinImages_ProgramTable();
    // With a laid-out table installed, the range tested is half-open and counted from the table's
    // first byte: TotalSize() - 1 is the last offset inside, TotalSize() the first outside.
    BuiltinImages_Init(table);
    for (int32_t k = 0; k < kBuiltinImageCount; ++k) EXPECT_TRUE(BuiltinImages_Contains(BuiltinImages_Block(k, nullptr))) << k;
    EXPECT_TRUE(BuiltinImages_Contains(table));
    EXPECT_FALSE(BuiltinImages_Contains(table - 1));
    EXPECT_FALSE(BuiltinImages_Contains(table + BuiltinImages_TotalSize()));
    EXPECT_TRUE(BuiltinImages_Contains(table + BuiltinImages_TotalSize() - 1));
}

// Each of the program's images is made when first asked for, once, and then counts as built in.
TEST_F(BuiltinImagesTest, ProgramImagesAreMadeOnFirstUseAndKept) {
    const struct {
        int32_t index;
        bool raw;
    } cases[] = {{3, true}, {kBuiltinOverlayFontImage, true}, {16, false}, {kBuiltinSplashImage, false}};
    for (const auto& c : cases) {
        int32_t size = 0;
        const uint8_t* block = BuiltinImages_Block(c.index, &size);
        ASSERT_NE(block, nullptr) << c.index;
        // This holds even if an earlier test asked for the image first, because the Init in SetUp
        // keeps both the block and its count.
        EXPECT_EQ(BuiltinImages_TimesMade(c.index), 1) << c.index;
        // The hex escape ends at 'P', which is no hex digit, so both strings supply exactly the
        // four bytes compared.
        EXPECT_EQ(std::memcmp(block, c.raw ? "RAW " : "\x89PNG", 4), 0) << c.index;
        EXPECT_TRUE(BuiltinImages_Contains(block)) << c.index;
        EXPECT_TRUE(BuiltinImages_Contains(block + size - 1)) << c.index;
        EXPECT_FALSE(BuiltinImages_Contains(block + size)) << c.index;
        // Recording the images again (another launch) keeps the blocks: textures point into them.
        BuiltinImages_Init();
        int32_t again = 0;
        EXPECT_EQ(BuiltinImages_Block(c.index, &again), block) << c.index;
        EXPECT_EQ(again, size) << c.index;
        EXPECT_EQ(BuiltinImages_TimesMade(c.index), 1) << c.index;
    }
    // The laid-out table holds the same bytes as the blocks made one by one.
    const uint8_t* table = BuiltinImages_ProgramTable();
    for (const auto& c : cases) {
        int32_t size = 0;
        const uint8_t* block = BuiltinImages_Block(c.index, &size);
        // After the count word come pairs of size and offset, 8 bytes per entry, with offsets
        // taken from the table's start. Entry 3 has its size at byte 28 and its offset at byte 32.
        EXPECT_EQ(U32(table + 4 + 8 * c.index), uint32_t(size)) << c.index;
        EXPECT_EQ(std::memcmp(table + U32(table + 8 + 8 * c.index), block, size_t(size)), 0) << c.index;
    }
}

TEST_F(BuiltinImagesTest, OtherTablesAndEmptyOnes) {
    // A table of two entries of 3 and 5 bytes.
    std::vector<uint8_t> table(4 + 16 + 8, 0);
    // Count 2, then size 3 at offset 20 and size 5 at offset 23. The first image starts right
    // after the 4 + 16 header bytes and the second ends at 28, the vector's length.
    const uint32_t words[5] = {2, 3, 20, 5, 23};
    std::memcpy(table.data(), words, sizeof words);
    // The table is used in place, as the pointer expected from Block(1) shows, so the vector must
    // outlive its use.
    BuiltinImages_Init(table.data());
    EXPECT_EQ(BuiltinImages_Count(), 2);
    EXPECT_EQ(BuiltinImages_TotalSize(), 8);
    int32_t size = 0;
    EXPECT_EQ(BuiltinImages_Block(1, &size), table.data() + 23);
    EXPECT_EQ(size, 5);
    EXPECT_FALSE(BuiltinImages_Contains(table.data() + 8));

    // A count below zero is taken as an empty table, although the directory words behind it are
    // still filled in.
    const int32_t negative = -3;
    std::memcpy(table.data(), &negative, 4);
    BuiltinImages_Init(table.data());
    EXPECT_EQ(BuiltinImages_Count(), 0);
    EXPECT_EQ(BuiltinImages_TotalSize(), 0);
    EXPECT_FALSE(BuiltinImages_Contains(table.data()));
    // An explicit null means no images at all, unlike the call without an argument, which brings
    // back the program's own.
    BuiltinImages_Init(nullptr);
    EXPECT_EQ(BuiltinImages_Count(), 0);
}

struct MakerCall {
    const uint8_t* block;
    int32_t size;
};
std::vector<MakerCall> s_calls;
GRTexture* RecordingMaker(const uint8_t* block, int32_t size) {
    s_calls.push_back({block, size});
    return block ? reinterpret_cast<GRTexture*>(const_cast<uint8_t*>(block)) : nullptr;
}

TEST_F(BuiltinImagesTest, CreateTextureHandsTheEntryToTheMaker) {
    EXPECT_EQ(BuiltinImages_CreateTexture(5), nullptr); // no maker installed yet
    s_calls.clear();
    BuiltinImages_SetTextureMaker(RecordingMaker);
    int32_t size = 0;
    const uint8_t* block = BuiltinImages_Block(5, &size);
    EXPECT_NE(BuiltinImages_CreateTexture(5), nullptr);
    EXPECT_NE(BuiltinImages_CreateTexture(5), nullptr); // a second texture of the same entry
    // An index past the end still reaches the maker, with a null block and size 0; the null result
    // is the maker's own answer.
    EXPECT_EQ(BuiltinImages_CreateTexture(18), nullptr);
    // Fatal, since the lines below index three recorded calls.
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].block, block);
    EXPECT_EQ(s_calls[0].size, size);
    EXPECT_EQ(s_calls[1].block, block);
    EXPECT_EQ(s_calls[2].block, nullptr);
    EXPECT_EQ(s_calls[2].size, 0);
}

} // namespace
