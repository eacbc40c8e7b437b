// Textured quads against the recording back end: every variant's vertices read back from the draw
// calls the batch makes (positions, texture coordinates, colours, z), the rotation thresholds, alpha
// rounding, crop offsets of entries, corner ids and the tiling rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Calls each way of drawing a textured quad and compares the vertices that reach the back end with
// rectangles worked out by hand. Quads wait in the vertex batch until a flush, so Drawn flushes
// and then takes everything recorded, which gives a test only what was drawn since its last call.
// Depth value, corner ids and the tiled fallback query are state shared by the draw functions, and
// the fixture resets them around every test. Expected texture coordinates come from U and V, which
// hold only while the page keeps the texel sizes set in SetUp. Entry tiling also depends on the
// view, so those tests call TilingView first.
constexpr float kPi = 3.14159265f;

// Position and texture coordinate of one vertex.
struct XYUV {
    float x, y, u, v;
};

class TexturedQuadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GR_Init(&backend, 64, 48, 0);
        TexturePageTable_Clear();
        Draw_ResetQuadState();
        TPE_SetTiledFallbackQuery(nullptr);
        std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFFu);
        page = Texture_CreateFromPixels(64, 32, pixels.data(), pixels.size() * 4);
        ASSERT_GE(page, 0);
        // Texel sizes of a page rounded up to 128 x 64: exact binary fractions.
        Texture_GetPage(page)->texelWidth = 1.0f / 128;
        // The 64 x 32 page then covers half of the texture each way: 64 / 128 and 32 / 64 are the
        // 0.5 seen as right and bottom coordinates of whole-page quads.
        Texture_GetPage(page)->texelHeight = 1.0f / 64;
        // The 8 x 8 part sits centred in its image, with 4 empty columns on either side and 2
        // empty rows above and below. Cropping and tile spacing are measured against these
        // margins.
        entry = {10, 20, 8, 8, 4, 2, 8, 8, 16, 12, static_cast<int16_t>(page)};
        VertexBatch_Flush();
        backend.draws.clear();
    }
    void TearDown() override {
        // Waiting quads go out while their page still exists; after TexturePages_FreeAll they
        // would refer to a freed texture.
        VertexBatch_Flush();
        Draw_ResetQuadState();
        TPE_SetTiledFallbackQuery(nullptr);
        TexturePages_FreeAll();
        GR_Shutdown();
    }
    // Tiling's view: the world matrix the identity, the view area (0, 0)-(w, h), nothing drawn yet.
    void TilingView(float w, float h) {
        float identity[16];
        Matrix_Identity(identity);
        Matrix_Set(kMatrixWorld, identity);
        Graphics_SetViewArea(0, 0, w, h, 0);
        VertexBatch_Flush();
        backend.draws.clear();
    }
    // Every vertex drawn since the last call, in order.
    std::vector<QuadVertex> Drawn() {
        VertexBatch_Flush();
        // TakeVertices reads the recorded bytes back as QuadVertex, so a draw with another stride
        // would give meaningless fields.
        for (const auto& d : backend.draws) EXPECT_EQ(d.stride, 24);
        return backend.TakeVertices<QuadVertex>();
    }
    static void ExpectVertices(const std::vector<QuadVertex>& got, const std::vector<XYUV>& want, const char* what) {
        // The loop below indexes got by the length of want, so unequal lengths must stop here. The
        // assertion leaves only this helper; the calling test goes on with its next check.
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x, want[i].x) << what << " vertex " << i;
            EXPECT_FLOAT_EQ(got[i].y, want[i].y) << what << " vertex " << i;
            EXPECT_FLOAT_EQ(got[i].u, want[i].u) << what << " vertex " << i;
            EXPECT_FLOAT_EQ(got[i].v, want[i].v) << what << " vertex " << i;
        }
    }
    // TL, TR, BR, BR, BL, TL of the rectangle (l, t)-(r, b) with texture rectangle (uL, vT)-(uR, vB).
    static std::vector<XYUV> Quad(float l, float t, float r, float b, float uL, float vT, float uR, float vB) {
        // Corners 0, 1, 2 and then 2, 3, 0: two triangles that share the diagonal from top left to
        // bottom right.
        return {{l, t, uL, vT}, {r, t, uR, vT}, {r, b, uR, vB}, {r, b, uR, vB}, {l, b, uL, vB}, {l, t, uL, vT}};
    }
    static std::vector<uint32_t> Colours(const std::vector<QuadVertex>& v) {
        std::vector<uint32_t> out;
        for (const QuadVertex& q : v) out.push_back(q.colour);
        return out;
    }

    RecordingBackend backend;
    int page = -1;
    TexturePageEntry entry{};
};

