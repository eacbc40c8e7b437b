// TBitmap, BitmapLoader and CBitmap32: blocks made in memory and read from BMP streams, the loader's
// frame, and the image operations sprites and backgrounds use.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gpu/bitmap.h"
#include "engine/gpu/bitmap32.h"
#include "engine/storage/byte_stream.h"
#include "tests/support/image_encoders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A bitmap of the given words, made through a 32-bit TBitmap.
void Fill(CBitmap32& b, int w, int h, const std::vector<uint32_t>& words) {
    TBitmap t;
    t.SetWidth(w);
    t.SetHeight(h);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* px = t.ScanLine(0, &row, &stride);
    ASSERT_NE(px, nullptr);
    std::memcpy(px, words.data(), words.size() * 4);
    b.InitFromTBitmap32(t, false, false);
    ASSERT_TRUE(b.IsValid());
}

std::vector<uint32_t> Words(const CBitmap32& b) {
    auto [bytes, px] = b.GetPixelBlock();
    return std::vector<uint32_t>(px, px + bytes / 4);
}

TEST(TBitmap, NewBitmapAndScanLineBlock) {
    auto t = TBitmap_Create();
    EXPECT_EQ(t->GetPixelFormat(), 7);
    EXPECT_EQ(t->GetWidth(), 0);
    EXPECT_EQ(t->ChangeCount(), -1);
    EXPECT_FALSE(t->NeedsRefresh());
    t->SetPixelFormat(6);
    t->SetWidth(5);
    t->SetHeight(3);
    EXPECT_EQ(t->ChangeCount(), 2);
    EXPECT_EQ(t->Stride(), 15);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* px = t->ScanLine(2, &row, &stride);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(row, px + 30);
    EXPECT_EQ(stride, 15);
    EXPECT_EQ(t->BlockSize(), 15 * 3 + 52);
    EXPECT_EQ(px, t->Block() + 52);
    EXPECT_EQ(t->Block()[8], 52);
    EXPECT_EQ(t->Block()[26], 24);
    // Growing the size replaces a block that cannot hold it.
    t->SetHeight(10);
    px = t->ScanLine(9, &row, &stride);
    EXPECT_EQ(t->BlockSize(), 15 * 10 + 52);
    EXPECT_EQ(row, px + 135);
    EXPECT_EQ(t->ScanLine(10, &row, nullptr), px);
    EXPECT_EQ(row, nullptr);
}

TEST(TBitmap, StrideByFormat) {
    const int32_t expected[8] = {0, 2, 8, 16, 32, 32, 48, 64};
    for (int32_t format = 1; format <= 7; ++format) {
        TBitmap t;
        t.SetWidth(16);
        t.SetPixelFormat(format);
        EXPECT_EQ(t.Stride(), expected[format]) << format;
    }
}

TEST(TBitmap, AttachBlockChecksItsSize) {
    auto loader = BitmapLoader_CreateFromRGBA(Bytes(2 * 3 * 4, 7).data(), 2, 3);
    auto frame = loader->GetFrameBitmap(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 2);
    EXPECT_EQ(frame->GetHeight(), 3);
    EXPECT_EQ(frame->Stride(), 8);
    // A block whose header claims more pixels than it holds is refused.
    TBitmap t;
    auto* block = static_cast<uint8_t*>(std::malloc(52 + 8));
    std::memcpy(block, frame->Block(), 52 + 8);
    t.AttachBlock(block, 52 + 8);
    EXPECT_EQ(t.Block(), nullptr);
    EXPECT_EQ(t.GetWidth(), 0);
}

TEST(BitmapLoader, OneFrameCopyOfThePixels) {
    const Bytes px = {1, 2, 3, 4, 5, 6, 7, 8};
    auto loader = BitmapLoader_CreateFromRGBA(px.data(), 2, 1);
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->HasSeparateFrames());
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->GetFrameBitmap(1), nullptr);
    EXPECT_EQ(loader->GetFrameBitmap(-1), nullptr);
    auto a = loader->GetFrameBitmap(0);
    auto b = loader->GetFrameBitmap(0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->Block(), b->Block());
    CBitmap32 c;
    c.InitFromTBitmap32(*a, false, false);
    EXPECT_EQ(Words(c), (std::vector<uint32_t>{0x04030201, 0x08070605}));
    EXPECT_EQ(BitmapLoader_CreateFromRGBA(px.data(), -1, 1), nullptr);
}

