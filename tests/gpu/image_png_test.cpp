// PNG reading and writing: the round trip through a written file, the conversions of every colour
// type to RGBA, halving by the global texture scale, the single reading context, the size reader, the
// refusal of damaged and oversized data with its messages, and the box filter.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/image_downsample.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/image_png_write.h"
#include "engine/storage/save_area.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/image_encoders.h"
#include "tests/support/recording_console.h"

namespace {

using testimg::Bytes;

struct Decoded {
    bool ok = false;
    int32_t width = 0, height = 0;
    Bytes pixels;
};

// Decodes through the global context and releases it.
Decoded Decode(const Bytes& png, bool allowHalving = false) {
    Decoded d;
    const uint8_t* p = Texture_DecodePNG(png.data(), png.size(), &d.width, &d.height, allowHalving);
    d.ok = p != nullptr;
    if (p) d.pixels.assign(p, p + size_t(d.width) * d.height * 4);
    PNGReader_Free();
    return d;
}

// A w x h RGBA picture in which every pixel differs (alpha included).
Bytes Pattern(int w, int h) {
    Bytes px(size_t(w) * h * 4);
    for (size_t k = 0; k < px.size(); ++k) px[k] = static_cast<uint8_t>(k * 37 + k / 4 * 11 + 5);
    return px;
}

class PngTest : public ::testing::Test {
protected:
    void TearDown() override {
        PNGReader_Free();
        Texture_SetGlobalScale(1);
    }
};

TEST_F(PngTest, EveryColourTypeBecomesRgba) {
    using C = std::vector<png_color>;
    struct Case {
        const char* name;
        testimg::PngSpec spec;
        Bytes expected; // 2 x 1 pixels
    };
    auto spec = [](int type, int depth, Bytes rows, C palette = {}, Bytes trns = {}) {
        testimg::PngSpec s;
        s.width = 2;
        s.height = 1;
        s.colourType = type;
        s.bitDepth = depth;
        s.rows = std::move(rows);
        s.palette = std::move(palette);
        s.transparency = std::move(trns);
        return s;
    };
    const C palette = {{10, 20, 30}, {200, 150, 100}};
    const Case cases[] = {
        {"gray 8", spec(PNG_COLOR_TYPE_GRAY, 8, {7, 250}), {7, 7, 7, 255, 250, 250, 250, 255}},
        {"gray 1", spec(PNG_COLOR_TYPE_GRAY, 1, {0x40}), {0, 0, 0, 255, 255, 255, 255, 255}},
        {"gray 16", spec(PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD}), {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
        {"gray alpha", spec(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {9, 0, 99, 128}), {9, 9, 9, 0, 99, 99, 99, 128}},
        {"rgb", spec(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 255}},
        {"rgb 16", spec(PNG_COLOR_TYPE_RGB, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}), {1, 2, 3, 255, 4, 5, 6, 255}},
        {"rgba", spec(PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4, 5, 6, 7, 8}},
        {"palette", spec(PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, palette), {200, 150, 100, 255, 10, 20, 30, 255}},
        {"palette 2-bit", spec(PNG_COLOR_TYPE_PALETTE, 2, {0x40}, palette), {200, 150, 100, 255, 10, 20, 30, 255}},
        {"palette with transparency", spec(PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, palette, {0, 77}),
         {200, 150, 100, 77, 10, 20, 30, 0}},
        {"palette, short transparency", spec(PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, palette, {33}),
         {200, 150, 100, 255, 10, 20, 30, 33}},
    };
    for (const Case& c : cases) {
        const Bytes file = testimg::EncodePng(c.spec);
        ASSERT_FALSE(file.empty()) << c.name;
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.width, 2) << c.name;
        EXPECT_EQ(d.height, 1) << c.name;
        EXPECT_EQ(d.pixels, c.expected) << c.name;
    }
}

