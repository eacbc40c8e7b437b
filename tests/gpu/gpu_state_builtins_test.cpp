// The gpu_ built-ins over the GPU state: set-then-get round trips per family, the defaults after a
// reset, the separate-or-array forms, stages out of range, the anisotropy range, the argument-count
// and array errors, the state stack, and the whole state through ds_maps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/script_array.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/gpu_state_builtins.h"
#include "engine/library/ds_map.h"
#include "engine/library/gpu_state_maps.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::RealsOf;

using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::ErrorOfReals;
using builtincall::Owned;

// Calls the gpu_ built-ins by name, as a script would, and then looks straight into GPU_State(),
// so a setter and a getter that share a mistake cannot hide it from each other. The state is one
// object common to all tests; the fixture resets it on both sides of each test and swaps in a
// recording console. Many tests take an AllState snapshot, make a call and compare whole
// snapshots, which also catches writes to states the call should leave alone. The map tests go
// through the access that GpuStateMaps_Install provides and destroy the maps they make.
const std::string kAnisoRange = "gpu_set_tex_max_aniso() - value must be between 1 and 16";

// Every current render and sampler value, render states first.
std::vector<uint32_t> AllState() {
    // The layout of this vector is relied on below: render state i sits at index i, and sampler
    // state i of stage s at kRenderStates + s * kSamplerStates + i. Values are the raw 32 bits, so
    // float states are compared by their bits.
    std::vector<uint32_t> values;
    for (int i = 0; i < CGPUState::kRenderStates; ++i)
        values.push_back(GPU_State().GetRenderState(i));
    // Stages are the outer loop. Swapping the loops would break the tests that patch single
    // entries, such as state 8 of stage 3 at kRenderStates + 3 * kSamplerStates + 8.
    for (int s = 0; s < CGPUState::kStages; ++s)
        for (int i = 0; i < CGPUState::kSamplerStates; ++i)
            values.push_back(GPU_State().GetSamplerState(s, i));
    return values;
}

// Copies the bits instead of converting the number: 0x41480000 gives 12.5, where a plain cast
// would give about 1.1 billion. Going through memcpy keeps the reinterpretation defined in C++.
float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Builds the single-array form of an argument list, item i at index i. An empty list gives an
// array with no items set, which the malformed-array cases depend on.
Owned RealArray(const std::vector<double>& items) {
    Owned array = valuetext::Array();
    for (size_t i = 0; i < items.size(); ++i)
        valuetext::SetItem(array, static_cast<int32_t>(i), valuetext::Real(items[i]));
    return array;
}

// A result of another kind fails the test here and yields -12345.0, a number no table below
// expects, so the caller's own comparison fails too instead of reading a field that holds no real.
double RealOf(const char* name, const std::vector<double>& args) {
    Owned result = builtincall::CallReals(name, args);
    EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
    return result.v.Kind() == VALUE_REAL ? result.v.real : -12345.0;
}

// Gives each test a freshly registered function table, map access, the reset GPU state and a
// console that records its output. TearDown undoes all four, since they live in globals that
// outlast the fixture.
class GpuStateBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Code_Function_FreeAll();
        GpuStateBuiltins_Register();
        GpuStateMaps_Install();
        GPU_State().Reset();
        // Kept so that TearDown can put back whatever console was installed before the test.
        m_savedConsole = DebugConsole;
        DebugConsole = &console;
    }
    void TearDown() override {
        // The recording console is a member and dies with the fixture, so the global pointer must
        // stop referring to it first.
        DebugConsole = m_savedConsole;
        // A test that failed between a push and its pop leaves entries on the stack. They are
        // popped before the reset, because a pop brings back saved values and would overwrite the
        // reset ones.
        while (GPU_State().Depth() > 0)
            GPU_State().Pop();
        GPU_State().Reset();
        // Takes away the map access that SetUp installed; the next SetUp installs it again.
        GpuStateBuiltins_SetMapAccess({nullptr, nullptr});
        Code_Function_FreeAll();
    }
    RecordingConsole console;

  private:
    tagIConsole* m_savedConsole = nullptr;
};

// ---- Render states one at a time -----------------------------------------------------------------

TEST_F(GpuStateBuiltinsTest, RenderSettersStoreTheirValueAndGettersReadItBack) {
    // `stored` is the raw value expected in render state `state`, and `read` is what the getter
    // makes of it. The two differ where the getter normalises, as with 2 stored and 1 read.
    struct Case {
        const char* setter;
        double value;
        int state;
        uint32_t stored;
        const char* getter;
        double read;
    };
    // The boolean rows 0.7 and 0.3 show that a fraction is not simply cut to an integer, which
    // would store 0 for both. The alphatestref rows show the wrap to 32 bits: -1 becomes
    // 0xFFFFFFFF and reads as 4294967295, and 4294967297, which is 2^32 + 1, keeps its low bits
    // and reads as 1.
    const Case cases[] = {
        // Switches read as int32 are stored as given and read back as 1 or 0.
        {"gpu_set_blendenable", 2, 12, 2, "gpu_get_blendenable", 1},
        {"gpu_set_blendenable", 0, 12, 0, "gpu_get_blendenable", 0},
        {"gpu_set_ztestenable", 3, 1, 3, "gpu_get_ztestenable", 1},
        // Switches read as booleans are stored as 1 or 0.
        {"gpu_set_zwriteenable", 0.7, 4, 1, "gpu_get_zwriteenable", 1},
        {"gpu_set_zwriteenable", 0.3, 4, 0, "gpu_get_zwriteenable", 0},
        {"gpu_set_alphatestenable", 1, 5, 1, "gpu_get_alphatestenable", 1},
        // Numbers come back as unsigned numbers.
        {"gpu_set_zfunc", 7, 9, 7, "gpu_get_zfunc", 7},
        {"gpu_set_cullmode", 2, 8, 2, "gpu_get_cullmode", 2},
        {"gpu_set_alphatestref", 200, 10, 200, "gpu_get_alphatestref", 200},
        {"gpu_set_alphatestref", -1, 10, 0xFFFFFFFFu, "gpu_get_alphatestref", 4294967295.0},
        {"gpu_set_alphatestref", 4294967297.0, 10, 1, "gpu_get_alphatestref", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setter) + "(" + std::to_string(c.value) + ")");
        EXPECT_EQ(RealOf(c.setter, {c.value}), -1.0);
        // Checked apart from the getter, since reading back 1 would not show whether 1, 2 or 3 had
        // been stored.
        EXPECT_EQ(GPU_State().GetRenderState(c.state), c.stored);
        EXPECT_EQ(RealOf(c.getter, {}), c.read);
    }
}

