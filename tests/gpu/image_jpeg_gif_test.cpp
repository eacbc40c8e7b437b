// JPEG and GIF decoding of images made in the test with libjpeg and giflib: component counts,
// progressive scans, transparency, interlace, placement on the screen, colour maps and later frames,
// and the refusal of damaged and oversized data with its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/gpu/image_gif.h"
#include "engine/gpu/image_jpeg.h"
#include "tests/support/image_encoders.h"
#include "tests/support/recording_console.h"

namespace {

using testimg::Bytes;

// One decoder result copied out of the decoder's memory: four bytes per pixel, rows from the top.
// After a refusal ok is false and pixels is empty.
struct Decoded {
    bool ok = false;
    int32_t width = 0, height = 0;
    Bytes pixels;
};

// The decoder is a template argument, so JPEG and GIF share one path: decode, copy the pixels,
// then give the block back to the memory manager that it came from. The free also runs with the
// null of a failed decode.
template <uint8_t* (*F)(const uint8_t*, size_t, int32_t*, int32_t*)>
Decoded Decode(const Bytes& data) {
    Decoded d;
    uint8_t* p = F(data.data(), data.size(), &d.width, &d.height);
    d.ok = p != nullptr;
    // Widening the width first makes the whole product size_t, so it cannot overflow 32 bits.
    if (p) d.pixels.assign(p, p + size_t(d.width) * d.height * 4);
    MemoryManager_Free(p);
    return d;
}
const auto DecodeJpeg = Decode<JPEG_DecodeFromMemory>;
const auto DecodeGif = Decode<GIF_DecodeFromMemory>;

// Largest difference of any byte.
int MaxDifference(const Bytes& a, const Bytes& b) {
    // Different sizes start at 256, more than two bytes can ever differ, so no tolerance lets them
    // pass.
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
    return worst;
}

// 16 x 16 samples of one value per component.
Bytes Flat(int components, std::vector<uint8_t> value) {
    Bytes s;
    for (int k = 0; k < 16 * 16; ++k) s.insert(s.end(), value.begin(), value.end());
    return s;
}

Bytes FlatRgba(std::vector<uint8_t> rgba) {
    return Flat(4, std::move(rgba));
}

// JPEG is lossy, so each byte may be off by 3. Gray is repeated into red, green and blue with
// alpha 255, while a four-component file keeps its fourth value, here 160, as alpha.
TEST(JpegDecode, ComponentsBecomeRgba) {
    struct Case {
        const char* name;
        int components;
        std::vector<uint8_t> value;
        bool progressive;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"gray", 1, {90}, false, {90, 90, 90, 255}},
        {"colour", 3, {200, 40, 120}, false, {200, 40, 120, 255}},
        {"colour progressive", 3, {20, 220, 60}, true, {20, 220, 60, 255}},
        {"four components copied", 4, {10, 60, 110, 160}, false, {10, 60, 110, 160}},
    };
    for (const Case& c : cases) {
        const Bytes file = testimg::EncodeJpeg(Flat(c.components, c.value), 16, 16, c.components, c.progressive);
        ASSERT_FALSE(file.empty()) << c.name;
        const Decoded d = DecodeJpeg(file);
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.width, 16) << c.name;
        EXPECT_EQ(d.height, 16) << c.name;
        EXPECT_LE(MaxDifference(d.pixels, FlatRgba(c.expected)), 3) << c.name;
    }
}

TEST(JpegDecode, RowsStayInOrder) {
    // Top half black, bottom half white, 8 x 16 gray.
    Bytes s(8 * 16, 0);
    // The edge lies at row 8, between two 8 x 8 JPEG blocks, so each block is flat and compression
    // does not blur black into white.
    std::fill(s.begin() + 8 * 8, s.end(), 255);
    const Decoded d = DecodeJpeg(testimg::EncodeJpeg(s, 8, 16, 1));
    ASSERT_TRUE(d.ok);
    EXPECT_LE(d.pixels[0], 3);
    // Red of the last pixel, row 15 and column 7; a picture turned upside down would give black
    // here.
    EXPECT_GE(d.pixels[(15 * 8 + 7) * 4], 252);
    EXPECT_EQ(d.pixels[3], 255);
}

// Byte offset of the first start-of-frame marker's height field.
size_t FrameSizeOffset(const Bytes& jpeg) {
    // The search starts after the two-byte start marker and accepts baseline (0xC0) and
    // progressive (0xC2) frames. Marker, length and precision take 2 + 2 + 1 bytes, hence k + 5;
    // height and then width follow as big-endian pairs, which the loop bound keeps inside the
    // data. A result of 0 means no frame was found.
    for (size_t k = 2; k + 9 < jpeg.size(); ++k)
        if (jpeg[k] == 0xFF && (jpeg[k + 1] == 0xC0 || jpeg[k + 1] == 0xC2)) return k + 5;
    return 0;
}