TEST_F(PngTest, InterlacedImageDecodesToTheSamePixels) {
    testimg::PngSpec s;
    s.width = 13;
    s.height = 11;
    s.interlace = true;
    s.rows = Pattern(13, 11);
    const Decoded d = Decode(testimg::EncodePng(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, s.rows);
}

TEST_F(PngTest, HalvingFollowsTheGlobalScale) {
    struct Case {
        int32_t scale;
        bool allow;
        int w, h, expectedW, expectedH;
    };
    const Case cases[] = {
        {4, true, 1024, 512, 256, 128}, {4, true, 1, 512, 1, 512}, {4, false, 1024, 512, 1024, 512},
        {2, true, 5, 3, 2, 1},          {1, true, 64, 64, 64, 64}, {8, true, 8, 2, 4, 1},
    };
    for (const Case& c : cases) {
        Texture_SetGlobalScale(c.scale);
        const Decoded d = Decode(testimg::EncodePngRgba(Bytes(size_t(c.w) * c.h * 4, 0x80), c.w, c.h), c.allow);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.expectedW) << c.scale << " " << c.w << "x" << c.h;
        EXPECT_EQ(d.height, c.expectedH) << c.scale << " " << c.w << "x" << c.h;
    }
    // Each halving averages 2 x 2 blocks: a 4 x 2 image of columns 0, 100, 20, 40 halves to 50, 30.
    Texture_SetGlobalScale(2);
    Bytes px;
    for (int y = 0; y < 2; ++y)
        for (uint8_t v : {0, 100, 20, 40}) px.insert(px.end(), {v, v, v, 255});
    const Decoded d = Decode(testimg::EncodePngRgba(px, 4, 2), true);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (Bytes{50, 50, 50, 255, 30, 30, 30, 255}));
}

