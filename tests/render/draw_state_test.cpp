// The draw state: circle precision and its tables, the alpha byte and the colour's top byte, colour
// helpers, quad corner colours with corner ids, the version-2 colour hook and the alpha clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrix_builtins.h"
#include "engine/gpu/matrix_stack.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Holds no state of its own: the functions under test work on one draw state shared by the whole
// program. Resetting it on both sides gives each test the start values and keeps a colour, alpha,
// precision or corner-id setting from leaking into later tests.
class DrawStateTest : public ::testing::Test {
  protected:
    void SetUp() override { Draw_ResetState(); }
    void TearDown() override { Draw_ResetState(); }
};

TEST_F(DrawStateTest, StartValues) {
    EXPECT_EQ(Draw_GetColour(), 0xFF000000u);
    EXPECT_EQ(Draw_GetAlphaByte(), 255);
    EXPECT_EQ(Draw_GetCirclePrecision(), 24);
    EXPECT_FLOAT_EQ(Draw_GetDepth(), 0.0f);
}

TEST_F(DrawStateTest, CirclePrecisionIsClampedAndRoundedDownToAMultipleOfFour) {
    // The precision is limited to 4 .. 64 and loses its remainder by four, so 30 gives 28 and 63
    // gives 60. Zero and negative values, down to INT_MIN, end at 4.
    const struct {
        int32_t in, want;
    } cases[] = {{3, 4},   {30, 28}, {100, 64}, {4, 4},       {64, 64},
                 {63, 60}, {0, 4},   {-5, 4},   {INT_MIN, 4}, {INT_MAX, 64}};
    for (const auto& c : cases) {
        Draw_SetCirclePrecision(c.in);
        EXPECT_EQ(Draw_GetCirclePrecision(), c.want) << c.in;
        // The tables run a full turn over 0 .. n: the quarter points are exact up to float error.
        const int n = c.want;
        EXPECT_FLOAT_EQ(Draw_CircleCos(0), 1.0f) << c.in;
        // Entry n repeats entry 0, so the tables must be readable at n itself and not just up to n
        // - 1.
        EXPECT_NEAR(Draw_CircleCos(n), 1.0f, 1e-6f) << c.in;
        EXPECT_NEAR(Draw_CircleSin(n), 0.0f, 1e-6f) << c.in;
        // n is a multiple of four, so these divisions are exact: for 28 the quarter points are
        // entries 7, 14 and 21.
        EXPECT_NEAR(Draw_CircleCos(n / 4), 0.0f, 1e-6f) << c.in;
        EXPECT_NEAR(Draw_CircleSin(n / 4), 1.0f, 1e-6f) << c.in;
        EXPECT_NEAR(Draw_CircleCos(n / 2), -1.0f, 1e-6f) << c.in;
        EXPECT_NEAR(Draw_CircleSin(3 * n / 4), -1.0f, 1e-6f) << c.in;
    }
    // The last row left the precision at 64, so reading 24 shows that this call changed it.
    Draw_SetDefaultCirclePrecision();
    EXPECT_EQ(Draw_GetCirclePrecision(), 24);
}

TEST_F(DrawStateTest, AlphaBecomesATruncatedByteInTheColoursTopByte) {
    const struct {
        double alpha;
        // The byte is alpha times 255, cut off rather than rounded, after limiting alpha to 0 ..
        // 1: 0.5 gives 127.5 and so 127, 0.999 gives 254.745 and so 254. NaN counts as 0.
        uint8_t want;
    } cases[] = {{0.5, 127},
                 {2.0, 255},
                 {-1.0, 0},
                 {1.0, 255},
                 {0.0, 0},
                 {0.999, 254},
                 {1.0 / 255, 1},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 255},
                 {-std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) {
        Draw_SetColour(0x123456);
        Draw_SetAlpha(c.alpha);
        EXPECT_EQ(Draw_GetAlphaByte(), c.want) << c.alpha;
        EXPECT_EQ(Draw_GetColour(), 0x123456u | static_cast<uint32_t>(c.want) << 24) << c.alpha;
        // The alpha is read back from the stored byte, so 0.5 returns as 127 / 255, about 0.498.
        EXPECT_DOUBLE_EQ(Draw_GetAlpha(), c.want / 255.0) << c.alpha;
        // A new colour keeps the alpha; its own top byte is ignored.
        Draw_SetColour(0xAB00FF00u);
        EXPECT_EQ(Draw_GetColour(), 0x0000FF00u | static_cast<uint32_t>(c.want) << 24) << c.alpha;
    }
}

TEST_F(DrawStateTest, ColourHelpers) {
    // Red is the lowest byte and blue the third. Each component keeps its low eight bits instead
    // of being clamped: 0x101 gives 01, -1 gives FF and 0x1AB gives AB, together 0xABFF01.
    const struct {
        int32_t r, g, b;
        uint32_t want;
    } rgb[] = {{255, 0, 0, 0x0000FFu},
               {0, 255, 0, 0x00FF00u},
               {0, 0, 255, 0xFF0000u},
               {0x101, -1, 0x1AB, 0xABFF01u},
               {-256, 256, 0, 0u}};
    for (const auto& c : rgb)
        EXPECT_EQ(MakeColourRGB(c.r, c.g, c.b), c.want) << c.r << "," << c.g << "," << c.b;

    // 0.25 * 255 is 63.75, cut to 0x3F, which replaces the FF already on top of the colour.
    Draw_SetAlpha(0.25);
    EXPECT_EQ(Draw_WithCurrentAlpha(0xFF123456u), 0x3F123456u);
    const struct {
        uint32_t colour;
        double alpha;
        // These take the alpha from the argument, not the 0.25 set above. 1.004 is the telling
        // row: times 255 it passes 256, which would wrap to 0 in a byte without the clamp.
        uint32_t want;
    } unit[] = {
        {0x123456u, 1.0, 0xFF123456u},   {0xFF123456u, 0.0, 0x00123456u},
        {0x123456u, 1.004, 0xFF123456u}, {0x123456u, 1.5, 0xFF123456u},
        {0x123456u, -0.1, 0x00123456u},  {0x123456u, std::numeric_limits<double>::quiet_NaN(), 0x00123456u}};
    for (const auto& c : unit)
        EXPECT_EQ(Colour_WithUnitAlpha(c.colour, c.alpha), c.want) << c.alpha;
}

