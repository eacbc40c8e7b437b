// The drawing built-ins of colours, draw state, clears and primitives as script code calls them:
// colour arithmetic and conversions, the draw state and the switches they keep, each primitive
// built-in drawing exactly what its draw-state operation draws from the arguments in their places
// (checked against the recording back end), user primitives, and argument errors that leave nothing
// drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Arg;
using builtincall::Owned;

// Drives the drawing built-ins by name through the script call helpers and checks them in three
// ways: by the value returned, by the draw state read back through the engine's own getters, and
// by the draws that reach a recording back end. The fixture resets the draw state and the built-in
// switches, registers the functions and empties the record before each test. Draws() flushes,
// copies and clears that record, so calling it after the built-in and again after the direct
// operation gives two lists that can be compared.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One draw call as the back end got it.
struct Drawn {
    int topology = 0, stride = 0, count = 0;
    std::vector<uint8_t> bytes;
    // Compares topology, stride, count and vertex bytes; the texture is not held here, so a
    // difference in texture alone would go unseen.
    bool operator==(const Drawn&) const = default;
};

class DrawBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a device.
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        // The draw state and the built-in switches are reset by separate calls and outlive a test,
        // so both are put back here and again in TearDown.
        Draw_ResetState();
        Draw_ResetBuiltinSwitches();
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        // Whatever the setup left in the batch is sent first and then dropped, so the first
        // Draws() of a test starts empty.
        VertexBatch_Flush();
        backend.draws.clear();
    }
    void TearDown() override {
        // Sent while the textures and the device still exist; both go at the end of this function.
        VertexBatch_Flush();
        Code_Function_FreeAll();
        Draw_ResetState();
        Draw_ResetBuiltinSwitches();
        TexturePages_FreeAll();
        GR_Shutdown();
    }

    // What was drawn since the last look.
    std::vector<Drawn> Draws() {
        // Vertices wait in the batch until a flush, so without this the last drawing would be
        // missing and turn up in the next list.
        VertexBatch_Flush();
        std::vector<Drawn> out;
        for (const auto& d : backend.draws)
            out.push_back({static_cast<int>(d.topology), d.stride, d.count, d.vertices});
        backend.draws.clear();
        return out;
    }
    static double Real(const char* name, std::initializer_list<Arg> args) {
        Owned result = builtincall::CallArgs(name, args);
        EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
        // The real field is read just for a real value; otherwise an unlikely number comes back,
        // so that the caller's comparison fails too.
        return result.v.Kind() == VALUE_REAL ? result.v.real : -12345.678;
    }
    // Calls a built-in that gives no result.
    static void Do(const char* name, std::initializer_list<Arg> args) {
        Owned result = builtincall::CallArgs(name, args);
        // A value returned where none is expected counts as a failure, even if the built-in did
        // its work.
        EXPECT_EQ(result.v.Kind(), VALUE_UNDEFINED) << name;
    }
    static std::string Error(const char* name, std::initializer_list<Arg> args) {
        // Gives the error's text, or "<no error>" when the call succeeds.
        return builtincall::ErrorOfArgs(name, args);
    }
    // The colour of vertex i of a drawn primitive (16-byte vertices keep it at byte 12, 24-byte ones
    // at byte 8).
    static uint32_t ColourOf(const Drawn& d, int i) {
        uint32_t c = 0;
        // Vertex 2 of a 24-byte layout has its colour at 2 * 24 + 8 = 56. The copy avoids reading
        // a 32-bit value from an unaligned address; i must be below the draw's count, as nothing
        // checks it here.
        std::memcpy(&c, d.bytes.data() + static_cast<size_t>(i) * d.stride + (d.stride == 16 ? 12 : 8), 4);
        return c;
    }

    RecordingBackend backend;
};

