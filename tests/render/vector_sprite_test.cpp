// Vector sprite data: hand-built payloads read field by field (shapes with every fill type, lines,
// meshes with and without fringe counts, bitmaps of every type, frames, objects and run-length masks),
// every truncation and every index naming something absent failing with a message, gradient colours,
// the sprite's size, box and origin after a read, ".pls" files through sprite_add, and on a GL
// context the clip-depth stencil: drawing only inside the mask, and the stencil back to 0 afterwards.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/render/vector_sprite.h"
#include "engine/storage/save_area.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/support/image_encoders.h"

namespace {

using namespace testimg;

// Little-endian words, floats and padded byte blocks.
struct Payload {
    // Grows only at its end. The other builders write whole four-byte words and Block pads what it
    // adds, so the size is a multiple of 4 after each call.
    std::vector<uint8_t> b;
    // Shifts the value out low byte first, so the payload is little-endian whatever the machine's
    // own order: 0x80000003 goes in as 03 00 00 80. Returns the payload itself so that calls chain
    // in data order.
    Payload& U(uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
        return *this;
    }
    // A negative number goes in as its two's complement word, so -1, used for no texture-page
    // entry or no line style, becomes 0xFFFFFFFF.
    Payload& I(int32_t v) { return U(static_cast<uint32_t>(v)); }
    // Copies the float's bits instead of converting its value: 1.0f goes in as 0x3F800000. memcpy
    // does this without breaking the aliasing rules.
    Payload& F(float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        return U(v);
    }
    // Writes no length, so the caller must put the true byte count, without padding, in front. The
    // padding is measured on the whole payload, which equals padding the block alone only because
    // the payload is at a multiple of 4 when a block starts.
    Payload& Block(const std::vector<uint8_t>& bytes) {
        b.insert(b.end(), bytes.begin(), bytes.end());
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
    // f0..f5 and three unused words.
    Payload& Matrix(float a, float b_, float c, float d, float e, float f) {
        // With the words numbered 0 to 8, 0 and 4 scale x and y, and 2 and 5 shift them. The
        // identity is therefore 1, 0, 0, 0, 1, 0.
        return F(a).F(b_).F(c).F(d).F(e).F(f).F(0).F(0).F(1);
    }
    // The top bit of the first word says that a version word follows; without it the data counts
    // as version 4. The low bits hold the byte length of the shared tables, 0 here, whereas
    // Everything writes 0x80000003 to announce three bytes after the version.
    Payload& Header(int32_t version) {
        if (version == 4) return U(0);
        return U(0x80000000u).I(version);
    }
    // A mesh of four points (a rectangle in twentieths) and two fill triangles, fringe counts by version.
    Payload& Rectangle(int32_t version, int32_t fill, int32_t line, float l, float t, float r, float btm,
                       bool withLines = false) {
        // After the two style indices come the counts: points, index pairs, fill triangles, line
        // points, line triangles. They must agree with the arrays written below, because the
        // reader knows from them alone where the next array starts.
        U(0).I(fill).I(line).U(4).U(1).U(2).U(withLines ? 3 : 0).U(withLines ? 1 : 0);
        if (version >= 5) U(2).U(4);
        // These two counts are written from version 6 on even without lines, as zeros. Leaving
        // them out would shift the words after them, so that the point coordinates would be taken
        // for counts.
        if (version >= 6) U(withLines ? 1 : 0).U(withLines ? 3 : 0);
        // The corners go round from the top left: 0 top left, 1 top right, 2 bottom right, 3
        // bottom left. Triangles 0 1 2 and 0 2 3 therefore share the diagonal from corner 0 to
        // corner 2 and cover the rectangle once.
        F(l).F(t).F(r).F(t).F(r).F(btm).F(l).F(btm);
        U(0).U(2);                          // one index pair
        // 0x10002 has to read back as point 2. If the upper half were kept, the index would be
        // 65538, far past the four points, and the read would fail.
        U(0).U(1).U(0x10002).U(0).U(2).U(3); // triangles; an index word keeps its low 16 bits
        if (withLines) F(0).F(0).F(1).F(0).F(0).F(1).U(0).U(1).U(2);
        // Two fringe edges, 0-1 and 1-2, and then four vectors of two floats, matching the counts
        // 2 and 4 above. A vector count is in pairs, so the read yields 8 floats.
        if (version >= 5) U(0).U(1).U(1).U(2).F(-1).F(-1).F(1).F(-1).F(1).F(1).F(-1).F(1);
        // One edge and three vectors, one for each line point. A version-5 mesh can have lines but
        // carries no line fringe, so both conditions are needed.
        if (version >= 6 && withLines) U(0).U(1).F(0).F(1).F(1).F(0).F(0).F(0);
        return *this;
    }
    // An object: character id, item index, depth, clip depth; multipliers and additions in data order
    // (blue, green, red, alpha); identity matrix.
    Payload& Object(int32_t character, int32_t item, int32_t depth, int32_t clip, const int32_t mul[4] = nullptr,
                    const int32_t add[4] = nullptr) {
        // The character id and the item index are separate: an object with id 0 is not drawn, and
        // its item index may then name nothing.
        I(character).I(item).I(depth).I(clip);
        // A multiplier counts in 256ths, so the default 256 leaves a channel as it is and 128
        // halves it. The additions default to 0, which makes an object without arrays keep its
        // shape's colours.
        for (int k = 0; k < 4; ++k) I(mul ? mul[k] : 256);
        for (int k = 0; k < 4; ++k) I(add ? add[k] : 0);
        F(20).F(40).F(60).F(80);
        return Matrix(1, 0, 0, 0, 1, 0);
    }
};

// A version-8 payload holding one of everything. Items: 0 bitmap (id 7, entry 2), 1 shape (id 9),
// 2 a kind-5 item. Two frames; one run-length mask of 4 x 2.
Payload Everything() {
    Payload p;
    // The tables' length sits in the low bits of the first word, yet the version word comes
    // between that length and the bytes. Three bytes also make the padding matter: the item count
    // is found only if one zero byte is skipped.
    p.U(0x80000003u).I(8).Block({0xFF, 0xD8, 0xFF}); // three bytes of shared tables
    p.U(3);
    // Kind, id, bitmap type, width, height, entry index. In this form the pixels live in a texture
    // page, so no lengths and no data follow, and the read item has no texture of its own.
    p.U(2).U(7).U(2).U(16).U(8).I(2);           // bitmap item in a texture-page entry
    // Kind, id, four words for the bounds, then the number of subshapes.
    p.U(1).U(9).U(0).U(0).U(0).U(0).U(1);       // shape, one subshape
    p.U(5).U(2).U(1);                            // five fill styles, two line colours, one mesh
    p.U(1).U(0xFF0000FFu);                       // solid
    p.U(2).U(0).I(-1).Matrix(2, 0, 0, 0, 2, 0).U(2).U(0).U(0xFF000000u).U(255).U(0xFFFFFFFFu); // linear
    p.U(2).U(1).I(3).Matrix(1, 0, 5, 0, 1, 6).U(1).U(10).U(0x80402010u);                       // radial
    // The fill names its bitmap by id 7, not by position; the reader looks the id up and stores
    // item index 0 beside it.
    p.U(3).U(1).U(7).Matrix(20, 0, 0, 0, 20, 0);                                               // bitmap
    // An unknown fill type has no body here. It has to keep its place in the list as a null style,
    // so that the indices in the meshes still name the right fills.
    p.U(99);                                                                                   // unknown
    p.U(0xFF00FF00u).U(0x11223344u);
    p.Rectangle(8, 0, 1, 0, 0, 200, 100, true);
    // Two words only, kind and id. The reader must take exactly these, or the timeline behind them
    // would be read from the wrong place.
    p.U(5).U(42);                                // any other kind: no body
    // The second word is the frame count. The box follows as left, right, top, bottom in
    // twentieths of a pixel, so -20, 400, -40, 200 become -1, 20, -2, 10. The last three words
    // announce one mask, 4 wide and 2 high.
    p.U(0).U(2).F(-20).F(400).F(-40).F(200).U(1).U(4).U(2);
    p.U(2).F(0).F(200).F(0).F(100);
    const int32_t mul[4] = {10, 20, 30, 40}, add[4] = {1, 2, 40, 4};
    p.Object(1, 1, 1, 0, mul, add).Object(0, 99, 2, 0);
    p.U(0).F(0).F(20).F(0).F(20);
    // The first word is the length of the runs in bytes. In a run byte the top bit is the value
    // and the low seven bits are the length less one: 0x83 is 3 + 1 set pixels and 0x03 is 3 + 1
    // clear ones, together the 8 pixels of the mask.
    p.U(2).Block({0x83, 0x03}); // 4 set, then 4 clear
    return p;
}

// Checks the read against the words Everything writes, so the two must be changed together. Sizes
// and the read itself are asserted before elements are used, because an index into a list that
// came out short would stop the whole program instead of failing one check.
TEST(VectorRead, EveryPartOfAVersionEightPayload) {
    const Payload p = Everything();
    VectorData d;
    std::string why;
    ASSERT_TRUE(VectorData_Read(p.b.data(), p.b.size(), d, &why)) << why;
    EXPECT_EQ(d.version, 8);
    ASSERT_EQ(d.items.size(), 3u);
    const VectorItem& bitmap = d.items[0];
    EXPECT_EQ(bitmap.kind, kVectorItemBitmap);
    EXPECT_EQ(bitmap.tpeIndex, 2);
    EXPECT_EQ(bitmap.textureId, -1);
    EXPECT_EQ(bitmap.width, 16);
    EXPECT_EQ(d.items[2].kind, 5);
    EXPECT_EQ(d.items[2].id, 42);

    const VectorItem& shape = d.items[1];
    ASSERT_EQ(shape.subshapes.size(), 1u);
    const VectorSubshape& sub = shape.subshapes[0];
    ASSERT_EQ(sub.fillStyles.size(), 5u);
    EXPECT_EQ(sub.fillStyles[0]->type, kVectorFillSolid);
    EXPECT_EQ(sub.fillStyles[0]->colour, 0xFF0000FFu);
    const VectorFillStyle& linear = *sub.fillStyles[1];
    EXPECT_EQ(linear.gradientKind, 0);
    EXPECT_EQ(linear.tpeIndex, -1);
    EXPECT_EQ(linear.matrix.f[0], 2.0f);
    ASSERT_EQ(linear.stops.size(), 2u);
    EXPECT_EQ(linear.stops[1].colour, 0xFFFFFFFFu);
    EXPECT_TRUE(Texture_Exists(linear.gradientTexture));
    const VectorFillStyle& radial = *sub.fillStyles[2];
    EXPECT_EQ(radial.tpeIndex, 3);
    EXPECT_EQ(radial.matrix.f[2], 5.0f);
    EXPECT_EQ(radial.matrix.f[5], 6.0f);
    EXPECT_TRUE(Texture_Exists(radial.gradientTexture));
    EXPECT_EQ(sub.fillStyles[3]->bitmapItem, 0);
    EXPECT_EQ(sub.fillStyles[3]->bitmapId, 7);
    // Styles that follow code indexes must therefore be tested for null before use.
    EXPECT_EQ(sub.fillStyles[4], nullptr);
    EXPECT_EQ(sub.lineColours, (std::vector<uint32_t>{0xFF00FF00u, 0x11223344u}));

    ASSERT_EQ(sub.meshes.size(), 1u);
    const VectorMesh& m = sub.meshes[0];
    EXPECT_EQ(m.fillStyle, 0);
    EXPECT_EQ(m.lineStyle, 1);
    EXPECT_EQ(m.points, (std::vector<float>{0, 0, 200, 0, 200, 100, 0, 100}));
    EXPECT_EQ(m.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m.LinePointCount(), 3u);
    EXPECT_EQ(m.lineTriangles, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(m.fillFringeEdges, (std::vector<uint16_t>{0, 1, 1, 2}));
    EXPECT_EQ(m.fillFringeVectors.size(), 8u);
    EXPECT_EQ(m.lineFringeEdges, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(m.lineFringeVectors.size(), 6u);

    const VectorTimeline& tl = d.timeline;
    EXPECT_FLOAT_EQ(tl.left, -1);
    EXPECT_FLOAT_EQ(tl.right, 20);
    EXPECT_FLOAT_EQ(tl.top, -2);
    EXPECT_FLOAT_EQ(tl.bottom, 10);
    ASSERT_EQ(tl.frames.size(), 2u);
    EXPECT_FLOAT_EQ(tl.frames[0].right, 10);
    ASSERT_EQ(tl.frames[0].objects.size(), 2u);
    const VectorObject& o = tl.frames[0].objects[0];
    EXPECT_EQ(o.itemIndex, 1);
    // The data order is blue, green, red, alpha and the object's order is red, green, blue, alpha,
    // so entries 0 and 2 change places: 10, 20, 30, 40 becomes 30, 20, 10, 40. The fringe
    // additions repeat the additions except for red, where 40 becomes 0.
    const int32_t mulByChannel[4] = {30, 20, 10, 40}, addByChannel[4] = {40, 2, 1, 4}, fringe[4] = {0, 2, 1, 4};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(o.multipliers[k], mulByChannel[k]) << k;
        EXPECT_EQ(o.additions[k], addByChannel[k]) << k;
        EXPECT_EQ(o.fringeAdditions[k], fringe[k]) << k;
    }
    EXPECT_EQ(tl.frames[0].objects[1].characterId, 0); // not drawn, so its item index is not checked
    EXPECT_TRUE(tl.frames[1].objects.empty());
    EXPECT_EQ(d.maskWidth, 4);
    EXPECT_EQ(d.maskHeight, 2);
    ASSERT_EQ(d.maskRuns.size(), 1u);
    EXPECT_EQ(d.maskRuns[0], (std::vector<uint8_t>{0x83, 0x03}));
}

// The same kinds of item as in Everything, in the old layout: the header is a single word, a
// bitmap carries three lengths and its bytes in place of an entry index, and a mesh has no fringe
// counts. Reading any of these words by the newer rules would shift the rest.
TEST(VectorRead, VersionFourHasNoFringeCountsAndNoEntryWords) {
    Payload p;
    p.Header(4).U(2);
    // A direct bitmap of 2 x 1 (bytes b g r a) in the old form: lengths and data.
    p.U(2).U(3).U(6).U(2).U(1).U(8).U(0).U(0).Block({1, 2, 3, 4, 5, 6, 7, 8});
    p.U(1).U(4).U(0).U(0).U(0).U(0).U(1).U(1).U(0).U(1);
    p.U(2).U(0).Matrix(1, 0, 0, 0, 1, 0).U(1).U(0).U(0xFF123456u); // no entry word
    p.Rectangle(4, 0, -1, 0, 0, 20, 20);
    p.U(0).U(1).F(0).F(100).F(0).F(60).U(0).U(0).U(0);
    p.U(1).F(0).F(100).F(0).F(60).Object(1, 1, 1, 0);
    VectorData d;
    std::string why;
    ASSERT_TRUE(VectorData_Read(p.b.data(), p.b.size(), d, &why)) << why;
    EXPECT_EQ(d.version, 4);
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_TRUE(Texture_Exists(d.items[0].textureId));
    EXPECT_EQ(d.items[0].width, 2);
    const VectorFillStyle& g = *d.items[1].subshapes[0].fillStyles[0];
    // Version 4 has no word for the entry, so the field must hold -1, the value that stands for no
    // entry in the newer data.
    EXPECT_EQ(g.tpeIndex, -1);
    EXPECT_EQ(g.stops[0].colour, 0xFF123456u);
    const VectorMesh& m = d.items[1].subshapes[0].meshes[0];
    EXPECT_TRUE(m.fillFringeEdges.empty());
    EXPECT_TRUE(m.fillFringeVectors.empty());
    EXPECT_EQ(m.fillTriangles.size(), 6u);
    EXPECT_TRUE(d.maskRuns.empty());
    TexturePages_FreeAll();
}

// Cuts the payload after each byte, so every count, array and block is broken off somewhere. The
// last two bytes are padding behind the mask's runs, and cutting only those must fail too: a block
// counts as whole only with its padding.
TEST(VectorRead, EveryTruncationFailsWithAMessage) {
    const Payload p = Everything();
    for (size_t n = 0; n < p.b.size(); ++n) {
        VectorData d;
        std::string why;
        EXPECT_FALSE(VectorData_Read(p.b.data(), n, d, &why)) << n;
        EXPECT_NE(why.find("Vector sprite data: "), std::string::npos) << n << ": " << why;
    }
    // A read that gets past the gradients has already made textures, even if it fails later, so
    // the pages are freed after the loop.
    TexturePages_FreeAll();
}

TEST(VectorRead, IndicesAndCountsThatNameNothingFail) {
    struct Case {
        const char* what;
        Payload payload;
        const char* message;
    };
    // Builds a version-6 payload with one solid fill, one line colour and a single triangle over
    // three points, where only the arguments can be out of range. Valid point indices are 0 to 2,
    // so 3 is the first that names nothing.
    auto shape = [](int32_t fill, int32_t line, uint32_t triangleIndex) {
        Payload p;
        p.Header(6).U(1).U(1).U(1).U(0).U(0).U(0).U(0).U(1).U(1).U(1).U(1).U(1).U(0xFFu).U(0xFFu);
        p.U(0).I(fill).I(line).U(3).U(0).U(1).U(0).U(0).U(0).U(0).U(0).U(0);
        p.F(0).F(0).F(1).F(0).F(0).F(1).U(0).U(1).U(triangleIndex);
        p.U(0).U(0).F(0).F(0).F(0).F(0).U(0).U(0).U(0);
        return p;
    };
    std::vector<Case> cases;
    cases.push_back({"triangle past the points", shape(0, -1, 3), "names a point that does not exist"});
    {
        Payload p;
        // The count is the last word of the payload. The reader has to hold it against the bytes
        // that are left before it makes room for the items, since 4294967295 of them could not be
        // allocated.
        p.Header(8).U(0xFFFFFFFFu);
        cases.push_back({"a huge item count", p, "the items run past the end"});
    }
    {
        Payload p;
        // One mask of 60000 x 60000 is 3,600,000,000 pixels, already more than a signed 32-bit
        // number holds, and there are 1000 of them. The size must be worked out in a wider type
        // for the limit to catch it.
        p.Header(8).U(0).U(0).U(0).F(0).F(0).F(0).F(0).U(1000).U(60000).U(60000);
        cases.push_back({"masks too large", p, "the collision masks are too large"});
    }
    {
        Payload p;
        p.Header(8).U(1).U(2).U(1).U(100000).U(1).I(-1);
        cases.push_back({"a bitmap too wide", p, "a bitmap is too large"});
    }
    {
        Payload p;
        // The length is 16 below 2 to the power 31, so adding an offset of 16 or more to it in
        // signed 32 bits would overflow. The check has to compare it with the bytes that remain.
        p.Header(4).U(0).U(0).U(0).F(0).F(0).F(0).F(0).U(1).U(1).U(1).U(0x7FFFFFF0u);
        cases.push_back({"a mask longer than the data", p, "a collision mask runs past the end"});
    }
    for (const Case& c : cases) {
        VectorData d;
        std::string why;
        EXPECT_FALSE(VectorData_Read(c.payload.b.data(), c.payload.b.size(), d, &why)) << c.what;
        // Looks for the particular message and not just for a failure, so a payload turned down
        // for another reason does not pass.
        EXPECT_NE(why.find(c.message), std::string::npos) << c.what << ": " << why;
    }
    VectorData d;
    std::string why;
    EXPECT_FALSE(VectorData_Read(nullptr, 0, d, &why));
    EXPECT_EQ(why, "Vector sprite data: there is no data");
}

// ---- gradients ------------------------------------------------------------------------------------

TEST(VectorGradient, ColoursAtRatios) {
    // Stops must be given in rising order of ratio, on a scale of 0 to 255. Only the type and the
    // stops are filled in, as the colour lookup needs no texture or matrix.
    auto gradient = [](std::vector<VectorGradientStop> stops) {
        VectorFillStyle g;
        g.type = kVectorFillGradient;
        g.stops = std::move(stops);
        return g;
    };
    const VectorFillStyle none = gradient({});
    const VectorFillStyle one = gradient({{128, 0x80112233u}});
    // At ratio 255 the weight is (255 << 8) / 255 = 256, and (255 x 256) >> 8 gives back the full
    // 255. A weight that stopped at 255 would never reach the last stop's colour.
    const VectorFillStyle two = gradient({{0, 0x00000000u}, {255, 0xFFFFFFFFu}});
    const VectorFillStyle mid = gradient({{100, 0xFF0000FFu}, {200, 0xFFFF0000u}});
    // Two stops share ratio 50, so the distance between them is 0 and must not be used as a
    // divisor.
    const VectorFillStyle same = gradient({{50, 0x01010101u}, {50, 0x02020202u}, {60, 0x03030303u}});
    struct Case {
        const VectorFillStyle* g;
        int32_t ratio;
        uint32_t colour;
    } cases[] = {
        {&none, 100, 0u},
        {&one, 0, 0x80112233u},     // below the first stop
        {&one, 200, 0x80112233u},   // past the last
        {&two, 0, 0u},
        {&two, 128, 0x7F7F7F7Fu},   // e = (128 << 8) / 255 = 128: (128 x 255) >> 8 = 127
        {&two, 255, 0xFFFFFFFFu},
        {&two, 1000, 0xFFFFFFFFu},  // clamped
        {&two, -5, 0u},             // clamped
        {&mid, 100, 0xFF0000FFu},
        {&mid, 150, 0xFE7F007Fu},   // e = 128: red 127, blue 127, alpha 127 + 127
        {&mid, 250, 0xFFFF0000u},
        {&same, 50, 0x01010101u},   // the first stop at or above 50 is the second, with k = d: e = 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GradientColourAt(*c.g, c.ratio), c.colour) << std::hex << c.ratio;
    }
}

// The linear texture is one row in which texel i holds the colour at ratio i. The radial one is a
// 64 x 64 square whose ratio grows with the distance from texel (31, 31), reaching 255 at a
// distance of 31.
TEST(VectorGradient, TextureTexels) {
    VectorFillStyle g;
    g.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    int32_t w = 0, h = 0;
    g.gradientKind = 0;
    std::vector<uint32_t> t = Vector_GradientTexels(g, &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 1);
    for (int i : {0, 77, 255}) EXPECT_EQ(t[static_cast<size_t>(i)], GradientColourAt(g, i)) << i;
    g.gradientKind = 1;
    t = Vector_GradientTexels(g, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 64);
    EXPECT_EQ(t[31 * 64 + 31], GradientColourAt(g, 0));
    EXPECT_EQ(t[0], GradientColourAt(g, 255)); // 360 clamped
    EXPECT_EQ(t[31 * 64 + 62], GradientColourAt(g, 255));
    // Fifteen texels right of the centre: 15 / 31 x 255 = 123.4, and the ratio is cut to 123.
    // Rounding elsewhere or dividing by 32 would pick another colour.
    EXPECT_EQ(t[31 * 64 + 46], GradientColourAt(g, static_cast<int32_t>(15.0 / 31.0 * 255.0)));
    // Any kind but linear and radial has no texture; an empty list is how the caller learns of it.
    g.gradientKind = 2;
    EXPECT_TRUE(Vector_GradientTexels(g, &w, &h).empty());
}

// ---- embedded bitmaps -----------------------------------------------------------------------------

TEST(VectorBitmap, EveryType) {
    // A 2 x 2 image: red, green / blue, white (engine layout, red low), opaque.
    const std::vector<uint32_t> image = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    Bytes rgba;
    for (uint32_t c : image)
        for (int k = 0; k < 4; ++k) rgba.push_back(static_cast<uint8_t>(c >> (8 * k)));
    const Bytes png = EncodePngRgba(rgba, 2, 2);
    // One byte per pixel, black and white in a chequer. With equal channels the test does not
    // depend on how the encoder treats colour.
    Bytes grey = {0, 255, 255, 0};
    const Bytes jpeg = EncodeJpeg(grey, 2, 2, 1);
    ASSERT_FALSE(jpeg.empty());
    GifFrame frame;
    frame.width = frame.height = 2;
    frame.indices = {0, 1, 1, 0};
    const Bytes gif = EncodeGif(2, 2, {{255, 0, 0}, {0, 0, 255}}, {frame});
    // Bytes b g r a per pixel.
    std::vector<uint8_t> direct;
    for (uint32_t c : image) direct.insert(direct.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                                          static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24)});
    // Palette rows padded to 4; entry bytes b g r a.
    const std::vector<uint8_t> indices = {1, 0, 9, 9, 0, 5, 9, 9};
    // In the engine's layout entry 0 is 0xFF302010 and entry 1 is 0x80605040. The indices hold two
    // pixels and two filler bytes per row, so a decoder that ignored the row padding would take
    // the fillers 9, 9 for the second row.
    const std::vector<uint8_t> palette = {0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0x80};
    uint8_t zipped[64];
    // Goes in as the room in the buffer and comes out as the bytes used, so it has to be set
    // before compress and passed on afterwards as the length of the alpha data.
    uLongf zippedSize = sizeof zipped;
    const uint8_t alphas[4] = {10, 20, 30, 40};
    ASSERT_EQ(compress(zipped, &zippedSize, alphas, 4), Z_OK);