// Nothing is set first: the values come from the Reset in SetUp. A change to the defaults of
// CGPUState has to be carried into both tables here and into the reset values quoted in later
// tests.
TEST_F(GpuStateBuiltinsTest, GettersGiveTheResetValues) {
    struct Case {
        const char* getter;
        double value;
    };
    // These are the values a script sees, not always the stored ones. Repeat reads 0 although the
    // address states hold 1 after a reset, and the blend mode reads 0 because its factors are 5
    // and 6. The mip enable is no plain switch: its default is 2.
    const Case cases[] = {
        {"gpu_get_blendenable", 1},         {"gpu_get_ztestenable", 0},     {"gpu_get_zfunc", 4},
        {"gpu_get_zwriteenable", 1},        {"gpu_get_cullmode", 0},        {"gpu_get_blendmode", 0},
        {"gpu_get_blendmode_src", 5},       {"gpu_get_blendmode_dest", 6},  {"gpu_get_blendmode_srcalpha", 5},
        {"gpu_get_blendmode_destalpha", 6}, {"gpu_get_alphatestenable", 0}, {"gpu_get_alphatestref", 0},
        {"gpu_get_texfilter", 1},           {"gpu_get_tex_filter", 1},      {"gpu_get_texrepeat", 0},
        {"gpu_get_tex_repeat", 0},          {"gpu_get_tex_mip_filter", 1},  {"gpu_get_tex_mip_bias", 0},
        {"gpu_get_tex_min_mip", 0},         {"gpu_get_tex_max_mip", 16},    {"gpu_get_tex_max_aniso", 16},
        {"gpu_get_tex_mip_enable", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RealOf(c.getter, {}), c.value) << c.getter;

    struct ArrayCase {
        const char* getter;
        std::vector<double> values;
    };
    // Fog lists enable, colour, start and end, so a reset leaves it off with a range of 0 to 1.
    // The four colour write switches are unpacked from one stored mask of 15.
    const ArrayCase arrays[] = {
        {"gpu_get_fog", {0, 0, 0, 1}},
        {"gpu_get_colorwriteenable", {1, 1, 1, 1}},
        {"gpu_get_colourwriteenable", {1, 1, 1, 1}},
        {"gpu_get_blendmode_ext", {5, 6}},
        {"gpu_get_blendmode_ext_sepalpha", {5, 6, 5, 6}},
    };
    for (const ArrayCase& c : arrays)
        EXPECT_EQ(RealsOf(CallArgs(c.getter, {})), c.values) << c.getter;
}

// ---- Fog, blend modes and colour writes: separate values or one array ----------------------------

TEST_F(GpuStateBuiltinsTest, FogTakesFourValuesOrAnArrayOfFour) {
    for (bool asArray : {false, true}) {
        SCOPED_TRACE(asArray ? "array" : "separate");
        // Each form starts from the reset state; otherwise the array pass could succeed on values
        // left behind by the separate pass.
        GPU_State().Reset();
        // The colour is 0x7F123456. Its top byte is neither 0 nor 255, so the check below sees it
        // replaced and not just kept or filled in. 2.5 and 300.25 are exact as floats, so they can
        // be compared with == after the trip through 32 bits.
        const std::vector<double> values = {1, 0x123456 + 0x7F000000, 2.5, 300.25};
        if (asArray)
            CallArgs("gpu_set_fog", {RealArray(values)});
        else
            builtincall::CallReals("gpu_set_fog", values);
        EXPECT_EQ(GPU_State().GetRenderState(13), 1u);
        EXPECT_EQ(GPU_State().GetRenderState(15), 0xFF123456u); // alpha forced to 255
        // States 17 and 18 hold the bits of a float, not a whole number, hence the conversion
        // before comparing.
        EXPECT_EQ(FloatOf(GPU_State().GetRenderState(17)), 2.5f);
        EXPECT_EQ(FloatOf(GPU_State().GetRenderState(18)), 300.25f);
        // The colour comes back unsigned, as 4279383126, with the forced alpha included; it is not
        // the number the script passed in.
        EXPECT_EQ(RealsOf(CallArgs("gpu_get_fog", {})), (std::vector<double>{1, 0xFF123456u, 2.5, 300.25}));
    }
}

TEST_F(GpuStateBuiltinsTest, FogSwitchedOffKeepsColourAndDistances) {
    // Gives colour and distances values of their own, away from the reset ones, so that keeping
    // them differs from resetting them.
    builtincall::CallReals("gpu_set_fog", {1, 0xFF, 10, 20});
    const std::vector<uint32_t> before = AllState();
    builtincall::CallReals("gpu_set_fog", {0, 0x00FF00, 50, 60});
    // Of the second call just the enable may take effect. The expected state is the earlier
    // snapshot with state 13 cleared, so the new colour and the distances 50 and 60 must leave no
    // trace.
    std::vector<uint32_t> expected = before;
    expected[13] = 0;
    EXPECT_EQ(AllState(), expected);
    EXPECT_EQ(RealsOf(CallArgs("gpu_get_fog", {})), (std::vector<double>{0, 0xFF0000FFu, 10, 20}));
}

TEST_F(GpuStateBuiltinsTest, BlendModeSettersSetTheFactorsAndTheSeparateAlphaFlag) {
    // The four factors are given as expected in states 6, 7, 34 and 35, and sepAlpha in 33.
    // simpleMode is what gpu_get_blendmode works out from them, -1 when they match no simple mode.
    struct Case {
        const char* setter;
        std::vector<double> args;
        bool asArray;
        uint32_t src, dst, srcAlpha, dstAlpha, sepAlpha;
        double simpleMode;
    };
    // Simple modes are pairs of factors: mode 1 sets 5 and 2, and setting 5 and 2 through the ext
    // form reads back as mode 1. An unknown mode such as 7 falls back to 5 and 6, which reads as
    // 0. The last two rows show that the alpha factors count: 5, 2, 2, 1 has the colour pair of
    // mode 1 yet reads -1, while 5, 6, 5, 6 still reads 0 with the separate flag set.
    const Case cases[] = {
        {"gpu_set_blendmode", {1}, false, 5, 2, 5, 2, 0, 1},
        {"gpu_set_blendmode", {2}, false, 5, 4, 5, 4, 0, 2},
        {"gpu_set_blendmode", {3}, false, 1, 4, 1, 4, 0, 3},
        {"gpu_set_blendmode", {7}, false, 5, 6, 5, 6, 0, 0},
        {"gpu_set_blendmode_ext", {5, 2}, false, 5, 2, 5, 2, 0, 1},
        {"gpu_set_blendmode_ext", {1, 4}, true, 1, 4, 1, 4, 0, 3},
        {"gpu_set_blendmode_ext", {5, 4, 9}, true, 5, 4, 5, 4, 0, 2}, // a longer array: the first two
        {"gpu_set_blendmode_ext", {2, 2}, false, 2, 2, 2, 2, 0, -1},
        {"gpu_set_blendmode_ext_sepalpha", {5, 2, 2, 1}, false, 5, 2, 2, 1, 1, -1},
        {"gpu_set_blendmode_ext_sepalpha", {5, 6, 5, 6}, true, 5, 6, 5, 6, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setter) + (c.asArray ? " array" : "") + " " + std::to_string(c.args[0]));
        GPU_State().Reset();
        // The flag is 0 after a reset, so without this line a setter that never touched it would
        // pass as well.
        GPU_State().SetRenderState(33, 1); // a simple or ext mode clears the flag again
        const Owned result =
            c.asArray ? CallArgs(c.setter, {RealArray(c.args)}) : builtincall::CallReals(c.setter, c.args);
        EXPECT_EQ(result.v.real, -1.0);
        EXPECT_EQ(GPU_State().GetRenderState(6), c.src);
        EXPECT_EQ(GPU_State().GetRenderState(7), c.dst);
        EXPECT_EQ(GPU_State().GetRenderState(34), c.srcAlpha);
        EXPECT_EQ(GPU_State().GetRenderState(35), c.dstAlpha);
        EXPECT_EQ(GPU_State().GetRenderState(33), c.sepAlpha);
        EXPECT_EQ(RealOf("gpu_get_blendmode", {}), c.simpleMode);
        // The four-value getter reports the alpha factors in every case, and they repeat the
        // colour factors when the mode was set without separate alpha.
        EXPECT_EQ(
            RealsOf(CallArgs("gpu_get_blendmode_ext_sepalpha", {})),
            (std::vector<double>{double(c.src), double(c.dst), double(c.srcAlpha), double(c.dstAlpha)}));
    }
}