TEST_F(DrawBuiltinsTest, ColourArithmeticAndConversions) {
    // Colours hold red in the low byte, then green, then blue. Hue runs 0 to 255 for a full turn,
    // so 85 is 120 degrees (green) and 170 is 240 (blue). Merging rounds to nearest: 0x0000FF to
    // 0xFF0000 at 0.25 gives red 191.25 -> 0xBF and blue 63.75 -> 0x40. The amount is not clamped:
    // at 2, 0x10 to 0x20 goes on to 0x30. Not-a-number yields 0.
    const struct {
        const char* name;
        std::vector<double> args;
        double want;
    } cases[] = {
        // Components spill into the next channel: neither clamped nor masked.
        {"make_colour_rgb", {300, 0, 0}, 300},
        {"make_color_rgb", {1, 2, 3}, 1 + 2 * 256 + 3 * 65536},
        {"make_colour_rgb", {0, 0, 256}, 16777216},
        {"make_colour_rgb", {-1, 0, 0}, -1},
        {"make_colour_rgb", {255, 255, 255}, 0xFFFFFF},
        // Each component clamped to 0..255 first: hue 0, saturation 255, value 128.
        {"make_colour_hsv", {-10, 300, 128}, 128},
        {"make_colour_hsv", {0, 0, 255}, 0xFFFFFF},
        {"make_colour_hsv", {255, 255, 255}, 0x0000FF}, // hue 360 degrees counts as 0
        {"make_colour_hsv", {85, 255, 255}, 0x00FF00},
        {"make_color_hsv", {170, 255, 255}, 0xFF0000},
        {"make_colour_hsv", {kNaN, kNaN, kNaN}, 0},
        {"colour_get_red", {0x123456}, 0x56},
        {"colour_get_green", {0x123456}, 0x34},
        {"colour_get_blue", {0x123456}, 0x12},
        {"color_get_blue", {0x7F123456}, 0x12},
        {"colour_get_red", {-1}, 255},
        {"colour_get_hue", {0x0000FF}, 0},
        {"colour_get_hue", {0xFF0000}, 170},
        {"color_get_hue", {0x00FF00}, 85},
        {"colour_get_saturation", {0x808080}, 0},
        {"colour_get_saturation", {0x000080}, 255},
        {"colour_get_value", {0x808080}, 128},
        {"colour_get_value", {0}, 0},
        {"merge_colour", {0, 0xFFFFFF, 0.5}, 0x808080},
        {"merge_color", {0x0000FF, 0xFF0000, 0.25}, 0x4000BF},
        {"merge_colour", {0x123456, 0x654321, 0}, 0x123456},
        {"merge_colour", {0x123456, 0x654321, 1}, 0x654321},
        {"merge_colour", {0x000010, 0x000020, 2}, 0x000030},
        {"merge_colour", {0x102030, 0xFFFFFF, kNaN}, 0},
    };
    for (const auto& c : cases) {
        const Owned result = builtincall::CallReals(c.name, c.args);
        // Stops at a wrong kind, because the next line reads the real field.
        ASSERT_EQ(result.v.Kind(), VALUE_REAL) << c.name;
        EXPECT_NEAR(result.v.real, c.want, 1e-4) << c.name << "(" << c.args[0] << ", ...)";
    }
}

TEST_F(DrawBuiltinsTest, ColourAndAlphaOfTheDrawState) {
    // Alpha is clamped to 0..1 and kept as a byte, cut and not rounded: 0.5 * 255 = 127.5 becomes
    // 127, so it reads back as 127 / 255, about 0.498. Not-a-number counts as 0. The colour loses
    // its top byte: 0x7F654321 keeps 0x654321, and the alpha set earlier fills that place.
    const struct {
        double alpha;
        double colour;
        double wantColour, wantAlpha;
        uint32_t wantArgb;
    } cases[] = {
        {0.5, 255, 255, 127.0 / 255.0, 0x7F0000FFu},
        {2, 0x123456, 0x123456, 1, 0xFF123456u},
        {-1, 0x7F654321, 0x654321, 0, 0x00654321u},
        {kNaN, 0xFFFFFF, 0xFFFFFF, 0, 0x00FFFFFFu},
    };
    for (const auto& c : cases) {
        Do("draw_set_alpha", {c.alpha});
        // Set after the alpha, which shows that a new colour keeps the alpha already in force.
        Do("draw_set_colour", {c.colour});
        EXPECT_EQ(Real("draw_get_colour", {}), c.wantColour) << c.alpha;
        EXPECT_EQ(Real("draw_get_color", {}), c.wantColour) << c.alpha;
        EXPECT_NEAR(Real("draw_get_alpha", {}), c.wantAlpha, 1e-12) << c.alpha;
        EXPECT_EQ(Draw_GetColour(), c.wantArgb) << c.alpha;
    }
    // The colour set before the alpha takes the new alpha too.
    Do("draw_set_color", {0x0A0B0C});
    Do("draw_set_alpha", {0.5});
    EXPECT_EQ(Draw_GetColour(), 0x7F0A0B0Cu);
}