// The entry: source (10, 20) 8 x 8 on the page, at (4, 2) in a 16 x 12 image.
constexpr float U(float px) { return px / 128; }
// With U, the entry's source corner (10, 20) becomes (0.078125, 0.3125).
constexpr float V(float py) { return py / 64; }

TEST_F(TexturedQuadsTest, EveryVariantsVertices) {
    struct Case {
        const char* what;
        // The call is stored and run later in the loop, so the depth value is already set and each
        // case's vertices are collected before the next one draws.
        std::function<bool()> draw;
        std::vector<XYUV> vertices;
    };
    // Position (100, 50) plus the entry's offset (4, 2) gives (104, 52); the 8 x 8 size at scale 1
    // ends at (112, 60).
    const std::vector<XYUV> entryAt104 = Quad(104, 52, 112, 60, U(10), V(20), U(18), V(28));
    // Origins and offsets are scaled before they move the quad. Texture_DrawExt: left is 10 - 2 *
    // 2 = 6, top 20 - 4 * 0.5 = 18. TPE_DrawExt with origin (8, 6): left is 100 + (4 - 8) * 2 =
    // 92. TPE_DrawPart cuts to the entry: the rectangle at (6, 4) starts 2 columns and 2 rows into
    // it, so its source starts at (12, 22), and a 3 x 3 rectangle ends before offset 4.
    // TPE_DrawGeneral at column 6 also starts at 12 but keeps the width of 8, and so reads up to
    // 20, past the entry's own edge at 18.
    const Case cases[] = {
        {"Texture_DrawExt: origin (2, 4), scale (2, 0.5)",
         [&] { return Texture_DrawExt(page, 2, 4, 10, 20, 2, 0.5f, 0, 0xFFFFFF, 1); },
         Quad(6, 18, 134, 34, 0, 0, 0.5f, 0.5f)},
        {"TPE_DrawExt: crop offsets place the entry",
         [&] { return TPE_DrawExt(&entry, 0, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1); }, entryAt104},
        {"TPE_DrawExt: origin and scale apply to the offsets",
         [&] { return TPE_DrawExt(&entry, 8, 6, 100, 50, 2, 2, 0, 0xFFFFFF, 1); },
         Quad(92, 42, 108, 58, U(10), V(20), U(18), V(28))},
        {"Texture_DrawPart", [&] { return Texture_DrawPart(page, 8, 4, 16, 8, 100, 50, 1, 2, 0, 0xFFFFFF, 1); },
         Quad(100, 50, 116, 66, U(8), V(4), U(24), V(12))},
        {"Texture_DrawGeneral",
         [&] { return Texture_DrawGeneral(page, 8, 4, 16, 8, 100, 50, 1, 2, 0, 1, 2, 3, 4, 1); },
         Quad(100, 50, 116, 66, U(8), V(4), U(24), V(12))},
        {"Texture_DrawSimple", [&] { return Texture_DrawSimple(page, 5, 6); }, Quad(5, 6, 69, 38, 0, 0, 0.5f, 0.5f)},
        {"TPE_DrawSimple", [&] { return TPE_DrawSimple(&entry, 100, 50); }, entryAt104},
        {"TPE_DrawPart: a larger rectangle is cut to the entry (TL, TR, BL, TR, BR, BL)",
         [&] { return TPE_DrawPart(&entry, 0, 0, 16, 16, 100, 50, 1, 1, 0, 0xFFFFFF, 1); },
         {{104, 52, U(10), V(20)},
          {112, 52, U(18), V(20)},
          {104, 60, U(10), V(28)},
          {112, 52, U(18), V(20)},
          {112, 60, U(18), V(28)},
          {104, 60, U(10), V(28)}}},
        {"TPE_DrawPart: inside the entry, from its offset",
         [&] { return TPE_DrawPart(&entry, 6, 4, 4, 4, 100, 50, 1, 1, 0, 0xFFFFFF, 1); },
         {{100, 50, U(12), V(22)},
          {104, 50, U(16), V(22)},
          {100, 54, U(12), V(26)},
          {104, 50, U(16), V(22)},
          {104, 54, U(16), V(26)},
          {100, 54, U(12), V(26)}}},
        {"TPE_DrawPart: nothing of the entry inside", [&] { return TPE_DrawPart(&entry, 0, 0, 3, 3, 100, 50, 1, 1, 0, 0xFFFFFF, 1); },
         {}},
        {"TPE_DrawGeneral: a larger rectangle",
         [&] { return TPE_DrawGeneral(&entry, 0, 0, 16, 16, 100, 50, 1, 1, 0, 1, 2, 3, 4, 1); }, entryAt104},
        {"TPE_DrawGeneral: the size is not cut by the crop offset",
         [&] { return TPE_DrawGeneral(&entry, 6, 0, 16, 16, 100, 50, 1, 1, 0, 1, 2, 3, 4, 1); },
         Quad(100, 52, 108, 60, U(12), V(20), U(20), V(28))},
        {"Texture_DrawCorners",
         [&] {
             // This variant takes the texture itself, not a page id. Its texture coordinates are
             // left, top, right and bottom, and reach the vertices as given, without the page's
             // texel sizes.
             return Texture_DrawCorners(Texture_GetGRTexture(page), 1, 2, 3, 4, 5, 6, 7, 8, 0.25f, 0.5f, 0.75f, 1, 1,
                                        2, 3, 4);
         },
         {{1, 2, 0.25f, 0.5f}, {3, 4, 0.75f, 0.5f}, {5, 6, 0.75f, 1}, {5, 6, 0.75f, 1}, {7, 8, 0.25f, 1}, {1, 2, 0.25f, 0.5f}}},
        {"TPE_DrawCorners: no crop offsets", [&] { return TPE_DrawCorners(&entry, 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFF, 1); },
         {{1, 2, U(10), V(20)}, {3, 4, U(18), V(20)}, {5, 6, U(18), V(28)}, {5, 6, U(18), V(28)}, {7, 8, U(10), V(28)}, {1, 2, U(10), V(20)}}},
    };
    // Exact as a float, so z can be compared for equality. Nothing in the loop resets it, so it
    // has to hold for all the cases.
    Draw_SetDepthValue(-7.5f);
    for (const Case& c : cases) {
        // True means the texture or entry was valid, not that something was drawn: the
        // TPE_DrawPart case with nothing inside returns true and gives no vertices.
        EXPECT_TRUE(c.draw()) << c.what;
        const std::vector<QuadVertex> got = Drawn();
        ExpectVertices(got, c.vertices, c.what);
        for (const QuadVertex& v : got) EXPECT_EQ(v.z, -7.5f) << c.what;
    }
}

