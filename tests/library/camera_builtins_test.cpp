// The camera and view built-ins called through the built-in table: their order, argument-count
// errors, ids that name no camera, the values they set and read, matrices as arrays, script values,
// and the view built-ins on the current room's views.
#include "engine/library/camera_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/builtin_variable_families.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_header.h"
#include "engine/core/method_value.h"
#include "engine/world/camera.h"
#include "engine/world/room.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::ErrorOfReals;
using builtincall::Owned;
using builtincall::RealsOf;

// Builds an array value from reals and hands it to the caller as an owned value. The length comes
// from the vector and is not forced to sixteen, so the tests can also make arrays of 2, 15 or 17
// entries that the matrix setters must not store. In `Arg(Matrix(...))` the temporary is moved
// into the argument, not copied.
Owned Matrix(const std::vector<double>& values) {
    Owned array;
    Array_SetRealsResult(array.v, values.data(), static_cast<int32_t>(values.size()));
    return array;
}

// Sixteen reals in rows of four with ones on the diagonal. A step of 5 is one row down and one
// column along, so the ones land at 0, 5, 10 and 15.
std::vector<double> Identity() {
    std::vector<double> m(16, 0.0);
    for (int i = 0; i < 4; ++i)
        m[i * 5] = 1.0;
    return m;
}

// Fixture that gives each test a built-in table holding just the camera and view family and a
// freshly reset camera manager. Both are global state shared by the whole test program, so they
// are cleared before and after each test.
class CameraBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is emptied before registering, so entries left by another test cannot shift
        // positions. The order test reads from position 0 and relies on this.
        Code_Function_FreeAll();
        Camera_RegisterFunctions();
        CameraManager().Reset();
    }
    // Clears the cameras and the table again, so that tests of other families in the same program
    // do not meet them.
    void TearDown() override {
        CameraManager().Reset();
        Code_Function_FreeAll();
    }
    // Calls a built-in and reads its result as a real. Unlike `builtincall::Real` it takes `Arg`
    // values, so an id can stand next to an array, a text or a method. A result of another kind
    // fails the test and gives -12345.678, a number no test expects. Setters are often called
    // through it too, which also checks that they give a real.
    static double Real(const char* name, std::initializer_list<Arg> args) {
        Owned result = CallArgs(name, args);
        EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
        return result.v.Kind() == VALUE_REAL ? result.v.real : -12345.678;
    }
    // Looks up a camera behind the built-ins' back, so tests can check its fields directly. Script
    // ids are reals, hence the cast to a whole number. The result is null when the id names no
    // camera.
    static CCamera* Camera(double id) { return CameraManager().Find(static_cast<int32_t>(id)); }
};

TEST_F(CameraBuiltinsTest, TheFamilyIsRegisteredInItsOrderWithItsCounts) {
    // The comparison is ordered, so an entry that is missing, added, renamed or moved fails the
    // test. The count of `camera_create_view` is a minimum: it is listed with 4, yet another test
    // calls it with 6 and 10 arguments.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"camera_create", 0},           {"camera_create_view", 4},       {"camera_destroy", 1},
        {"camera_apply", 1},            {"camera_get_active", 0},        {"camera_get_default", 0},
        {"camera_set_default", 1},      {"camera_set_view_mat", 2},      {"camera_set_proj_mat", 2},
        {"camera_set_update_script", 2}, {"camera_set_begin_script", 2}, {"camera_set_end_script", 2},
        {"camera_set_view_pos", 3},     {"camera_set_view_size", 3},     {"camera_set_view_speed", 3},
        {"camera_set_view_border", 3},  {"camera_set_view_angle", 2},    {"camera_set_view_target", 2},
        {"camera_get_view_mat", 1},     {"camera_get_proj_mat", 1},      {"camera_get_update_script", 1},
        {"camera_get_begin_script", 1}, {"camera_get_end_script", 1},    {"camera_get_view_x", 1},
        {"camera_get_view_y", 1},       {"camera_get_view_width", 1},    {"camera_get_view_height", 1},
        {"camera_get_view_speed_x", 1}, {"camera_get_view_speed_y", 1},  {"camera_get_view_border_x", 1},
        {"camera_get_view_border_y", 1}, {"camera_get_view_angle", 1},   {"camera_get_view_target", 1},
        {"view_get_camera", 1},         {"view_get_visible", 1},         {"view_get_xport", 1},
        {"view_get_yport", 1},          {"view_get_wport", 1},           {"view_get_hport", 1},
        {"view_get_surface_id", 1},     {"view_set_camera", 2},          {"view_set_visible", 2},
        {"view_set_xport", 2},          {"view_set_yport", 2},           {"view_set_wport", 2},
        {"view_set_hport", 2},          {"view_set_surface_id", 2},
    };
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