// A BMP file of the given rows (top row first, each already padded to 4 bytes).
Bytes Bmp(int w, int h, int bits, const Bytes& palette, const std::vector<Bytes>& rowsTopFirst) {
    Bytes stored;
    for (auto it = rowsTopFirst.rbegin(); it != rowsTopFirst.rend(); ++it) stored.insert(stored.end(), it->begin(), it->end());
    return testimg::EncodeBmp(w, h, bits, palette, stored);
}

std::unique_ptr<TBitmap> Load(Bytes file) {
    CStream stream(file.data(), static_cast<int64_t>(file.size()));
    auto t = TBitmap_Create();
    t->LoadFromStream(&stream);
    return t;
}

TEST(TBitmap, LoadFromStream) {
    // 24-bit, 2 x 2, rows padded to 8 bytes, turned top-down.
    auto t = Load(Bmp(2, 2, 24, {}, {{1, 2, 3, 4, 5, 6, 0, 0}, {7, 8, 9, 10, 11, 12, 0, 0}}));
    EXPECT_EQ(t->GetPixelFormat(), 6);
    EXPECT_EQ(t->Stride(), 8);
    CBitmap32 c;
    c.InitFromTBitmap(*t, false, false);
    EXPECT_EQ(Words(c), (std::vector<uint32_t>{0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}));

    // 8-bit: palette colours as opaque words; an index past the palette is opaque black.
    const Bytes palette = {10, 20, 30, 0, 40, 50, 60, 0};
    t = Load(Bmp(3, 1, 8, palette, {{1, 0, 9, 0}}));
    EXPECT_EQ(t->GetPixelFormat(), 7);
    c.InitFromTBitmap32(*t, false, false);
    EXPECT_EQ(Words(c), (std::vector<uint32_t>{0xFF3C3228, 0xFF1E140A, 0xFF000000}));

    // Refused: not "BM", pixels past the end, negative height, a bit count of no pixel format (its
    // rows would be read as 32-bit ones).
    for (Bytes bad : {Bytes{'B', 'X', 0, 0}, Bmp(4, 4, 32, {}, {{1, 2, 3, 4}}), Bmp(1, -1, 32, {}, {{1, 2, 3, 4}}),
                      Bmp(3, 1, 17, {}, {{1, 2, 3, 4, 5, 6, 7, 8}})}) {
        t = Load(bad);
        EXPECT_EQ(t->Block(), nullptr);
        EXPECT_EQ(t->GetWidth(), 0);
    }
}

TEST(CBitmap32, InitFilledSwapsRedAndBlue) {
    CBitmap32 b;
    b.InitFilled(0, -5, 0xFF000000);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetHeight(), 1);
    EXPECT_EQ(Words(b), std::vector<uint32_t>{0xFF000000});
    b.InitFilled(2, 1, 0x7F112233);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0xFF332211, 0xFF332211}));
}

TEST(CBitmap32, TwentyFourBitSourcesAreOpaque) {
    TBitmap t;
    t.SetPixelFormat(7);
    t.SetWidth(1);
    t.SetHeight(1);
    const uint8_t px[4] = {1, 2, 3, 0x40};
    std::memcpy(t.ScanLine(0, nullptr, nullptr), px, 4);
    CBitmap32 b;
    b.InitFromTBitmap24(t, false, false);
    EXPECT_EQ(Words(b), std::vector<uint32_t>{0xFF030201});
    b.InitFromTBitmap32(t, false, false);
    EXPECT_EQ(Words(b), std::vector<uint32_t>{0x40030201});
    // Formats other than 24 and 32 bits leave the bitmap invalid.
    t.SetPixelFormat(3);
    b.InitFromTBitmap(t, false, false);
    EXPECT_FALSE(b.IsValid());
    b.InitFromStrip(t, false, false, true);
    EXPECT_FALSE(b.IsValid());
}