TEST_F(GpuStateBuiltinsTest, ColourWriteMaskTakesFourSwitchesUnderBothSpellings) {
    // `channels` holds the four switches in argument order, and `mask` is the single value
    // expected in render state 24.
    struct Case {
        std::vector<double> channels;
        uint32_t mask;
    };
    // Channel i becomes bit i, and any of the non-zero values used here counts as on. {1, 0, 2, 0}
    // gives 1 + 4 = 5, and {0, -1, 0, 1} gives 2 + 8 = 10.
    const Case cases[] = {{{1, 0, 2, 0}, 5}, {{0, -1, 0, 1}, 10}, {{0, 0, 0, 0}, 0}, {{1, 1, 1, 1}, 15}};
    for (const char* setter : {"gpu_set_colorwriteenable", "gpu_set_colourwriteenable"}) {
        for (const Case& c : cases) {
            for (bool asArray : {false, true}) {
                SCOPED_TRACE(std::string(setter) + (asArray ? " array " : " ") + std::to_string(c.mask));
                GPU_State().Reset();
                if (asArray)
                    CallArgs(setter, {RealArray(c.channels)});
                else
                    builtincall::CallReals(setter, c.channels);
                EXPECT_EQ(GPU_State().GetRenderState(24), c.mask);
                std::vector<double> bits;
                // Takes the mask apart again, lowest bit first: 5 becomes {1, 0, 1, 0}. A channel
                // passed as 2 or -1 therefore reads back as 1.
                for (int i = 0; i < 4; ++i)
                    bits.push_back((c.mask >> i) & 1);
                // Read through one spelling whichever setter was used, so both setters must reach
                // the same state.
                EXPECT_EQ(RealsOf(CallArgs("gpu_get_colourwriteenable", {})), bits);
            }
        }
    }
}