TEST_F(DrawBuiltinsTest, CirclePrecisionIsClampedAndShapesTheCircles) {
    // Values are held to 4..64 and taken down to a multiple of 4: 30 gives 28 and 63 gives 60,
    // while 3 and -5 come up to the minimum of 4.
    const struct {
        double set;
        int want;
    } cases[] = {{3, 4}, {30, 28}, {100, 64}, {-5, 4}, {24, 24}, {63, 60}};
    for (const auto& c : cases) {
        Do("draw_set_circle_precision", {c.set});
        EXPECT_EQ(Real("draw_get_circle_precision", {}), c.want) << c.set;
        Do("draw_circle", {10, 10, 5, 1});
        const std::vector<Drawn> d = Draws();
        ASSERT_EQ(d.size(), 1u) << c.set;
        // Outline: a line list of `want` segments round the circle, the last ending at the first point.
        EXPECT_EQ(d[0].count, 2 * c.want) << c.set;
        float first[2], last[2];
        std::memcpy(first, d[0].bytes.data(), sizeof first);
        // Vertices are 16 bytes with x and y first. At precision 4 there are 8 of them, so the
        // last is vertex 7, at byte 112.
        std::memcpy(last, d[0].bytes.data() + static_cast<size_t>(2 * c.want - 1) * 16, sizeof last);
        // Compared with a tolerance, since the closing point may differ from the first by
        // rounding.
        EXPECT_NEAR(last[0], first[0], 1e-4f) << c.set;
        EXPECT_NEAR(last[1], first[1], 1e-4f) << c.set;
    }
}

TEST_F(DrawBuiltinsTest, SwitchesStartAsTheyShouldAndFollowTheirBuiltins) {
    // Starting values are read before any built-in is called, straight after the reset in SetUp.
    EXPECT_TRUE(Draw_GetDrawEventEnabled());
    EXPECT_FALSE(Draw_GetVectorAAEnabled());
    EXPECT_EQ(Real("draw_get_swf_aa_level", {}), 1.0);
    EXPECT_EQ(Real("draw_get_enable_skeleton_blendmodes", {}), 0.0);
    EXPECT_FALSE(Draw_GetCornerId());

    // Booleans are true above 0.5.
    const struct {
        // The threshold itself is off: 0.6 switches on, 0.5 does not, and negative numbers do not
        // either.
        double value;
        bool on;
    } flags[] = {{1, true}, {0.6, true}, {0.5, false}, {0, false}, {-1, false}};
    for (const auto& f : flags) {
        Do("draw_enable_drawevent", {f.value});
        EXPECT_EQ(Draw_GetDrawEventEnabled(), f.on) << f.value;
        Do("draw_enable_swf_aa", {f.value});
        EXPECT_EQ(Draw_GetVectorAAEnabled(), f.on) << f.value;
        Do("shader_enable_corner_id", {f.value});
        EXPECT_EQ(Draw_GetCornerId(), f.on) << f.value;
        // The setter answers -1 whatever it is given.
        EXPECT_EQ(Real("draw_enable_skeleton_blendmodes", {f.value}), -1.0) << f.value;
        EXPECT_EQ(Real("draw_get_enable_skeleton_blendmodes", {}), f.on ? 1.0 : 0.0) << f.value;
        EXPECT_EQ(Draw_GetSkeletonBlendModes(), f.on) << f.value;
    }

    // The level is clamped to 0..1, with not-a-number as 0. The wanted values 0, 0.25 and 1 are
    // exact as floats, so the comparisons below can be exact as well.
    const struct {
        double set, want;
    } levels[] = {{0.25, 0.25}, {-1, 0}, {2, 1}, {1, 1}, {kNaN, 0}};
    for (const auto& l : levels) {
        Do("draw_set_swf_aa_level", {l.set});
        EXPECT_EQ(Real("draw_get_swf_aa_level", {}), l.want) << l.set;
        EXPECT_EQ(Draw_GetVectorAALevel(), static_cast<float>(l.want)) << l.set;
    }

    // Its argument is not read: a text is no error.
    EXPECT_EQ(Real("display_set_windows_alternate_sync", {"any text"}), 0.0);
}