    struct Case {
        int32_t type;
        const uint8_t* colour;
        size_t colourSize;
        const uint8_t* alpha;
        size_t alphaSize;
        const uint8_t* table;
        size_t tableSize;
        bool decodes;
    } cases[] = {
        {0, jpeg.data(), jpeg.size(), nullptr, 0, nullptr, 0, true}, // no shared tables: as type 1
        {1, jpeg.data(), jpeg.size(), nullptr, 0, nullptr, 0, true},
        {2, jpeg.data(), jpeg.size(), zipped, zippedSize, nullptr, 0, true},
        {3, png.data(), png.size(), nullptr, 0, nullptr, 0, true},
        {4, gif.data(), gif.size(), nullptr, 0, nullptr, 0, true},
        {5, indices.data(), indices.size(), nullptr, 0, palette.data(), palette.size(), true},
        {8, indices.data(), indices.size(), nullptr, 0, palette.data(), palette.size(), true},
        {6, direct.data(), direct.size(), nullptr, 0, nullptr, 0, true},
        {7, direct.data(), direct.size(), nullptr, 0, nullptr, 0, true},
        {9, direct.data(), direct.size(), nullptr, 0, nullptr, 0, true},
        {9, direct.data(), direct.size() - 1, nullptr, 0, nullptr, 0, false}, // short data
        {5, indices.data(), 5, nullptr, 0, palette.data(), palette.size(), false},
        {3, jpeg.data(), jpeg.size(), nullptr, 0, nullptr, 0, false},
        {10, direct.data(), direct.size(), nullptr, 0, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        const std::vector<uint32_t> t = Vector_DecodeBitmapTexels(c.type, 2, 2, c.colour, c.colourSize, c.alpha, c.alphaSize,
                                                                  c.table, c.tableSize, nullptr, 0, &w, &h);
        // An empty result is the sign of failure. This is an assert because the checks below index
        // the texels.
        ASSERT_EQ(!t.empty(), c.decodes) << c.type;
        if (!c.decodes) continue;
        EXPECT_EQ(w, 2) << c.type;
        EXPECT_EQ(h, 2) << c.type;
        switch (c.type) {
        case 0:
        case 1:
            // JPEG loses some precision, so black and white are checked with a margin of 40 either
            // way; the alpha is not stored in the file and must come out as exactly 255.
            EXPECT_LT(t[0] & 0xFFu, 40u);
            EXPECT_GT(t[1] & 0xFFu, 215u);
            EXPECT_EQ(t[0] >> 24, 0xFFu);
            break;
        case 2:
            // Type 2 takes its colours from the JPEG and its alpha from the zlib block, one byte
            // per pixel in row order.
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t[i] >> 24, alphas[i]) << i;
            break;
        case 3:
        case 6:
        case 7:
        case 9:
            EXPECT_EQ(t, image) << c.type;
            break;
        case 4:
            // Only the colour is compared, with the alpha masked off: index 0 is red, the low
            // byte, and index 1 is blue.
            EXPECT_EQ(t[0] & 0xFFFFFFu, 0x0000FFu);
            EXPECT_EQ(t[1] & 0xFFFFFFu, 0xFF0000u);
            break;
        default: // palette: index 1, 0 / 0, 5 (beyond the two entries: transparent)
            EXPECT_EQ(t, (std::vector<uint32_t>{0x80605040u, 0xFF302010u, 0xFF302010u, 0u})) << c.type;
        }
    }
}

TEST(VectorBitmap, SharedTablesGoInFrontOfTypeZero) {
    Bytes grey(16 * 16, 200);
    const Bytes jpeg = EncodeJpeg(grey, 16, 16, 1);
    ASSERT_GT(jpeg.size(), 100u);
    // Any split of a whole JPEG into tables and data joins back into it.
    const size_t split = 20;
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> t = Vector_DecodeBitmapTexels(0, 16, 16, jpeg.data() + split, jpeg.size() - split, nullptr,
                                                              0, nullptr, 0, jpeg.data(), split, &w, &h);
    // The data alone lacks its first 20 bytes and with them the JPEG start marker, so a full 16 x
    // 16 = 256 texels shows that the tables were put in front.
    ASSERT_EQ(t.size(), 256u);
    EXPECT_EQ(w, 16);
}

// ---- the sprite after a read ----------------------------------------------------------------------

TEST(VectorSprite, SizeBoxAndOriginFromTheData) {
    const Payload p = Everything();
    {
        CSprite s;
        // Starts false so that the later check proves the read itself turned it on, for data that
        // brings a mask.
        s.precise = false;
        std::string why;
        ASSERT_TRUE(s.ReadVectorData(p.b.data(), p.b.size(), 3, 4, &why)) << why;
        EXPECT_EQ(s.width, 4); // the mask's size
        EXPECT_EQ(s.height, 2);
        EXPECT_TRUE(s.precise);
        ASSERT_EQ(s.masks.size(), 1u);
        // The runs are unpacked to one byte per pixel in row order: four set pixels fill the first
        // row of the 4 x 2 mask, four clear ones the second.
        EXPECT_EQ(s.masks[0], (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));
        EXPECT_EQ(s.bbox.left, -1);
        EXPECT_EQ(s.bbox.top, -2);
        EXPECT_EQ(s.bbox.right, 20);
        EXPECT_EQ(s.bbox.bottom, 10);
        EXPECT_EQ(s.xOrigin, 3);
        EXPECT_EQ(s.yOrigin, 4);
        EXPECT_EQ(s.frameCount, 2);
        EXPECT_EQ(s.cullRadius, 18); // from (3, 4) to (20, -2) and (20, 10): 18.03, truncated
        ASSERT_NE(s.vector, nullptr);
        s.Free();
        EXPECT_EQ(s.vector, nullptr);
    }
    {
        // From the game data without precise: the record's box and origin stay.
        CSprite s;
        s.vectorFromChunk = true;
        s.precise = false;
        s.bbox = {1, 2, 3, 4};
        s.xOrigin = 9;
        Payload q;
        // No items and no masks, so the size comes from the box: 130 / 20 = 6.5 and 90 / 20 = 4.5,
        // cut to 6 and 4.
        q.Header(8).U(0).U(0).U(3).F(0).F(130).F(0).F(90).U(0).U(0).U(0);
        for (int f = 0; f < 3; ++f) q.U(0).F(0).F(0).F(0).F(0);
        std::string why;
        ASSERT_TRUE(s.ReadVectorData(q.b.data(), q.b.size(), 0, 0, &why)) << why;
        EXPECT_EQ(s.width, 6);
        EXPECT_EQ(s.height, 4);
        EXPECT_EQ(s.bbox.right, 3);
        // The origin passed to the read is (0, 0), so 9 shows that the value set beforehand was
        // kept.
        EXPECT_EQ(s.xOrigin, 9);
        EXPECT_EQ(s.frameCount, 3);
        EXPECT_FALSE(s.precise);
    }
    TexturePages_FreeAll();
}

namespace fs = std::filesystem;

// Gives the sprite functions a program folder of their own on disk. The process id in its name
// keeps test processes running side by side apart. The program folder is a global setting, so the
// old one is saved first and put back before the directory is deleted.
class VectorFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("dorevu-vector-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "program");
        m_saved = SaveArea_GetProgramFolder();
        SaveArea_SetProgramFolder((m_dir / "program").string());
        Sprite_Init();
    }
    void TearDown() override {
        Sprite_FreeAll();
        TexturePages_FreeAll();
        SaveArea_SetProgramFolder(m_saved);
        fs::remove_all(m_dir);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // Binary mode keeps line-feed bytes in the payload from being changed on platforms that
        // translate them. The stream closes at the end of the function, so the file is complete
        // before a test loads it.
        std::ofstream out(m_dir / "program" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path m_dir;
    std::string m_saved;
};

// The first name ends in upper case, so the extension has to be matched without regard to case.
// The frame count passed is 1 but the sprite must have 2, as the data decides.
TEST_F(VectorFiles, PlsFilesThroughSpriteAddAndReplace) {
    const Payload p = Everything();
    Write("shape.PLS", p.b);
    std::vector<uint8_t> cut(p.b.begin(), p.b.begin() + static_cast<std::ptrdiff_t>(p.b.size() / 2));
    Write("cut.pls", cut);
    const int32_t before = Sprite_Number();
    const int32_t i = Sprite_Add("shape.PLS", 1, false, false, false, false, 5, 6);
    ASSERT_GE(i, 0);
    const CSprite* s = Sprite_Data(i);
    EXPECT_EQ(s->kind, kSpriteVector);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->xOrigin, 5);
    EXPECT_EQ(s->GetTexture(0), -1);
    EXPECT_EQ(Sprite_Add("cut.pls", 1, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Add("missing.pls", 1, false, false, false, false, 0, 0), -1);
    // Exactly one more than before: the two failed adds must not leave an empty slot behind.
    EXPECT_EQ(Sprite_Number(), before + 1);
    // A failed replace keeps the sprite; a good one takes the slot.
    EXPECT_FALSE(Sprite_Replace(i, "cut.pls", 1, false, false, false, false, 0, 0));
    // Fetched again through the index, because a replace may put another object in the slot and
    // leave an older pointer dangling.
    EXPECT_EQ(Sprite_Data(i)->frameCount, 2);
    EXPECT_TRUE(Sprite_Replace(i, "shape.PLS", 1, false, false, false, false, 1, 1));
    EXPECT_EQ(Sprite_Data(i)->xOrigin, 1);
    EXPECT_EQ(Sprite_Data(i)->kind, kSpriteVector);
}

// ---- drawing on a GL context ----------------------------------------------------------------------

constexpr int kW = 48, kH = 32;
constexpr uint32_t kBlack = 0xFF000000u;

// Prepares a 48 x 32 target whose view maps one unit to one pixel, so positions in the tests are
// pixel positions. Sprite culling is bypassed while a test runs and switched back afterwards,
// since the setting is global.
class VectorPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        PlainDrawing();
        Texture_SetSurfaceDepth(true);
        Target(kW, kH);
        Graphics_Clear(kBlack, 1.0f, 0, kClearColour | kClearDepth);
        Graphics_SetViewArea(0, 0, kW, kH, 0);
        Draw_ResetState();
        Surface_SetSpriteCullBypass(1);
    }
    void TearDown() override {
        VertexBatch_Flush();
        Surface_SetSpriteCullBypass(0);
        GlContextTest::TearDown();
    }
    std::vector<uint32_t> Pixels() {
        // Draw calls gather in a batch. Without the flush the read would miss whatever had not yet
        // been sent.
        VertexBatch_Flush();
        return Read(kW, kH);
    }
};