// Each row passes too few or too many arguments and expects the exact error text.
// `camera_set_proj_mat` is given plain numbers where a matrix belongs and still must report the
// count, so the count is checked before the kind of the arguments.
TEST_F(CameraBuiltinsTest, WrongArgumentCountsRaiseTheBuiltinsErrors) {
    // A live camera, so that in the rows that pass its id first the id itself is not what is
    // refused.
    const double id = Real("camera_create", {});
    struct Row {
        const char* name;
        std::vector<double> args;
        const char* error;
    };
    // `camera_create` and `camera_create_view` have wordings of their own; the other rows share
    // one wording after the built-in's name.
    const std::vector<Row> rows = {
        {"camera_create", {1}, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", {0, 0, 10}, "camera_create_view() - must have at least 4 arguments"},
        {"camera_destroy", {}, "camera_destroy() - wrong number of arguments"},
        {"camera_destroy", {id, 1}, "camera_destroy() - wrong number of arguments"},
        {"camera_apply", {id, 1}, "camera_apply() - wrong number of arguments"},
        {"camera_set_view_mat", {id}, "camera_set_view_mat() - wrong number of arguments"},
        {"camera_set_proj_mat", {id, 1, 2}, "camera_set_proj_mat() - wrong number of arguments"},
        {"camera_set_update_script", {id}, "camera_set_update_script() - wrong number of arguments"},
        {"camera_set_begin_script", {id, 1, 1}, "camera_set_begin_script() - wrong number of arguments"},
        {"camera_set_end_script", {id}, "camera_set_end_script() - wrong number of arguments"},
        {"camera_set_view_pos", {id, 1}, "camera_set_view_pos() - wrong number of arguments"},
        {"camera_set_view_size", {id, 1, 2, 3}, "camera_set_view_size() - wrong number of arguments"},
        {"camera_set_view_speed", {id}, "camera_set_view_speed() - wrong number of arguments"},
        {"camera_set_view_border", {id, 1}, "camera_set_view_border() - wrong number of arguments"},
        {"camera_set_view_angle", {id}, "camera_set_view_angle() - wrong number of arguments"},
        {"camera_set_view_target", {id, 1, 2}, "camera_set_view_target() - wrong number of arguments"},
        {"camera_get_view_mat", {}, "camera_get_view_mat() - wrong number of arguments"},
        {"camera_get_proj_mat", {id, id}, "camera_get_proj_mat() - wrong number of arguments"},
        {"camera_get_update_script", {}, "camera_get_update_script() - wrong number of arguments"},
        {"camera_get_begin_script", {id, 0}, "camera_get_begin_script() - wrong number of arguments"},
        {"camera_get_end_script", {}, "camera_get_end_script() - wrong number of arguments"},
        {"camera_get_view_x", {}, "camera_get_view_x() - wrong number of arguments"},
        {"camera_get_view_y", {id, 0}, "camera_get_view_y() - wrong number of arguments"},
        {"camera_get_view_width", {}, "camera_get_view_width() - wrong number of arguments"},
        {"camera_get_view_height", {}, "camera_get_view_height() - wrong number of arguments"},
        {"camera_get_view_speed_x", {}, "camera_get_view_speed_x() - wrong number of arguments"},
        {"camera_get_view_speed_y", {}, "camera_get_view_speed_y() - wrong number of arguments"},
        {"camera_get_view_border_x", {}, "camera_get_view_border_x() - wrong number of arguments"},
        {"camera_get_view_border_y", {}, "camera_get_view_border_y() - wrong number of arguments"},
        {"camera_get_view_angle", {}, "camera_get_view_angle() - wrong number of arguments"},
        {"camera_get_view_target", {}, "camera_get_view_target() - wrong number of arguments"},
    };
    // The argument count in the failure text tells the two `camera_destroy` rows apart. A call
    // that raises nothing shows up as "<no error>".
    for (const Row& r : rows)
        EXPECT_EQ(ErrorOfReals(r.name, r.args), r.error) << r.name << " with " << r.args.size();
    // The camera was left alone by the refused calls.
    EXPECT_NE(Camera(id), nullptr);
    // `camera_set_view_pos` was given an x of 1 without a y. An x still at 0 shows that the count
    // is checked before anything is written.
    EXPECT_EQ(Camera(id)->viewX, 0.0f);
}

TEST_F(CameraBuiltinsTest, AnIdThatNamesNoCameraGivesMinusOneWithoutAnError) {
    const double id = Real("camera_create", {});
    // One camera has been created since the manager was reset, and the test relies on its id not
    // being 5.
    const double missing = 5;
    struct Row {
        const char* name;
        std::vector<double> args;
    };
    // The last row passes -1, the value `camera_get_active` and `camera_get_default` give when
    // there is no such camera. Passing that on to another built-in must therefore be harmless as
    // well.
    const std::vector<Row> rows = {
        {"camera_destroy", {missing}},           {"camera_apply", {missing}},
        {"camera_set_view_pos", {missing, 1, 2}}, {"camera_set_view_size", {missing, 1, 2}},
        {"camera_set_view_speed", {missing, 1, 2}}, {"camera_set_view_border", {missing, 1, 2}},
        {"camera_set_view_angle", {missing, 1}}, {"camera_set_view_target", {missing, 1}},
        {"camera_set_update_script", {missing, 1}}, {"camera_set_begin_script", {missing, 1}},
        {"camera_set_end_script", {missing, 1}}, {"camera_get_view_mat", {missing}},
        {"camera_get_proj_mat", {missing}},      {"camera_get_update_script", {missing}},
        {"camera_get_begin_script", {missing}},  {"camera_get_end_script", {missing}},
        {"camera_get_view_x", {missing}},        {"camera_get_view_y", {missing}},
        {"camera_get_view_width", {missing}},    {"camera_get_view_height", {missing}},
        {"camera_get_view_speed_x", {missing}},  {"camera_get_view_speed_y", {missing}},
        {"camera_get_view_border_x", {missing}}, {"camera_get_view_border_y", {missing}},
        {"camera_get_view_angle", {missing}},    {"camera_get_view_target", {missing}},
        {"camera_get_view_x", {-1}},
    };
    for (const Row& r : rows) {
        // Each row is called twice, because `ErrorOfReals` keeps the message and drops the result.
        // The second call reads the result.
        EXPECT_EQ(ErrorOfReals(r.name, r.args), "<no error>") << r.name;
        Owned result = builtincall::CallReals(r.name, r.args);
        EXPECT_EQ(result.v.Kind(), VALUE_REAL) << r.name;
        EXPECT_EQ(result.v.real, -1.0) << r.name;
    }
    // Matrices named for a missing camera are not even read.
    EXPECT_EQ(Real("camera_set_view_mat", {missing, Arg(Matrix({1, 2}))}), -1.0);
    // The `camera_destroy` row for the missing id must not have removed the camera that does
    // exist.
    EXPECT_NE(Camera(id), nullptr);
}

// Arguments after the fourth are optional and filled from the left. Left out, the angle is 0, the
// target -1, both speeds -1 and both borders 0.
TEST_F(CameraBuiltinsTest, CreateViewFillsTheCameraAndItsDefaults) {
    struct Row {
        std::vector<double> args;
        std::vector<double> expected; // x y w h angle target speedx speedy borderx bordery
    };
    // The rows give four, ten and six arguments. The six-argument row stops after the target, so
    // angle 45 and target 2 are kept while speeds and borders take their defaults.
    const std::vector<Row> rows = {
        {{100, 50, 320, 240}, {100, 50, 320, 240, 0, -1, -1, -1, 0, 0}},
        {{1, 2, 3, 4, 30, 100007, 5, 6, 7, 8}, {1, 2, 3, 4, 30, 100007, 5, 6, 7, 8}},
        {{1, 2, 3, 4, 45, 2}, {1, 2, 3, 4, 45, 2, -1, -1, 0, 0}},
    };
    // Must stay in the same order as the numbers in `expected`, since one index walks both lists.
    const char* getters[] = {"camera_get_view_x",        "camera_get_view_y",       "camera_get_view_width",
                             "camera_get_view_height",   "camera_get_view_angle",   "camera_get_view_target",
                             "camera_get_view_speed_x",  "camera_get_view_speed_y", "camera_get_view_border_x",
                             "camera_get_view_border_y"};
    for (const Row& r : rows) {
        Owned created = builtincall::CallReals("camera_create_view", r.args);
        // An assertion that ends the test, because the value is used as an id from here on.
        ASSERT_EQ(created.v.Kind(), VALUE_REAL);
        const double id = created.v.real;
        for (size_t g = 0; g < std::size(getters); ++g)
            EXPECT_EQ(Real(getters[g], {id}), r.expected[g]) << getters[g];
        CCamera* c = Camera(id);
        // No rebuild is pending straight after creation: the matrices already match the rectangle,
        // although no matrix getter has been called on this camera.
        EXPECT_FALSE(c->IsViewFromRect());
        EXPECT_TRUE(c->Is2D());
        // The inverse view matrix holds the camera's centre in its translation. For the first row
        // the centre x is 100 + 320 / 2 = 260, for the second 1 + 3 / 2 = 2.5. The tolerance
        // allows for rounding in the matrix arithmetic.
        EXPECT_NEAR(c->invViewMat.m[12], r.args[0] + r.args[2] / 2, 1e-3);
    }
}

TEST_F(CameraBuiltinsTest, SettersStoreWhatTheGettersRead) {
    const double id = Real("camera_create", {});
    struct Row {
        const char* setter;
        std::vector<double> values;
        // The second name is null for setters of one value. The reading loop runs over `values`,
        // so the null is never passed to a call.
        const char* getters[2];
        // Whether the setter marks the matrices to be rebuilt from the rectangle. Position, size
        // and angle do; speed, border and target do not.
        bool rebuild;
    };
    const Row rows[] = {
        {"camera_set_view_pos", {12.5, -3}, {"camera_get_view_x", "camera_get_view_y"}, true},
        {"camera_set_view_size", {640, 360}, {"camera_get_view_width", "camera_get_view_height"}, true},
        {"camera_set_view_speed", {3, -1}, {"camera_get_view_speed_x", "camera_get_view_speed_y"}, false},
        {"camera_set_view_border", {40, 24}, {"camera_get_view_border_x", "camera_get_view_border_y"}, false},
        {"camera_set_view_angle", {33}, {"camera_get_view_angle", nullptr}, true},
        {"camera_set_view_target", {100003.7}, {"camera_get_view_target", nullptr}, false},
    };
    for (const Row& r : rows) {
        // Cleared for each row, so the flag read at the end comes from this row's setter alone.
        // Otherwise the size row's mark would still be there when the speed row expects none.
        Camera(id)->rebuildFromRect = false;
        std::vector<double> args = {id};
        args.insert(args.end(), r.values.begin(), r.values.end());
        Owned result = builtincall::CallReals(r.setter, args);
        // A setter gives -1 on success too, the same as for a missing camera, so the result cannot
        // tell a script whether the value was stored.
        EXPECT_EQ(result.v.real, -1.0) << r.setter;
        for (size_t k = 0; k < r.values.size(); ++k) {
            // The target is cut to a whole number, not rounded: 100003.7 reads back as 100003,
            // where rounding would give 100004.
            const double expected = std::string(r.setter) == "camera_set_view_target" ? 100003 : r.values[k];
            EXPECT_EQ(Real(r.getters[k], {id}), expected) << r.getters[k];
        }
        // Read after the getters have run, so this also shows that reading plain values does not
        // carry out the pending rebuild.
        EXPECT_EQ(Camera(id)->IsViewFromRect(), r.rebuild) << r.setter;
    }
}

TEST_F(CameraBuiltinsTest, AMovedCameraRebuildsItsMatricesButAnExplicitOneIsKept) {
    const double id = Real("camera_create_view", {0, 0, 320, 240});
    Real("camera_set_view_pos", {id, 100, 50});
    // Moving the camera only marks it; reading the view matrix carries out the rebuild. The centre
    // is then 100 + 320 / 2 = 260 across and 50 + 240 / 2 = 170 down.
    std::vector<double> view = RealsOf(CallArgs("camera_get_view_mat", {id}));
    ASSERT_EQ(view.size(), 16u);
    // The view's translation now centres (260, 170).
    EXPECT_NEAR(view[12], -260.0, 1e-3);
    EXPECT_NEAR(view[13], -170.0, 1e-3);
    // The read has cleared the mark, so the matrices are not rebuilt again until the rectangle
    // changes.
    EXPECT_FALSE(Camera(id)->IsViewFromRect());

    // Leaves a rebuild pending on purpose. Setting a matrix must cancel it, or the next read would
    // replace the 7 below with the rectangle's own translation, -(0 + 320 / 2) = -160.
    Real("camera_set_view_pos", {id, 0, 0});
    std::vector<double> explicitView = Identity();
    explicitView[12] = 7;
    Real("camera_set_view_mat", {id, Arg(Matrix(explicitView))});
    EXPECT_EQ(RealsOf(CallArgs("camera_get_view_mat", {id})), explicitView);
}

TEST_F(CameraBuiltinsTest, TheProjectionReadsBackWithItsSecondColumnNegated) {
    const double id = Real("camera_create", {});
    Real("camera_set_proj_mat", {id, Arg(Matrix(Identity()))});
    // Only entry 5 needs changing. The other entries of the second column are zeros, and a
    // negative zero compares equal to zero.
    std::vector<double> flipped = Identity();
    flipped[5] = -1;
    EXPECT_EQ(RealsOf(CallArgs("camera_get_proj_mat", {id})), flipped);

    // Sixteen different values, so a wrong column or a swap of rows and columns shows. Entries 1,
    // 5, 9 and 13 hold 2, 6, 10 and 14 and must read back as -2, -6, -10 and -14.
    std::vector<double> m(16);
    for (int i = 0; i < 16; ++i)
        m[i] = i + 1;
    Real("camera_set_proj_mat", {id, Arg(Matrix(m))});
    std::vector<double> expected = m;
    for (int row = 0; row < 4; ++row)
        expected[row * 4 + 1] = -expected[row * 4 + 1];
    EXPECT_EQ(RealsOf(CallArgs("camera_get_proj_mat", {id})), expected);
    // A new camera counts as 2D, as the next test shows, but it no longer does with this
    // projection.
    EXPECT_FALSE(Camera(id)->Is2D());
}

TEST_F(CameraBuiltinsTest, MatrixArgumentsMustBeArraysOfSixteen) {
    const double id = Real("camera_create", {});
    // Both setters follow the same rules, and their messages differ only in the name in front.
    for (const char* name : {"camera_set_view_mat", "camera_set_proj_mat"}) {
        const std::string n = name;
        EXPECT_EQ(ErrorOfArgs(name, {id, 3}), n + "() - array invalid (has it been created properly?)");
        EXPECT_EQ(ErrorOfArgs(name, {id, "text"}), n + "() - array invalid (has it been created properly?)");
        // One entry too few and one too many: the length must be exactly sixteen, and a longer
        // array is not cut short.
        EXPECT_EQ(ErrorOfArgs(name, {id, Arg(Matrix(std::vector<double>(15, 1.0)))}),
                  n + "() - must be 16 entries in array");
        EXPECT_EQ(ErrorOfArgs(name, {id, Arg(Matrix(std::vector<double>(17, 1.0)))}),
                  n + "() - must be 16 entries in array");
    }
    // Nothing was stored by the refused calls.
    EXPECT_TRUE(Camera(id)->Is2D());
    EXPECT_EQ(Camera(id)->viewMat.m[0], 1.0f);
}

// The three script slots accept a number or a method and refuse a text. Each is checked in turn on
// the same camera: unset, refused, number, method.
TEST_F(CameraBuiltinsTest, ScriptValuesAreCheckedStoredAndReadBack) {
    const double id = Real("camera_create", {});
    struct Script {
        const char* setter;
        const char* getter;
    };
    const Script scripts[] = {{"camera_set_update_script", "camera_get_update_script"},
                              {"camera_set_begin_script", "camera_get_begin_script"},
                              {"camera_set_end_script", "camera_get_end_script"}};
    for (const Script& s : scripts) {
        EXPECT_EQ(Real(s.getter, {id}), -1.0) << s.getter;
        // The separator here is " :: ", unlike the "() - " of the other argument errors.
        EXPECT_EQ(ErrorOfArgs(s.setter, {id, "scr_follow"}), std::string(s.setter) + " :: invalid script reference");
        EXPECT_EQ(Real(s.getter, {id}), -1.0) << "a refused value is not stored";
        Real(s.setter, {id, 4});
        EXPECT_EQ(Real(s.getter, {id}), 4.0);
        // A native function wrapped as a method value. It is never called here; the test only
        // needs an object whose identity can be compared.
        Owned method;
        RValue_MakeMethod(&method.v, [](PLObjectBase*, PLObjectBase*, RValue& r, int, RValue**) -> RValue& { return r; },
                          nullptr);
        // `method` is a named value, so `Arg` copies it and the test keeps its own. Its object
        // pointer can then still be compared after the call.
        Real(s.setter, {id, Arg(method)});
        Owned read = CallArgs(s.getter, {id});
        EXPECT_EQ(read.v.Kind(), VALUE_OBJECT) << s.getter;
        // The getter must give back the very object that was stored, not a new method that behaves
        // alike.
        EXPECT_EQ(read.v.obj, method.v.obj) << s.getter;
    }
    EXPECT_NE(Camera(id)->proxy, nullptr);
}

TEST_F(CameraBuiltinsTest, ActiveAndDefaultCameras) {
    const double first = Real("camera_create", {});
    const double second = Real("camera_create", {});
    EXPECT_EQ(Real("camera_get_active", {}), -1.0);
    EXPECT_EQ(Real("camera_get_default", {}), -1.0);
    Real("camera_apply", {second});
    // Set through the manager, because the family has `camera_get_active` but no built-in that
    // sets the active camera.
    CameraManager().SetActive(static_cast<int32_t>(second));
    EXPECT_EQ(Real("camera_get_active", {}), second);
    // Destroying the active camera must also clear it as the active one, so no stale id is handed
    // out.
    Real("camera_destroy", {second});
    EXPECT_EQ(Real("camera_get_active", {}), -1.0);
    EXPECT_EQ(Camera(second), nullptr);

    // Called through `CallArgs` because this setter gives undefined rather than a real, and `Real`
    // would fail the test.
    Owned none = CallArgs("camera_set_default", {first});
    EXPECT_EQ(none.v.Kind(), VALUE_UNDEFINED) << "no result";
    EXPECT_EQ(Real("camera_get_default", {}), first);
    CallArgs("camera_set_default", {second}); // names no camera now
    // An id that names no camera is ignored, and the earlier default stays.
    EXPECT_EQ(Real("camera_get_default", {}), first);
    Real("camera_destroy", {first});
    EXPECT_EQ(Real("camera_get_default", {}), -1.0) << "the default id names no camera";
}

// ---- Views ---------------------------------------------------------------------------------------

class ViewBuiltinsTest : public CameraBuiltinsTest {
protected:
    // Adds the built-in variables and the room globals to the camera setup. No room is started
    // here, because one of the tests needs there to be none.
    void SetUp() override {
        CameraBuiltinsTest::SetUp();
        BuiltinVariables_InstallFamilies();
        Variable_BuiltIn_Init();
        Room_InitGlobals();
    }
    // Undoes the setup in reverse order: rooms first, then the variables, then the cameras and the
    // table.
    void TearDown() override {
        Room_FreeAll();
        Variable_BuiltIn_FreeAll();
        CameraBuiltinsTest::TearDown();
    }
    // Makes room 0 the only room in the order and starts it, which gives the view built-ins a
    // current room. The data and the order must be in place before the start.
    static void StartRoom() {
        Room_SetData(0, new CRoom);
        Room_SetOrder({0});
        Room_Start(0, false);
    }
};

TEST_F(ViewBuiltinsTest, ViewBuiltinsReadAndWriteTheCurrentRoomsViews) {
    StartRoom();
    struct Row {
        const char* setter;
        const char* getter;
        double value;
        // A pointer to the member, so one loop can check the stored field directly as well as
        // through the getter. Visibility is not among the rows and is checked on its own at the
        // end.
        int32_t RoomView::*field;
    };
    const Row rows[] = {
        {"view_set_camera", "view_get_camera", 4, &RoomView::cameraId},
        {"view_set_xport", "view_get_xport", 16, &RoomView::portX},
        {"view_set_yport", "view_get_yport", 24, &RoomView::portY},
        {"view_set_wport", "view_get_wport", 320, &RoomView::portWidth},
        {"view_set_hport", "view_get_hport", 200, &RoomView::portHeight},
        {"view_set_surface_id", "view_get_surface_id", 3, &RoomView::surfaceId},
    };
    for (const Row& r : rows) {
        CallArgs(r.setter, {5, r.value});
        EXPECT_EQ(Room_GetCurrent()->views[5].*r.field, static_cast<int32_t>(r.value)) << r.setter;
        EXPECT_EQ(Real(r.getter, {5}), r.value) << r.getter;
        // An index outside 0..7 means view 0.
        CallArgs(r.setter, {8, r.value + 1});
        // The value is one higher than the one given to view 5, so the two writes cannot be
        // confused: for `view_set_xport`, view 5 holds 16 and view 0 then holds 17.
        EXPECT_EQ(Room_GetCurrent()->views[0].*r.field, static_cast<int32_t>(r.value + 1)) << r.setter;
        EXPECT_EQ(Real(r.getter, {9}), r.value + 1) << r.getter;
        // Reads fall back to view 0 just as writes do, for an index below the range as well as
        // above it.
        EXPECT_EQ(Real(r.getter, {-1}), r.value + 1) << r.getter;
    }
    // Switched on and then off, so the result does not depend on how the view started out.
    CallArgs("view_set_visible", {2, 1});
    EXPECT_EQ(Real("view_get_visible", {2}), 1.0);
    CallArgs("view_set_visible", {2, 0});
    EXPECT_EQ(Real("view_get_visible", {2}), 0.0);
}

// With no current room a setter raises nothing and a getter gives -1, even for a valid view index
// such as 3. Scripts can thus call these built-ins before a room has started.
TEST_F(ViewBuiltinsTest, WithoutARoomViewBuiltinsTouchNothing) {
    EXPECT_EQ(ErrorOfArgs("view_set_camera", {0, 3}), "<no error>");
    EXPECT_EQ(Real("view_get_camera", {0}), -1.0);
    EXPECT_EQ(Real("view_get_wport", {3}), -1.0);
}

} // namespace
