// Sprite collision masks and bounding boxes on the CPU: packed and run-length decoding, the four mask
// kinds, tolerance, separate and united masks, bounding-box modes, the culling radius and the
// collision tests that read the masks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/gpu/bitmap.h"
#include "engine/gpu/bitmap32.h"
#include "engine/render/sprite.h"

namespace {

using Mask = std::vector<uint8_t>;

// A frame of w x h pixels whose alpha bytes are given row by row.
std::unique_ptr<CBitmap32> Frame(int w, int h, const std::vector<uint8_t>& alpha) {
    TBitmap t;
    t.SetWidth(w);
    t.SetHeight(h);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* px = t.ScanLine(0, &row, &stride);
    std::vector<uint32_t> words(alpha.size());
    // Alpha goes in the top byte over a white colour, so 128 becomes 0x80FFFFFF. The set colour
    // bits matter: a decoder that compared the whole word instead of the alpha alone would see a
    // fully transparent pixel as above zero, and the tolerance tests would fail.
    for (size_t k = 0; k < alpha.size(); ++k) words[k] = (uint32_t{alpha[k]} << 24) | 0x00FFFFFFu;
    // The pixels are copied as one block starting at row 0, so the alpha list must hold exactly w
    // * h values, with rows following each other without gaps.
    std::memcpy(px, words.data(), words.size() * 4);
    auto b = std::make_unique<CBitmap32>();
    b->InitFromTBitmap32(t, false, false);
    return b;
}

// A frame with only pixel (x, y) opaque.
std::unique_ptr<CBitmap32> Dot(int w, int h, int x, int y) {
    std::vector<uint8_t> a(static_cast<size_t>(w * h), 0);
    // Row-major index, as in the masks themselves: Dot(4, 4, 1, 1) sets byte 1 * 4 + 1 = 5. The
    // point must lie inside the frame.
    a[static_cast<size_t>(y * w + x)] = 255;
    return Frame(w, h, a);
}

// The solid pixels of a mask as "x,y " pairs, row by row.
std::string Solid(const Mask& m, int w) {
    // Index k is column k % w of row k / w, so with w = 9 index 16 prints as "7,1 ". Every pair
    // ends in a space, the last one too, which is why the expected strings do the same.
    std::string s;
    for (size_t k = 0; k < m.size(); ++k)
        if (m[k]) s += std::to_string(k % w) + "," + std::to_string(k / w) + " ";
    return s;
}

// A precise sprite of w x h whose frames are the given bitmaps.
void MakeSprite(CSprite& s, int w, int h, std::vector<std::unique_ptr<CBitmap32>> frames) {
    s.width = w;
    s.height = h;
    // The count has to be taken before the vector is moved on the next line; afterwards the frames
    // belong to the sprite and the parameter can no longer be relied on for its size.
    s.frameCount = static_cast<int32_t>(frames.size());
    s.frameBitmaps = std::move(frames);
}

TEST(SpriteMasks, PackedMasksUnpackMostSignificantBitFirst) {
    // Width 9: two bytes a row; pixel 8 is the top bit of the second byte.
    const uint8_t packed[] = {0x80, 0x80, 0x01, 0x00,   // mask 0
                              0x00, 0x00, 0x40, 0x80};  // mask 1
    CSprite s;
    s.width = 9;
    s.height = 2;
    s.frameCount = 2;
    // Starts as false so that the check further down shows the decoder itself turning it on when
    // there is more than one mask.
    s.separateMasks = false;
    s.chunkMaskBits = packed;
    s.chunkMaskCount = 2;
    s.DecodeChunkMasks();
    ASSERT_TRUE(s.masksBuilt);
    ASSERT_EQ(s.masks.size(), 2u);
    EXPECT_EQ(Solid(s.masks[0], 9), "0,0 8,0 7,1 ");
    EXPECT_EQ(Solid(s.masks[1], 9), "1,1 8,1 ");
    EXPECT_TRUE(s.separateMasks);
    // Frames wrap onto the masks, negative ones too.
    EXPECT_EQ(s.MaskFor(-1), &s.masks[1]);
    // With two masks, frame 4 gives 4 mod 2 = 0. Frame -1 must wrap up to 1, whereas the plain C++
    // remainder would be -1 and index before the first mask.
    EXPECT_EQ(s.MaskFor(4), &s.masks[0]);

    // One mask for three frames is shared.
    CSprite shared;
    shared.width = 9;
    shared.height = 2;
    shared.frameCount = 3;
    shared.chunkMaskBits = packed;
    // Just the first four bytes of the array are used here: two rows of two bytes for a 9 x 2
    // mask.
    shared.chunkMaskCount = 1;
    shared.DecodeChunkMasks();
    EXPECT_FALSE(shared.separateMasks);
    EXPECT_EQ(shared.MaskFor(2), &shared.masks[0]);
}

TEST(SpriteMasks, RunLengthMasksStayInsideTheMask) {
    struct Case {
        const char* what;
        std::vector<uint8_t> runs;
        std::string solid;
    };
    // In each run byte the top bit says solid or empty and the low seven bits hold the length
    // minus one. So 0x82, 0x01, 0x82 means 3 solid, 2 empty, 3 solid: 8 pixels, with the middle
    // run crossing from the end of row 0 into row 1. 0xFF asks for 128 solid pixels, of which 6
    // still fit after the first two.
    const Case cases[] = {
        {"runs fill row by row", {0x82, 0x01, 0x82}, "0,0 1,0 2,0 1,1 2,1 3,1 "},
        {"a long last run is cut at the end", {0x01, 0xFF}, "2,0 3,0 0,1 1,1 2,1 3,1 "},
        {"runs beyond the mask are dropped", {0x87, 0x87, 0x87}, "0,0 1,0 2,0 3,0 0,1 1,1 2,1 3,1 "},
        {"short data leaves the rest empty", {0x80}, "0,0 "},
    };
    for (const Case& c : cases) {
        CSprite s;
        s.width = 4;
        s.height = 2;
        const uint8_t* data[] = {c.runs.data()};
        const int32_t lengths[] = {static_cast<int32_t>(c.runs.size())};
        s.DecodeRunLengthMasks(data, lengths, 1);
        ASSERT_TRUE(s.masksBuilt) << c.what;
        // The mask has its full 4 x 2 size even when the runs describe fewer or more pixels, so a
        // reader can index it by width and height alone.
        ASSERT_EQ(s.masks[0].size(), 8u) << c.what;
        EXPECT_EQ(Solid(s.masks[0], 4), c.solid) << c.what;
    }
    // Not precise, or no masks: nothing is built; missing arrays leave the masks alone.
    CSprite s;
    s.width = 4;
    s.height = 2;
    const uint8_t run[] = {0x80};
    const uint8_t* data[] = {run};
    const int32_t lengths[] = {1};
    s.DecodeRunLengthMasks(data, lengths, 0);
    EXPECT_FALSE(s.masksBuilt);
    // This call must succeed first: the null call after it has to keep these masks, and the
    // imprecise call at the end has to clear a flag that is really set.
    s.DecodeRunLengthMasks(data, lengths, 1);
    s.DecodeRunLengthMasks(nullptr, lengths, 1);
    EXPECT_TRUE(s.masksBuilt);
    s.precise = false;
    s.DecodeRunLengthMasks(data, lengths, 1);
    EXPECT_FALSE(s.masksBuilt);
}

TEST(SpriteMasks, ShapesFillTheirBox) {
    struct Case {
        const char* what;
        int32_t kind;
        SpriteRect box;
        std::vector<std::pair<int, int>> solid, empty;
        // Zero means that the total is not compared, not that the mask must be empty; those cases
        // rest on the listed pixels alone.
        size_t count;
    };
    // Boxes include their right and bottom edges, so {2, 3, 5, 6} is 4 x 4 = 16 pixels, and {8, 8,
    // 20, 20} keeps columns and rows 8 and 9 of the frame, 4 pixels. In the ten-pixel-wide box the
    // ellipse and the diamond reach column 0 but not column 9, so they are not symmetric there.
    const Case cases[] = {
        {"rectangle", 1, {2, 3, 5, 6}, {{2, 3}, {5, 6}}, {{1, 3}, {6, 6}, {2, 7}}, 16},
        {"ellipse", 2, {0, 0, 9, 9}, {{4, 4}, {0, 4}, {4, 8}}, {{9, 4}, {0, 0}, {9, 9}}, 0},
        {"diamond", 3, {0, 0, 9, 9}, {{4, 4}, {4, 0}, {0, 4}}, {{1, 1}, {9, 4}, {0, 0}}, 0},
        {"one-pixel ellipse", 2, {3, 3, 3, 3}, {{3, 3}}, {{2, 3}}, 1},
        {"inverted ellipse box has no radius", 2, {5, 5, 4, 4}, {}, {{4, 4}, {5, 5}}, 0},
        {"box past the frame is clipped", 1, {8, 8, 20, 20}, {{9, 9}}, {}, 4},
        {"unknown kind", 7, {0, 0, 9, 9}, {}, {{4, 4}}, 0},
    };
    for (const Case& c : cases) {
        Mask m;
        // No frame is passed because these kinds are drawn from the box alone, and no other mask
        // is passed to unite with. The mask starts empty, so the fill also has to size it.
        CSprite::FillMask(nullptr, m, nullptr, 10, 10, c.box, c.kind, 0);
        ASSERT_EQ(m.size(), 100u) << c.what;
        for (auto [x, y] : c.solid) EXPECT_EQ(m[y * 10 + x], 1) << c.what << " " << x << "," << y;
        for (auto [x, y] : c.empty) EXPECT_EQ(m[y * 10 + x], 0) << c.what << " " << x << "," << y;
        if (c.count) {
            size_t n = 0;
            // Solid pixels are stored as exactly 1, so the sum of the bytes is the number of solid
            // pixels.
            for (uint8_t b : m) n += b;
            EXPECT_EQ(n, c.count) << c.what;
        }
    }
}

TEST(SpriteMasks, PreciseKindComparesAlphaWithTolerance) {
    const auto frame = Frame(4, 1, {0, 1, 128, 255});
    struct Case {
        uint32_t tolerance;
        std::string solid;
    };
    // The tolerance sits in the top byte, like the alpha, and a pixel must be strictly above it.
    // At 1 << 24 the pixel with alpha 1 drops out, and at 255 << 24 even an opaque pixel does.
    const Case cases[] = {{0, "1,0 2,0 3,0 "}, {1u << 24, "2,0 3,0 "}, {128u << 24, "3,0 "}, {255u << 24, ""}};
    for (const Case& c : cases) {
        Mask m;
        CSprite::FillMask(nullptr, m, frame.get(), 4, 1, {0, 0, 3, 0}, 0, c.tolerance);
        EXPECT_EQ(Solid(m, 4), c.solid) << (c.tolerance >> 24);
    }
    // A union with another mask adds its pixels.
    Mask other(4, 0), m;
    // The tolerance below rejects the whole frame, so the one solid pixel in the result can come
    // from this mask alone.
    other[0] = 1;
    CSprite::FillMask(&other, m, frame.get(), 4, 1, {0, 0, 3, 0}, 0, 255u << 24);
    EXPECT_EQ(Solid(m, 4), "0,0 ");
}

TEST(SpriteMasks, SeparateAndUnitedMasks) {
    // The frames are moved into the sprite, so each pass builds a new sprite with new bitmaps.
    for (bool separate : {true, false}) {
        CSprite s;
        std::vector<std::unique_ptr<CBitmap32>> frames;
        frames.push_back(Dot(4, 4, 0, 0));
        frames.push_back(Dot(4, 4, 1, 1));
        frames.push_back(Dot(4, 4, 2, 2));
        MakeSprite(s, 4, 4, std::move(frames));
        // Kind 0 reads the frame's alpha, and mode 1 takes the full image as the box, so the box
        // cuts none of the dots away.
        s.BuildCollisionMasks(separate, 1, {}, 0, 0);
        ASSERT_TRUE(s.masksBuilt);
        // Uniting does not reduce the number of masks: each frame keeps its own, and frames after
        // the first have frame 0's pixels added.
        ASSERT_EQ(s.masks.size(), 3u);
        EXPECT_EQ(Solid(s.masks[0], 4), "0,0 ");
        // United masks take frame 0's shape only, never frame 1's.
        EXPECT_EQ(Solid(s.masks[1], 4), separate ? "1,1 " : "0,0 1,1 ");
        EXPECT_EQ(Solid(s.masks[2], 4), separate ? "2,2 " : "0,0 2,2 ");
    }
}

TEST(SpriteMasks, BoundingBoxByModeWhenBuildingMasks) {
    struct Case {
        const char* what;
        int32_t mode;
        SpriteRect given;
        uint32_t tolerance;
        int32_t l, t, r, b;
    };
    // Frame 0 has alpha 50 at (1, 1) and frame 1 has alpha 255 at (3, 2). Tolerance 0 spans both,
    // giving 1, 1, 3, 2; tolerance 100 leaves just (3, 2). Edges are inclusive, so the full 5 x 4
    // image ends at 4, 3. With no pixel above the tolerance the box is all zeros, which reads the
    // same as a box around pixel (0, 0).
    const Case cases[] = {
        {"automatic: pixels of all frames", 0, {}, 0, 1, 1, 3, 2},
        {"automatic above tolerance", 0, {}, 100u << 24, 3, 2, 3, 2},
        {"automatic with no pixel", 0, {}, 255u << 24, 0, 0, 0, 0},
        {"full image", 1, {}, 0, 0, 0, 4, 3},
        {"manual, clamped to the frame", 2, {-3, 1, 9, 9}, 0, 0, 1, 4, 3},
    };
    for (const Case& c : cases) {
        CSprite s;
        std::vector<std::unique_ptr<CBitmap32>> frames;
        std::vector<uint8_t> a(20, 0);
        a[1 * 5 + 1] = 50;
        frames.push_back(Frame(5, 4, a));
        frames.push_back(Dot(5, 4, 3, 2));
        MakeSprite(s, 5, 4, std::move(frames));
        s.BuildCollisionMasks(true, c.mode, c.given, 1, c.tolerance);
        EXPECT_EQ(s.bbox.left, c.l) << c.what;
        EXPECT_EQ(s.bbox.top, c.t) << c.what;
        EXPECT_EQ(s.bbox.right, c.r) << c.what;
        EXPECT_EQ(s.bbox.bottom, c.b) << c.what;
    }
}

TEST(SpriteMasks, SpritesFromTheFileKeepTheirPackedMasks) {
    const uint8_t packed[] = {0x80};
    const uint8_t item[22] = {};
    CSprite s;
    s.width = 2;
    s.height = 1;
    s.frameCount = 1;
    // An entry marks the sprite as one that came from the file, and building masks by shape then
    // leaves it alone.
    s.entries.push_back(item);
    s.chunkMaskBits = packed;
    s.chunkMaskCount = 1;
    // Kind 1 over the full image would make both pixels solid. The miss at (1, 0) below therefore
    // shows that the packed bits were used and not a rectangle.
    s.BuildCollisionMasks(true, 1, {}, 1, 0);
    EXPECT_FALSE(s.masksBuilt);
    // The next test decodes the packed mask again.
    EXPECT_TRUE(s.CollisionPoint(0, {0, 0, 1, 0}, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_FALSE(s.CollisionPoint(0, {0, 0, 1, 0}, 0, 0, 1, 1, 0, 1, 0));
    // Vector sprites get no masks by shape.
    CSprite v;
    v.kind = kSpriteVector;
    v.frameCount = 1;
    v.BuildCollisionMasks(true, 1, {}, 1, 0);
    EXPECT_FALSE(v.masksBuilt);
}

TEST(SpriteBoundingBox, ModesAndTheirGuards) {
    CSprite s;
    std::vector<std::unique_ptr<CBitmap32>> frames;
    frames.push_back(Dot(6, 5, 1, 2));
    frames.push_back(Dot(6, 5, 4, 3));
    // This frame must not widen the automatic box, which stays 1, 2, 4, 3 around the two dots.
    frames.push_back(Frame(6, 5, std::vector<uint8_t>(30, 0))); // fully transparent
    MakeSprite(s, 6, 5, std::move(frames));
    s.bboxMode = 1;
    s.UpdateBoundingBox();
    EXPECT_EQ(s.bbox.right, 5);
    EXPECT_EQ(s.bbox.bottom, 4);
    // Changing the mode recomputes the box at once; no separate update call is needed.
    s.SetBoundingBoxMode(0);
    EXPECT_EQ(s.bbox.left, 1);
    EXPECT_EQ(s.bbox.top, 2);
    EXPECT_EQ(s.bbox.right, 4);
    EXPECT_EQ(s.bbox.bottom, 3);
    for (int32_t bad : {3, -1}) {
        // An unknown mode is ignored and the current one kept, rather than being clamped to the
        // nearest valid value.
        s.SetBoundingBoxMode(bad);
        EXPECT_EQ(s.bboxMode, 0);
    }
    s.SetBoundingBox({0, 0, 2, 2}); // not manual: ignored
    EXPECT_EQ(s.bbox.right, 4);
    s.SetBoundingBoxMode(2);
    // The same rectangle that was ignored in automatic mode is accepted now, so mode 2 has to be
    // set before the box.
    s.SetBoundingBox({0, 0, 2, 2});
    EXPECT_EQ(s.bbox.right, 2);

    // Frames without any opaque pixel keep left > right.
    CSprite clear;
    std::vector<std::unique_ptr<CBitmap32>> none;
    none.push_back(Frame(3, 3, std::vector<uint8_t>(9, 0)));
    MakeSprite(clear, 3, 3, std::move(none));
    clear.UpdateBoundingBox();
    // Unlike building the masks, which gives zeros when no pixel counts, updating the box leaves
    // it inverted here. Code that reads it must cope with left being greater than right.
    EXPECT_GT(clear.bbox.left, clear.bbox.right);
    EXPECT_GT(clear.bbox.top, clear.bbox.bottom);
    // No frames: an empty box.
    CSprite empty;
    empty.width = 8;
    // Full-image mode with width 8 would give a right edge of 7; with no frames the result has to
    // stay 0.
    empty.bboxMode = 1;
    empty.UpdateBoundingBox();
    EXPECT_EQ(empty.bbox.right, 0);
}

TEST(SpriteBoundingBox, CullRadius) {
    struct Case {
        int32_t w, h, ox, oy, radius;
    };
    // The radius is the distance from the origin to the farthest corner, rounded up. For 3 x 4
    // with origin (1, 1) that corner is 2 across and 3 down: the root of 13 is about 3.6, so 4. An
    // origin at -3 lies outside the image and lengthens the reach to 4 + 3 = 7. The width of
    // 2000000 has a square that does not fit in 32 bits.
    const Case cases[] = {
        {10, 10, 0, 0, 15}, {10, 10, 5, 5, 8}, {3, 4, 0, 0, 5}, {3, 4, 1, 1, 4}, {1, 1, 0, 0, 2},
        {0, 0, 0, 0, 0},    {4, 3, -3, 0, 8}, {2000000, 0, 0, 0, 2000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSprite::CullRadius(c.w, c.h, c.ox, c.oy), c.radius) << c.w << "x" << c.h << " " << c.ox << "," << c.oy;
}

// A 4 x 4 sprite whose single mask has the pixels given solid.
void MaskedSprite(CSprite& s, const std::vector<std::pair<int, int>>& solid, int ox = 0, int oy = 0) {
    s.width = 4;
    s.height = 4;
    s.frameCount = 1;
    s.xOrigin = ox;
    s.yOrigin = oy;
    // The mask is written directly and marked as built, so the collision tests need no bitmaps and
    // read exactly these pixels.
    s.masks.assign(1, Mask(16, 0));
    for (auto [x, y] : solid) s.masks[0][y * 4 + x] = 1;
    s.masksBuilt = true;
}

TEST(SpriteCollision, PointRectangleEllipseAndLine) {
    CSprite s;
    MaskedSprite(s, {{0, 0}, {3, 3}});
    const SpriteRect box{10, 20, 13, 23}; // the instance at (10, 20)
    // The instance position reads mask pixel (0, 0).
    EXPECT_TRUE(s.CollisionPoint(0, box, 10, 20, 1, 1, 0, 10, 20));
    EXPECT_FALSE(s.CollisionPoint(0, box, 10, 20, 1, 1, 0, 11, 20));
    EXPECT_TRUE(s.CollisionPoint(0, box, 10, 20, 1, 1, 0, 13, 23));
    // One pixel left of the instance falls on column -1 of the frame, which must miss rather than
    // read a neighbouring byte. In the scaled case that follows, room pixel 17 is 7 in from the
    // instance, and at two room pixels a column that is column 3.
    EXPECT_FALSE(s.CollisionPoint(0, box, 10, 20, 1, 1, 0, 9, 20));
    // Scale 2: room pixel 17 maps to frame column 3.
    EXPECT_TRUE(s.CollisionPoint(0, {10, 20, 17, 27}, 10, 20, 2, 2, 0, 17, 27));
    // Rotated a quarter turn: frame pixel (3, 3) lies at room (13, 16).
    EXPECT_TRUE(s.CollisionPoint(0, box, 10, 20, 1, 1, 90, 13, 16));
    // The box is not what decides a point test: the hit at (13, 16) lies above the box's top row
    // 20, and this miss lies inside the box. The turned frame now extends upwards from the
    // instance, so row 23 is outside it.
    EXPECT_FALSE(s.CollisionPoint(0, box, 10, 20, 1, 1, 90, 13, 23));

    // The column just left of the frame: the rectangle test maps it to column 0, the ellipse test to -1.
    CSprite edge;
    MaskedSprite(edge, {{0, 1}});
    // The box starts one column left of the instance so that room column 9 is not cut off before
    // the mapping to frame columns is reached.
    const SpriteRect wide{9, 20, 13, 23};
    EXPECT_TRUE(edge.CollisionRectangle(0, wide, 10, 20, 1, 1, 0, {9, 21, 9, 21}));
    EXPECT_FALSE(edge.CollisionEllipse(0, wide, 10, 20, 1, 1, 0, {5, 19, 9, 23}));
    // This ellipse is centred on (10, 21), the room position of the solid pixel (0, 1). The
    // rectangle without width below also runs through that pixel, so its miss comes from the
    // missing width and not from an empty mask.
    EXPECT_TRUE(edge.CollisionEllipse(0, wide, 10, 20, 1, 1, 0, {8, 19, 12, 23}));
    // An ellipse rectangle without width covers nothing.
    EXPECT_FALSE(edge.CollisionEllipse(0, wide, 10, 20, 1, 1, 0, {10, 19, 10, 23}));

    // A horizontal line is a one-pixel-high rectangle; a diagonal walks its pixels.
    EXPECT_TRUE(s.CollisionLine(0, box, 10, 20, 1, 1, 0, 0, 23, 50, 23));
    EXPECT_FALSE(s.CollisionLine(0, box, 10, 20, 1, 1, 0, 0, 22, 50, 22));
    EXPECT_TRUE(s.CollisionLine(0, box, 10, 20, 1, 1, 0, 13, 23, 5, 15));
    // This diagonal crosses frame pixels (3, 0), (2, 1), (1, 2) and (0, 3), all empty, although it
    // runs right across the box.
    EXPECT_FALSE(s.CollisionLine(0, box, 10, 20, 1, 1, 0, 13, 20, 10, 23));
    // A steep line steps by rows. At row 23 it is at x = 11 + 7 / 4 = 12.75, so it hits the solid
    // pixel at (13, 23) when rounded to the nearest column; cutting off the fraction would give 12
    // and miss.
    EXPECT_TRUE(s.CollisionLine(0, box, 10, 20, 1, 1, 0, 11, 16, 13, 24));
}

TEST(SpriteCollision, FallbacksWithoutMasksOrFrames) {
    CSprite unmasked;
    unmasked.width = unmasked.height = 4;
    unmasked.frameCount = 1;
    const SpriteRect box{0, 0, 3, 3};
    // Without masks a point counts as a hit even far outside the box, so a caller has to compare
    // the point with the box before asking.
    EXPECT_TRUE(unmasked.CollisionPoint(0, box, 0, 0, 1, 1, 0, 100, 100));
    EXPECT_TRUE(unmasked.CollisionRectangle(0, box, 0, 0, 1, 1, 0, {0, 0, 1, 1}));
    EXPECT_TRUE(unmasked.CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 0, 2, 3));
    CSprite noFrames;
    MaskedSprite(noFrames, {{0, 0}});
    // Has to follow the helper, which sets one frame. The mask still has pixel (0, 0) solid, so
    // the misses show that the frame count is checked as well as the mask.
    noFrames.frameCount = 0;
    EXPECT_FALSE(noFrames.CollisionPoint(0, box, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_FALSE(noFrames.CollisionEllipse(0, box, 0, 0, 1, 1, 0, {0, 0, 3, 3}));
    // A scale of zero maps every pixel nowhere.
    CSprite s;
    MaskedSprite(s, {{0, 0}});
    // A zero on one axis is enough for a miss, even though the point lies on the solid pixel.
    EXPECT_FALSE(s.CollisionPoint(0, box, 0, 0, 0, 1, 0, 0, 0));
    EXPECT_FALSE(s.CollisionRectangle(0, box, 0, 0, 0, 0, 0, {0, 0, 3, 3}));
}

TEST(SpriteCollision, SpriteAgainstSprite) {
    struct Case {
        const char* what;
        int32_t bx, by;
        float axs, bxs, aangle;
        bool masks, hit;
    };
    // Sprite a at (0, 0), sprite b at (bx, by); with masks only the corners (0, 0) and (3, 3) are solid.
    const Case cases[] = {
        {"no masks, boxes overlap", 3, 3, 1, 1, 0, false, true},
        {"no masks, apart", 5, 0, 1, 1, 0, false, false},
        {"corner meets corner", 3, 3, 1, 1, 0, true, true},
        {"solid meets empty", 2, 2, 1, 1, 0, true, false},
        {"a scaled by 2 reaches further", 6, 6, 2, 1, 0, true, true},
        {"zero scale", 0, 0, 0, 1, 0, true, false},
        {"a flipped overlaps b", -4, 3, -1, 1, 0, true, true},
        {"a flipped misses b", -4, 0, -1, 1, 0, true, false},
        {"a turned a half turn covers the other side", -2, -2, 1, 1, 180, false, true},
        {"a turned a half turn leaves its own side", 2, 2, 1, 1, 180, false, false},
    };
    for (const Case& c : cases) {
        CSprite a, b;
        if (c.masks) {
            MaskedSprite(a, {{0, 0}, {3, 3}});
            MaskedSprite(b, {{0, 0}, {3, 3}});
        } else {
            for (CSprite* s : {&a, &b}) {
                s->width = s->height = 4;
                s->frameCount = 1;
            }
        }
        // Boxes are inclusive, so scale 2 at 0 gives 0 to 7. A flipped sprite extends left of its
        // position, -4 to -1 for scale -1 at 0. Its height stays 4 because the call below passes a
        // vertical scale of 1 when the horizontal one is negative.
        auto boxOf = [](int32_t x, int32_t y, float scale) {
            const int32_t size = static_cast<int32_t>(4 * (scale < 0 ? -scale : scale));
            return scale < 0 ? SpriteRect{x - size, y, x - 1, y + 3} : SpriteRect{x, y, x + size - 1, y + size - 1};
        };
        SpriteRect aBox = boxOf(0, 0, c.axs);
        // A box wide enough that only the turned frame decides.
        if (c.aangle == 180) aBox = {-4, -4, 3, 3};
        const SpriteRect bBox = boxOf(c.bx, c.by, c.bxs);
        EXPECT_EQ(a.CollisionSprite(0, aBox, 0, 0, c.axs, c.axs < 0 ? 1 : c.axs, c.aangle, &b, 0, bBox, c.bx, c.by,
                                    c.bxs, c.bxs, 0),
                  c.hit)
            << c.what;
    }
    CSprite a;
    MaskedSprite(a, {{0, 0}});
    // A missing other sprite is a miss, although the boxes are identical and a has a solid pixel
    // in them.
    EXPECT_FALSE(a.CollisionSprite(0, {0, 0, 3, 3}, 0, 0, 1, 1, 0, nullptr, 0, {0, 0, 3, 3}, 0, 0, 1, 1, 0));
}

} // namespace