// Shapes: 0 the mask square (10..20, 5..15), 1 red over everything, 2 green (30..40, 20..30). Objects:
// the mask (depth 1, clip depth 5), red at depth 2 (masked), green at depth 6 (after the mask ends).
Payload MaskedFrame() {
    Payload p;
    p.Header(6).U(3);
    // Appends to the payload it captured by reference, so the order of calls is the order of the
    // items: ids 1, 2, 3 become item indices 0, 1, 2. Corners are given in pixels and multiplied
    // by 20 for the data.
    auto shape = [&p](uint32_t id, uint32_t colour, float l, float t, float r, float b) {
        p.U(1).U(id).U(0).U(0).U(0).U(0).U(1).U(1).U(0).U(1).U(1).U(colour);
        p.Rectangle(6, 0, -1, l * 20, t * 20, r * 20, b * 20);
    };
    shape(1, 0xFFFFFFFFu, 10, 5, 20, 15);
    shape(2, 0xFF0000FFu, 0, 0, 48, 32);
    shape(3, 0xFF00FF00u, 30, 20, 40, 30);
    p.U(0).U(1).F(0).F(960).F(0).F(640).U(0).U(0).U(0);
    p.U(3).F(0).F(48).F(0).F(32).Object(1, 0, 1, 5).Object(2, 1, 2, 0).Object(3, 2, 6, 0);
    return p;
}