TEST_F(GpuStateBuiltinsTest, MalformedArraysAndCountsRaiseAndChangeNothing) {
    // giveArray is tested first, then giveText, and `separate` is used when both are false. The
    // two flags are needed because an empty array is a case of its own and cannot be told by
    // looking at the lists.
    struct Case {
        const char* name;
        std::vector<double> separate; // used when array is empty
        std::vector<double> array;
        bool giveArray;
        bool giveText; // a single argument that is no array
        std::string message;
    };
    const std::string fogCount =
        "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))";
    const std::string fogArray = "gpu_set_fog() - invalid array (must be 4 values)";
    const std::string extCount = "gpu_set_blendmode_ext() - should be passed two parameters";
    const std::string extArray = "gpu_set_blendmode_ext() - invalid array (must be 2 values)";
    const std::string sepCount = "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters";
    const std::string sepArray = "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)";
    // Both spellings of the setter report errors under the colour spelling, so the
    // gpu_set_colorwriteenable rows expect these texts too.
    const std::string cweCount = "gpu_set_colourwriteenable() - should be passed four parameters";
    const std::string cweArray = "gpu_set_colourwriteenable() - invalid array (must be 4 values)";
    // A single argument always takes the array path: one plain number or a text gives the array
    // message, while none, two or three separate values give the count message. Arrays for fog and
    // separate alpha must have exactly four items, so five are refused. The two-factor blend mode
    // refuses one item or none but accepts a longer array, as the blend mode test above shows.
    const Case cases[] = {
        {"gpu_set_fog", {1, 2, 3}, {}, false, false, fogCount},
        {"gpu_set_fog", {}, {}, false, false, fogCount},
        {"gpu_set_fog", {}, {1, 2, 3}, true, false, fogArray},
        {"gpu_set_fog", {}, {1, 2, 3, 4, 5}, true, false, fogArray},
        {"gpu_set_fog", {1}, {}, false, false, fogArray},
        {"gpu_set_fog", {}, {}, false, true, fogArray},
        {"gpu_set_blendmode_ext", {1, 2, 3}, {}, false, false, extCount},
        {"gpu_set_blendmode_ext", {}, {1}, true, false, extArray},
        {"gpu_set_blendmode_ext", {}, {}, true, false, extArray},
        {"gpu_set_blendmode_ext", {3}, {}, false, false, extArray},
        {"gpu_set_blendmode_ext_sepalpha", {1, 2}, {}, false, false, sepCount},
        {"gpu_set_blendmode_ext_sepalpha", {}, {1, 2, 3}, true, false, sepArray},
        {"gpu_set_blendmode_ext_sepalpha", {}, {1, 2, 3, 4, 5}, true, false, sepArray},
        {"gpu_set_colorwriteenable", {1, 1, 1}, {}, false, false, cweCount},
        {"gpu_set_colorwriteenable", {}, {1, 1, 1}, true, false, cweArray},
        {"gpu_set_colourwriteenable", {}, {}, false, true, cweArray},
    };
    GPU_State().SetRenderState(6, 9); // away from the reset values, so a partial write would show
    // Taken once and never refreshed, with no reset inside the loop, so a write by one case keeps
    // failing the comparison in the cases after it.
    const std::vector<uint32_t> before = AllState();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.message);
        std::string error;
        if (c.giveArray)
            error = ErrorOfArgs(c.name, {RealArray(c.array)});
        else if (c.giveText)
            error = ErrorOfArgs(c.name, {"1,2,3,4"});
        else
            error = ErrorOfReals(c.name, c.separate);
        // The full text is compared, so a count error reported as an array error fails here.
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(AllState(), before);
    }
}

// ---- Sampler states ------------------------------------------------------------------------------

TEST_F(GpuStateBuiltinsTest, SamplerSettersSetEveryStageOrOneAndGettersReadThemBack) {
    // One row serves four functions, the plain setter and getter and their _ext forms. `first` and
    // `second` are sampler state indices within a stage, and `stored` and `read` differ where the
    // built-in translates the value.
    struct Case {
        const char* setter;
        const char* getter;
        double value;
        int first, second; // the states written (second -1: one state)
        uint32_t stored;   // the stored value (for the float states the bits of the float)
        double read;
        double resetRead; // a getter of an untouched stage
    };
    // Gives the bits a float setting is expected to leave in its 32-bit state, the reverse of
    // FloatOf.
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    // Filter writes states 0 and 1 together, and repeat writes 2 and 3. Repeat is stored the other
    // way round: passing 1 stores 0 and reads back as 1, while the reset value 1 reads as 0. The
    // mip filter, anisotropy and mip enable are stored as whole numbers, the bias and the mip
    // limits as float bits.
    const Case cases[] = {
        {"gpu_set_texfilter", "gpu_get_texfilter", 0, 0, 1, 0, 0, 1},
        {"gpu_set_tex_filter", "gpu_get_tex_filter", 0, 0, 1, 0, 0, 1},
        {"gpu_set_texrepeat", "gpu_get_texrepeat", 1, 2, 3, 0, 1, 0},
        {"gpu_set_tex_repeat", "gpu_get_tex_repeat", 1, 2, 3, 0, 1, 0},
        {"gpu_set_tex_mip_filter", "gpu_get_tex_mip_filter", 2, 4, -1, 2, 2, 1},
        {"gpu_set_tex_mip_bias", "gpu_get_tex_mip_bias", -1.5, 7, -1, bits(-1.5f), -1.5, 0},
        {"gpu_set_tex_min_mip", "gpu_get_tex_min_mip", 2.5, 5, -1, bits(2.5f), 2.5, 0},
        {"gpu_set_tex_max_mip", "gpu_get_tex_max_mip", 4.25, 6, -1, bits(4.25f), 4.25, 16},
        {"gpu_set_tex_max_aniso", "gpu_get_tex_max_aniso", 8, 8, -1, 8, 8, 16},
        {"gpu_set_tex_mip_enable", "gpu_get_tex_mip_enable", 0, 9, -1, 0, 0, 2},
    };
    for (const Case& c : cases) {
        // The single-stage forms are named by adding _ext to the plain name, so gpu_set_texrepeat
        // leads to gpu_set_texrepeat_ext.
        const std::string setterExt = std::string(c.setter) + "_ext";
        const std::string getterExt = std::string(c.getter) + "_ext";
        SCOPED_TRACE(c.setter);

        // The plain setter writes all eight stages; the plain getter reads stage 0.
        GPU_State().Reset();
        EXPECT_EQ(RealOf(c.setter, {c.value}), -1.0);
        // Every stage is looked at in the state itself, because the plain getter would not show a
        // stage that was missed.
        for (int stage = 0; stage < CGPUState::kStages; ++stage) {
            EXPECT_EQ(GPU_State().GetSamplerState(stage, c.first), c.stored) << "stage " << stage;
            // A state index of 0 is valid, so -1 marks a row that writes one state.
            if (c.second >= 0) {
                EXPECT_EQ(GPU_State().GetSamplerState(stage, c.second), c.stored);
            }
        }
        EXPECT_EQ(RealOf(c.getter, {}), c.read);

        // The _ext forms write and read one stage.
        GPU_State().Reset();
        std::vector<uint32_t> expected = AllState();
        // Patches the reset snapshot at stage 3 alone. Comparing the whole vector then also proves
        // that the other seven stages and the render states stayed as they were.
        expected[CGPUState::kRenderStates + 3 * CGPUState::kSamplerStates + c.first] = c.stored;
        if (c.second >= 0)
            expected[CGPUState::kRenderStates + 3 * CGPUState::kSamplerStates + c.second] = c.stored;
        EXPECT_EQ(RealOf(setterExt.c_str(), {3, c.value}), -1.0);
        EXPECT_EQ(AllState(), expected);
        EXPECT_EQ(RealOf(getterExt.c_str(), {3}), c.read);
        // Stage 2, next to the written one, must still give the default. The plain getter must do
        // so as well, since it reads stage 0.
        EXPECT_EQ(RealOf(getterExt.c_str(), {2}), c.resetRead);
        EXPECT_EQ(RealOf(c.getter, {}), c.resetRead);
    }
}