TEST_F(DrawBuiltinsTest, EachPrimitiveBuiltinDrawsWhatItsOperationDraws) {
    // Being constexpr, these can be used in lambdas that capture nothing; four different colours
    // make a swapped pair visible in the vertex bytes.
    constexpr uint32_t c1 = 0x102030, c2 = 0x405060, c3 = 0x708090, c4 = 0xA0B0C0;
    // Coordinates such as 3.5, 4.25 and 20.75 are exact as floats, so narrowing from the script's
    // doubles changes no byte, and being different they expose arguments taken in the wrong order.
    // The outline threshold depends on the built-in: 0.5 outlines draw_triangle and
    // draw_roundrect_ext but fills draw_rectangle, draw_roundrect and the coloured forms given it.
    // Plain round rectangles pass corner sizes of 10. The second health bar's middle colour is
    // halfway per channel: 0x40 and 0x70 give 0x58.
    const struct {
        const char* name;
        std::vector<double> args;
        std::function<void()> direct;
    } cases[] = {
        {"draw_point", {3.5, 4.25}, [] { Draw_Point(3.5f, 4.25f); }},
        {"draw_point_colour", {3.5, 4.25, c1}, [] { Draw_PointColour(3.5f, 4.25f, c1); }},
        {"draw_line", {3.5, 4.25, 20.75, 30.5}, [] { Draw_LineVertices(3.5f, 4.25f, 20.75f, 30.5f); }},
        {"draw_line_color", {3.5, 4.25, 20.75, 30.5, c1, c2},
         [] { Draw_LineColour(3.5f, 4.25f, 20.75f, 30.5f, c1, c2); }},
        {"draw_line_width", {3.5, 4.25, 20.75, 30.5, 3}, [] { Draw_LineWidth(3.5f, 4.25f, 20.75f, 30.5f, 3); }},
        {"draw_line_width_colour", {3.5, 4.25, 20.75, 30.5, 3, c1, c2},
         [] { Draw_LineWidthColour(3.5f, 4.25f, 20.75f, 30.5f, 3, c1, c2); }},
        {"draw_rectangle", {3.5, 4.25, 20.75, 30.5, 1}, [] { Draw_Rectangle(3.5f, 4.25f, 20.75f, 30.5f, true); }},
        {"draw_rectangle", {3.5, 4.25, 20.75, 30.5, 0.5}, [] { Draw_Rectangle(3.5f, 4.25f, 20.75f, 30.5f, false); }},
        {"draw_rectangle_colour", {3.5, 4.25, 20.75, 30.5, c1, c2, c3, c4, 0.6},
         [] { Draw_RectangleColours(3.5f, 4.25f, 20.75f, 30.5f, c1, c2, c3, c4, true); }},
        // 0.5 is no true boolean: filled.
        {"draw_roundrect", {3.5, 4.25, 40.75, 30.5, 0.5},
         [] { Draw_RoundRect(3.5f, 4.25f, 40.75f, 30.5f, 10, 10, false); }},
        {"draw_roundrect", {3.5, 4.25, 40.75, 30.5, 1},
         [] { Draw_RoundRect(3.5f, 4.25f, 40.75f, 30.5f, 10, 10, true); }},
        {"draw_roundrect_color", {3.5, 4.25, 40.75, 30.5, c1, c2, 1},
         [] { Draw_RoundRectColour(3.5f, 4.25f, 40.75f, 30.5f, 10, 10, c1, c2, true); }},
        // The outline argument of the _ext form is above 0: 0.5 draws an outline.
        {"draw_roundrect_ext", {3.5, 4.25, 40.75, 30.5, 6, 8, 0.5},
         [] { Draw_RoundRect(3.5f, 4.25f, 40.75f, 30.5f, 6, 8, true); }},
        {"draw_roundrect_ext", {3.5, 4.25, 40.75, 30.5, 6, 8, 0},
         [] { Draw_RoundRect(3.5f, 4.25f, 40.75f, 30.5f, 6, 8, false); }},
        {"draw_roundrect_colour_ext", {3.5, 4.25, 40.75, 30.5, 6, 8, c1, c2, 0.5},
         [] { Draw_RoundRectColour(3.5f, 4.25f, 40.75f, 30.5f, 6, 8, c1, c2, false); }},
        {"draw_triangle", {3.5, 4.25, 20.75, 5.5, 7.25, 30.5, 0.5},
         [] { Draw_Triangle(3.5f, 4.25f, 20.75f, 5.5f, 7.25f, 30.5f, true); }},
        {"draw_triangle", {3.5, 4.25, 20.75, 5.5, 7.25, 30.5, 0},
         [] { Draw_Triangle(3.5f, 4.25f, 20.75f, 5.5f, 7.25f, 30.5f, false); }},
        {"draw_triangle_colour", {3.5, 4.25, 20.75, 5.5, 7.25, 30.5, c1, c2, c3, 0.5},
         [] { Draw_TriangleColour(3.5f, 4.25f, 20.75f, 5.5f, 7.25f, 30.5f, c1, c2, c3, false); }},
        {"draw_triangle_color", {3.5, 4.25, 20.75, 5.5, 7.25, 30.5, c1, c2, c3, 1},
         [] { Draw_TriangleColour(3.5f, 4.25f, 20.75f, 5.5f, 7.25f, 30.5f, c1, c2, c3, true); }},
        {"draw_circle", {10.5, 12.25, 7, 1}, [] { Draw_Circle(10.5f, 12.25f, 7, true); }},
        {"draw_circle_colour", {10.5, 12.25, 7, c1, c2, 0},
         [] { Draw_CircleColour(10.5f, 12.25f, 7, c1, c2, false); }},
        {"draw_ellipse", {3.5, 4.25, 20.75, 30.5, 1}, [] { Draw_Ellipse(3.5f, 4.25f, 20.75f, 30.5f, true); }},
        {"draw_ellipse_color", {3.5, 4.25, 20.75, 30.5, c1, c2, 0},
         [] { Draw_EllipseColour(3.5f, 4.25f, 20.75f, 30.5f, c1, c2, false); }},
        {"draw_arrow", {3.5, 4.25, 20.75, 30.5, 6}, [] { Draw_Arrow(3.5f, 4.25f, 20.75f, 30.5f, 6); }},
        {"draw_button", {3.5, 4.25, 20.75, 30.5, 1}, [] { Draw_Button(3.5f, 4.25f, 20.75f, 30.5f, true); }},
        {"draw_button", {3.5, 4.25, 20.75, 30.5, 0}, [] { Draw_Button(3.5f, 4.25f, 20.75f, 30.5f, false); }},
        // The mid colour is the even blend of min (red) and max (green).
        {"draw_healthbar", {3.5, 4.25, 40.75, 30.5, 75, c1, 0x0000FF, 0x00FF00, 2, 1, 1},
         [] { Draw_Healthbar(3.5f, 4.25f, 40.75f, 30.5f, 75, c1, 0x0000FF, 0x008080, 0x00FF00, 2, true, true); }},
        {"draw_healthbar", {3.5, 4.25, 40.75, 30.5, 30, c1, c2, c3, 1, 0, 0.5},
         [] { Draw_Healthbar(3.5f, 4.25f, 40.75f, 30.5f, 30, c1, c2, 0x586878, c3, 1, false, false); }},
    };
    // The state is moved off plain values and is the same for both sides, so a built-in that
    // ignored the current colour, alpha or depth would give different bytes.
    Draw_SetColour(0x336699);
    Draw_SetAlpha(0.75);
    Draw_SetDepthValue(3.0f);
    for (const auto& c : cases) {
        // Several names occur more than once, with a different last argument each time, so the
        // label carries that argument too.
        const std::string what = std::string(c.name) + " " + std::to_string(c.args.back());
        builtincall::CallReals(c.name, c.args);
        const std::vector<Drawn> got = Draws();
        // Runs after Draws() has emptied the record, so its output is not mixed with the
        // built-in's.
        c.direct();
        const std::vector<Drawn> want = Draws();
        // Guards against a pass in which neither side drew anything.
        ASSERT_FALSE(want.empty()) << what;
        EXPECT_TRUE(got == want) << what << ": " << got.size() << " draws, wanted " << want.size();
    }
}