// Damage is made by patching or cutting one good file, so each case has a single cause. Every
// refusal must return null and print exactly one message.
TEST(JpegDecode, DamagedAndOversizedDataIsRefusedWithMessages) {
    Bytes gradient(32 * 32 * 3);
    for (size_t k = 0; k < gradient.size(); ++k) gradient[k] = static_cast<uint8_t>(k * 7);
    const Bytes good = testimg::EncodeJpeg(gradient, 32, 32, 3, false, 90);
    const size_t sof = FrameSizeOffset(good);
    ASSERT_NE(sof, 0u);
    Bytes huge = good; // 20000 x 32
    // 0x4E20 is 20000, written over the width; the height stays 32.
    huge[sof + 2] = 0x4E;
    huge[sof + 3] = 0x20;
    Bytes tooMany = good; // 16000 x 16000
    // 0x3E80 is 16000 on both sides. Each side is shorter than the 20000 above, but together they
    // make 256 million pixels.
    tooMany[sof] = tooMany[sof + 2] = 0x3E;
    tooMany[sof + 1] = tooMany[sof + 3] = 0x80;
    Bytes noFrame = good;
    // The offset is five bytes past the marker's 0xFF, so four bytes back is the marker's kind.
    noFrame[sof - 4] = 0xCF; // a start-of-frame kind libjpeg does not decode (lossless arithmetic)
    struct Case {
        const char* name;
        Bytes data;
        std::string message;
    };
    const std::string prefix = "JPEG_DecodeFromMemory :: ";
    const Case cases[] = {
        {"empty", {}, prefix + "Premature end of input file\n"},
        {"not a JPEG", Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0}, prefix + "Not a JPEG file: starts with 0x89 0x50\n"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 100), prefix + "Premature end of input file\n"},
        {"cut in the scan", Bytes(good.begin(), good.end() - 200), prefix + "Premature end of input file\n"},
        {"wider than a texture", huge, prefix + "image too large\n"},
        {"too many pixels", tooMany, prefix + "image too large\n"},
        {"unsupported frame", noFrame, prefix + "Unsupported JPEG process: SOF type 0xcf\n"},
    };
    for (const Case& c : cases) {
        // A new console for each case, made before the decode, so it holds that case's output
        // alone.
        CapturingConsole console;
        EXPECT_FALSE(DecodeJpeg(c.data).ok) << c.name;
        EXPECT_EQ(console.pieces, std::vector<std::string>{c.message}) << c.name;
    }
}

// ---- GIF ------------------------------------------------------------------------------------------

const std::vector<GifColorType> kMap = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Fields not set here keep the defaults of GifFrame; tests that need an offset, transparency,
// interlacing or a local map set them afterwards.
testimg::GifFrame Frame(int w, int h, Bytes indices) {
    testimg::GifFrame f;
    f.width = w;
    f.height = h;
    f.indices = std::move(indices);
    return f;
}

