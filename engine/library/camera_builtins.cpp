/*
 * Puts cameras and the eight views within reach of scripts as built-in functions. Most camera
 * functions pass through CameraArgument, which presets the result to -1, checks the argument count
 * and looks the camera up by id; a small template then does the one read or write that differs
 * between them. Changes to position, size or angle only store the value and set rebuildFromRect,
 * while the matrix functions bring such a camera up to date before they touch a matrix. The view
 * functions use no camera object: they read and write built-in variables found by name. kFunctions
 * ties the script names to the functions, and Camera_RegisterFunctions hands them to the engine.
 */
#include "engine/library/camera_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/world/camera.h"

namespace {

using Builtin = void (*)(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*);

// Sets the result to -1 and gives the camera named by argument 0; null (after a count error, or for an
// id that names no camera) means the built-in does nothing further.
CCamera* CameraArgument(RValue& result, int argc, const RValue* args, int count, const char* name) {
    // Written before any check, so early exits leave -1 in the result. Functions that only change
    // a camera never overwrite it, which means camera_destroy or camera_apply gives -1 on success
    // as well.
    RValue_SetReal(&result, -1.0);
    // The count has to match exactly. Argument 0 is read only after this test, so a call without
    // arguments never reaches args[0].
    if (argc != count) {
        Error_Runtime("%s() - wrong number of arguments", name);
        return nullptr;
    }
    return CameraManager().Find(Arg_GetInt32(args, 0));
}

// ---- Lifetime and the active and default cameras -------------------------------------------------

void F_CameraCreate(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    RValue_SetReal(&result, -1.0);
    if (argc != 0) {
        Error_Runtime("camera_create() - doesn't take any arguments");
        return;
    }
    RValue_SetReal(&result, CameraManager().CreateCamera()->GetID());
}

// Creates a camera from a view rectangle, with up to six optional trailing arguments: angle,
// target, the two speeds and the two borders. It tests for a minimum instead of an exact count, so
// it does its own checking rather than using CameraArgument; arguments past the tenth are ignored.
void F_CameraCreateView(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1.0);
    if (argc < 4) {
        Error_Runtime("camera_create_view() - must have at least 4 arguments");
        return;
    }
    // All the arguments are converted into locals first, so no half-filled camera exists while
    // they are being read.
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const float width = Arg_GetFloat(args, 2), height = Arg_GetFloat(args, 3);
    // Optional arguments are positional, and each one falls back on its own. With six arguments,
    // for example, angle and target come from the script, both speeds become -1 and both borders
    // 0. Giving a border therefore means giving angle, target and speeds too.
    const float angle = argc > 4 ? Arg_GetFloat(args, 4) : 0.0f;
    const int32_t target = argc > 5 ? Arg_GetInt32(args, 5) : -1;
    const float speedX = argc > 6 ? Arg_GetFloat(args, 6) : -1.0f;
    const float speedY = argc > 7 ? Arg_GetFloat(args, 7) : -1.0f;
    const float borderX = argc > 8 ? Arg_GetFloat(args, 8) : 0.0f;
    const float borderY = argc > 9 ? Arg_GetFloat(args, 9) : 0.0f;
    CCamera* camera = CameraManager().CreateCamera();
    camera->viewX = x;
    camera->viewY = y;
    camera->viewWidth = width;
    camera->viewHeight = height;
    camera->viewAngle = angle;
    camera->target = target;
    camera->speedX = speedX;
    camera->speedY = speedY;
    camera->borderX = borderX;
    camera->borderY = borderY;
    // Takes no arguments, so the rectangle, angle and the rest must already be stored in the
    // camera's fields when it is called.
    camera->CentreOnViewPosition();
    RValue_SetReal(&result, camera->GetID());
}

// An id that finds no camera is ignored without an error; only a wrong argument count raises one.
void F_CameraDestroy(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (CCamera* camera = CameraArgument(result, argc, args, 1, "camera_destroy"))
        CameraManager().FreeById(camera->GetID());
}

void F_CameraApply(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (CCamera* camera = CameraArgument(result, argc, args, 1, "camera_apply")) camera->Apply();
}

// Does not look at the argument count, and reports -1 when no camera is active.
void F_CameraGetActive(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    const CCamera* camera = CameraManager().GetActive();
    RValue_SetReal(&result, camera ? camera->GetID() : -1);
}