TEST_F(DrawBuiltinsTest, ColoursOfTheBuiltinsTakeTheCurrentAlpha) {
    Do("draw_set_alpha", {0.5});
    // The colours come in without alpha, and 0.5 in the draw state becomes 0x7F in the top byte of
    // each corner.
    Do("draw_rectangle_colour", {0, 0, 9, 9, 0x010203, 0x040506, 0x070809, 0x0A0B0C, 0});
    const std::vector<Drawn> d = Draws();
    ASSERT_EQ(d.size(), 1u);
    // A fan reaches the back end as triangles (0, i, i + 1): corners 0, 1, 2 then 0, 2, 3 ...
    EXPECT_EQ(ColourOf(d[0], 0), 0x7F010203u);
    EXPECT_EQ(ColourOf(d[0], 1), 0x7F040506u);
    EXPECT_EQ(ColourOf(d[0], 2), 0x7F070809u);
    // Vertex 5 ends the second triangle (0, 2, 3), which makes it corner 3 with the fourth colour.
    EXPECT_EQ(ColourOf(d[0], 5), 0x7F0A0B0Cu);

    // A health bar at 75 between red and green is the blend of the mid colour and green at 0.5.
    Do("draw_set_alpha", {1});
    Do("draw_healthbar", {0, 0, 40, 10, 75, 0, 0x0000FF, 0x00FF00, 0, 0, 0});
    const std::vector<Drawn> bar = Draws();
    ASSERT_EQ(bar.size(), 1u);
    // The middle of red and green is 0x008080. Halfway from there to 0x00FF00, green is 191.5 ->
    // 0xC0 and red is 64 = 0x40. With the last two arguments at 0 the first vertex belongs to the
    // bar itself.
    EXPECT_EQ(ColourOf(bar[0], 0), 0xFF00C040u);
}