TEST_F(GpuStateBuiltinsTest, StagesOutsideTheEightAreIgnored) {
    // `fallback` is what a getter returns when the stage it is asked for does not exist.
    struct Getter {
        const char* name;
        double fallback;
    };
    // Filter and repeat fall back to 0 and the rest to -1. Both can also be real answers: 0 is
    // what repeat reads after a reset, and -1 is a possible mip bias.
    const Getter getters[] = {
        {"gpu_get_texfilter_ext", 0},       {"gpu_get_tex_filter_ext", 0},
        {"gpu_get_texrepeat_ext", 0},       {"gpu_get_tex_repeat_ext", 0},
        {"gpu_get_tex_mip_filter_ext", -1}, {"gpu_get_tex_mip_bias_ext", -1},
        {"gpu_get_tex_min_mip_ext", -1},    {"gpu_get_tex_max_mip_ext", -1},
        {"gpu_get_tex_max_aniso_ext", -1},  {"gpu_get_tex_mip_enable_ext", -1},
    };
    const char* setters[] = {"gpu_set_texfilter_ext",      "gpu_set_texrepeat_ext",
                             "gpu_set_tex_mip_filter_ext", "gpu_set_tex_mip_bias_ext",
                             "gpu_set_tex_min_mip_ext",    "gpu_set_tex_max_mip_ext",
                             "gpu_set_tex_max_aniso_ext",  "gpu_set_tex_mip_enable_ext"};
    const std::vector<uint32_t> before = AllState();
    // -1 and 8 lie just outside the valid stages 0 to 7. The other two lie just outside the int32
    // range, so converting the argument must not turn them into a valid stage either.
    for (double stage : {-1.0, 8.0, 2147483648.0, -2147483649.0}) {
        for (const Getter& g : getters)
            EXPECT_EQ(RealOf(g.name, {stage}), g.fallback) << g.name << " " << stage;
        for (const char* setter : setters) {
            // The value 4 is inside the anisotropy range of 1 to 16, so for that setter it is the
            // stage, not the value, that makes the call do nothing. The call also has to stay
            // silent instead of raising an error.
            EXPECT_EQ(ErrorOfReals(setter, {stage, 4}), "<no error>") << setter;
            EXPECT_EQ(AllState(), before) << setter << " " << stage;
        }
    }
}

TEST_F(GpuStateBuiltinsTest, AnisotropyOutsideOneToSixteenIsLoggedAndNotSet) {
    // stage0 and stage5 are the anisotropy expected in those two stages afterwards, where 16 is
    // the reset value and so means unchanged. They tell a setter of all stages from one that
    // writes stage 5 alone.
    struct Case {
        const char* name;
        std::vector<double> args;
        bool logged;
        uint32_t stage0, stage5;
    };
    // Both ends of the range, 1 and 16, are accepted, and 0 and 17 are refused, not clamped. Stage
    // 9 with the valid value 4 is ignored without a message, while stage 9 with 0 still logs. In
    // the last row stage 5 becomes 2 and stage 0 keeps 16.
    const Case cases[] = {
        {"gpu_set_tex_max_aniso", {0}, true, 16, 16},
        {"gpu_set_tex_max_aniso", {17}, true, 16, 16},
        {"gpu_set_tex_max_aniso", {-3}, true, 16, 16},
        {"gpu_set_tex_max_aniso", {1}, false, 1, 1},
        {"gpu_set_tex_max_aniso", {16}, false, 16, 16},
        {"gpu_set_tex_max_aniso_ext", {5, 0}, true, 16, 16},
        {"gpu_set_tex_max_aniso_ext", {9, 0}, true, 16, 16}, // the value is tested before the stage
        {"gpu_set_tex_max_aniso_ext", {9, 4}, false, 16, 16},
        {"gpu_set_tex_max_aniso_ext", {5, 2}, false, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.args.back()));
        GPU_State().Reset();
        // The console lives for the whole test, so pieces from the previous case would otherwise
        // be counted in this one.
        console.pieces.clear();
        // A bad value is a console message and no script error, so the calling script carries on.
        EXPECT_EQ(ErrorOfReals(c.name, c.args), "<no error>");
        // Compares the whole list: exactly one piece with this text and nothing around it, or no
        // output at all.
        EXPECT_EQ(console.Pieces(),
                  c.logged ? std::vector<std::string>{kAnisoRange} : std::vector<std::string>{});
        EXPECT_EQ(GPU_State().GetSamplerState(0, 8), c.stage0);
        EXPECT_EQ(GPU_State().GetSamplerState(5, 8), c.stage5);
    }
}

// ---- Argument counts -----------------------------------------------------------------------------