TEST_F(PngTest, OneContextAtATime) {
    const Bytes first = testimg::EncodePngRgba(Bytes{1, 2, 3, 4}, 1, 1);
    const Bytes second = testimg::EncodePngRgba(Bytes(2 * 2 * 4, 9), 2, 2);
    int32_t w = 0, h = 0;
    const uint8_t* a = Texture_DecodePNG(first.data(), first.size(), &w, &h, false);
    ASSERT_NE(a, nullptr);
    // While the first image is open, a second decode answers with it.
    const uint8_t* b = Texture_DecodePNG(second.data(), second.size(), &w, &h, false);
    EXPECT_EQ(b, a);
    EXPECT_EQ(w, 1);
    PNGReader_Free();
    const uint8_t* c = Texture_DecodePNG(second.data(), second.size(), &w, &h, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(c[0], 9);
    PNGReader_Free();
}

TEST_F(PngTest, DecodeToNewPixelsCopiesAndReleasesTheContext) {
    const Bytes px = Pattern(4, 2);
    const Bytes png = testimg::EncodePngRgba(px, 4, 2);
    uint32_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    Texture_SetGlobalScale(2);
    ASSERT_TRUE(PNG_DecodeToNewPixels(png.data(), png.size(), false, &pixels, &w, &h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::memcmp(pixels, px.data(), px.size()), 0);
    delete[] pixels;
    // The context is gone: halving applies to a fresh decode of the same block.
    ASSERT_TRUE(PNG_DecodeToNewPixels(png.data(), png.size(), true, &pixels, &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    delete[] pixels;
    CapturingConsole console;
    EXPECT_FALSE(PNG_DecodeToNewPixels(png.data(), 12, false, &pixels, &w, &h));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, -1);
}

TEST_F(PngTest, ReadSizeReadsTheHeaderAndReleasesTheContext) {
    const Bytes png = testimg::EncodePngRgba(Bytes(30 * 7 * 4, 1), 30, 7);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(PNG_ReadSize(png.data(), png.size(), &w, &h));
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 7);
    // The chunks up to the image data's chunk header are enough (signature 8, IHDR 25, then 8).
    EXPECT_TRUE(PNG_ReadSize(png.data(), 41, &w, &h));
    EXPECT_EQ(w, 30);
    CapturingConsole console;
    EXPECT_FALSE(PNG_ReadSize(png.data(), 20, &w, &h));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    // No context was left open: the next decode reads its own block.
    const Decoded d = Decode(testimg::EncodePngRgba(Bytes{5, 6, 7, 8}, 1, 1));
    EXPECT_EQ(d.pixels, (Bytes{5, 6, 7, 8}));
}

// Big-endian u32 at a byte offset, and the chunk CRC after a changed IHDR.
void PutBE(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
Bytes WithHeaderSize(Bytes png, uint32_t w, uint32_t h) {
    PutBE(png, 16, w);
    PutBE(png, 20, h);
    PutBE(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

// The data with an ancillary chunk of the given length (and a few bytes of it) after the header.
Bytes ChunkAfterHeader(const Bytes& png, uint32_t length) {
    Bytes out(png.begin(), png.begin() + 33);
    const size_t at = out.size();
    out.resize(at + 8);
    PutBE(out, at, length);
    std::memcpy(out.data() + at + 4, "zzZz", 4);
    out.insert(out.end(), 16, 'z');
    return out;
}

TEST_F(PngTest, DamagedAndOversizedDataIsRefusedWithMessages) {
    const Bytes good = testimg::EncodePngRgba(Pattern(40, 30), 40, 30);
    Bytes badCrc = good;
    badCrc[30] ^= 0xFF; // inside the IHDR checksum
    Bytes badData = good;
    for (size_t k = 45; k < 60; ++k) badData[k] ^= 0x5A; // inside the compressed image data
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::string> messages;
    };
    const std::string error = "ReadPNG :: a PNG error occured";
    const Case cases[] = {
        {"empty", {}, {"Not a PNG\n", error + "\n"}},
        {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, {"Not a PNG\n", error + "\n"}},
        {"signature only", Bytes(good.begin(), good.begin() + 8), {error + " (data ends early)\n"}},
        {"cut in the header", Bytes(good.begin(), good.begin() + 20), {error + " (data ends early)\n"}},
        {"cut in the image data", Bytes(good.begin(), good.begin() + good.size() / 2), {error + " (data ends early)\n"}},
        {"header checksum", badCrc, {error + " (IHDR: CRC error)\n"}},
        {"wider than a texture", WithHeaderSize(good, 16385, 1), {error + " (Invalid IHDR data)\n"}},
        {"too many pixels", WithHeaderSize(good, 16384, 16384), {error + " (image too large)\n"}},
        {"zero width", WithHeaderSize(good, 0, 5), {error + " (Invalid IHDR data)\n"}},
        // A chunk after the header claiming nearly 2 GB: refused before anything is sized by it.
        {"chunk longer than the data", ChunkAfterHeader(good, 0x73737373), {error + " (data ends early)\n"}},
    };
    for (const Case& c : cases) {
        CapturingConsole console;
        int32_t w = 0, h = 0;
        EXPECT_EQ(Texture_DecodePNG(c.data.data(), c.data.size(), &w, &h, false), nullptr) << c.name;
        EXPECT_EQ(w, -1) << c.name;
        EXPECT_EQ(h, -1) << c.name;
        EXPECT_EQ(console.pieces, c.messages) << c.name;
    }
    // Corrupt compressed data fails with libpng's reason, whatever it is.
    CapturingConsole console;
    EXPECT_FALSE(Decode(badData).ok);
    ASSERT_EQ(console.pieces.size(), 1u);
    EXPECT_EQ(console.pieces[0].rfind(error, 0), 0u);
}

class PngFileTest : public SaveAreaFixture {
protected:
    void TearDown() override {
        PNGReader_Free();
        SaveAreaFixture::TearDown();
    }
};

TEST_F(PngFileTest, WrittenFileReadsBackToTheSamePixels) {
    const Bytes px = Pattern(17, 9);
    ASSERT_TRUE(write_png_file("shots/pic.png", px.data(), 17, 9));
    const std::string bytes = Get(save + "shots/pic.png");
    const Bytes file(bytes.begin(), bytes.end());
    const Decoded d = Decode(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 17);
    EXPECT_EQ(d.height, 9);
    EXPECT_EQ(d.pixels, px);

    Bytes memory;
    ASSERT_TRUE(PNG_EncodeToMemory(px.data(), 17, 9, &memory));
    EXPECT_EQ(memory, file);
}

TEST_F(PngFileTest, WritingRefusesNamesOutsideTheSaveAreaAndEmptyImages) {
    const Bytes px = Pattern(2, 2);
    CapturingConsole console;
    EXPECT_FALSE(write_png_file("/etc/dorevu-test.png", px.data(), 2, 2));
    EXPECT_FALSE(Exists("/etc/dorevu-test.png"));
    console.pieces.clear();
    EXPECT_FALSE(write_png_file("empty.png", px.data(), 0, 2));
    EXPECT_FALSE(Exists(save + "empty.png"));
    EXPECT_EQ(console.pieces, std::vector<std::string>{"[write_png_file] no image of size 0 x 2 to write\n"});
}

TEST(BitmapDownsample, AveragesTwoByTwoBlocksInPlace) {
    // 4 x 2, one channel varying per pixel.
    Bytes px;
    const uint8_t values[8] = {0, 10, 20, 30, 41, 50, 60, 70};
    for (uint8_t v : values) px.insert(px.end(), {v, uint8_t(255 - v), 0, 255});
    Bitmap_Downsample(2, 1, px.data(), 4, 2, px.data());
    // (0 + 10 + 41 + 50) / 4 = 25, (20 + 30 + 60 + 70) / 4 = 45; rounded down.
    EXPECT_EQ(Bytes(px.begin(), px.begin() + 8), (Bytes{25, 229, 0, 255, 45, 210, 0, 255}));
    // A block reaching past the last column or row takes it again (3 x 1 kept at 3 x 1).
    const Bytes three = {0, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0};
    Bytes out(12);
    Bitmap_Downsample(3, 1, out.data(), 3, 1, three.data());
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[4], 150);
    EXPECT_EQ(out[8], 200);
}

} // namespace