TEST_F(VectorPixelTest, ClipDepthMaskDrawsOnlyInsideTheMask) {
    const Payload p = MaskedFrame();
    CSprite s;
    std::string why;
    ASSERT_TRUE(s.ReadVectorData(p.b.data(), p.b.size(), 0, 0, &why)) << why;
    s.kind = kSpriteVector;
    // Solid fills: (255 x 255) >> 8 = 254 per channel at full colour and alpha, then the multiplier 256.
    const uint32_t red = 0xFE0000FEu, green = 0xFE00FE00u;
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass clears colour only: the stencil must have come back to 0 after the first.
        Graphics_Clear(kBlack, 1.0f, 0, kClearColour);
        s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> px = Pixels();
        int mismatches = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inMask = x >= 10 && x < 20 && y >= 5 && y < 15;
                const bool inGreen = x >= 30 && x < 40 && y >= 20 && y < 30;
                // The white of the mask is not among the expected colours: its square shows red,
                // so the mask marks the stencil without painting. Red covers the whole target in
                // the data, and so black outside the square proves the clipping.
                const uint32_t expected = inGreen ? green : inMask ? red : kBlack;
                if (px[static_cast<size_t>(y) * kW + x] != expected && ++mismatches <= 4)
                    ADD_FAILURE() << "pass " << pass << " pixel " << x << "," << y << ": " << std::hex
                                  << px[static_cast<size_t>(y) * kW + x] << " expected " << expected;
            }
        EXPECT_EQ(mismatches, 0) << pass;
    }
    // The saved states are back.
    EXPECT_EQ(GPU_State().GetRenderState(25), 0u);
    EXPECT_EQ(GPU_State().GetRenderState(24), 15u);
}