TEST(CBitmap32, InitFromRectMustLieInside) {
    CBitmap32 src;
    std::vector<uint32_t> words(25);
    for (uint32_t k = 0; k < 25; ++k) words[k] = k;
    Fill(src, 5, 5, words);
    CBitmap32 r;
    r.InitFromRect(src, 2, 2, 4, 4);
    EXPECT_FALSE(r.IsValid());
    r.InitFromRect(src, -1, 0, 2, 2);
    EXPECT_FALSE(r.IsValid());
    r.InitFromRect(src, 1, 1, 4, 4);
    ASSERT_TRUE(r.IsValid());
    EXPECT_EQ(r.Pixel(0, 0), 6u);
    EXPECT_EQ(r.Pixel(3, 3), 24u);
    // A rectangle of no width (a strip cut into more frames than it has columns) copies nothing.
    CBitmap32 empty;
    empty.InitFromRect(src, 5, 0, 0, 5);
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetPixelBlock().first, 0);
    CBitmap32 copy;
    copy.InitCopy(r);
    EXPECT_EQ(Words(copy), Words(r));
    CBitmap32 invalid, assigned;
    assigned.Assign(invalid);
    EXPECT_FALSE(assigned.IsValid());
    assigned.Assign(r);
    EXPECT_EQ(Words(assigned), Words(r));
}

TEST(CBitmap32, ResizeTakesNearestPixels) {
    CBitmap32 b;
    std::vector<uint32_t> words(16);
    for (uint32_t k = 0; k < 16; ++k) words[k] = k;
    Fill(b, 4, 4, words);
    b.Resize(2, 2);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0, 2, 8, 10}));
    b.Resize(3, 1);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0, 0, 2}));
}

TEST(CBitmap32, OpaqueBounds) {
    CBitmap32 b;
    Fill(b, 10, 10, std::vector<uint32_t>(100, 0x00FFFFFF));
    EXPECT_EQ(b.GetOpaqueBounds(), (BitmapRect{9, 9, 0, 0}));
    std::vector<uint32_t> words(100, 0);
    words[3 * 10 + 2] = 0x01000000;
    words[7 * 10 + 5] = 0xFF000000;
    Fill(b, 10, 10, words);
    EXPECT_EQ(b.GetOpaqueBounds(), (BitmapRect{2, 3, 5, 7}));
    EXPECT_EQ(CBitmap32().GetOpaqueBounds(), (BitmapRect{0, 0, 0, 0}));
}

TEST(CBitmap32, ToTBitmapAndBackKeepsTheWords) {
    CBitmap32 b;
    const std::vector<uint32_t> words = {0x01020304, 0xA0B0C0D0, 0x00FF00FF, 0xFFFFFFFF, 0, 0x7F000001};
    Fill(b, 3, 2, words);
    auto t = b.ToTBitmap();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPixelFormat(), 7);
    CBitmap32 back;
    back.InitFromTBitmap32(*t, false, false);
    EXPECT_EQ(Words(back), words);
    EXPECT_EQ(CBitmap32().ToTBitmap(), nullptr);
}

TEST(CBitmap32, BackgroundRemovalSpreadsNeighbourColours) {
    // 3 x 2, magenta key at the bottom left (one magenta pixel is half transparent already).
    const uint32_t M = 0xFFFF00FF, R = 0xFF0000FF, G = 0xFF00FF00;
    CBitmap32 b;
    Fill(b, 3, 2, {M, R, 0x80FF00FF, M, M, G});
    b.MakeBackgroundTransparent();
    // Every magenta pixel is transparent and takes its first opaque neighbour's colour (left, right,
    // above, below); the bottom-left one has no opaque neighbour and keeps its own.
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0x000000FF, R, 0x000000FF, 0x00FF00FF, 0x0000FF00, G}));
}

TEST(CBitmap32, SmoothEdgesAndAlphaMask) {
    const uint32_t O = 0xFF102030;
    CBitmap32 b;
    Fill(b, 3, 1, {O, 0x00102030, O});
    b.SmoothEdges();
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0xDF102030, 0x00102030, 0xDF102030}));
    // A pixel next to two transparent ones loses 0x20 twice; one reaching 0 counts as transparent
    // for the pixels after it.
    Fill(b, 6, 1, {0, 0x50000000, 0, 0x20000000, 0x40000000, 0xFF000000});
    b.SmoothEdges();
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0, 0x10000000, 0, 0, 0x20000000, 0xFF000000}));

    CBitmap32 mask;
    Fill(mask, 2, 1, {0xFF0A1420, 0xFFFFFFFF}); // brightness (0x20 + 0x14 + 0x0A) / 3 = 20
    Fill(b, 3, 1, {0xFF000001, 0x10000002, 0xFF000003});
    b.ApplyAlphaMask(mask);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0x14000001, 0x10000002, 0xFF000003}));
}

} // namespace