TEST(GifDecode, FirstImageThroughItsColourMap) {
    const Decoded d = DecodeGif(testimg::EncodeGif(2, 2, kMap, {Frame(2, 2, {0, 1, 2, 3})}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.pixels, (Bytes{0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
}

// Entry 0 of the map is black, so only the alpha byte tells the transparent pixels from opaque
// ones.
TEST(GifDecode, TransparentIndexHasAlphaZero) {
    testimg::GifFrame f = Frame(3, 1, {0, 2, 0});
    f.transparent = 0;
    const Decoded d = DecodeGif(testimg::EncodeGif(3, 1, kMap, {f}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (Bytes{0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0}));
}

// An interlaced GIF stores rows 0 and 8, then 4, then 2, 6 and 10, then the odd ones, so 11 rows
// use all four passes. Each row is shifted by one index from its neighbour, which shows rows left
// in stored order.
TEST(GifDecode, InterlacedRowsComeBackInOrder) {
    Bytes indices;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 3; ++x) indices.push_back(static_cast<uint8_t>((y + x) % 4));
    testimg::GifFrame f = Frame(3, 11, indices);
    f.interlace = true;
    const Decoded d = DecodeGif(testimg::EncodeGif(3, 11, kMap, {f}));
    ASSERT_TRUE(d.ok);
    for (int k = 0; k < 33; ++k) {
        const GifColorType& c = kMap[indices[k]];
        EXPECT_EQ(d.pixels[k * 4], c.Red) << k;
        EXPECT_EQ(d.pixels[k * 4 + 1], c.Green) << k;
        EXPECT_EQ(d.pixels[k * 4 + 2], c.Blue) << k;
    }
}

TEST(GifDecode, SmallImageIsPlacedOnTheScreen) {
    testimg::GifFrame f = Frame(1, 1, {3});
    f.left = 2;
    f.top = 1;
    const Decoded d = DecodeGif(testimg::EncodeGif(3, 2, kMap, {f}));
    ASSERT_TRUE(d.ok);
    Bytes expected(3 * 2 * 4, 0);
    // Only the pixel at column 2, row 1 is drawn: (1 * 3 + 2) * 4 = 20, so blue is byte 22 and
    // alpha byte 23. The rest of the screen stays zero, alpha included.
    expected[(1 * 3 + 2) * 4 + 2] = 255;
    expected[(1 * 3 + 2) * 4 + 3] = 255;
    EXPECT_EQ(d.pixels, expected);
}

// The same index 1 gives 7, 7, 7 through the local map and red through the global one, so the
// result names the map used. The global map wins even where the image has its own.
TEST(GifDecode, ColourMapChoiceAndLaterFrames) {
    const std::vector<GifColorType> local = {{9, 9, 9}, {7, 7, 7}};
    // Without a global map the first image's local map colours it.
    testimg::GifFrame withLocal = Frame(1, 1, {1});
    withLocal.localMap = local;
    Decoded d = DecodeGif(testimg::EncodeGif(1, 1, {}, {withLocal}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (Bytes{7, 7, 7, 255}));
    // With a global map, that one.
    d = DecodeGif(testimg::EncodeGif(1, 1, kMap, {withLocal}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (Bytes{255, 0, 0, 255}));
    // Without any map (giflib will not write one; made by hand: a 1 x 1 screen and image, index 1 in
    // 3-bit codes clear, 1, end): the zeroed screen.
    const Bytes noMap = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                         2, 2, 0x4C, 0x01, 0, 0x3B};
    d = DecodeGif(noMap);
    // A missing map is no error: the decode succeeds and the pixel is left undrawn.
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (Bytes{0, 0, 0, 0}));
    // A second frame (with its own transparency) changes nothing.
    testimg::GifFrame second = Frame(1, 1, {2});
    // Index 1 is what the first frame draws, so if this transparency were applied to it, its alpha
    // would become 0. Drawing the second frame would turn the pixel green.
    second.transparent = 1;
    d = DecodeGif(testimg::EncodeGif(1, 1, kMap, {Frame(1, 1, {1}), second}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (Bytes{255, 0, 0, 255}));
}

TEST(GifDecode, DamagedAndOversizedDataIsRefusedWithMessages) {
    Bytes indices(40 * 40);
    for (size_t k = 0; k < indices.size(); ++k) indices[k] = static_cast<uint8_t>(k * 13 % 4);
    const Bytes good = testimg::EncodeGif(40, 40, kMap, {Frame(40, 40, indices)});
    ASSERT_FALSE(good.empty());
    // The screen size follows the six-byte signature as two little-endian pairs, width first:
    // 20000 is 0x4E20, stored as 0x20, 0x4E. The image data stays as it was, so only the screen
    // check can refuse the file.
    auto withScreen = [&](uint16_t w, uint16_t h) {
        Bytes b = good;
        b[6] = w & 0xFF;
        b[7] = w >> 8;
        b[8] = h & 0xFF;
        b[9] = h >> 8;
        return b;
    };
    // A file with a screen and a map but no frame. Should the encoder return nothing, the case
    // would fail on the message for empty data.
    const Bytes noImage = testimg::EncodeGif(4, 4, kMap, {});
    struct Case {
        const char* name;
        Bytes data;
        std::string message;
    };
    const std::string prefix = "GIF_DecodeFromMemory :: ";
    const Case cases[] = {
        {"empty", {}, prefix + "Failed to read from given file"},
        {"not a GIF", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, prefix + "Data is not in GIF format"},
        {"cut in the screen", Bytes(good.begin(), good.begin() + 9), prefix + "No screen descriptor detected"},
        {"cut in the image", Bytes(good.begin(), good.begin() + good.size() / 2), prefix + "Failed to read from given file"},
        {"no image", noImage, prefix + "no image in the file"},
        {"wide screen", withScreen(20000, 2), prefix + "screen size out of bounds"},
        {"empty screen", withScreen(0, 40), prefix + "screen size out of bounds"},
    };
    for (const Case& c : cases) {
        CapturingConsole console;
        EXPECT_FALSE(DecodeGif(c.data).ok) << c.name;
        // The newline is added here and belongs to the same single console piece as the message.
        EXPECT_EQ(console.pieces, std::vector<std::string>{c.message + "\n"}) << c.name;
    }
}

} // namespace