TEST_F(VectorPixelTest, FramesWrapAndTheOriginShifts) {
    Payload p;
    p.Header(6).U(1).U(1).U(1).U(0).U(0).U(0).U(0).U(1).U(1).U(0).U(1).U(1).U(0xFFFFFFFFu);
    p.Rectangle(6, 0, -1, 0, 0, 80, 80); // 4 x 4 pixels
    p.U(0).U(3).F(0).F(80).F(0).F(80).U(0).U(0).U(0);
    p.U(0).F(0).F(0).F(0).F(0);
    p.U(0).F(0).F(0).F(0).F(0);
    p.U(1).F(0).F(4).F(0).F(4).Object(1, 0, 1, 0);
    CSprite s;
    std::string why;
    ASSERT_TRUE(s.ReadVectorData(p.b.data(), p.b.size(), 2, 1, &why)) << why;
    s.kind = kSpriteVector;
    s.Draw(-1, 10, 10, 2, 1, 0, 0xFFFFFF, 1); // frame -1 is frame 2; origin (2, 1) scaled by 2 across
    const std::vector<uint32_t> px = Pixels();
    int lit = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The left edge is 10 - 2 x 2 = 6 and the width 4 x 2 = 8, so x runs from 6 to 13. The
            // top is 10 - 1 = 9 and the height 4, so y runs from 9 to 12. That makes the 32 lit
            // pixels counted below.
            const bool inside = x >= 6 && x < 14 && y >= 9 && y < 13;
            lit += px[static_cast<size_t>(y) * kW + x] != kBlack;
            EXPECT_EQ(px[static_cast<size_t>(y) * kW + x] != kBlack, inside) << x << "," << y;
        }
    EXPECT_EQ(lit, 32);
    Graphics_Clear(kBlack, 1.0f, 0, kClearColour);
    s.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1); // frame 0 is empty
    for (uint32_t c : Pixels()) EXPECT_EQ(c, kBlack);
    // Tiled across only: one row of 4 x 4 squares, the phase putting one at x = 1 (origin 2, 1).
    Graphics_Clear(kBlack, 1.0f, 0, kClearColour);
    // The row starts at 6 - 1 = 5 and is 4 high. Squares 4 wide repeat every 4 pixels from x = 1
    // in both directions, so no column stays black and the expected picture depends on y alone.
    s.DrawTiled(2, 3, 6, 1, 1, true, false, 0, 0, kW, kH, 0xFFFFFF, 1);
    const std::vector<uint32_t> tiled = Pixels();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(tiled[static_cast<size_t>(y) * kW + x] != kBlack, y >= 5 && y < 9) << x << "," << y;
}