// The default is kept as an id, not a pointer. Looking it up again on each call means an id that
// no longer finds a camera is reported as -1 instead of as the stale number.
void F_CameraGetDefault(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    const CCamera* camera = CameraManager().Find(Camera_GetDefaultId());
    RValue_SetReal(&result, camera ? camera->GetID() : -1);
}

// An id that finds no camera leaves the previous default in place. The result is not written at
// all, unlike in the functions that go through CameraArgument.
void F_CameraSetDefault(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (const CCamera* camera = CameraManager().Find(Arg_GetInt32(args, 0))) Camera_SetDefaultId(camera->GetID());
}

// ---- Matrices ------------------------------------------------------------------------------------

// Reads the 16 elements of argument 1; false after raising the built-in's error.
bool MatrixArgument(const RValue* args, const char* name, float out[16]) {
    // A value of another kind and an array value with a null pointer both end up as null here and
    // share one error.
    RefDynamicArrayOfRValue* array = args[1].Kind() == VALUE_ARRAY ? args[1].arr : nullptr;
    if (!array) {
        Error_Runtime("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    // Exactly 16 is required, since the loop below fills the caller's fixed array completely;
    // longer arrays are refused, not cut.
    if (Array_GetLength(array) != 16) {
        Error_Runtime("%s() - must be 16 entries in array", name);
        return false;
    }
    // Script numbers are narrowed to float here, so a matrix read back later may differ slightly
    // from the one passed in.
    for (int32_t i = 0; i < 16; ++i)
        out[i] = static_cast<float>(RValue_ToReal(Array_GetItem(array, i)));
    return true;
}

// Shared body of the two matrix setters; the CCamera method to call is a template argument. The
// camera and the whole array are checked before anything changes, so a bad call leaves the camera
// as it was.
template <void (CCamera::*Set)(const float*)>
void SetMatrix(RValue& result, int argc, const RValue* args, const char* name) {
    CCamera* camera = CameraArgument(result, argc, args, 2, name);
    if (!camera) return;
    float m[16];
    if (!MatrixArgument(args, name, m)) return;
    // Runs before the setter so that the script's matrix is the last thing written here.
    if (camera->IsViewFromRect()) camera->CentreOnViewPosition();
    (camera->*Set)(m);
}

void F_CameraSetViewMat(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetMatrix<&CCamera::SetViewMat>(result, argc, args, "camera_set_view_mat");
}

void F_CameraSetProjMat(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetMatrix<&CCamera::SetProjMat>(result, argc, args, "camera_set_proj_mat");
}

// Not a pure read: a camera whose view comes from its rectangle is centred first, which is why the
// pointer is not const.
void F_CameraGetViewMat(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    CCamera* camera = CameraArgument(result, argc, args, 1, "camera_get_view_mat");
    if (!camera) return;
    if (camera->IsViewFromRect()) camera->CentreOnViewPosition();
    float m[16];
    camera->GetViewMat(m);
    // Replaces the -1 set by CameraArgument with an array of the 16 elements.
    Array_SetRealsResult(result, m, 16);
}

// The projection as the GPU receives it: its second column negated.
void F_CameraGetProjMat(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    CCamera* camera = CameraArgument(result, argc, args, 1, "camera_get_proj_mat");
    if (!camera) return;
    if (camera->IsViewFromRect()) camera->CentreOnViewPosition();
    float m[16];
    camera->GetProjMat(m);
    // Flips elements 1, 5, 9 and 13. Only the local copy changes, so calling this repeatedly gives
    // the same answer and the camera's own matrix keeps its signs.
    for (int row = 0; row < 4; ++row)
        m[row * 4 + 1] = -m[row * 4 + 1];
    Array_SetRealsResult(result, m, 16);
}

// ---- Scripts -------------------------------------------------------------------------------------

template <void (CCamera::*Set)(const RValue&)>
void SetScript(RValue& result, int argc, const RValue* args, const char* name) {
    // The script value is passed on as it came, without conversion to a number; what to accept is
    // left to the CCamera setter.
    if (CCamera* camera = CameraArgument(result, argc, args, 2, name)) (camera->*Set)(args[1]);
}

// Shared body of the three script getters; the field to read is a pointer to member fixed at
// compile time. For an unknown camera the result stays -1.
template <RValue CCamera::*Field>
void GetScript(RValue& result, int argc, const RValue* args, const char* name) {
    if (const CCamera* camera = CameraArgument(result, argc, args, 1, name)) {
        RValue copy;
        // The field is duplicated with RValue_Copy, then the old result is freed before being
        // overwritten. The assignment hands the finished copy over, so it must not be freed here
        // as well.
        RValue_Copy(&copy, &(camera->*Field));
        result.Free();
        result = copy;
    }
}

// This wrapper and the five after it give the templates the plain Builtin signature that the
// function table needs. The name string is used only in the argument count error.
void F_CameraSetUpdateScript(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetScript<&CCamera::SetUpdateScript>(r, argc, args, "camera_set_update_script");
}
void F_CameraSetBeginScript(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetScript<&CCamera::SetBeginScript>(r, argc, args, "camera_set_begin_script");
}
void F_CameraSetEndScript(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetScript<&CCamera::SetEndScript>(r, argc, args, "camera_set_end_script");
}
void F_CameraGetUpdateScript(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetScript<&CCamera::updateScript>(r, argc, args, "camera_get_update_script");
}
void F_CameraGetBeginScript(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetScript<&CCamera::beginScript>(r, argc, args, "camera_get_begin_script");
}
void F_CameraGetEndScript(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetScript<&CCamera::endScript>(r, argc, args, "camera_get_end_script");
}

// ---- View rectangle and follow settings ----------------------------------------------------------

// Two float fields from arguments 1 and 2; `rebuild` marks the matrices for rebuilding.
template <float CCamera::*A, float CCamera::*B, bool rebuild>
void SetPair(RValue& result, int argc, const RValue* args, const char* name) {
    CCamera* camera = CameraArgument(result, argc, args, 3, name);
    if (!camera) return;
    // Both values are converted before either is stored, so the camera never holds one new and one
    // old half of a pair.
    const float a = Arg_GetFloat(args, 1), b = Arg_GetFloat(args, 2);
    camera->*A = a;
    camera->*B = b;
    // Only sets a flag, so several changes in a row, such as position and then size, do no matrix
    // work here.
    if (rebuild) camera->rebuildFromRect = true;
}

// Position and size pass true because they alter the view rectangle; speed and border below pass
// false and leave the flag as it is.
void F_CameraSetViewPos(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetPair<&CCamera::viewX, &CCamera::viewY, true>(r, argc, args, "camera_set_view_pos");
}
void F_CameraSetViewSize(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetPair<&CCamera::viewWidth, &CCamera::viewHeight, true>(r, argc, args, "camera_set_view_size");
}
void F_CameraSetViewSpeed(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetPair<&CCamera::speedX, &CCamera::speedY, false>(r, argc, args, "camera_set_view_speed");
}
void F_CameraSetViewBorder(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetPair<&CCamera::borderX, &CCamera::borderY, false>(r, argc, args, "camera_set_view_border");
}

// The angle belongs with the rectangle, so it requests a rebuild just as position and size do.
void F_CameraSetViewAngle(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    CCamera* camera = CameraArgument(result, argc, args, 2, "camera_set_view_angle");
    if (!camera) return;
    camera->viewAngle = Arg_GetFloat(args, 1);
    camera->rebuildFromRect = true;
}

void F_CameraSetViewTarget(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    CCamera* camera = CameraArgument(result, argc, args, 2, "camera_set_view_target");
    if (!camera) return;
    // Stored without checking that the number refers to anything. The value camera_create_view
    // uses when no target is given is -1.
    camera->target = Arg_GetInt32(args, 1);
}

// Shared body of the single-number getters. A stored -1, such as the default speed from
// camera_create_view, looks the same to the script as the -1 for an unknown camera.
template <float CCamera::*Field>
void GetFloat(RValue& result, int argc, const RValue* args, const char* name) {
    if (const CCamera* camera = CameraArgument(result, argc, args, 1, name))
        RValue_SetReal(&result, camera->*Field);
}

// Stamps out one table-ready wrapper per float field, and is undefined again after the last use.
// The target is an integer, so its getter is written by hand below.
#define DOREVU_CAMERA_GETTER(function, field, name)                                                    \
    void function(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {                 \
        GetFloat<&CCamera::field>(r, argc, args, name);                                               \
    }
DOREVU_CAMERA_GETTER(F_CameraGetViewX, viewX, "camera_get_view_x")
DOREVU_CAMERA_GETTER(F_CameraGetViewY, viewY, "camera_get_view_y")
DOREVU_CAMERA_GETTER(F_CameraGetViewWidth, viewWidth, "camera_get_view_width")
DOREVU_CAMERA_GETTER(F_CameraGetViewHeight, viewHeight, "camera_get_view_height")
DOREVU_CAMERA_GETTER(F_CameraGetViewSpeedX, speedX, "camera_get_view_speed_x")
DOREVU_CAMERA_GETTER(F_CameraGetViewSpeedY, speedY, "camera_get_view_speed_y")
DOREVU_CAMERA_GETTER(F_CameraGetViewBorderX, borderX, "camera_get_view_border_x")
DOREVU_CAMERA_GETTER(F_CameraGetViewBorderY, borderY, "camera_get_view_border_y")
DOREVU_CAMERA_GETTER(F_CameraGetViewAngle, viewAngle, "camera_get_view_angle")
#undef DOREVU_CAMERA_GETTER

void F_CameraGetViewTarget(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (const CCamera* camera = CameraArgument(result, argc, args, 1, "camera_get_view_target"))
        RValue_SetReal(&result, camera->target);
}

// ---- Views ---------------------------------------------------------------------------------------

// The view index of argument 0: 0..7, anything else view 0.
int32_t ViewIndex(const RValue* args) {
    const int32_t view = Arg_GetInt32(args, 0);
    return view >= 0 && view < 8 ? view : 0;
}

// Reads one element of a per-view built-in variable, chosen by name at compile time. If the name
// is not found, the result is left untouched.
template <const char* Variable>
void ViewGet(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue* args) {
    const int32_t index = Variable_BuiltIn_Find(Variable);
    if (index < 0) return;
    // Starts as undefined so that the script receives a defined kind of value even if the read
    // stores nothing.
    RValue value = RValue_MakeUndefined();
    Variable_BuiltIn_Get(self, index, ViewIndex(args), &value);
    // The result was not preset in this function, so whatever it held is released before being
    // replaced.
    result.Free();
    result = value;
}

// Counterpart of ViewGet. It writes through the built-in variable, the same route by which ViewGet
// reads, and leaves the result alone.
template <const char* Variable>
void ViewSet(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* args) {
    const int32_t index = Variable_BuiltIn_Find(Variable);
    if (index < 0) return;
    const int32_t view = ViewIndex(args);
    // The value is always turned into a real, so camera ids, visibility flags and surface ids are
    // all handed over as numbers.
    const RValue value = RValue_MakeReal(Arg_GetReal(args, 1));
    Variable_BuiltIn_Set(self, index, view, &value);
}

// These names are arrays because a string literal cannot be a template argument. They must be
// declared before kFunctions, where ViewGet and ViewSet are instantiated with them.
constexpr char kViewCamera[] = "view_camera";
constexpr char kViewVisible[] = "view_visible";
constexpr char kViewXPort[] = "view_xport";
constexpr char kViewYPort[] = "view_yport";
constexpr char kViewWPort[] = "view_wport";
constexpr char kViewHPort[] = "view_hport";
constexpr char kViewSurfaceId[] = "view_surface_id";

struct Entry {
    const char* name;
    Builtin function;
    int32_t count;
};

// A new built-in becomes visible to scripts only through a row here. Where a function checks its
// own argument count, the number in the row must agree with that check; for camera_create_view the
// 4 is the minimum, not the full ten.
constexpr Entry kFunctions[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", ViewGet<kViewCamera>, 1},
    {"view_get_visible", ViewGet<kViewVisible>, 1},
    {"view_get_xport", ViewGet<kViewXPort>, 1},
    {"view_get_yport", ViewGet<kViewYPort>, 1},
    {"view_get_wport", ViewGet<kViewWPort>, 1},
    {"view_get_hport", ViewGet<kViewHPort>, 1},
    {"view_get_surface_id", ViewGet<kViewSurfaceId>, 1},
    {"view_set_camera", ViewSet<kViewCamera>, 2},
    {"view_set_visible", ViewSet<kViewVisible>, 2},
    {"view_set_xport", ViewSet<kViewXPort>, 2},
    {"view_set_yport", ViewSet<kViewYPort>, 2},
    {"view_set_wport", ViewSet<kViewWPort>, 2},
    {"view_set_hport", ViewSet<kViewHPort>, 2},
    {"view_set_surface_id", ViewSet<kViewSurfaceId>, 2},
};

} // namespace

// Adds the rows in table order. The names are string literals, so the pointers handed over stay
// valid for the whole run of the program.
void Camera_RegisterFunctions() {
    for (const Entry& e : kFunctions)
        Code_Function_Add(e.name, e.function, e.count);
}
