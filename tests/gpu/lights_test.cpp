// The lights: the colour conversions, the lighting built-ins as script code sees them (records,
// defaults, enabling, the ambient colour and the switch), what reaches the render-state manager, GPU
// render state 21 and game shaders, and the refusals with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/script_array.h"
#include "engine/gpu/colour.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/light_builtins.h"
#include "engine/gpu/lights.h"
#include "engine/gpu/render_state.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::RealsOf;

using builtincall::Owned;
using Reals = std::vector<double>;

// The value is clamped to 0..1, scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127,
// and 0.999 gives 254.745 and so 254. Only 1 and above reach 255. NaN has to come out as 0.
TEST(ColourConversionTest, UnitToByteClampsAndTruncates) {
    const struct {
        float x;
        uint32_t out;
    } cases[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {0.999f, 254}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(Colour_UnitToByte(c.x), c.out) << c.x;
}

// Both functions must give the same result: the low 24 bits stay, and the alpha, passed as a byte
// value, overwrites bits 24 to 31 whatever they held. The rows cover an empty top byte, a full one
// and a partly filled one.
TEST(ColourConversionTest, AlphaReplacesTheTopByte) {
    const struct {
        uint32_t colour, alpha, out;
    } cases[] = {{0x00123456, 0x80, 0x80123456}, {0xFF123456, 0x00, 0x00123456}, {0x7FFFFFFF, 0xFF, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(Colour_WithAlpha(c.colour, c.alpha), c.out) << std::hex << c.colour;
        EXPECT_EQ(Colour_SetAlphaByte(c.colour, c.alpha), c.out) << std::hex << c.colour;
    }
}

// Red is the low byte of a colour. Halves go to the even neighbour, which is why 0.5 falls to 0
// while 1.5 rises to 2. A t outside 0..1 is accepted: from 255 to 0 at t 2 the sum is -255 and
// ends as 0, and from 0 to 255 it is 510 and ends as 255.
TEST(ColourConversionTest, LerpRoundsHalvesToEvenPerChannelAndDropsAlpha) {
    const struct {
        uint32_t a, b;
        float t;
        uint32_t out;
    } cases[] = {
        {0x000000, 0x0000FF, 0.5f, 0x000080},         // red 127.5 -> 128
        {0x000000, 0x000001, 0.5f, 0x000000},         // 0.5 -> 0
        {0x000000, 0x000003, 0.5f, 0x000002},         // 1.5 -> 2
        {0x000000, 0x000005, 0.5f, 0x000002},         // 2.5 -> 2
        {0xFF102030, 0xFF302010, 0.5f, 0x00202020},   // every channel on its own; alpha 0
        {0xFFFFFFFF, 0x00000000, 0.0f, 0x00FFFFFF},
        {0x00000000, 0x80FFFFFF, 1.0f, 0x00FFFFFF},
        {0x000000, 0x0000C8, 0.25f, 0x000032},        // 50
        {0x0000FF, 0x000000, 2.0f, 0x000000},         // past the ends: kept to a byte
        {0x000000, 0x0000FF, 2.0f, 0x0000FF},
        {0x0000FF, 0x000000, NAN, 0x000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Colour_Lerp(c.a, c.b, c.t), c.out) << std::hex << c.a << " " << c.b << " t " << c.t;
}

// The seven reals are, in order: enabled, type (0 directional, 1 point), x, y, z, the range of a
// point light or 1 for a defined directional light, and the colour as an unsigned number.
Reals LightGet(double index) { return RealsOf(builtincall::CallReals("draw_light_get", {index})); }

// The kind is checked with EXPECT because gtest's ASSERT macros need a function that returns void,
// so a result of the wrong kind is reported and the read still goes ahead.
double RealOf(const char* name) {
    Owned result = builtincall::CallReals(name, {});
    EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
    return result.v.real;
}

// The light table, the switch, the render-state manager and the built-in table all outlive a test,
// so the fixture resets them on both sides of each one.
class LightBuiltinsTest : public ::testing::Test {
  protected:
    // The backend is installed before anything else so that the resets run with it in place. The
    // built-in table is emptied before the light functions are registered, which leaves only those
    // in it.
    void SetUp() override {
        backend.device = true;
        Gpu_SetBackend(&backend);
        Code_Function_FreeAll();
        Lights_RegisterFunctions();
        StartAfresh();
    }
    // The backend is a member of the fixture and is destroyed with it, so the global pointer has
    // to be taken back here. That comes last, while the resets above can still use the backend.
    void TearDown() override {
        Code_Function_FreeAll();
        StartAfresh();
        Gpu_SetBackend(nullptr);
    }
    // The table, the switch and the manager's copy as at start (the manager's lights all off).
    static void StartAfresh() {
        Lights_ResetTable();
        GPU_SetLightingEnable(0);
        // The manager keeps its own record of the lights, so each one is switched off there by
        // hand and not left to the table reset.
        for (int i = 0; i < kLightCount; ++i) StateManager_EnableLight(i, 0);
        // This is the manager's ambient colour, apart from the one script code reads: after the
        // same reset draw_light_get_ambient answers 0xFFFFFFFF.
        StateManager_SetAmbientColour(0);
    }
    // The light block the render-state manager sends to the built-in shaders.
    LightConstants SentLights() {
        // Blocks recorded by an earlier Apply are dropped first. If this Apply sends no light
        // block, the lookup below makes an empty entry and the size check fails, where otherwise
        // stale data would pass.
        backend.constants.clear();
        StateManager_Apply(true);
        LightConstants c{};
        const auto& bytes = backend.constants[GpuConstants::VertexLights];
        EXPECT_EQ(bytes.size(), sizeof c);
        // The copy is held to the smaller of the two sizes, so a block of the wrong length neither
        // overruns c nor is read past its end. Whatever is not filled stays zero.
        std::memcpy(&c, bytes.data(), std::min(bytes.size(), sizeof c));
        return c;
    }
    RecordingBackend backend;
};

TEST_F(LightBuiltinsTest, DefaultsBeforeAnyDefine) {
    // The default ambient is opaque white, 0xFFFFFFFF, and is reported as a positive number, not
    // as the int32 value -1.
    EXPECT_EQ(RealOf("draw_light_get_ambient"), 4294967295.0);
    EXPECT_EQ(RealOf("draw_get_lighting"), 0.0);
    for (int i = 0; i < kLightCount; ++i) EXPECT_EQ(LightGet(i), Reals(7, 0.0)) << "light " << i;
}

// Each row defines a light (and maybe enables it) and reads back what draw_light_get reports.
TEST_F(LightBuiltinsTest, RecordsReadBack) {
    // Every row uses a light of its own, so no row disturbs another. Directions are normalised and
    // then negated: (3, 0, -4) has length 5, becomes (0.6, 0, -0.8) and reads back as (-0.6, 0,
    // 0.8), with the digits of a float widened to double. The top byte of the colour is always
    // replaced by 0xFF, so 0x12FF8000 reads back as 0xFFFF8000.
    const struct Case {
        const char* what;
        const char* define;
        std::vector<double> args;
        double enable; // -1: leave as is
        Reals expected;
    } cases[] = {
        {"unit direction negated, alpha forced", "draw_light_define_direction", {0, 0, 0, 2, 0x0000FF}, -1,
         {0, 0, 0, 0, -1, 1, 0xFF0000FFu}},
        {"point light enabled", "draw_light_define_point", {3, 10, 20, 30, 100, 0x00FF00}, 1,
         {1, 1, 10, 20, 30, 100, 0xFF00FF00u}},
        {"direction normalised", "draw_light_define_direction", {7, 3, 0, -4, 0xFFFFFF}, 1,
         {1, 0, -0.6000000238418579, 0, 0.800000011920929, 1, 0xFFFFFFFFu}},
        {"alpha given is replaced", "draw_light_define_point", {5, -1, 0.5, 0, 0, 0x12FF8000}, 0,
         {0, 1, -1, 0.5, 0, 0, 0xFFFF8000u}},
        {"negative colour as int32", "draw_light_define_direction", {1, 1, 0, 0, -1}, -1,
         {0, 0, -1, 0, 0, 1, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        // A refused define would leave the record at its zeros and make the later comparison
        // misleading, so the test stops here.
        ASSERT_EQ(builtincall::ErrorOfReals(c.define, c.args), "<no error>") << c.what;
        const double index = c.args[0];
        if (c.enable >= 0) builtincall::CallReals("draw_light_enable", {index, c.enable});
        EXPECT_EQ(LightGet(index), c.expected) << c.what;
    }
    // A directional light's zero components read back as negative zeros.
    const Reals first = LightGet(0);
    // Comparing doubles treats 0.0 and -0.0 as equal, so the table above cannot tell them apart
    // and the sign bit is looked at directly. Elements 2 and 3 are x and y.
    EXPECT_TRUE(std::signbit(first[2]) && std::signbit(first[3]));
}

// Redefining a light replaces the other type's fields; its enabled flag is kept.
TEST_F(LightBuiltinsTest, RedefineSwitchesTypeAndKeepsEnabled) {
    builtincall::CallReals("draw_light_define_point", {2, 1, 2, 3, 50, 0xFFFFFF});
    builtincall::CallReals("draw_light_enable", {2, 1});
    builtincall::CallReals("draw_light_define_direction", {2, 0, 1, 0, 0x000000});
    // The leading 1 is the flag set while this was a point light. Direction (0, 1, 0) is stored
    // negated, and a colour of 0 still gains its full alpha.
    EXPECT_EQ(LightGet(2), (Reals{1, 0, 0, -1, 0, 1, 0xFF000000u}));
    // The table clears all four floats, the old range of 50 included. The render-state manager
    // differs here: ChangesReachTheRenderStateManager shows it keeping the range of an earlier
    // point define.
    EXPECT_EQ(std::vector<float>(Lights_Table().positionRange[2], Lights_Table().positionRange[2] + 4),
              std::vector<float>(4, 0.0f));
    builtincall::CallReals("draw_light_define_point", {2, 4, 5, 6, 7, 0x000000});
    EXPECT_EQ(LightGet(2), (Reals{1, 1, 4, 5, 6, 7, 0xFF000000u}));
    // The same holds the other way round: the direction goes back to zero together with its fourth
    // component, which is 1 for a directional light.
    EXPECT_EQ(std::vector<float>(Lights_Table().direction[2], Lights_Table().direction[2] + 4),
              std::vector<float>(4, 0.0f));
}

// A value counts as true only above 0.5, so 0.5 itself and every negative number switch the light
// off. The flag is checked both in the record and in what is sent to the shaders.
TEST_F(LightBuiltinsTest, EnableReadsItsArgumentAsABoolean) {
    const struct {
        double value;
        double enabled;
    } cases[] = {{1, 1}, {0, 0}, {0.5, 0}, {0.51, 1}, {-3, 0}};
    builtincall::CallReals("draw_light_define_point", {4, 0, 0, 0, 10, 0xFFFFFF});
    for (const auto& c : cases) {
        builtincall::CallReals("draw_light_enable", {4, 0}); // start off
        builtincall::CallReals("draw_light_enable", {4, c.value});
        EXPECT_EQ(LightGet(4)[0], c.enabled) << c.value;
        // The light is white, so its red is 1 when it is sent as enabled. A disabled light goes
        // out with a red of 0, which lets this one channel stand for the flag.
        EXPECT_EQ(SentLights().point[4].red, static_cast<float>(c.enabled));
    }
}

// What the built-in shaders get: the direction as given (not negated), the range of an earlier point
// define kept, colours without the given alpha, the ambient's alpha byte ignored.
TEST_F(LightBuiltinsTest, ChangesReachTheRenderStateManager) {
    // The range of 40 is given only here. The directional define that follows has no range
    // argument, so finding 40 in the entry below shows that the manager kept it.
    builtincall::CallReals("draw_light_define_point", {6, 1, 2, 3, 40, 0x000000});
    builtincall::CallReals("draw_light_define_direction", {6, 0, 0, 5, 0x00FF0000});
    builtincall::CallReals("draw_light_enable", {6, 1});
    builtincall::CallReals("draw_light_define_ambient", {0x40FF8000});
    SentLights(); // nothing pending
    builtincall::CallReals("draw_light_enable", {5, 0});
    // Light 5 is already off, yet switching it off again still marks the lights as changed. The
    // call to SentLights before it flushed the earlier changes, so this flag must stand alone.
    EXPECT_EQ(StateManager_Flags(), kStateLights);
    const LightConstants c = SentLights();
    const LightEntry& e = c.directional[6];
    // Direction (0, 0, 5) is sent normalised as (0, 0, 1). Colour 0x00FF0000 has only its blue
    // byte set, and the alpha is sent as 1 although the given top byte is 0.
    EXPECT_EQ((std::vector<float>{e.x, e.y, e.z, e.range, e.red, e.green, e.blue, e.alpha}),
              (std::vector<float>{0, 0, 1, 40, 0, 0, 1, 1}));
    // From 0x40FF8000 come red 0, green 0x80 or 128 / 255, and blue 1. The fourth value is 1 and
    // not 0x40 / 255, while the getter checked next still reports the 0x40.
    EXPECT_EQ(std::vector<float>(c.ambient, c.ambient + 4), (std::vector<float>{0, 128 / 255.0f, 1, 1}));
    EXPECT_EQ(RealOf("draw_light_get_ambient"), static_cast<double>(0x40FF8000u));
}

// The switch is kept by the built-ins and sets GPU render state 21; the built-ins report their own copy.
TEST_F(LightBuiltinsTest, LightingSwitchSetsRenderState21) {
    // The values alternate between on and off, so each call has to change the state and none can
    // pass on what the previous one left.
    for (double on : {1.0, 0.0, 0.7, 0.2}) {
        builtincall::CallReals("draw_set_lighting", {on});
        const bool expected = on > 0.5;
        EXPECT_EQ(RealOf("draw_get_lighting"), expected ? 1.0 : 0.0) << on;
        EXPECT_EQ(GPU_State().GetRenderState(21), expected ? 1u : 0u) << on;
    }
    builtincall::CallReals("draw_set_lighting", {1});
    // Changing the render state directly bypasses the built-in, whose own copy therefore still
    // says 1. Engine code that calls GPU_SetLightingEnable does not change what draw_get_lighting
    // answers.
    GPU_SetLightingEnable(0);
    EXPECT_EQ(RealOf("draw_get_lighting"), 1.0);
}

TEST_F(LightBuiltinsTest, GameShaderUniformsComeFromTheTable) {
    builtincall::CallReals("draw_light_define_ambient", {0x80402010});
    builtincall::CallReals("draw_light_define_direction", {0, 0, -2, 0, 0x0000FF});
    builtincall::CallReals("draw_light_define_point", {1, 5, 6, 7, 8, 0xFF0000});
    builtincall::CallReals("draw_light_enable", {1, 1});
    builtincall::CallReals("draw_set_lighting", {1});
    // The uniforms are read without a StateManager_Apply first: they come from the table, so
    // directions are negated here, unlike in the block sent to the built-in shaders.
    const LightShaderUniforms u = Lights_ShaderUniforms();
    // 0x80402010 splits from the low byte up into 16, 32, 64 and 128. The alpha byte counts for
    // game shaders, whereas the manager's block replaces it with 1.
    EXPECT_EQ(std::vector<float>(u.ambientColour, u.ambientColour + 4),
              (std::vector<float>{16 / 255.0f, 32 / 255.0f, 64 / 255.0f, 128 / 255.0f}));
    EXPECT_EQ(std::vector<float>(u.direction[0], u.direction[0] + 4), (std::vector<float>{-0.0f, 1, -0.0f, 1}));
    // Light 0 was defined red but never enabled, and a disabled light hands game shaders a black
    // colour with alpha 0. Its direction is still filled in, as the line above shows.
    EXPECT_EQ(std::vector<float>(u.colour[0], u.colour[0] + 4), std::vector<float>(4, 0.0f)); // off
    EXPECT_EQ(std::vector<float>(u.colour[1], u.colour[1] + 4), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(std::vector<float>(u.positionRange[1], u.positionRange[1] + 4), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_TRUE(u.lightingEnabled);
}

// Every refusal names its fault and leaves the table as it was.
TEST_F(LightBuiltinsTest, RefusalsNameTheirFaultAndStoreNothing) {
    const std::string range = "Light index out of range - must be between 0 and 7 (inclusive)";
    // The two defines and draw_light_enable share one range message, while draw_light_get has its
    // own wording and also checks its argument count. Indices just past both ends are tried, and
    // the smallest 32-bit integer as well.
    const struct {
        const char* name;
        std::vector<double> args;
        std::string message;
    } cases[] = {
        {"draw_light_define_direction", {8, 1, 0, 0, 0xFFFFFF}, range},
        {"draw_light_define_direction", {-1, 1, 0, 0, 0xFFFFFF}, range},
        {"draw_light_define_point", {8, 1, 2, 3, 4, 0xFFFFFF}, range},
        {"draw_light_define_point", {-1, 1, 2, 3, 4, 0xFFFFFF}, range},
        {"draw_light_enable", {8, 1}, range},
        {"draw_light_enable", {-2147483648.0, 1}, range},
        {"draw_light_get", {8}, "draw_light_get() - light index out of range"},
        {"draw_light_get", {-1}, "draw_light_get() - light index out of range"},
        {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index"},
        {"draw_light_get", {0, 1}, "draw_light_get() - wrong number of arguments - should take light index"},
    };
    // Light 3 gets a record other than zeros, so that a refused call which cleared or overwrote it
    // would be noticed. The other lights are compared with their zero defaults.
    builtincall::CallReals("draw_light_define_point", {3, 1, 1, 1, 1, 0x0000FF});
    const std::string before = ::testing::PrintToString(LightGet(3));
    for (const auto& c : cases) {
        EXPECT_EQ(builtincall::ErrorOfReals(c.name, c.args), c.message) << c.name;
        for (int i = 0; i < kLightCount; ++i) {
            if (i == 3) continue;
            EXPECT_EQ(LightGet(i), Reals(7, 0.0)) << c.name << " light " << i;
        }
        EXPECT_EQ(::testing::PrintToString(LightGet(3)), before) << c.name;
    }
    // A colour that is no number is refused before anything is stored.
    EXPECT_EQ(builtincall::ErrorOfArgs("draw_light_define_direction", {3, 1.0, 0.0, 0.0, "x"}),
              "draw_light_define_direction argument 5 incorrect type (string) expecting a Number (PLGI32)");
    // Light 3 is a point light, so a define that stopped halfway would show, for instance as a
    // type of 0 in element 1.
    EXPECT_EQ(::testing::PrintToString(LightGet(3)), before);
    // The index is read as a 32-bit integer: one past 2^32 by 3 is light 3.
    EXPECT_EQ(builtincall::ErrorOfReals("draw_light_define_direction", {4294967296.0 + 3, 1, 0, 0, 0xFFFFFF}), "<no error>");
    // Element 1 is the type. Light 3 was a point light with type 1 until the call above, so a 0
    // shows that index 4294967299 really reached it.
    EXPECT_EQ(LightGet(3)[1], 0.0);
}

} // namespace