// A linear gradient across a 40-pixel bar (its matrix maps x 0..800 twentieths onto the gradient
// square) beside a solid bar under a colour transform: every gradient pixel is the texel its centre
// samples, and the solid pixels follow the transform (red halved, green raised by 40, alpha kept).
TEST_F(VectorPixelTest, GradientTexelsAndColourTransforms) {
    // With interpolation on, a pixel would be a blend of neighbouring texels and equal none of
    // them.
    GPU_SetTextureInterpolation(false);
    Payload p;
    p.Header(6).U(2);
    p.U(1).U(1).U(0).U(0).U(0).U(0).U(1).U(1).U(0).U(1);
    // The matrix gives 40.96 x - 16384, so 0 maps to -16384 and 800 to 16384, the two ends of the
    // gradient. At version 6 no entry word stands between the gradient kind and the matrix, unlike
    // in the version-8 payload.
    p.U(2).U(0).Matrix(32768.0f / 800.0f, 0, -16384, 0, 1, 0).U(2).U(0).U(0xFF0020F0u).U(255).U(0xFFF02000u);
    p.Rectangle(6, 0, -1, 0, 0, 800, 200);
    p.U(1).U(2).U(0).U(0).U(0).U(0).U(1).U(1).U(0).U(1).U(1).U(0xFF4080C0u);
    p.Rectangle(6, 0, -1, 0, 200, 800, 400);
    p.U(0).U(1).F(0).F(800).F(0).F(400).U(0).U(0).U(0);
    const int32_t mul[4] = {256, 256, 128, 256}, add[4] = {0, 40, 0, 0}; // blue, green, red, alpha
    p.U(2).F(0).F(40).F(0).F(20).Object(1, 0, 1, 0).Object(2, 1, 2, 0, mul, add);
    CSprite s;
    std::string why;
    ASSERT_TRUE(s.ReadVectorData(p.b.data(), p.b.size(), 0, 0, &why)) << why;
    s.kind = kSpriteVector;
    s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> px = Pixels();
    const VectorFillStyle& g = *s.vector->items[0].subshapes[0].fillStyles[0];
    for (int x = 0; x < 40; ++x) {
        // Each pixel spans 6.4 texels: the centre of pixel 0 falls on 3.2, texel 3, and that of
        // pixel 39 on 252.8, texel 252. One texel either side is also accepted, as the sampling
        // position may round differently.
        const int texel = static_cast<int>((x + 0.5f) / 40.0f * 256.0f);
        const uint32_t at = px[static_cast<size_t>(4) * kW + x];
        bool near = false;
        for (int t = std::max(texel - 1, 0); t <= std::min(texel + 1, 255); ++t) near |= at == GradientColourAt(g, t);
        EXPECT_TRUE(near) << x << ": " << std::hex << at << " expected about " << GradientColourAt(g, texel);
    }
    // Solid 0xFF4080C0 at full colour: (c x 255) >> 8, then the transform.
    const uint32_t red = (0xC0u * 255 >> 8) * 128 >> 8, green = 40 + (0x80u * 255 >> 8), blue = 0x40u * 255 >> 8;
    const uint32_t solid = 0xFE000000u | blue << 16 | green << 8 | red;
    for (int x = 0; x < 40; x += 7) EXPECT_EQ(px[static_cast<size_t>(14) * kW + x], solid) << x;
    // Both bars end at 400 twentieths, which is row 20, so row 25 must still be the cleared black.
    EXPECT_EQ(px[static_cast<size_t>(25) * kW + 5], kBlack);
}

} // namespace
