// The matrix built-ins and their registrar: the registration order in both modes, the builders as
// script code sees them (degrees, negated rotations, float rounding), the matrix stack, and the
// refusals with their messages.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/script_array.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_builtins.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/matrix_stack.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::RealsOf;

using builtincall::Owned;
using Mat = std::array<float, 16>;
using Entries = std::vector<std::pair<std::string, int32_t>>;

// The numbers are written out and not taken from Matrix_Identity, so comparisons with them do not
// lean on the code under test.
const Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A point is scaled first and then moved, as the translation is in the last row: (1, 1, 1) through
// scales 2, 3, 4 and a move of 1 each way gives (3, 4, 5).
Mat Affine(float sx, float sy, float sz, float x, float y, float z) {
    return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, x, y, z, 1};
}

// One argument of a call: a number, a text, or an array of reals.
struct A {
    // The kind decides which field counts: a number is items[0], a text is read from text alone,
    // and an array takes all of items, whatever its length.
    enum Kind { Number, Text, Array } kind;
    std::vector<double> items;
    const char* text = nullptr;
};
A N(double d) { return {A::Number, {d}}; }
A T(const char* text) { return {A::Text, {}, text}; }
A M(const Mat& m) { return {A::Array, std::vector<double>(m.begin(), m.end())}; }
// An array of n reals 1, 2, ... n.
A Counting(int n) {
    // The length is what matters to the callers: 15 and 17 make arrays one short and one too long
    // for a matrix, and 16 makes one of the right size.
    A a{A::Array, {}};
    for (int i = 1; i <= n; ++i) a.items.push_back(i);
    return a;
}

// The result owns the script value, so the caller has to keep it for as long as a call may read
// it.
Owned ValueOf(const A& a) {
    if (a.kind == A::Number) return valuetext::Real(a.items[0]);
    if (a.kind == A::Text) return valuetext::Str(a.text);
    Owned array = valuetext::Array();
    for (size_t i = 0; i < a.items.size(); ++i)
        valuetext::SetItem(array, static_cast<int32_t>(i), valuetext::Real(a.items[i]));
    return array;
}

Owned CallWith(const char* name, const std::vector<A>& args) {
    std::vector<Owned> owned;
    std::vector<const RValue*> values;
    owned.reserve(args.size());
    for (const A& a : args) owned.push_back(ValueOf(a));
    // Pointers are taken in a second pass, once the vector has stopped growing, because growth
    // could move the values they point to. The vector then lives until the call has returned.
    for (const Owned& o : owned) values.push_back(o.get());
    return builtincall::CallValues(name, values);
}