TEST_F(DrawBuiltinsTest, UserPrimitivesThroughTheBuiltins) {
    // Every vertex built-in against its operation, in one strip.
    Do("draw_set_colour", {0x112233});
    Do("draw_primitive_begin", {5});
    Do("draw_vertex", {1, 2});
    Do("draw_vertex_colour", {3, 4, 0x445566, 0.5});
    Do("draw_vertex_texture", {5, 6, 0.25, 0.75});
    Do("draw_vertex_texture_color", {7, 8, 0.5, 1, 0x778899, 0.25});
    Do("draw_primitive_end", {});
    const std::vector<Drawn> got = Draws();
    // The begin built-in without a texture matches -1 here, the value for no texture.
    Draw_PrimitiveBegin(5, -1);
    Draw_Vertex(1, 2);
    Draw_VertexColour(3, 4, 0x445566, 0.5);
    Draw_VertexTexture(5, 6, 0.25f, 0.75f);
    Draw_VertexTextureColour(7, 8, 0.5f, 1, 0x778899, 0.25);
    Draw_PrimitiveEnd();
    const std::vector<Drawn> want = Draws();
    ASSERT_EQ(want.size(), 1u);
    // A strip reaches the back end with its own four vertices, unlike a fan, which is spread out
    // into triangles.
    EXPECT_EQ(want[0].count, 4);
    EXPECT_TRUE(got == want);
    // Vertex 1 takes its alpha from its own argument: 0.5 becomes 0x7F.
    EXPECT_EQ(ColourOf(got[0], 1), 0x7F445566u);

    // 1002 vertices keep the first 1001.
    Do("draw_primitive_begin", {1});
    for (int i = 0; i < 1002; ++i) Do("draw_vertex", {i, 1});
    // Read before the primitive is ended, while its vertices are still being collected; the
    // surplus vertex raised no error.
    EXPECT_EQ(Draw_PrimitiveCount(), kPrimitiveMaxVertices);
    Do("draw_primitive_end", {});
    const std::vector<Drawn> points = Draws();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].count, 1001);
}