TEST_F(DrawStateTest, QuadCornerColoursCarryCornerTagsAndCacheOpaqueWhite) {
    // Each row runs in order: the white rows show the cache (an alpha within 0.0001 of the last one
    // keeps the colours made for it).
    const struct {
        uint32_t colour;
        double alpha;
        bool cornerId;
        // With corner ids on, bits 0 and 16 of the colour are cleared and then carry the corner's
        // number: its low bit goes to bit 0, its high bit to bit 16. 0x123457 becomes 0x123456,
        // and corner 3 gets 0x133457. The 0xFFFFFE row gets byte 0x80 at alpha 0.50199, because
        // only exact white uses the cache.
        uint32_t want[4];
    } cases[] = {
        {0x123457u, 1.0, false, {0xFF123457u, 0xFF123457u, 0xFF123457u, 0xFF123457u}},
        {0x123457u, 1.0, true, {0xFF123456u, 0xFF123457u, 0xFF133456u, 0xFF133457u}},
        {0x10001u, 0.5, true, {0x7F000000u, 0x7F000001u, 0x7F010000u, 0x7F010001u}},
        {0xFFFFFFu, 0.50190, false, {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu}},
        // 0.50199 alone would give the byte 128; within 0.0001 of 0.50190 the cached 127 stays.
        {0xFFFFFFu, 0.50199, false, {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu}},
        {0xFFFFFFu, 0.50199, true, {0x7FFEFFFEu, 0x7FFEFFFFu, 0x7FFFFFFEu, 0x7FFFFFFFu}},
        {0xFFFFFEu, 0.50199, false, {0x80FFFFFEu, 0x80FFFFFEu, 0x80FFFFFEu, 0x80FFFFFEu}},
        {0xFFFFFFu, 1.0, true, {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}},
        {0xFFFFFFu, 1.0, false, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
    };
    for (size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        Draw_SetCornerId(c.cornerId);
        const QuadColours q = Draw_GetQuadColours(c.colour, c.alpha);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(q.c[i], c.want[i]) << "row " << row << " corner " << i;
    }
}

TEST_F(DrawStateTest, VersionTwoRegistrationMakesTheColourOpaqueWhiteAndKeepsTheAlpha) {
    Draw_SetColour(0x123456);
    Draw_SetAlpha(0.5);
    Code_Function_FreeAll();
    // The mode has to be set before registering, since registration is what changes the colour.
    // The alpha byte 0x7F from 0.5 survives under the white.
    GameHeader_SetVersionTwoMode(true);
    Graphics_RegisterMatrixFunctions();
    EXPECT_EQ(Draw_GetColour(), 0x7FFFFFFFu);
    Code_Function_FreeAll();
    GameHeader_SetVersionTwoMode(false);
    MatrixStack_Clear();

    // The alpha is still 0.5 from the first half, hence the 0x7F on top of the expected colour.
    Draw_SetColour(0x123456);
    Graphics_RegisterMatrixFunctions();
    EXPECT_EQ(Draw_GetColour(), 0x7F123456u) << "the older layouts leave the colour";
    Code_Function_FreeAll();
}

TEST(DrawClearTest, ClearAlphaPutsTheAlphaByteOnTopAndDrawsWhatWasPendingFirst) {
    RecordingBackend backend;
    ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
    Draw_ResetState();
    const struct {
        uint32_t colour;
        double alpha;
        // Red comes from the colour's lowest byte: 0xFF8000 is red 0, green 128 / 255 and blue 1.
        float rgba[4];
    } cases[] = {{0x0000FFu, 0.5, {1.0f, 0.0f, 0.0f, 127 / 255.0f}},
                 {0xFF8000u, 2.0, {0.0f, 128 / 255.0f, 1.0f, 1.0f}},
                 {0x00FF00u, -3.0, {0.0f, 1.0f, 0.0f, 0.0f}},
                 {0x00FF00u, std::numeric_limits<double>::quiet_NaN(), {0.0f, 1.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases) {
        Draw_Point(3, 4);
        // Emptied after the point is queued, so a recorded draw can only come from the clear call
        // flushing it.
        backend.calls.clear();
        Draw_ClearAlpha(c.colour, c.alpha);
        ASSERT_EQ(backend.Count("Clear"), 1) << c.alpha;
        EXPECT_EQ(backend.Count("Draw"), 1) << "the pending point is drawn before the clear";
        EXPECT_LT(std::find(backend.calls.begin(), backend.calls.end(), "Draw") - backend.calls.begin(),
                  std::find(backend.calls.begin(), backend.calls.end(), "Clear") - backend.calls.begin());
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(backend.lastClear.rgba[i], c.rgba[i], 1e-6f) << c.alpha << " " << i;
        EXPECT_TRUE(backend.lastClear.colour && backend.lastClear.depth && backend.lastClear.stencil);
        EXPECT_FLOAT_EQ(backend.lastClear.z, 1.0f);
    }
    // The device was given a pointer to the local backend, so it is shut down while that object
    // still exists.
    GR_Shutdown();
}

} // namespace