TEST_F(GpuStateBuiltinsTest, WrongArgumentCountsRaiseTheBuiltInsMessage) {
    const std::string bools = "() - wrong number of parameters (takes a single true\false parameter)";
    // `argc` is the number of arguments passed, all of them 1.0; their values do not matter to the
    // count check.
    struct Case {
        const char* name;
        int argc;
        std::string message;
    };
    // The name in the message is often not the name called. The tex_filter spellings report as
    // texfilter, the mip functions drop underscores (gpu_set_tex_mip_bias reports as
    // gpu_set_texmipbias), and both colour write getters report a name ending in _r. The endings
    // differ from one function to the next as well, so each row carries its own text.
    const Case cases[] = {
        {"gpu_set_blendenable", 0, "gpu_set_blendenable" + bools},
        {"gpu_set_ztestenable", 2, "gpu_set_ztestenable" + bools},
        {"gpu_set_zfunc", 0, "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_zwriteenable", 2, "gpu_set_zwriteenable" + bools},
        {"gpu_set_cullmode", 2, "gpu_set_cullmode() - should be passed a single parameter"},
        {"gpu_set_blendmode", 0, "gpu_set_blendmode() - should be passed a single parameter"},
        {"gpu_set_alphatestenable", 0, "gpu_set_alphatestenable" + bools},
        {"gpu_set_alphatestref", 2,
         "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) "
         "parameter)"},
        {"gpu_set_texfilter", 2, "gpu_set_texfilter() - should be passed a single parameter"},
        {"gpu_set_tex_filter", 0, "gpu_set_texfilter() - should be passed a single parameter"},
        {"gpu_set_texfilter_ext", 1,
         "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
        {"gpu_set_tex_filter_ext", 3,
         "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
        {"gpu_set_texrepeat", 0, "gpu_set_texrepeat() - should be passed a single parameter"},
        {"gpu_set_tex_repeat", 2, "gpu_set_texrepeat() - should be passed a single parameter"},
        {"gpu_set_texrepeat_ext", 1,
         "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
        {"gpu_set_tex_repeat_ext", 0,
         "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
        {"gpu_set_tex_mip_filter", 0, "gpu_set_texmipfilter() - should be passed a single parameter"},
        {"gpu_set_tex_mip_filter_ext", 1,
         "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
        {"gpu_set_tex_mip_bias", 2, "gpu_set_texmipbias() - should be passed a single parameter"},
        {"gpu_set_tex_mip_bias_ext", 1,
         "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
        {"gpu_set_tex_min_mip", 0, "gpu_set_texminmip() - should be passed a single parameter"},
        {"gpu_set_tex_min_mip_ext", 3,
         "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
        {"gpu_set_tex_max_mip", 0, "gpu_set_texmaxmip() - should be passed a single parameter"},
        {"gpu_set_tex_max_mip_ext", 1,
         "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
        {"gpu_set_tex_max_aniso", 0, "gpu_set_texmaxaniso() - should be passed a single parameter"},
        {"gpu_set_tex_max_aniso_ext", 1,
         "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
        {"gpu_set_tex_mip_enable", 2, "gpu_set_texmipenable() - should be passed a single parameter"},
        {"gpu_set_tex_mip_enable_ext", 1,
         "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
        {"gpu_get_blendenable", 1, "gpu_get_blendenable() - shouldn't take any arguments"},
        {"gpu_get_ztestenable", 1, "gpu_get_ztestenable() - shouldn't take any arguments"},
        {"gpu_get_zfunc", 1, "gpu_get_zfunc() - shouldn't take any arguments"},
        {"gpu_get_zwriteenable", 1, "gpu_get_zwriteenable() - shouldn't take any arguments"},
        {"gpu_get_cullmode", 1, "gpu_get_cullmode() - shouldn't take any arguments"},
        {"gpu_get_blendmode", 1, "gpu_get_blendmode() - shouldn't take any arguments"},
        {"gpu_get_blendmode_ext", 1, "gpu_get_blendmode_ext() - shouldn't take any arguments"},
        {"gpu_get_blendmode_ext_sepalpha", 2,
         "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"},
        {"gpu_get_blendmode_src", 1, "gpu_get_blendmode_src() - shouldn't take any arguments"},
        {"gpu_get_blendmode_dest", 1, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
        {"gpu_get_blendmode_srcalpha", 1, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
        {"gpu_get_blendmode_destalpha", 1, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
        {"gpu_get_colorwriteenable", 1, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_colourwriteenable", 1, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_alphatestenable", 1, "gpu_get_alphatestenable() - shouldn't take any arguments"},
        {"gpu_get_alphatestref", 1, "gpu_get_alphatestref() - shouldn't take any arguments"},
        {"gpu_get_texfilter", 1, "gpu_get_texfilter() - shouldn't take any arguments"},
        {"gpu_get_tex_filter", 1, "gpu_get_texfilter() - shouldn't take any arguments"},
        {"gpu_get_texfilter_ext", 0,
         "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
        {"gpu_get_tex_filter_ext", 2,
         "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
        {"gpu_get_texrepeat", 1, "gpu_get_texrepeat() - shouldn't take any arguments"},
        {"gpu_get_tex_repeat", 1, "gpu_get_texrepeat() - shouldn't take any arguments"},
        {"gpu_get_texrepeat_ext", 0,
         "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
        {"gpu_get_tex_repeat_ext", 2,
         "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
        {"gpu_get_tex_mip_filter", 1, "gpu_get_texmipfilter() - shouldn't take any arguments"},
        {"gpu_get_tex_mip_filter_ext", 0,
         "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
        {"gpu_get_tex_mip_bias", 1, "gpu_get_texmipbias() - shouldn't take any parameters"},
        {"gpu_get_tex_mip_bias_ext", 0,
         "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
        {"gpu_get_tex_min_mip", 1, "gpu_get_texminmip() - shouldn't take any parameters"},
        {"gpu_get_tex_min_mip_ext", 2,
         "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
        {"gpu_get_tex_max_mip", 1, "gpu_get_texmaxmip() - shouldn't take any parameters"},
        {"gpu_get_tex_max_mip_ext", 0, "gpu_get_texmaxmip_ext() - should take stage index"},
        {"gpu_get_tex_max_aniso", 1, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
        {"gpu_get_tex_max_aniso_ext", 0, "gpu_get_texmaxaniso_ext() - should take stage index"},
        {"gpu_get_tex_mip_enable", 1, "gpu_get_texmipenable() - shouldn't take any parameters"},
        {"gpu_get_tex_mip_enable_ext", 0, "gpu_get_texmipenable_ext() - should take stage index"},
        {"gpu_set_state", 0, "gpu_set_state() - wrong number of arguments - should take ds_map"},
    };
    // Blending is on after a reset. Switching it off moves the state away from its defaults, so a
    // call that reset the state instead of leaving it alone would show.
    GPU_State().SetRenderState(12, 0);
    const std::vector<uint32_t> before = AllState();
    for (const Case& c : cases) {
        // The parentheses matter: they make a vector of argc copies of 1.0, where braces would ask
        // for a list of two items.
        EXPECT_EQ(ErrorOfReals(c.name, std::vector<double>(c.argc, 1.0)), c.message) << c.name;
        EXPECT_EQ(AllState(), before) << c.name;
    }
    // Those that do not test their count.
    for (const char* name : {"gpu_get_fog", "gpu_push_state", "gpu_pop_state", "gpu_get_state"})
        EXPECT_EQ(ErrorOfReals(name, {1, 2}), "<no error>") << name;
}

TEST_F(GpuStateBuiltinsTest, ResultsWhileErrorsAreSuppressedAreTheDefaults) {
    // `result` is what the caller gets back when the error is held back and the built-in returns
    // normally.
    struct Case {
        const char* name;
        int argc;
        double result;
    };
    // The result depends on the function: setters give -1, and the getters here give 0 or -1. Even
    // gpu_get_blendmode_ext, which normally returns an array, gives the plain number -1.
    const Case cases[] = {{"gpu_set_zfunc", 0, -1},
                          {"gpu_get_zfunc", 1, 0},
                          {"gpu_get_blendmode", 1, -1},
                          {"gpu_get_blendmode_ext", 1, -1},
                          {"gpu_get_tex_max_aniso", 1, -1},
                          {"gpu_get_texfilter_ext", 0, 0},
                          {"gpu_set_fog", 2, -1}};
    const std::vector<uint32_t> before = AllState();
    for (const Case& c : cases) {
        // Made inside the loop, so suppression covers one case and ends with it.
        ErrorSuppressionScope suppress;
        // Cleared before each call, so that finding it set afterwards can only be due to this
        // case.
        g_ErrorPending = false;
        EXPECT_EQ(RealOf(c.name, std::vector<double>(c.argc, 1.0)), c.result) << c.name;
        EXPECT_TRUE(g_ErrorPending) << c.name;
        EXPECT_EQ(AllState(), before) << c.name;
    }
    // The flag is a global, and the last case leaves it set; it must not reach the tests that
    // follow.
    g_ErrorPending = false;
}

// ---- The state stack -----------------------------------------------------------------------------

TEST_F(GpuStateBuiltinsTest, PushAndPopSaveAndRestoreTheWholeStateAndLeaveTheResult) {
    const std::vector<uint32_t> reset = AllState();
    // The built-in writes no result, so what comes back is still undefined, not the -1 that the
    // setters give.
    Owned pushed = CallArgs("gpu_push_state", {});
    EXPECT_EQ(pushed.v.Kind(), VALUE_UNDEFINED);
    // Changes four blend factors with their flag, one float state of stage 7 and the fog, so that
    // both the render half and the sampler half of the state have something to restore.
    builtincall::CallReals("gpu_set_blendmode_ext_sepalpha", {1, 2, 3, 4});
    builtincall::CallReals("gpu_set_tex_max_mip_ext", {7, 3.5});
    builtincall::CallReals("gpu_set_fog", {1, 0xFF, 1, 2});
    // A second level, saved on top of the first while the changes are in force. The first pop must
    // come back to `changed` and the second to `reset`, which proves the order is last in, first
    // out.
    CallArgs("gpu_push_state", {});
    const std::vector<uint32_t> changed = AllState();
    builtincall::CallReals("gpu_set_texrepeat", {1});
    EXPECT_EQ(CallArgs("gpu_pop_state", {}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(AllState(), changed);
    CallArgs("gpu_pop_state", {});
    EXPECT_EQ(AllState(), reset);
    EXPECT_EQ(GPU_State().Depth(), 0);
    EXPECT_TRUE(console.Pieces().empty());
}

// ---- The state as a ds_map -----------------------------------------------------------------------

double MapReal(CDS_Map* map, const char* key) {
    // Keys are script values, so the text has to be wrapped before the lookup; `k` stays alive for
    // the whole search.
    Owned k = valuetext::Str(key);
    DsMapEntry* entry = map->Find(k.get());
    EXPECT_NE(entry, nullptr) << key;
    // EXPECT_NE does not end the function, so a missing key still arrives here and must not be
    // dereferenced. It gives the same out-of-range number as RealOf.
    return entry ? entry->value.real : -12345.0;
}

TEST_F(GpuStateBuiltinsTest, GetStateMakesAMapOfEveryKeyedState) {
    // Gives the fog and stages 6 and 7 values of their own. The table below compares them with
    // untouched neighbours, which shows that each stage is filed under its own digit.
    builtincall::CallReals("gpu_set_fog", {1, 0x0000FF, 5, 7.5});
    builtincall::CallReals("gpu_set_tex_mip_bias_ext", {6, -0.25});
    builtincall::CallReals("gpu_set_tex_max_aniso_ext", {7, 3});
    const double index = RealOf("gpu_get_state", {});
    CDS_Map* map = DsMap_Get(static_cast<int32_t>(index));
    ASSERT_NE(map, nullptr);
    // 18 render keys, plus 10 sampler keys for each of the 8 stages. A new keyed state changes
    // this sum.
    EXPECT_EQ(map->Size(), 18 + 80);
    struct Case {
        const char* key;
        double value;
    };
    // The map holds stored values, not what the getters return: addressv7 is 1 although
    // gpu_get_texrepeat reads 0 after a reset, and the fog colour carries its forced alpha. Float
    // states are converted to numbers, so mipbias6 is -0.25 and not its bits.
    const Case cases[] = {
        {"blendenable", 1},   {"zfunc", 4},          {"fogenable", 1},     {"fogcolor", 0xFF0000FFu},
        {"fogstart", 5},      {"fogend", 7.5},       {"srcblendalpha", 5}, {"colorwriteenable", 15},
        {"alphatestfunc", 5}, {"sepalphaenable", 0}, {"magfilter0", 1},    {"addressv7", 1},
        {"mipmip3", 0},       {"maxmip0", 16},       {"mipbias6", -0.25},  {"mipbias5", 0},
        {"maxaniso7", 3},     {"maxaniso6", 16},     {"mipenable4", 2},    {"mipfilter2", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapReal(map, c.key), c.value) << c.key;
    // The map belongs to the caller of gpu_get_state and stays in the map table until it is
    // destroyed.
    DsMap_DestroyIndex(static_cast<int32_t>(index));
}

TEST_F(GpuStateBuiltinsTest, SetStateRestoresWhatGetStateSaved) {
    // -3, 900.5 and the 1.75 below are exact as floats, so a trip through the map's doubles and
    // back must give the very same bits.
    builtincall::CallReals("gpu_set_fog", {1, 0xABCDEF, -3, 900.5});
    builtincall::CallReals("gpu_set_blendmode_ext_sepalpha", {2, 3, 4, 7});
    builtincall::CallReals("gpu_set_tex_min_mip_ext", {4, 1.75});
    // Stored as 0xFFFFFFFF, the largest 32-bit value, which has to survive being held in the map
    // as a number.
    builtincall::CallReals("gpu_set_alphatestref", {-1});
    const std::vector<uint32_t> saved = AllState();
    const double index = RealOf("gpu_get_state", {});

    GPU_State().Reset();
    // The saved anisotropy is the reset value 16, so after the Reset alone it would match even if
    // gpu_set_state skipped it. Writing 1 to every stage makes the restore visible.
    for (int stage = 0; stage < CGPUState::kStages; ++stage)
        GPU_State().SetSamplerState(stage, 8, 1);
    EXPECT_EQ(RealOf("gpu_set_state", {index}), -1.0);
    EXPECT_EQ(AllState(), saved);
    DsMap_DestroyIndex(static_cast<int32_t>(index));
}

TEST_F(GpuStateBuiltinsTest, SetStateReadsTheStageFromTheKeyAndIgnoresWhatMatchesNothing) {
    // `index` is the sampler state within the stage and `stored` its expected raw value; both are
    // unused when `stage` is -1.
    struct Case {
        const char* key;
        double value;
        int stage; // the stage expected to change, -1: nothing changes
        int index;
        uint32_t stored;
    };
    // A key is matched by how it begins, and the digits after the name give the stage. No digits
    // mean stage 0, which is why maxanisotropy acts like maxaniso; leading zeros and trailing text
    // do no harm. Stages 8 and 12 are dropped, and so is a number too long for an integer, which
    // must not wrap into a valid stage. Capitals matter. 0xC0200000 is -2.5 as float bits.
    const Case cases[] = {
        {"maxaniso3", 5, 3, 8, 5},
        {"maxaniso", 5, 0, 8, 5},
        {"maxaniso03", 5, 3, 8, 5},
        {"maxaniso3x", 5, 3, 8, 5},
        {"maxaniso12", 5, -1, 0, 0},
        {"maxaniso8", 5, -1, 0, 0},
        {"maxaniso99999999999999999999", 5, -1, 0, 0},
        {"maxanisotropy", 5, 0, 8, 5},
        {"mipbias2", -2.5, 2, 7, 0xC0200000u},
        {"mipenable7", 1, 7, 9, 1},
        {"nosuchkey", 5, -1, 0, 0},
        {"Maxaniso3", 5, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        GPU_State().Reset();
        // The reset state, patched in one place when a change is expected. With stage -1 it stays
        // untouched, so the comparison proves the key had no effect.
        std::vector<uint32_t> expected = AllState();
        if (c.stage >= 0)
            expected[CGPUState::kRenderStates + c.stage * CGPUState::kSamplerStates + c.index] = c.stored;
        const DsMapPair pair = {c.key, c.value, nullptr};
        const int32_t index = DsMap_CreateFromPairs(1, &pair);
        // A key that matches nothing is passed over without an error, so a map with entries of
        // other kinds can still be applied.
        EXPECT_EQ(ErrorOfReals("gpu_set_state", {double(index)}), "<no error>");
        EXPECT_EQ(AllState(), expected);
        DsMap_DestroyIndex(index);
    }
}

TEST_F(GpuStateBuiltinsTest, SetStateAppliesRenderKeysAndSkipsKeysThatAreNoText) {
    const DsMapPair pairs[] = {
        {"fogend", 12.5, nullptr}, {"cullmode", 2, nullptr}, {"fogcolor", 4278190335.0, nullptr}};
    const int32_t index = DsMap_CreateFromPairs(3, pairs);
    // A number as a key, equal to the index of the blend enable state. If it were taken for a
    // state index, its value 0 would switch blending off, and the comparison with the reset state,
    // where blending is on, would fail.
    Owned numberKey = valuetext::Real(12);
    Owned value = valuetext::Real(0);
    DsMap_Get(index)->Add(numberKey.get(), value.get());
    EXPECT_EQ(ErrorOfReals("gpu_set_state", {double(index)}), "<no error>");
    // Captured before the reset below, which is there just to obtain the default values that the
    // expected state is built from.
    const std::vector<uint32_t> applied = AllState();
    GPU_State().Reset();
    std::vector<uint32_t> expected = AllState();
    expected[18] = 0x41480000u; // 12.5f
    expected[8] = 2;
    // 4278190335 is 0xFF0000FF. It is above 2147483647, so converting it through a signed 32-bit
    // integer would not be sure to keep it.
    expected[15] = 0xFF0000FFu; // an unsigned colour past the int32 range keeps its bits
    EXPECT_EQ(applied, expected);
    DsMap_DestroyIndex(index);
}

TEST_F(GpuStateBuiltinsTest, StateMapsNeedALiveMapAndTheLibrary) {
    // Neither an index that was never created nor a negative one may reach a map; both give the
    // same message.
    EXPECT_EQ(ErrorOfReals("gpu_set_state", {12345}), "gpu_set_state() - ds_map index is invalid");
    EXPECT_EQ(ErrorOfReals("gpu_set_state", {-1}), "gpu_set_state() - ds_map index is invalid");
    // Puts the built-ins in the state they have when no map library is installed. The next SetUp
    // installs the access again.
    GpuStateBuiltins_SetMapAccess({nullptr, nullptr});
    // With no access no map can be made, and the caller gets -1 in place of an index, without an
    // error.
    EXPECT_EQ(RealOf("gpu_get_state", {}), -1.0);
    // The set side does raise, with the text used for a bad index, so a script cannot tell the two
    // causes apart.
    EXPECT_EQ(ErrorOfReals("gpu_set_state", {0}), "gpu_set_state() - ds_map index is invalid");
}

} // namespace