TEST_F(DrawBuiltinsTest, PrimitiveTextureValuesAreReadAtFullWidth) {
    const int texture = Texture_CreateEmpty(8, 8, false, 4);
    ASSERT_TRUE(Texture_Exists(texture));
    // The third value is 2^32 plus the id. A double holds it exactly, but cut to 32 bits it would
    // turn into the valid id, so the check has to be made on the full value.
    const struct {
        double value;
        bool accepted;
    } cases[] = {
        {-1, true},
        {static_cast<double>(texture), true},
        // The same low 32 bits with a high bit set names no texture.
        {4294967296.0 + texture, false},
        {static_cast<double>(texture + 1), false},
    };
    for (const auto& c : cases) {
        // An accepted value gives the helper's "<no error>" text, so one comparison serves both
        // outcomes.
        EXPECT_EQ(Error("draw_primitive_begin_texture", {4, c.value}),
                  c.accepted ? "<no error>" : "Illegal texture supplied.")
            << c.value;
    }
}

TEST_F(DrawBuiltinsTest, ArgumentErrorsNameTheFirstWrongArgumentAndDrawNothing) {
    Owned array = valuetext::Array();
    // Checks the message first and then that the record is empty. The cases with a wrong last
    // argument, such as argument 11 of draw_healthbar, show that the arguments are read before
    // anything is drawn.
    auto check = [&](const char* name, std::initializer_list<Arg> args, const std::string& message) {
        EXPECT_EQ(Error(name, args), message) << name;
        EXPECT_TRUE(Draws().empty()) << name;
    };
    check("draw_set_colour", {"red"}, "draw_set_colour argument 1 incorrect type (string) expecting a Number (PLGI32)");
    check("draw_set_alpha", {Arg(array)}, "draw_set_alpha argument 1 incorrect type (array) expecting a Number (PLGF)");
    // Arguments 3 and 4 are both texts, and the error names 3: reading goes from left to right and
    // stops at the first failure. Numbering starts at 1.
    check("draw_rectangle", {0, 0, "a", "b", 0},
          "draw_rectangle argument 3 incorrect type (string) expecting a Number (PLGF)");
    check("draw_rectangle", {0, 0, 5, 5, "yes"},
          "draw_rectangle argument 5 incorrect type (string) expecting a Boolean (PLGB)");
    check("draw_circle_colour", {4, 4, 2, "x", "y", 0},
          "draw_circle_colour argument 4 incorrect type (string) expecting a Number (PLGI32)");
    check("draw_healthbar", {0, 0, 10, 10, 50, 0, 0, 0, 0, 1, "no"},
          "draw_healthbar argument 11 incorrect type (string) expecting a Boolean (PLGB)");
    check("draw_primitive_begin_texture", {4, Arg(valuetext::Bool(1))},
          "draw_primitive_begin_texture argument 2 incorrect type (bool) expecting a Number or Pointer");
    check("make_colour_rgb", {1, "g", 3}, "make_colour_rgb argument 2 incorrect type (string) expecting a Number (PLGI32)");
    check("merge_colour", {1, 2, "half"}, "merge_colour argument 3 incorrect type (string) expecting a Number (PLGF)");
    // A failed read leaves the draw state as it was.
    check("draw_set_circle_precision", {"8"}, "<no error>"); // a numeric text reads as its number
    // 8 is within 4..64 and a multiple of 4, so it is stored unchanged.
    EXPECT_EQ(Draw_GetCirclePrecision(), 8);
    check("draw_set_circle_precision", {"many"},
          "draw_set_circle_precision argument 1 incorrect type (string) expecting a Number (PLGI32)");
    // Still the 8 from the numeric text: "many" failed to read before anything was stored.
    EXPECT_EQ(Draw_GetCirclePrecision(), 8);
}

} // namespace