// Only a ScriptRuntimeError is turned into text. Another kind of exception passes through and
// fails the test, and the marker text lets a call that should succeed be compared in the same way.
std::string ErrorOf(const char* name, const std::vector<A>& args) {
    try {
        CallWith(name, args);
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}

void ExpectMatrix(const std::vector<double>& actual, const Mat& expected, const std::string& what) {
    // The size is asserted because the loop indexes all sixteen elements. ASSERT leaves only this
    // helper, so the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), 16u) << what;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << ", element " << i;
}

// The index is read from the engine directly and the matrix through the script built-in, so this
// works only while the version-2 functions are registered.
void ExpectTop(const Mat& expected, int index, const std::string& what) {
    EXPECT_EQ(MatrixStack_TopIndex(), index) << what;
    ExpectMatrix(RealsOf(CallWith("matrix_stack_top", {})), expected, what);
}

// RecordDrawColour has nowhere of its own to keep what it sees, so it uses these globals, and a
// test has to zero them before each registration it watches.
uint32_t g_drawColour = 0;
int g_drawColourCalls = 0;
void RecordDrawColour(uint32_t colour) {
    g_drawColour = colour;
    // The count tells a hook that was never called from one that was called with colour 0.
    ++g_drawColourCalls;
}

class MatrixBuiltinsTest : public ::testing::Test {
  protected:
    // Version-2 mode is the starting point because the matrix stack built-ins are registered only
    // there.
    void SetUp() override { Register(true); }
    // The hook, the stack, the mode and the backend are all global, so each goes back to a neutral
    // value whether or not the test touched it.
    void TearDown() override {
        Code_Function_FreeAll();
        MatrixBuiltins_SetDrawColourHook(nullptr);
        MatrixStack_Clear();
        GameHeader_SetVersionTwoMode(false);
        Gpu_SetBackend(nullptr);
    }
    // The mode has to be set before the registrar runs, since it decides which functions are
    // added. Freeing the table first makes each call start from entry 0 and not append to the
    // previous set.
    static void Register(bool versionTwo) {
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(versionTwo);
        Graphics_RegisterMatrixFunctions();
    }
};

// Each entry pairs a name with the argument count recorded for it. That count does not bind the
// calls made in these tests: matrix_stack_push is listed with 0 and still takes a matrix in
// StackOperations.
TEST_F(MatrixBuiltinsTest, RegistrationOrderInEachMode) {
    const Entries always = {
        {"matrix_get", 1}, {"matrix_set", 2}, {"matrix_build_identity", 0}, {"matrix_build", 9},
        {"matrix_build_lookat", 9}, {"matrix_build_projection_ortho", 4},
        {"matrix_build_projection_perspective", 4}, {"matrix_build_projection_perspective_fov", 4},
        {"matrix_multiply", 2}, {"matrix_transform_vertex", 4}, {"draw_texture_flush", 0}, {"draw_flush", 0}};
    // These entries exist only in version-2 mode and follow the common ones, so the common
    // functions keep the same positions in both modes. Adding or moving a registration means
    // changing this list at the same place.
    const Entries versionTwo = {
        {"matrix_stack_push", 0}, {"matrix_stack_pop", 0}, {"matrix_stack_set", 1},
        {"matrix_stack_clear", 0}, {"matrix_stack_top", 0}, {"matrix_stack_is_empty", 0},
        // GPU state setters
        {"gpu_set_blendenable", 1}, {"gpu_set_ztestenable", 1}, {"gpu_set_zfunc", 1},
        {"gpu_set_zwriteenable", 1}, {"gpu_set_fog", -1}, {"gpu_set_cullmode", 1}, {"gpu_set_blendmode", 1},
        {"gpu_set_blendmode_ext", -1}, {"gpu_set_blendmode_ext_sepalpha", -1},
        {"gpu_set_colorwriteenable", -1}, {"gpu_set_colourwriteenable", -1}, {"gpu_set_alphatestenable", 1},
        {"gpu_set_alphatestref", 1}, {"gpu_set_texfilter", 1}, {"gpu_set_texfilter_ext", 2},
        {"gpu_set_texrepeat", 1}, {"gpu_set_texrepeat_ext", 2}, {"gpu_set_tex_filter", 1},
        {"gpu_set_tex_filter_ext", 2}, {"gpu_set_tex_repeat", 1}, {"gpu_set_tex_repeat_ext", 2},
        {"gpu_set_tex_mip_filter", 1}, {"gpu_set_tex_mip_filter_ext", 2}, {"gpu_set_tex_mip_bias", 1},
        {"gpu_set_tex_mip_bias_ext", 2}, {"gpu_set_tex_min_mip", 1}, {"gpu_set_tex_min_mip_ext", 2},
        {"gpu_set_tex_max_mip", 1}, {"gpu_set_tex_max_mip_ext", 2}, {"gpu_set_tex_max_aniso", 1},
        {"gpu_set_tex_max_aniso_ext", 2}, {"gpu_set_tex_mip_enable", 1}, {"gpu_set_tex_mip_enable_ext", 2},
        // GPU state getters
        {"gpu_get_blendenable", 0}, {"gpu_get_ztestenable", 0}, {"gpu_get_zfunc", 0},
        {"gpu_get_zwriteenable", 0}, {"gpu_get_fog", 0}, {"gpu_get_cullmode", 0}, {"gpu_get_blendmode", 0},
        {"gpu_get_blendmode_ext", 0}, {"gpu_get_blendmode_ext_sepalpha", 0}, {"gpu_get_blendmode_src", 0},
        {"gpu_get_blendmode_dest", 0}, {"gpu_get_blendmode_srcalpha", 0}, {"gpu_get_blendmode_destalpha", 0},
        {"gpu_get_colorwriteenable", 0}, {"gpu_get_colourwriteenable", 0}, {"gpu_get_alphatestenable", 0},
        {"gpu_get_alphatestref", 0}, {"gpu_get_texfilter", 0}, {"gpu_get_texfilter_ext", 1},
        {"gpu_get_texrepeat", 0}, {"gpu_get_texrepeat_ext", 1}, {"gpu_get_tex_filter", 0},
        {"gpu_get_tex_filter_ext", 1}, {"gpu_get_tex_repeat", 0}, {"gpu_get_tex_repeat_ext", 1},
        {"gpu_get_tex_mip_filter", 0}, {"gpu_get_tex_mip_filter_ext", 1}, {"gpu_get_tex_mip_bias", 0},
        {"gpu_get_tex_mip_bias_ext", 1}, {"gpu_get_tex_min_mip", 0}, {"gpu_get_tex_min_mip_ext", 1},
        {"gpu_get_tex_max_mip", 0}, {"gpu_get_tex_max_mip_ext", 1}, {"gpu_get_tex_max_aniso", 0},
        {"gpu_get_tex_max_aniso_ext", 1}, {"gpu_get_tex_mip_enable", 0}, {"gpu_get_tex_mip_enable_ext", 1},
        // GPU state stack and maps
        {"gpu_push_state", 0}, {"gpu_pop_state", 0}, {"gpu_get_state", 0}, {"gpu_set_state", 1},
        // lights
        {"draw_light_define_ambient", 1}, {"draw_light_define_direction", 5}, {"draw_light_define_point", 6},
        {"draw_light_enable", 2}, {"draw_set_lighting", 1}, {"draw_light_get_ambient", 0},
        {"draw_light_get", 1}, {"draw_get_lighting", 0}};
    Entries all = always;
    all.insert(all.end(), versionTwo.begin(), versionTwo.end());

    // SetUp has already registered the longer set, so this also shows that a new registration
    // leaves nothing of the old one behind.
    Register(false);
    EXPECT_EQ(builtincall::EntriesFrom(0), always);
    Register(true);
    EXPECT_EQ(builtincall::EntriesFrom(0), all);
}

// Only the version-2 registration makes the draw colour opaque white and starts the stack afresh.
TEST_F(MatrixBuiltinsTest, VersionTwoRegistrationSetsDrawColourAndClearsStack) {
    MatrixBuiltins_SetDrawColourHook(RecordDrawColour);
    // The old mode runs first and leaves the stack at index 1. The second round then pushes from
    // there to index 2, and the version-2 registration has to bring it back to 0.
    for (bool versionTwo : {false, true}) {
        g_drawColour = 0;
        g_drawColourCalls = 0;
        // A top other than the identity and an index above 0 are needed here, as otherwise a
        // cleared stack and an untouched one would look alike.
        MatrixStack_Set(Affine(2, 2, 2, 0, 0, 0).data());
        MatrixStack_Push(nullptr);
        Register(versionTwo);
        EXPECT_EQ(g_drawColourCalls, versionTwo ? 1 : 0);
        EXPECT_EQ(g_drawColour, versionTwo ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(MatrixStack_TopIndex(), versionTwo ? 0 : 1);
        // matrix_stack_top is not registered in the other mode, so the matrix itself can be
        // checked only here.
        if (versionTwo) ExpectTop(kIdentity, 0, "after registration");
    }
}

TEST_F(MatrixBuiltinsTest, BuildersGiveTheirMatrices) {
    // The factor turns degrees into radians. In floats the cosine of 90 degrees is a tiny number
    // and not exactly 0, which the tolerance in ExpectMatrix absorbs.
    const float rz90 = std::cos(90.0f * 0.017453292f); // about 0
    // matrix_build takes degrees and negates the angles: 90 about x gives row 1 as (0, 0, -1),
    // where Matrix_BuildTransform with plus a quarter turn gives (0, 0, 1). Scales act on columns,
    // so in the 90 degree z rotation the -1 in column 1 becomes -3 and the 1 in column 0 becomes
    // 2.
    struct Case {
        const char* what;
        const char* name;
        std::vector<A> args;
        Mat expected;
    } const cases[] = {
        {"identity", "matrix_build_identity", {}, kIdentity},
        {"z rotation in degrees, turning as the z rotation builder", "matrix_build",
         {N(0), N(0), N(0), N(0), N(0), N(90), N(1), N(1), N(1)},
         {rz90, -1, 0, 0, 1, rz90, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"x rotation", "matrix_build", {N(0), N(0), N(0), N(90), N(0), N(0), N(1), N(1), N(1)},
         {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"y rotation", "matrix_build", {N(0), N(0), N(0), N(0), N(90), N(0), N(1), N(1), N(1)},
         {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
        {"scales and translation", "matrix_build", {N(5), N(6), N(7), N(0), N(0), N(0), N(2), N(3), N(4)},
         Affine(2, 3, 4, 5, 6, 7)},
        {"scales multiply the columns of the rotation", "matrix_build",
         {N(0), N(0), N(0), N(0), N(0), N(90), N(2), N(3), N(1)},
         {0, -3, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"look along +z from (1, 2, 3)", "matrix_build_lookat",
         {N(1), N(2), N(3), N(1), N(2), N(4), N(0), N(1), N(0)}, Affine(1, 1, 1, -1, -2, -3)},
        {"look along +x (left-handed)", "matrix_build_lookat",
         {N(0), N(0), N(0), N(1), N(0), N(0), N(0), N(1), N(0)},
         {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
        {"orthographic", "matrix_build_projection_ortho", {N(2), N(4), N(1), N(3)},
         {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1}},
        {"orthographic, near equals far", "matrix_build_projection_ortho", {N(640), N(480), N(0), N(0)}, kIdentity},
        {"orthographic, zero width", "matrix_build_projection_ortho", {N(0), N(480), N(1), N(10)}, kIdentity},
        {"perspective", "matrix_build_projection_perspective", {N(2), N(2), N(1), N(100)},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 100.0f / 99, 1, 0, 0, -100.0f / 99, 0}},
        {"perspective, near equals far", "matrix_build_projection_perspective", {N(2), N(2), N(5), N(5)},
         kIdentity},
        {"perspective by a field of view in degrees", "matrix_build_projection_perspective_fov",
         {N(90), N(2), N(1), N(100)},
         {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 100.0f / 99, 1, 0, 0, -100.0f / 99, 0}},
        {"fov, near equals far", "matrix_build_projection_perspective_fov", {N(90), N(2), N(5), N(5)}, kIdentity},
        // The first operand is applied first: its translation is scaled by the second.
        {"product, translation then scale", "matrix_multiply",
         {M(Affine(1, 1, 1, 1, 2, 3)), M(Affine(2, 2, 2, 0, 0, 0))}, Affine(2, 2, 2, 2, 4, 6)},
        {"product, scale then translation", "matrix_multiply",
         {M(Affine(2, 2, 2, 0, 0, 0)), M(Affine(1, 1, 1, 1, 2, 3))}, Affine(2, 2, 2, 1, 2, 3)},
    };
    // An orthographic width of zero gives the identity without an error, but the perspective
    // built-ins raise one for a zero width, height, angle or aspect; those cases are in
    // RefusalsNameTheirFault.
    for (const Case& c : cases) ExpectMatrix(RealsOf(CallWith(c.name, c.args)), c.expected, c.what);

    // A z rotation through matrix_build is the z rotation builder's matrix.
    Mat rotation;
    // At 37 degrees neither the sine nor the cosine is 0 or 1, so a wrong unit or a wrong sign
    // cannot hide as it might at a right angle.
    Matrix_BuildRotationZ(rotation.data(), 37.0f);
    ExpectMatrix(RealsOf(CallWith("matrix_build", {N(0), N(0), N(0), N(0), N(0), N(37), N(1), N(1), N(1)})),
                 rotation, "37 degrees about z");
}

// The result has only x, y and z. For the point (2, 4, 8) the perspective matrix makes w 8, and
// the answer stays (2, 4, 8) and not (0.25, 0.5, 1).
TEST_F(MatrixBuiltinsTest, TransformVertexAppliesTheMatrixWithoutDividingByW) {
    Mat perspective = Affine(1, 1, 1, 0, 0, 0);
    perspective[11] = 1; // w would be z
    perspective[15] = 0;
    const Mat translation = Affine(1, 1, 1, 5, 6, 7);
    // An array of 17 is accepted here and its last element ignored, whereas matrix_set,
    // matrix_multiply and matrix_stack_push refuse that length. An array of 15 is refused by all
    // four.
    A longer = M(translation);
    longer.items.push_back(99);
    struct Case {
        const char* what;
        A matrix;
        double x, y, z;
        std::vector<double> expected;
    } const cases[] = {
        {"translation", M(translation), 1, 2, 3, {6, 8, 10}},
        {"scale then translation", M(Affine(2, 3, 4, 1, 1, 1)), 1, 1, 1, {3, 4, 5}},
        {"perspective leaves w alone", M(perspective), 2, 4, 8, {2, 4, 8}},
        {"the first 16 of a longer array", longer, 1, 2, 3, {6, 8, 10}},
        // The arithmetic is in floats: 0.1 comes back as the float nearest it.
        {"float rounding", M(kIdentity), 0.1, 0.2, 0.3, {0.1f, 0.2f, 0.3f}},
    };
    // The comparison is exact: the expected values are floats widened to double, so 0.1 computed
    // in doubles would differ from 0.1f and fail.
    for (const Case& c : cases)
        EXPECT_EQ(RealsOf(CallWith("matrix_transform_vertex", {c.matrix, N(c.x), N(c.y), N(c.z)})), c.expected)
            << c.what;
}

TEST_F(MatrixBuiltinsTest, StackOperations) {
    const Mat t = Affine(2, 2, 2, 0, 0, 0);       // the first top
    const Mat m = Affine(1, 1, 1, 1, 2, 3);       // pushed onto it
    // The pushed matrix is the left operand: its move of (1, 2, 3) is doubled to (2, 4, 6). The
    // other order would leave the move at (1, 2, 3), so this value fixes the order.
    const Mat mThenT = Affine(2, 2, 2, 2, 4, 6);  // M x T: M's translation is scaled by T
    struct Op {
        const char* name;
        std::vector<A> args;
    };
    // The stack always has an entry 0. Popping at index 0 does not fail but resets that entry to
    // the identity, while popping from above leaves the entry below as it was.
    struct Case {
        const char* what;
        std::vector<Op> ops;
        Mat top;
        int index;
    } const cases[] = {
        {"push without a matrix duplicates the top", {{"matrix_stack_set", {M(t)}}, {"matrix_stack_push", {}}}, t, 1},
        {"push with a matrix applies it before the top",
         {{"matrix_stack_set", {M(t)}}, {"matrix_stack_push", {M(m)}}}, mThenT, 1},
        {"pop returns to the previous top",
         {{"matrix_stack_set", {M(t)}}, {"matrix_stack_push", {M(m)}}, {"matrix_stack_pop", {}}}, t, 0},
        {"pop above 0 keeps entry 0",
         {{"matrix_stack_set", {M(t)}}, {"matrix_stack_push", {}}, {"matrix_stack_set", {M(m)}},
          {"matrix_stack_pop", {}}}, t, 0},
        {"pop below 0 stays at 0 with the identity", {{"matrix_stack_set", {M(t)}}, {"matrix_stack_pop", {}}},
         kIdentity, 0},
        {"set replaces the top and keeps the index", {{"matrix_stack_push", {}}, {"matrix_stack_set", {M(m)}}}, m, 1},
        {"clear goes back to the identity at 0",
         {{"matrix_stack_push", {M(m)}}, {"matrix_stack_push", {M(m)}}, {"matrix_stack_clear", {}}}, kIdentity, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from the identity at index 0, so the operations listed in it are its
        // whole history.
        MatrixStack_Clear();
        for (const Op& op : c.ops) CallWith(op.name, op.args);
        ExpectTop(c.top, c.index, c.what);
        // Empty means index 0 and says nothing about the matrix there: after a set and no push the
        // stack still counts as empty, even though its top is not the identity.
        EXPECT_EQ(builtincall::Real("matrix_stack_is_empty", {}), c.index == 0 ? 1.0 : 0.0) << c.what;
    }
}

TEST_F(MatrixBuiltinsTest, StackHoldsFiftyPushesAndRefusesTheNext) {
    const Mat m = Affine(1, 1, 1, 1, 0, 0);
    // Entry 0 takes one place, so a stack of kMatrixStackSize entries has room for one push fewer,
    // which is 50.
    for (int i = 1; i <= kMatrixStackSize - 1; ++i)
        ASSERT_EQ(ErrorOf("matrix_stack_push", {M(m)}), "<no error>") << "push " << i;
    // Every push moves x by 1 on top of what is already there, so the sum of 50 shows that none
    // was lost or applied twice.
    ExpectTop(Affine(1, 1, 1, 50, 0, 0), 50, "full");
    // Fullness is checked before the argument: even the number 1, which a stack with room refuses
    // as not being a matrix, gets the message about the full stack.
    for (const std::vector<A>& args : {std::vector<A>{}, std::vector<A>{M(m)}, std::vector<A>{N(1)}}) {
        EXPECT_EQ(ErrorOf("matrix_stack_push", args), "matrix_stack_push() - stack is full");
        ExpectTop(Affine(1, 1, 1, 50, 0, 0), 50, "after a refused push");
    }
    // As many pops as pushes bring the index back to exactly 0.
    for (int i = 0; i < kMatrixStackSize - 1; ++i) CallWith("matrix_stack_pop", {});
    EXPECT_EQ(builtincall::Real("matrix_stack_is_empty", {}), 1.0);
}

// Each refusal raises its message and leaves the stack as it was.
TEST_F(MatrixBuiltinsTest, RefusalsNameTheirFault) {
    // The top is not the identity, so a refused call that cleared the stack would be seen as well
    // as one that stored something.
    const Mat t = Affine(2, 2, 2, 0, 0, 0);
    A notNumber = M(kIdentity);
    // The slots run from 0 to 2, and both neighbours, -1 and 3, are refused. Where a call has two
    // faults the expected text also fixes the order of the checks: a short array beside a number
    // reports the type and not the length.
    struct Case {
        const char* name;
        std::vector<A> args;
        const char* error;
    } const cases[] = {
        {"matrix_get", {N(3)}, "Illegal matrix type"},
        {"matrix_get", {N(-1)}, "Illegal matrix type"},
        {"matrix_set", {N(4), M(kIdentity)}, "Illegal matrix type"},
        {"matrix_set", {N(0), Counting(15)}, "Illegal matrix"},
        {"matrix_set", {N(0), Counting(17)}, "Illegal matrix"},
        {"matrix_set", {N(0), N(1)}, "Illegal matrix"},
        {"matrix_set", {N(0)}, "Illegal matrix"},
        {"matrix_build", {N(0), N(0), N(0), N(0), N(0), N(0), N(1), N(1)}, "Illegal argument count or type"},
        {"matrix_build_projection_perspective", {N(0), N(2), N(1), N(10)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective", {N(2), N(0), N(1), N(10)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov", {N(0), N(1), N(1), N(10)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_build_projection_perspective_fov", {N(90), N(0), N(1), N(10)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_multiply", {M(kIdentity)}, "Illegal argument count expected 2 got 1"},
        {"matrix_multiply", {M(kIdentity), M(kIdentity), M(kIdentity)}, "Illegal argument count expected 2 got 3"},
        {"matrix_multiply", {N(1), M(kIdentity)}, "Illegal argument type expected array"},
        {"matrix_multiply", {M(kIdentity), T("x")}, "Illegal argument type expected array"},
        // The kinds are checked before the lengths.
        {"matrix_multiply", {Counting(3), N(1)}, "Illegal argument type expected array"},
        {"matrix_multiply", {M(kIdentity), Counting(15)}, "Illegal matrix expected array with 16 elements"},
        {"matrix_multiply", {Counting(17), M(kIdentity)}, "Illegal matrix expected array with 16 elements"},
        {"matrix_transform_vertex", {N(1), N(1), N(2), N(3)}, "Illegal argument type"},
        {"matrix_transform_vertex", {Counting(15), N(1), N(2), N(3)}, "Illegal argument type"},
        {"matrix_stack_push", {N(1)}, "matrix_stack_push() - argument must be matrix"},
        {"matrix_stack_push", {N(1), M(kIdentity)}, "matrix_stack_push() - argument must be matrix"},
        {"matrix_stack_push", {Counting(15)}, "matrix_stack_push() - matrix not valid"},
        {"matrix_stack_push", {Counting(17)}, "matrix_stack_push() - matrix not valid"},
        {"matrix_stack_set", {}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {T("x")}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {M(kIdentity), M(kIdentity)}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {Counting(15)}, "matrix_stack_set() - Illegal matrix"},
    };
    for (const Case& c : cases) {
        // The state is rebuilt for every row, so a refusal that did damage the stack fails its own
        // row and not the ones after it.
        MatrixStack_Clear();
        MatrixStack_Set(t.data());
        EXPECT_EQ(ErrorOf(c.name, c.args), c.error) << c.name;
        // The stack is checked after every refusal, including those of built-ins that have nothing
        // to do with it.
        ExpectTop(t, 0, c.name);
    }
}

// An element that is no number fails in the value conversion before anything is stored.
TEST_F(MatrixBuiltinsTest, ElementThatIsNoNumberChangesNothing) {
    const Mat t = Affine(2, 2, 2, 0, 0, 0);
    for (const char* name : {"matrix_stack_set", "matrix_stack_push"}) {
        MatrixStack_Clear();
        MatrixStack_Set(t.data());
        // There are sixteen elements, so the length check passes and only the conversion of an
        // element can fail.
        Owned matrix = ValueOf(Counting(16));
        // The bad element is the last one, so the fifteen before it have already been converted
        // when the error comes. Storing them one at a time would leave a half-changed matrix on
        // the stack.
        valuetext::SetItem(matrix, 15, valuetext::Str("not a number"));
        std::string error = "<no error>";
        try {
            builtincall::CallValues(name, {matrix.get()});
        } catch (const ScriptRuntimeError& e) {
            error = e.what();
        }
        // Only the fact that an error is raised is checked here, not its wording, which belongs to
        // the value conversion.
        EXPECT_NE(error, "<no error>") << name;
        // The index must still be 0, so a push may not raise it before the whole matrix has been
        // converted.
        ExpectTop(t, 0, name);
    }
}

// With a device, a matrix set into a slot comes back from it rounded to floats; the stack is not
// the GPU's matrix.
TEST_F(MatrixBuiltinsTest, SetAndGetGoThroughTheGpuSlots) {
    RecordingBackend backend;
    backend.device = true;
    Gpu_SetBackend(&backend);
    const Mat before = Affine(1, 1, 1, 0, 0, 0);
    // All three slots start as the identity, so a matrix_set that did nothing would read back as
    // that.
    Matrix_SetAll(before.data(), before.data(), before.data());
    // Values such as 0.1 and 2.2 have no exact float, which makes the rounding visible: what comes
    // back differs from the double that was passed in.
    A m{A::Array, {0.1, 0, 0, 0, 0, 0.2, 0, 0, 0, 0, 0.3, 0, 1.1, 2.2, 3.3, 1}};
    for (int slot : {kMatrixView, kMatrixProjection, kMatrixWorld}) {
        CallWith("matrix_set", {N(slot), m});
        std::vector<double> expected;
        // Each number is rounded to a float and widened again, just as the slot does it, so the
        // comparison below can be exact.
        for (double d : m.items) expected.push_back(static_cast<float>(d));
        EXPECT_EQ(RealsOf(CallWith("matrix_get", {N(slot)})), expected) << "slot " << slot;
    }
    MatrixStack_Clear();
    CallWith("matrix_stack_push", {M(Affine(3, 3, 3, 0, 0, 0))});
    float world[16];
    // The slot is read through the engine and not through matrix_get. Its first element must still
    // be the 0.1 set in the loop and not the 3 just pushed onto the stack.
    ASSERT_TRUE(Matrix_Get(kMatrixWorld, world));
    EXPECT_FLOAT_EQ(world[0], 0.1f);
}

} // namespace