TEST_F(TexturedQuadsTest, CornerColoursGoWithTheirCorners) {
    // The four colours belong to top left, top right, bottom right and bottom left. Six vertices
    // use them, so the first and third appear twice, and alpha 1 puts 0xFF in the top byte.
    Texture_DrawGeneral(page, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x11, 0x22, 0x33, 0x44, 1);
    EXPECT_EQ(Colours(Drawn()),
              (std::vector<uint32_t>{0xFF000011, 0xFF000022, 0xFF000033, 0xFF000033, 0xFF000044, 0xFF000011}));
    // TPE_DrawPart's own order: TL, TR, BL, TR, BR, BL. Corner ids show which corner each vertex is.
    Draw_SetCornerId(true);
    TPE_DrawPart(&entry, 4, 2, 8, 8, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    // The low bit of an id replaces bit 0 of the colour and its high bit replaces bit 16. White at
    // the top left, id 0, loses both and becomes 0xFFFEFFFE; at the bottom left, id 3, it keeps
    // both.
    EXPECT_EQ(Colours(Drawn()),
              (std::vector<uint32_t>{0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFF, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF}));
    // TPE_DrawExt: ids 0, 1, 2, 3 at TL, TR, BR, BL.
    TPE_DrawExt(&entry, 0, 0, 0, 0, 1, 1, 0, 0x808080, 1);
    // Both bits are clear in 0x808080, so here the ids have to set them: id 2 at the bottom right
    // gives 0xFF818080.
    EXPECT_EQ(Colours(Drawn()),
              (std::vector<uint32_t>{0xFF808080, 0xFF808081, 0xFF818080, 0xFF818080, 0xFF818081, 0xFF808080}));
    // TPE_DrawGeneral tags its four colours; Texture_DrawGeneral does not.
    TPE_DrawGeneral(&entry, 4, 2, 8, 8, 0, 0, 1, 1, 0, 0x10001, 0x10001, 0x10001, 0, 1);
    // Three corners start with both bits set and the fourth with neither, so the ids must clear as
    // well as set: the top left, id 0, drops to 0xFF000000, and the bottom left, given 0, gains
    // both bits from id 3.
    EXPECT_EQ(Colours(Drawn()),
              (std::vector<uint32_t>{0xFF000000, 0xFF000001, 0xFF010000, 0xFF010000, 0xFF010001, 0xFF000000}));
    // Corner ids are still switched on for this call.
    Texture_DrawGeneral(page, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x10001, 0x10001, 0x10001, 0x10001, 1);
    for (uint32_t c : Colours(Drawn())) EXPECT_EQ(c, 0xFF010001u);
}

TEST_F(TexturedQuadsTest, AlphaBytesTruncatedOrRounded) {
    // 0.5 * 255 is 127.5, which gives 127 cut off and 128 rounded; 0.002 * 255 is 0.51, which
    // gives 0 and 1. Alphas below 0 or above 1 are held at 0 and 255 and do not wrap into another
    // byte.
    struct Case {
        float alpha;
        uint32_t truncated, rounded;
    } const cases[] = {
        {1.0f, 255, 255}, {0.5f, 127, 128}, {0.9999f, 254, 255}, {0.002f, 0, 1},
        {-0.5f, 0, 0},    {1.5f, 255, 255}, {0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        // Alpha is the top byte above the untouched colour: for 0.5 the two results are 0x7F123456
        // and 0x80123456.
        const uint32_t t = c.truncated << 24 | 0x123456, r = c.rounded << 24 | 0x123456;
        Texture_DrawExt(page, 0, 0, 0, 0, 1, 1, 0, 0x123456, c.alpha);
        Texture_DrawPart(page, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0x123456, c.alpha);
        Texture_DrawGeneral(page, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0x123456, 0x123456, 0x123456, 0x123456, c.alpha);
        for (uint32_t colour : Colours(Drawn())) EXPECT_EQ(colour, t) << "truncated, alpha " << c.alpha;
        // The two variants that round are drawn only after the truncating ones have been
        // collected, so each group meets its own expected byte.
        TPE_DrawGeneral(&entry, 4, 2, 8, 8, 0, 0, 1, 1, 0, 0x123456, 0x123456, 0x123456, 0x123456, c.alpha);
        Texture_DrawTiled(page, 0, 0, 0, 0, 1, 1, false, false, 0, 0, 100, 100, 0x123456, c.alpha);
        for (uint32_t colour : Colours(Drawn())) EXPECT_EQ(colour, r) << "rounded, alpha " << c.alpha;
    }
}

TEST_F(TexturedQuadsTest, RotationThresholds) {
    // An angle of 0.0005 turns the general variants (threshold 0.0001) but not ext and part (0.001). A
    // quarter turn anticlockwise takes the top-right corner's offset (px, py) to (py, -px).
    struct Case {
        const char* what;
        std::function<void(float angle)> draw;
        bool turnsAtSmallAngle;
        // For the 64-pixel page, (64, 0) goes to (0, -64). TPE_DrawExt turns about the image's
        // corner, so the entry's top right (4 + 8, 2) goes to (2, -12). The part variants turn
        // about the part's own corner, so (8, 0) goes to (0, -8).
        float quarterX, quarterY; // the top-right corner after a quarter turn
    } const cases[] = {
        {"Texture_DrawExt", [&](float a) { Texture_DrawExt(page, 0, 0, 0, 0, 1, 1, a, 0xFFFFFF, 1); }, false, 0, -64},
        {"TPE_DrawExt", [&](float a) { TPE_DrawExt(&entry, 0, 0, 0, 0, 1, 1, a, 0xFFFFFF, 1); }, false, 2, -12},
        {"Texture_DrawPart", [&](float a) { Texture_DrawPart(page, 0, 0, 8, 8, 0, 0, 1, 1, a, 0xFFFFFF, 1); }, false, 0,
         -8},
        {"TPE_DrawPart", [&](float a) { TPE_DrawPart(&entry, 4, 2, 8, 8, 0, 0, 1, 1, a, 0xFFFFFF, 1); }, false, 0, -8},
        {"Texture_DrawGeneral", [&](float a) { Texture_DrawGeneral(page, 0, 0, 8, 8, 0, 0, 1, 1, a, 0, 0, 0, 0, 1); },
         true, 0, -8},
        {"TPE_DrawGeneral", [&](float a) { TPE_DrawGeneral(&entry, 4, 2, 8, 8, 0, 0, 1, 1, a, 0, 0, 0, 0, 1); }, true, 0,
         -8},
    };
    for (const Case& c : cases) {
        // The top-right corner is the second vertex of every variant.
        c.draw(0.0f);
        const std::vector<QuadVertex> level = Drawn();
        c.draw(0.0005f);
        const std::vector<QuadVertex> small = Drawn();
        ASSERT_EQ(small.size(), 6u) << c.what;
        ASSERT_EQ(level.size(), 6u) << c.what;
        // The test looks at y because a tiny turn shows there first: 8 pixels at 0.0005 lift the
        // corner by 0.004, while x changes by about a millionth of a pixel. Below its threshold a
        // variant must give exactly the level y.
        EXPECT_EQ(small[1].y != level[1].y, c.turnsAtSmallAngle) << c.what;
        c.draw(kPi / 2);
        const std::vector<QuadVertex> quarter = Drawn();
        ASSERT_EQ(quarter.size(), 6u) << c.what;
        // kPi / 2 is not an exact quarter turn in floats, so its cosine is tiny but not zero.
        EXPECT_NEAR(quarter[1].x, c.quarterX, 1e-4f) << c.what;
        EXPECT_NEAR(quarter[1].y, c.quarterY, 1e-4f) << c.what;
    }
}

TEST_F(TexturedQuadsTest, CroppedPartsMoveAlongTheTurnedAxes) {
    // A quarter turn: the crop of 4 columns moves the anchor by (4 C, -4 S) = (0, -4), the crop of 2 rows
    // by (2 S, 2 C) = (2, 0).
    TPE_DrawPart(&entry, 0, 0, 16, 16, 100, 50, 1, 1, kPi / 2, 0xFFFFFF, 1);
    const std::vector<QuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // Both moves added to the position: (100 + 0 + 2, 50 - 4 + 0) = (102, 46).
    EXPECT_NEAR(v[0].x, 102.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, 46.0f, 1e-4f);
}

TEST_F(TexturedQuadsTest, RepairsStayInThePageAndTheEntry) {
    // Drawing writes the repaired size back into the entry it is given, so the test works on a
    // copy.
    TexturePageEntry empty = entry;
    empty.targetWidth = 0;
    empty.targetHeight = 0;
    TPE_DrawExt(&empty, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    // Each empty target side becomes 1, so the quad is a single pixel at the entry's offset, while
    // its texture coordinates still span all 8 source pixels.
    ExpectVertices(Drawn(), Quad(4, 2, 5, 3, U(10), V(20), U(18), V(28)), "empty target");
    EXPECT_EQ(empty.targetWidth, 1);
    EXPECT_EQ(empty.targetHeight, 1);
    TexturePage* p = Texture_GetPage(page);
    // Clearing the width alone is enough for the whole page to be repaired: both sides become 8
    // and the texel size 1 / 8, so the coordinates run from 0 to 1. This comes after the entry
    // check because it changes the texel sizes that U and V rely on.
    p->width = 0;
    Texture_DrawExt(page, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    ExpectVertices(Drawn(), Quad(0, 0, 8, 8, 0, 0, 1, 1), "empty page");
    EXPECT_EQ(p->width, 8);
    EXPECT_EQ(p->height, 8);
    EXPECT_EQ(p->texelWidth, 0.125f);
}

TEST_F(TexturedQuadsTest, InvalidTexturesAndEntriesDrawNothing) {
    TexturePageEntry orphan = entry;
    // An entry that looks complete but names a page id the table does not have.
    orphan.texture = 99;
    const int freed = Texture_CreateFromPixels(1, 1, "\xFF\xFF\xFF\xFF", 4);
    Texture_Free(freed);
    // Three kinds of bad id: negative, past the pages in use, and a slot that was valid until it
    // was freed.
    for (int id : {-1, 99, freed}) {
        EXPECT_FALSE(Texture_DrawExt(id, 0, 0, 0, 0, 1, 1, 0, 0, 1)) << id;
        EXPECT_FALSE(Texture_DrawPart(id, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1)) << id;
        EXPECT_FALSE(Texture_DrawGeneral(id, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1)) << id;
        EXPECT_FALSE(Texture_DrawSimple(id, 0, 0)) << id;
        EXPECT_FALSE(Texture_DrawTiled(id, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 10, 10, 0, 1)) << id;
    }
    // The cast gives the list one element type; a bare nullptr beside a TexturePageEntry pointer
    // would not compile in this loop.
    for (TexturePageEntry* e : {static_cast<TexturePageEntry*>(nullptr), &orphan}) {
        EXPECT_FALSE(TPE_DrawExt(e, 0, 0, 0, 0, 1, 1, 0, 0, 1));
        EXPECT_FALSE(TPE_DrawPart(e, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
        EXPECT_FALSE(TPE_DrawGeneral(e, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
        EXPECT_FALSE(TPE_DrawSimple(e, 0, 0));
        EXPECT_FALSE(TPE_DrawTiled(e, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0, 1));
        EXPECT_FALSE(TPE_DrawCorners(e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    }
    // One check for all the calls above, since none of them was followed by Drawn.
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(TexturedQuadsTest, PageTilesStartFromTheTileThePositionFallsOn) {
    // 32-pixel tiles (the 64-pixel page at scale 0.5) across from x = 10 over an area from 0: columns at
    // -22, 10, 42 and 74; one row at y rounded.
    struct Case {
        // The first tile is the one that reaches into the area's left edge. From x = -40 the tiles
        // start at -40, -8, 24 and 56, and the one at -40 ends at -8, so -8 comes first. With the
        // area from 50 to 70, the tile from 42 to 74 covers it alone. An empty area gives no
        // tiles, even at x = 64, a whole number of tiles away from its edge.
        const char* what;
        float x, y, xScale, areaLeft, areaWidth;
        bool across, down;
        // Lefts and tops are parallel lists, one pair for each tile in drawing order. With both
        // ways on, a whole column goes down before the next starts: -22 with tops -27, 5 and 37,
        // then 10 with the same three.
        std::vector<float> lefts;
        std::vector<float> tops;
    } const cases[] = {
        {"across", 10, 5.4f, 0.5f, 0, 100, true, false, {-22, 10, 42, 74}, {5, 5, 5, 5}},
        {"across from a negative x", -40, 0, 0.5f, 0, 60, true, false, {-8, 24, 56}, {0, 0, 0}},
        {"area starting further right", 10, 0, 0.5f, 50, 20, true, false, {42}, {0}},
        {"neither way", 10.5f, 0.6f, 0.5f, 0, 100, false, false, {10}, {1}},
        {"down as well", 10, 5, 0.5f, 0, 40, true, true, {-22, -22, -22, 10, 10, 10}, {-27, 5, 37, -27, 5, 37}},
        {"an empty area", 0, 0, 0.5f, 0, 0, true, true, {}, {}},
        {"an empty area, whole tiles from it", 64, 0, 0.5f, 0, 0, true, false, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Texture_DrawTiled(page, 0, 0, c.x, c.y, c.xScale, 1, c.across, c.down, c.areaLeft, 0, c.areaWidth,
                                      60, 0xFFFFFF, 1))
            << c.what;
        VertexBatch_Flush();
        // Tile i is draw i, which lets the loop below pair each draw with its expected corner.
        ASSERT_EQ(backend.draws.size(), c.lefts.size()) << c.what << ": one fan per tile";
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            QuadVertex v[6];
            ASSERT_EQ(backend.draws[i].vertices.size(), sizeof v) << c.what;
            // The draw holds raw bytes, so they are copied into real vertices, once the size is
            // known to be six of them.
            std::memcpy(v, backend.draws[i].vertices.data(), sizeof v);
            // The fan (L,T) (R,T) (R,B) (L,B) drawn as triangles (0, 1, 2) and (0, 2, 3); the quad has the
            // unrounded size.
            EXPECT_EQ(v[0].x, c.lefts[i]) << c.what << " tile " << i;
            EXPECT_EQ(v[0].y, c.tops[i]) << c.what << " tile " << i;
            EXPECT_EQ(v[1].x, c.lefts[i] + 64 * c.xScale) << c.what;
            // Index 5 is fan corner 3, left and bottom; index 4, read next, is corner 2, right and
            // bottom. The height of 32 is the page's own, as the y scale is 1.
            EXPECT_EQ(v[5].y, c.tops[i] + 32) << c.what;
            EXPECT_EQ(v[4].u, 0.5f) << c.what;
        }
        // The next case counts its tiles from zero.
        backend.draws.clear();
    }
    // A tile narrower than a pixel is refused.
    EXPECT_FALSE(Texture_DrawTiled(page, 0, 0, 0, 0, 0.01f, 1, true, false, 0, 0, 100, 100, 0xFFFFFF, 1));
    // The origin moves the quads, not the tile steps.
    Texture_DrawTiled(page, 4, 2, 10, 0, 0.5f, 1, false, false, 0, 0, 100, 100, 0xFFFFFF, 1);
    const std::vector<QuadVertex> moved = Drawn();
    ASSERT_EQ(moved.size(), 6u);
    // The origin is scaled like the page: 10 - 4 * 0.5 = 8 across and 0 - 2 * 1 = -2 down.
    EXPECT_EQ(moved[0].x, 8.0f);
    EXPECT_EQ(moved[0].y, -2.0f);
}

TEST_F(TexturedQuadsTest, EntryTilesCoverTheViewBounds) {
    TilingView(100, 50); // bounds (0, 0)-(100, 50)
    // Bounding size 16 x 12 at scale 1: from x = 5 the columns start at -11, nine of them.
    EXPECT_TRUE(TPE_DrawTiled(&entry, 3, 3, 5, 7, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    std::vector<QuadVertex> v = Drawn();
    // trunc((100 + 16 - 1) / 16) is 7, and two more columns make nine, enough to cover the right
    // edge although the first column starts left of the view.
    ASSERT_EQ(v.size(), 9u * 6u);
    for (int j = 0; j < 9; ++j) {
        // BL, TL, TR, TR, BR, BL; the origin is not applied.
        const float l = -11 + 4 + 16.0f * j, t = 7 + 2;
        ExpectVertices(std::vector<QuadVertex>(v.begin() + j * 6, v.begin() + j * 6 + 6),
                       {{l, t + 8, U(10), V(28)},
                        {l, t, U(10), V(20)},
                        {l + 8, t, U(18), V(20)},
                        {l + 8, t, U(18), V(20)},
                        {l + 8, t + 8, U(18), V(28)},
                        {l, t + 8, U(10), V(28)}},
                       "tile");
    }
    // Corner ids at BL, TL, TR, BR.
    Draw_SetCornerId(true);
    TPE_DrawTiled(&entry, 0, 0, 5, 7, 1, 1, false, true, 0, 0, 0, 0, 0xFFFFFF, 1);
    v = Drawn();
    ASSERT_EQ(v.size(), 7u * 6u); // rows: trunc((50 + 12 - 1) / 12) + 2
    // Ids count in this variant's own vertex order, so id 0 sits at the bottom left and id 1 at
    // the top left, unlike the other variants, where id 0 is the top left.
    EXPECT_EQ(Colours(std::vector<QuadVertex>(v.begin(), v.begin() + 6)),
              (std::vector<uint32_t>{0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFEFFFE}));
}

TEST_F(TexturedQuadsTest, EntryTilesComeInChunksOfTheBatchCapacity) {
    TilingView(100, 50);
    // Steps of 0.32 x 0.24: 312 columns and 207 rows.
    EXPECT_TRUE(TPE_DrawTiled(&entry, 0, 0, 0, 0, 0.02f, 0.02f, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    // A plain flush in place of Drawn, because this test is about the separate draw calls, not
    // their joined vertices.
    VertexBatch_Flush();
    const float stepX = 16 * 0.02f, stepY = 12 * 0.02f;
    // (100 + 0.32 - 1) / 0.32 is about 310.4, so 310 + 2 = 312 columns. Together with the rows
    // that makes 64584 quads and 387504 vertices.
    const int columns = static_cast<int>((100.0f + stepX - 1.0f) / stepX) + 2;
    const int rows = static_cast<int>((50.0f + stepY - 1.0f) / stepY) + 2;
    int total = 0;
    for (const auto& d : backend.draws) {
        EXPECT_LE(d.count, VertexBatch_MaxVertices());
        // A chunk holds whole quads only; otherwise a triangle could be split between two draw
        // calls.
        EXPECT_EQ(d.count % 6, 0);
        total += d.count;
    }
    EXPECT_EQ(total, columns * rows * 6);
    // Guards the test itself: with a single draw the chunk rules above would not have been tried.
    EXPECT_GT(backend.draws.size(), 1u);
}

// A count of tiles beyond the integers (a view two billion wide at a tiny scale) or NaN (a NaN scale)
// tiles nothing, whichever way.
TEST_F(TexturedQuadsTest, EntryTilesTooManyToCountTileNothing) {
    // At scale 0.0001 a column is 0.0016 wide, so 2e9 / 0.0016 = 1.25e12 columns, far above the
    // largest int of about 2.1e9. Converting such a float, or NaN, to int has no defined result,
    // so the count must be checked before the conversion.
    TilingView(2e9f, 2e9f);
    struct Case {
        float xScale, yScale;
        bool across, down;
    };
    const Case cases[] = {
        {0.0001f, 1, true, false}, {1, 0.0001f, false, true}, {NAN, 1, true, false}, {1, NAN, false, true}};
    for (const Case& c : cases) {
        // These calls still return true: the entry is valid and there is just nothing to tile,
        // unlike the scales that are refused with false.
        EXPECT_TRUE(TPE_DrawTiled(&entry, 0, 0, 0, 0, c.xScale, c.yScale, c.across, c.down, 0, 0, 0, 0, 0xFFFFFF, 1));
        EXPECT_TRUE(Drawn().empty()) << c.xScale << " x " << c.yScale;
    }
}

TEST_F(TexturedQuadsTest, EntryTilesFallBackToOneQuad) {
    // This quad is the reference for both fallbacks. Alpha 0.25 * 255 is 63.75, between two bytes,
    // so a fallback that turned alpha into a byte differently would not match.
    TPE_DrawExt(&entry, 2, 1, 30, 40, 1.5f, 2, 0, 0x445566, 0.25f);
    const std::vector<QuadVertex> single = Drawn();
    auto same = [&](const char* what) {
        const std::vector<QuadVertex> v = Drawn();
        ASSERT_EQ(v.size(), single.size()) << what;
        // A byte comparison takes in z and colour as well as position and texture coordinates. It
        // needs the equal sizes asserted just above.
        EXPECT_EQ(std::memcmp(v.data(), single.data(), v.size() * sizeof(QuadVertex)), 0) << what;
    };
    EXPECT_TRUE(TPE_DrawTiled(&entry, 2, 1, 30, 40, 1.5f, 2, false, false, 0, 0, 0, 0, 0x445566, 0.25f));
    same("tiling neither way");
    // With the query answering true, the two tiling flags in the next call no longer matter.
    TPE_SetTiledFallbackQuery([] { return true; });
    EXPECT_TRUE(TPE_DrawTiled(&entry, 2, 1, 30, 40, 1.5f, 2, true, true, 0, 0, 0, 0, 0x445566, 0.25f));
    same("a camera that is not two-dimensional");
    // Refusals before any of that.
    EXPECT_FALSE(TPE_DrawTiled(&entry, 0, 0, 0, 0, 0.00005f, 1, false, false, 0, 0, 0, 0, 0, 1));
    EXPECT_FALSE(TPE_DrawTiled(&entry, 0, 0, 0, 0, 1, -1, false, false, 0, 0, 0, 0, 0, 1));
    EXPECT_TRUE(Drawn().empty());
}

} // namespace
