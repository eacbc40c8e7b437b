/*
 * Keeps cameras with their view and projection matrices, moves them after a followed instance,
 * hands the applied one to the graphics state and stores them in saved games. The manager owns the
 * records in a table where a camera's id is its slot; the active camera and the view-camera
 * entries only borrow pointers, so freeing a record must clear them. The matrix setters refresh
 * everything derived from a matrix, while a pending rectangle change waits in rebuildFromRect
 * until the matrices are next needed. Script values that are methods stay reachable for the
 * collector through a proxy object.
 */
#include "engine/world/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/code/game_header.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/number_conversion.h"
#include "engine/core/object_container.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/invocation.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/textured_quads.h"
#include "engine/platform/window_sources.h"
#include "engine/storage/buffer_numbers.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/event_context.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_state.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// A camera target below this is taken as an object index, and one from here upward as an instance
// id.
constexpr int32_t kFirstInstanceId = 100000;

// Kept as an id and not as a pointer: the view-camera table looks it up again at each rebuild, and
// -1 finds nothing.
int32_t g_defaultCameraId = -1;

void Identity(Matrix4& m) { Matrix_Identity(m.m); }
void Zero(Matrix4& m) { std::memset(m.m, 0, sizeof m.m); }

// p x m for (x, y, z, 1), without the division by w.
void TransformPoint(const float m[16], float x, float y, float z, float out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
}

// Nearest whole number (halves away from zero); a degenerate camera's NaN gives INT32_MIN, not UB.
int32_t RoundToInt(float value) { return Real_TruncateToInt32(std::round(static_cast<double>(value))); }

float Length(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    const float squared = dx * dx + dy * dy + dz * dz;
    // A NaN fails this comparison too, so the result is then 0 and the caller's test for a
    // positive height also covers a degenerate matrix.
    return squared > 0.0f ? std::sqrt(squared) : 0.0f;
}

// The flip applied to a camera's projection before it reaches the GPU: y negated in clip space.
void FlipProjection(const float projection[16], float out[16]) {
    float flip[16];
    Matrix_Identity(flip);
    // Points are row vectors here, so the left matrix of a product acts first. Multiplying by this
    // one on the right changes y after the projection and leaves x, z and w as they are.
    flip[5] = -static_cast<float>(kRenderTargetVerticalSign);
    Matrix_Multiply(out, projection, flip);
}

bool IsMethodValue(const RValue& value) {
    return value.Kind() == VALUE_OBJECT && value.obj && value.obj->objectType == OBJECT_TYPE_METHOD;
}

// Restores the event object after a camera script, also when the script raises.
class EventObjectScope {
public:
    explicit EventObjectScope(int32_t object) : m_saved(g_CurrentObjectIndex) { g_CurrentObjectIndex = object; }
    ~EventObjectScope() { g_CurrentObjectIndex = m_saved; }
    // A copy would put the saved index back a second time, perhaps over a newer one.
    EventObjectScope(const EventObjectScope&) = delete;
    EventObjectScope& operator=(const EventObjectScope&) = delete;

private:
    int m_saved;
};

// The instance a camera follows: for an object index the first of its instances neither marked
// deleted nor deactivated, for an instance id that instance under the same test.
CInstance* FollowedInstance(int32_t target) {
    // Either flag is enough to pass an instance over. If the first of three instances is
    // deactivated, the camera follows the second.
    constexpr uint32_t kSkip = kInstanceFlagDeleted | kInstanceFlagDeactivated;
    if (target < kFirstInstanceId) {
        const int32_t count = Object_InstanceCount(target);
        for (int32_t i = 0; i < count; ++i) {
            auto* instance = dynamic_cast<CInstance*>(Object_InstanceAt(target, i));
            if (instance && !(instance->flags & kSkip)) return instance;
        }
        return nullptr;
    }
    auto* instance = dynamic_cast<CInstance*>(CInstance_Find(target));
    return instance && !(instance->flags & kSkip) ? instance : nullptr;
}

// One axis of the follow step: the new view start for a target at t.
float FollowAxis(float t, float start, float size, float border, float speed, const CRoom* room, int32_t roomSize) {
    // Example: start 100, size 320, border 50 and target 400. The far edge is 420 and 400 + 50
    // passes it, so n = 400 + 50 - 320 = 130. With speed 10 the view gets only to 110 in this
    // step; a negative speed lets it go to 130 at once, and speed 0 holds the axis still.
    float n;
    // When the two borders meet or overlap there is no free zone between them, so the target is
    // simply centred.
    if (2.0f * border >= size) n = t - size / 2.0f;
    else if (start > t - border) n = t - border;
    else if (t + border > start + size) n = t + border - size;
    else n = start;
    // The far edge is applied after the near one and therefore wins in a room smaller than the
    // view: with size 320 and a room of 200, n becomes -120.
    n = std::max(0.0f, n);
    if (room && size + n > static_cast<float>(roomSize)) n = static_cast<float>(roomSize) - size;
    if (speed >= 0.0f) {
        // The limit comes after the room bounds, so a view that lies outside the room returns at
        // this speed and does not jump. Only one of the two tests can change n, since the first
        // leaves it no greater than start.
        if (start > n && start - n > speed) n = start - speed;
        if (n > start && n - start > speed) n = start + speed;
    }
    return n;
}

// Whether textured-quad tiling draws one quad: in version-2 mode while the active camera is not 2D.
bool TiledFallback() {
    if (!GameHeader_IsVersionTwoMode()) return false;
    const CCamera* camera = CameraManager().GetActive();
    return camera && !camera->Is2D();
}

// The window's view mapping reads cameras through this.
const WindowCamera* FindWindowCamera(int id) {
    // One record serves every call, so the matrices behind the returned pointer last only until
    // the next successful lookup.
    static WindowCamera s_camera;
    CCamera* camera = CameraManager().Find(id);
    if (!camera) return nullptr;
    // While the flag is set the matrices lag behind the rectangle, so they are rebuilt before
    // being copied.
    if (camera->IsViewFromRect()) camera->CentreOnViewPosition();
    camera->GetViewProjMat(s_camera.viewProjection);
    camera->GetInvViewProjMat(s_camera.inverseViewProjection);
    return &s_camera;
}

// Initialising this constant installs both hooks as a side effect, before any call to this code.
// The manager is built on its first use, so a hook that is called early still finds one.
[[maybe_unused]] const bool s_hooksInstalled = (TPE_SetTiledFallbackQuery(TiledFallback),
                                               g_WindowSources.findCamera = FindWindowCamera, true);

} // namespace

// ---- Camera_GCProxy ----------------------------------------------------------------------------------

Camera_GCProxy::Camera_GCProxy(CCamera* owner) : PLObjectBase(0, VALUE_UNSET), camera(owner) {
    // Registering and adding to the container go together: CCamera::Free takes the proxy out again
    // and leaves the object itself to the collector.
    GC_RegisterNewObject(this);
    objectType = OBJECT_TYPE_CONTAINER;
    ObjectContainer_Add(this);
}

Camera_GCProxy::~Camera_GCProxy() = default;

bool Camera_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
    const bool marked = PLObjectBase::Mark(bitmap, bitCount);
    // The camera is a plain record that the collector does not visit, so its scripts are reported
    // here. The pointer is null once the camera has been freed, and then there is nothing to
    // report.
    if (marked && camera) {
        GC_QueueValue(&camera->beginScript);
        GC_QueueValue(&camera->endScript);
        GC_QueueValue(&camera->updateScript);
    }
    return marked;
}

// Releases the proxy's own slots only. The script values belong to the camera record, which frees
// them itself.
void Camera_GCProxy::Free(bool keepMap) {
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}

void Camera_GCProxy::FreeOnThread(bool keepMap, void* deferList) {
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}

// ---- CCamera -----------------------------------------------------------------------------------------

void Camera_Init(CCamera* c) {
    // Meant for a new record: the proxy and the script values are overwritten without being
    // released, so running this on a camera in use would lose them.
    c->proxy = nullptr;
    Identity(c->projMat);
    Identity(c->viewMat);
    // The combined matrix and its inverse stay all zero until SetViewMat or SetProjMat derives
    // them.
    Zero(c->viewProjMat);
    Identity(c->invProjMat);
    Identity(c->invViewMat);
    Zero(c->invViewProjMat);
    c->viewX = c->viewY = c->viewWidth = c->viewHeight = 0.0f;
    c->speedX = c->speedY = c->borderX = c->borderY = 0.0f;
    c->viewAngle = 0.0f;
    c->target = -1;
    c->id = -1;
    // The number -1 stands for no script; RunScript returns false for it.
    c->beginScript = RValue_MakeReal(-1.0);
    c->endScript = RValue_MakeReal(-1.0);
    c->updateScript = RValue_MakeReal(-1.0);
    c->is2D = true;
    c->rebuildFromRect = false;
    c->forRoomInstance = false;
    c->keepWithRoom = false;
}

namespace {

void DeriveMatrices(CCamera* c) {
    // The view acts first and the projection second. The inverse is then taken in place on a copy.
    Matrix_Multiply(c->viewProjMat.m, c->viewMat.m, c->projMat.m);
    c->invViewProjMat = c->viewProjMat;
    Matrix_Invert(c->invViewProjMat.m);
    // The entries tested below are those that would mix the axes: p[11] lets z reach w, p[4] and
    // p[8] bring y and z into x, p[1] and p[9] bring x and z into y, and p[2], p[6], v[2] and v[6]
    // bring x and y into z. The view's x and y terms are not tested, so a camera turned about the
    // z axis still counts as 2D.
    const float* p = c->projMat.m;
    const float* v = c->viewMat.m;
    // A NaN compares unequal to 0 and so counts as not 0.
    c->is2D = p[11] == 0.0f && p[4] == 0.0f && p[8] == 0.0f && p[1] == 0.0f && p[9] == 0.0f && p[2] == 0.0f &&
              p[6] == 0.0f && v[2] == 0.0f && v[6] == 0.0f;
}

// The up vector of the set-ups: the view angle turned into radians with its sign inverted.
void UpVector(float angle, float up[3]) {
    // Angle 0 gives (0, 1, 0), and 90 gives about (-1, 0, 0).
    const double a = static_cast<double>(angle) * -0.017453292;
    up[0] = static_cast<float>(std::sin(a));
    up[1] = static_cast<float>(std::cos(a));
    up[2] = 0.0f;
}

} // namespace

// Refreshes the view's inverse and then the matrices that depend on both halves. A direct write to
// viewMat would leave Apply, the window mapping and the view regions working with old values.
void CCamera::SetViewMat(const float m[16]) {
    std::memcpy(viewMat.m, m, sizeof viewMat.m);
    invViewMat = viewMat;
    Matrix_Invert(invViewMat.m);
    DeriveMatrices(this);
}

void CCamera::SetProjMat(const float m[16]) {
    std::memcpy(projMat.m, m, sizeof projMat.m);
    invProjMat = projMat;
    Matrix_Invert(invProjMat.m);
    DeriveMatrices(this);
}

void CCamera::SetupOrthographic(float cx, float cy) {
    float up[3];
    UpVector(viewAngle, up);
    // With the eye at z -16000 and a depth range of 0 to 32000, world z from -16000 to 16000 is in
    // view.
    const float eye[3] = {cx, cy, -16000.0f};
    const float at[3] = {cx, cy, 0.0f};
    float view[16], projection[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildOrtho(projection, viewWidth, viewHeight, 0.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
    // The new matrices settle a pending rebuild; a flag left set would replace them at the next
    // use.
    rebuildFromRect = false;
}

void CCamera::SetupPerspective(float cx, float cy) {
    float up[3];
    UpVector(viewAngle, up);
    // The eye stands back by the view width, and the projection is 1 wide at distance 1. A view
    // 640 wide is therefore seen from z -640, where the plane z = 0 shows 640 units across. The
    // height ratio needs a width other than 0.
    const float eye[3] = {cx, cy, -viewWidth};
    const float at[3] = {cx, cy, 0.0f};
    float view[16], projection[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildPerspective(projection, 1.0f, -(viewHeight / viewWidth), 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
    rebuildFromRect = false;
}

// Keeps the type of projection the camera has now and recomputes both matrices from the rectangle
// and angle, so matrices set by hand are replaced. Either set-up clears rebuildFromRect.
void CCamera::CentreOnViewPosition() {
    const float cx = viewX + viewWidth * 0.5f;
    const float cy = viewY + viewHeight * 0.5f;
    if (IsPerspective()) SetupPerspective(cx, cy);
    else SetupOrthographic(cx, cy);
}

void CCamera::Apply() {
    // Has to come first, because the area and the matrices sent below are all read from the
    // camera's matrices.
    if (rebuildFromRect) CentreOnViewPosition();
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f, angle = 0.0f;
    // A perspective camera has no single rectangle in the world, so the area is the whole room, or
    // 1 by 1 without a room.
    if (IsPerspective()) {
        if (const CRoom* room = Room_GetCurrent()) {
            width = static_cast<float>(room->width);
            height = static_cast<float>(room->height);
        }
    } else {
        // Takes the midpoints of the four clip-space edges back into the world; the distances
        // between opposite ones are the view's size, which also holds for a turned view. For an
        // unturned camera 320 wide and centred at x 160, right is at 320 and left at 0, so width
        // is 320 and x is 160 - 160 = 0.
        const float* m = invViewProjMat.m;
        float right[3], left[3], top[3], bottom[3];
        TransformPoint(m, 1.0f, 0.0f, 0.0f, right);
        TransformPoint(m, -1.0f, 0.0f, 0.0f, left);
        TransformPoint(m, 0.0f, 1.0f, 0.0f, top);
        TransformPoint(m, 0.0f, -1.0f, 0.0f, bottom);
        width = Length(right, left);
        height = Length(top, bottom);
        x = invViewMat.m[12] - width / 2.0f;
        y = invViewMat.m[13] - height / 2.0f;
        // A degenerate camera (no height) has no direction: it reports angle 0 rather than a NaN.
        float ux = 0.0f, uy = 1.0f;
        if (height > 0.0f) {
            ux = (top[0] - bottom[0]) / height;
            uy = (top[1] - bottom[1]) / height;
        }
        // Rounding can carry uy just past 1, where acos would give a NaN, hence the clamp. acos
        // covers only half a turn, so the sign of ux selects the other half: a direction of (-1,
        // 0) gives a quarter turn, taken from the full turn as 270 degrees.
        float radians = std::acos(std::clamp(uy, -1.0f, 1.0f));
        if (ux < 0.0f) radians = kTwoPi - radians;
        angle = radians / kTwoPi * 360.0f;
    }
    // The view area and its clip bounds (the matrices it builds are replaced by the camera's below).
    Graphics_SetViewArea(x, y, width, height, angle);
    float projection[16];
    // Only this copy is flipped. projMat itself stays as set, in step with the stored inverses.
    FlipProjection(projMat.m, projection);
    Matrix_SetAll(nullptr, viewMat.m, projection);
    Graphics_InvalidateViewBounds();
}

void CCamera::UpdateFollow() {
    // An update script replaces the built-in follow step. RunScript also returns true for a method
    // that had no instance to run on, and the step is then skipped as well.
    if (!RunScript(updateScript) && target >= 0) {
        if (CInstance* instance = FollowedInstance(target)) {
            if (instance->flags & kInstanceFlagBoundsStale) Instance_ComputeBoundingBox(instance, true);
            // The target's position is rounded down to whole units: 10.7 is followed as 10, and
            // -0.5 as -1.
            const float tx = std::floor(instance->x);
            const float ty = std::floor(instance->y);
            const CRoom* room = Room_GetCurrent();
            const float nx = FollowAxis(tx, viewX, viewWidth, borderX, speedX, room, room ? room->width : 0);
            const float ny = FollowAxis(ty, viewY, viewHeight, borderY, speedY, room, room ? room->height : 0);
            viewX = nx;
            viewY = ny;
            const float cx = nx + viewWidth / 2.0f, cy = ny + viewHeight / 2.0f;
            if (IsPerspective()) SetupPerspective(cx, cy);
            else SetupOrthographic(cx, cy);
        }
    }
    // Picks up a rectangle that was left pending, for example when nothing was followed; after a
    // follow step the flag is already clear.
    if (rebuildFromRect) CentreOnViewPosition();
}

bool CCamera::RunScript(const RValue& value) {
    const uint32_t kind = value.Kind();
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return false;
    // The script sees the camera's id as the current object index, and the scope puts the old one
    // back on each way out.
    EventObjectScope scope(id);
    CInstance* instance = CameraManager().GetScriptInstance();
    RValue result = RValue_MakeUndefined();
    if (IsMethodValue(value)) {
        // A method needs an instance to run on; without one nothing runs.
        if (instance) Method_TryCall(instance, &result, &value, 0, nullptr);
    } else {
        const int32_t index = RValue_ToInt32(&value);
        if (index == -1) return false;
        // The prototype object model runs the script on the global object, the other on the
        // manager's script instance. That instance is null until PrepareForRoom has made it, and
        // then nothing runs although the result is still true.
        PLObjectBase* self = GameHeader_IsPrototypeObjectModel() ? Variable_GetGlobalObject() : instance;
        if (self) Script_RunByIndex(index, self, self, 0, &result, nullptr);
    }
    RValue_FreeToUndefined(&result);
    return true;
}

bool Camera_CheckScriptRef(const RValue& value, const char* builtin) {
    // Numbers pass by kind alone, with no test that such a script exists; an object passes only if
    // it is a method.
    const uint32_t k = value.Kind();
    if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || IsMethodValue(value))
        return true;
    Error_Runtime("%s :: invalid script reference", builtin);
    return false;
}

namespace {

void StoreScript(CCamera* camera, RValue* field, const RValue& value, const char* builtin) {
    if (!Camera_CheckScriptRef(value, builtin)) return;
    // Numbers need no tracing by the collector, so the proxy is made only when the first method is
    // stored. The check above has already ruled out other objects.
    if (value.Kind() == VALUE_OBJECT && !camera->proxy) camera->proxy = new Camera_GCProxy(camera);
    RValue copy;
    if (camera->proxy) {
        GCRootScope root(camera->proxy);
        RValue_Copy(&copy, &value);
    } else {
        RValue_Copy(&copy, &value);
    }
    // The old value goes only after the copy is complete, because the new value may be this very
    // field or share its object.
    field->Free();
    *field = copy;
}

} // namespace

void CCamera::SetBeginScript(const RValue& value) { StoreScript(this, &beginScript, value, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue& value) { StoreScript(this, &endScript, value, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue& value) {
    StoreScript(this, &updateScript, value, "camera_set_update_script");
}

void CCamera::GetProjMat(float out[16]) const { std::memcpy(out, projMat.m, sizeof projMat.m); }
void CCamera::GetViewMat(float out[16]) const { std::memcpy(out, viewMat.m, sizeof viewMat.m); }
void CCamera::GetViewProjMat(float out[16]) const { std::memcpy(out, viewProjMat.m, sizeof viewProjMat.m); }
void CCamera::GetInvViewProjMat(float out[16]) const {
    std::memcpy(out, invViewProjMat.m, sizeof invViewProjMat.m);
}

// Takes over the matrices, the rectangle and the angle. The id, the scripts with their proxy and
// the follow settings remain the camera's own.
void CCamera::CopyFrom(const CCamera& other) {
    projMat = other.projMat;
    viewMat = other.viewMat;
    viewProjMat = other.viewProjMat;
    invProjMat = other.invProjMat;
    invViewMat = other.invViewMat;
    invViewProjMat = other.invViewProjMat;
    viewX = other.viewX;
    viewY = other.viewY;
    viewWidth = other.viewWidth;
    viewHeight = other.viewHeight;
    viewAngle = other.viewAngle;
}

void CCamera::Free() {
    if (proxy) {
        // The proxy can outlive the camera until the collector reclaims it, so its pointer back is
        // cleared before the record goes. Deleting the record is left to the caller.
        proxy->camera = nullptr;
        ObjectRegistry_Remove(proxy);
        proxy = nullptr;
    }
    RValue_FreeToUndefined(&beginScript);
    RValue_FreeToUndefined(&endScript);
    RValue_FreeToUndefined(&updateScript);
}

// ---- Saved games -------------------------------------------------------------------------------------

namespace {

// A number read, or 0 when the read fails.
bool ReadNumber(IBuffer* buffer, int32_t type, double* value) {
    bool read = false;
    const double n = Buffer_ReadNumber(buffer, type, &read);
    *value = read ? n : 0.0;
    return read;
}

bool ReadInt(IBuffer* buffer, int32_t* value) {
    double d = 0.0;
    const bool read = ReadNumber(buffer, eBuffer_S32, &d);
    *value = Real_TruncateToInt32(d);
    return read;
}

bool ReadFloat(IBuffer* buffer, float* value) {
    double d = 0.0;
    const bool read = ReadNumber(buffer, eBuffer_F32, &d);
    *value = static_cast<float>(d);
    return read;
}

// The script index a saved game keeps: numbers as themselves, anything else (a method) as none.
int32_t SavedScriptIndex(const RValue& value) {
    const uint32_t k = value.Kind();
    if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL) return RValue_ToInt32(&value);
    return -1;
}

} // namespace

// The order and types here must match ReadSave field by field, since the record carries no tags or
// length. The two room flags are not written, so a loaded camera has them false from Camera_Init.
void CCamera::WriteSave(IBuffer* buffer) const {
    Buffer_WriteNumber(buffer, eBuffer_S32, id);
    // Six matrices of 16 numbers make 96 f32 fields, row after row as they lie in memory.
    for (const Matrix4* m : {&projMat, &viewMat, &viewProjMat, &invProjMat, &invViewMat, &invViewProjMat})
        for (float e : m->m)
            Buffer_WriteNumber(buffer, eBuffer_F32, e);
    for (float f : {viewX, viewY, viewWidth, viewHeight, speedX, speedY, borderX, borderY, viewAngle})
        Buffer_WriteNumber(buffer, eBuffer_F32, f);
    Buffer_WriteNumber(buffer, eBuffer_S32, target);
    for (const RValue* script : {&beginScript, &endScript, &updateScript})
        Buffer_WriteNumber(buffer, eBuffer_S32, SavedScriptIndex(*script));
    Buffer_WriteNumber(buffer, eBuffer_S32, is2D ? 1 : 0);
    Buffer_WriteNumber(buffer, eBuffer_S32, rebuildFromRect ? 1 : 0);
}

bool CCamera::ReadSave(IBuffer* buffer) {
    // Once ok is false, the short-circuit stops all further reads. The record is then only partly
    // filled, and the manager drops it.
    bool ok = ReadInt(buffer, &id);
    for (Matrix4* m : {&projMat, &viewMat, &viewProjMat, &invProjMat, &invViewMat, &invViewProjMat})
        for (float& e : m->m)
            ok = ok && ReadFloat(buffer, &e);
    for (float* f : {&viewX, &viewY, &viewWidth, &viewHeight, &speedX, &speedY, &borderX, &borderY, &viewAngle})
        ok = ok && ReadFloat(buffer, f);
    ok = ok && ReadInt(buffer, &target);
    for (RValue* script : {&beginScript, &endScript, &updateScript}) {
        // Stays -1, meaning no script, when an earlier field has already failed and this read is
        // skipped.
        double index = -1.0;
        ok = ok && ReadNumber(buffer, eBuffer_S32, &index);
        RValue_FreeToUndefined(script);
        *script = RValue_MakeReal(index);
    }
    double flag = 0.0;
    ok = ok && ReadNumber(buffer, eBuffer_S32, &flag);
    is2D = flag > 0.5;
    flag = 0.0;
    ok = ok && ReadNumber(buffer, eBuffer_S32, &flag);
    rebuildFromRect = flag > 0.5;
    return ok;
}

void CCameraManager::WriteSave(IBuffer* buffer) {
    // Empty slots are written too, each as a lone 0, so that a record's position in the data gives
    // its slot when it is read.
    Buffer_WriteNumber(buffer, eBuffer_S32, GetCapacity());
    for (const CCamera* camera : cameras) {
        Buffer_WriteNumber(buffer, eBuffer_S32, camera ? 1 : 0);
        if (camera) camera->WriteSave(buffer);
    }
}

bool CCameraManager::ReadSave(IBuffer* buffer) {
    // The cameras in use are freed before the data is looked at, so an unreadable count leaves
    // none behind.
    for (int32_t slot = 0; slot < GetCapacity(); ++slot)
        if (cameras[slot]) FreeById(cameras[slot]->GetID());
    int32_t count = 0;
    if (!ReadInt(buffer, &count)) return true;
    // Up to the end of the data at most, whatever the count says.
    for (int32_t slot = 0; slot < count; ++slot) {
        double present = 0.0;
        if (!ReadNumber(buffer, eBuffer_S32, &present)) break;
        if (!(present > 0.5)) continue;
        auto* camera = new CCamera;
        Camera_Init(camera);
        const bool read = camera->ReadSave(buffer);
        // A camera's id is its slot: a record naming another slot is dropped, so that an id from
        // the data never sizes the table.
        if (read && camera->id == slot) {
            Add(camera, camera->id);
            continue;
        }
        // A record for the wrong slot was still read to its end, so the loop can go on with the
        // next one. After a failed read the position is no longer reliable, and loading stops.
        camera->Free();
        delete camera;
        if (!read) break;
    }
    return true;
}

// ---- CCameraManager ----------------------------------------------------------------------------------

CCameraManager::CCameraManager() : cameras(1, nullptr) {}

CCameraManager::~CCameraManager() {
    // Process exit: the records go with the manager; the collector is gone by then.
    for (CCamera*& camera : cameras) {
        delete camera;
        camera = nullptr;
    }
}

CCameraManager& CameraManager() {
    static CCameraManager s_manager;
    return s_manager;
}

int32_t Camera_GetDefaultId() { return g_defaultCameraId; }
void Camera_SetDefaultId(int32_t id) { g_defaultCameraId = id; }

void CCameraManager::StoreInFreeSlot(CCamera* camera) {
    const int32_t size = GetCapacity();
    // Slots below firstSearchIndex are passed over even when they are empty.
    for (int32_t slot = std::max(0, firstSearchIndex); slot < size; ++slot) {
        if (!cameras[slot]) {
            cameras[slot] = camera;
            camera->id = slot;
            lastHitIndex = slot;
            return;
        }
    }
    // Doubling works only from a size of at least 1, which the constructor and Reset both provide.
    // A full table of 1 grows to 2, and the camera gets slot 1.
    cameras.resize(static_cast<size_t>(size) * 2, nullptr);
    cameras[size] = camera;
    camera->id = size;
    lastHitIndex = size;
}

void Camera_CreateDefault() {
    CCamera* camera = CameraManager().CreateCamera();
    Camera_SetDefaultId(camera ? camera->GetID() : -1);
}

CCamera* CCameraManager::CreateCamera() {
    auto* camera = new CCamera;
    Camera_Init(camera);
    StoreInFreeSlot(camera);
    return camera;
}

// Files the camera under the given id and takes ownership of it; a negative id means the first
// free slot.
void CCameraManager::Add(CCamera* camera, int32_t id) {
    if (!camera) return;
    if (id < 0) {
        StoreInFreeSlot(camera);
        return;
    }
    if (id >= GetCapacity()) {
        // At capacity 2, id 5 is beyond the doubled size of 4, so the table grows to 5 + 16 = 21.
        // The sum is made in 64 bits so that a large id cannot overflow.
        int64_t grown = static_cast<int64_t>(GetCapacity()) * 2;
        if (grown <= id) grown = static_cast<int64_t>(id) + 16;
        cameras.resize(static_cast<size_t>(grown), nullptr);
    }
    // Another camera in the slot is freed first. Adding a camera again to the slot it already has
    // must not free it, hence the second test.
    if (cameras[id] && cameras[id] != camera) FreeById(id);
    camera->id = id;
    cameras[id] = camera;
}

int32_t CCameraManager::FindIndex(int32_t id) {
    if (id == -1) return -1;
    const int32_t size = GetCapacity();
    // Repeated lookups of one camera end here. The remembered slot is checked again each time,
    // because its camera may have been freed or replaced since.
    if (lastHitIndex >= 0 && lastHitIndex < size && cameras[lastHitIndex] && cameras[lastHitIndex]->id == id)
        return lastHitIndex;
    for (int32_t slot = 0; slot < size; ++slot) {
        if (cameras[slot] && cameras[slot]->id == id) {
            lastHitIndex = slot;
            return slot;
        }
    }
    return -1;
}

CCamera* CCameraManager::Find(int32_t id) {
    const int32_t size = GetCapacity();
    if (lastHitIndex >= 0 && lastHitIndex < size && cameras[lastHitIndex] && cameras[lastHitIndex]->id == id)
        return cameras[lastHitIndex];
    // The view cameras are tried before the whole table is scanned. This relies on the entries
    // being null or alive, which FreeSlot ensures.
    for (CCamera* camera : viewCameras)
        if (camera && camera->id == id) return camera;
    if (id == -1) return nullptr;
    const int32_t slot = FindIndex(id);
    return slot >= 0 ? cameras[slot] : nullptr;
}

void CCameraManager::FreeSlot(int32_t slot) {
    // The slot must hold a camera; this is not checked here. Every borrowed pointer is cleared
    // before the record is deleted.
    CCamera* camera = cameras[slot];
    if (camera == activeCamera) activeCamera = nullptr;
    // The view-camera table is rebuilt below only with a current room: never leave it pointing at
    // the freed record.
    for (CCamera*& entry : viewCameras)
        if (entry == camera) entry = nullptr;
    camera->Free();
    delete camera;
    cameras[slot] = nullptr;
    if (lastHitIndex == slot) lastHitIndex = -1;
}

void CCameraManager::FreeById(int32_t id) {
    const int32_t slot = FindIndex(id);
    if (slot < 0) return;
    FreeSlot(slot);
    // The entries are looked up again by id, so the views of the current room show at once that
    // the camera is gone.
    RebuildViewCameras();
}

void CCameraManager::FreeAll() {
    for (CCamera*& camera : cameras) {
        if (!camera) continue;
        camera->Free();
        delete camera;
        camera = nullptr;
    }
    for (CCamera*& entry : viewCameras)
        entry = nullptr;
    activeCamera = nullptr;
    scriptInstance = nullptr;
    lastHitIndex = -1;
}

void CCameraManager::Reset() {
    // Must come before the assignment, which drops the pointers without freeing what they point
    // to.
    FreeAll();
    cameras.assign(1, nullptr);
    firstSearchIndex = 0;
    g_defaultCameraId = -1;
}

CCamera* CCameraManager::SetActive(int32_t id) {
    // An unknown id leaves no camera active instead of keeping the last one.
    activeCamera = Find(id);
    return activeCamera;
}

CCamera* CCameraManager::GetViewCamera(int32_t entry) const {
    return entry >= 0 && entry < 9 ? viewCameras[entry] : nullptr;
}

void CCameraManager::RebuildViewCameras() {
    const CRoom* room = Room_GetCurrent();
    if (!room) return;
    const int32_t defaultSlot = FindIndex(g_defaultCameraId);
    // Entry 0 is the default camera, and view v of the room is at entry 1 + v. An id that is not
    // found gives a null entry.
    viewCameras[0] = defaultSlot >= 0 ? cameras[defaultSlot] : nullptr;
    for (int v = 0; v < kRoomSlots; ++v) {
        const int32_t slot = FindIndex(room->views[v].cameraId);
        viewCameras[1 + v] = slot >= 0 ? cameras[slot] : nullptr;
    }
}

void CCameraManager::PrepareForRoom() {
    // The instance is made once and used again until FreeRoomCameras lets it go.
    if (!scriptInstance) {
        scriptInstance = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
        ObjectContainer_Add(scriptInstance);
    }
    RebuildViewCameras();
}

void CCameraManager::FreeRoomCameras() {
    if (scriptInstance) {
        // Out of the object registry the collector reclaims it.
        ObjectRegistry_Remove(scriptInstance);
        scriptInstance = nullptr;
    }
    for (int32_t slot = std::max(0, firstSearchIndex); slot < GetCapacity(); ++slot) {
        CCamera* camera = cameras[slot];
        // Frees clones, which CloneCamera marks as belonging to the room, unless they are to be
        // kept. Freeing empties a slot without moving the others, so the loop index stays valid.
        if (camera && camera->forRoomInstance && !camera->keepWithRoom) FreeById(camera->id);
    }
    // Comes after the loop because each FreeById can fill the entries again from the current room.
    for (CCamera*& entry : viewCameras)
        entry = nullptr;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
    CCamera* source = Find(id);
    if (!source) return nullptr;
    // May enlarge the table, but that holds pointers, so source stays valid.
    CCamera* camera = CreateCamera();
    camera->viewX = source->viewX;
    camera->viewY = source->viewY;
    camera->viewWidth = source->viewWidth;
    camera->viewHeight = source->viewHeight;
    camera->speedX = source->speedX;
    camera->speedY = source->speedY;
    camera->borderX = source->borderX;
    camera->borderY = source->borderY;
    camera->viewAngle = source->viewAngle;
    camera->target = source->target;
    // The setters give the clone its own copy of each script and, for a method, its own proxy; a
    // plain assignment would leave the collector unaware of the clone's reference.
    camera->SetBeginScript(source->beginScript);
    camera->SetEndScript(source->endScript);
    camera->SetUpdateScript(source->updateScript);
    // Copies the source's matrices instead of building them from the rectangle, so matrices set by
    // hand carry over. The setters work out the inverses and the 2D state anew.
    camera->SetViewMat(source->viewMat.m);
    camera->SetProjMat(source->projMat.m);
    camera->forRoomInstance = true;
    camera->keepWithRoom = source->keepWithRoom;
    return camera;
}

CCamera* CCameraManager::CreateFromView(const RoomView* view) {
    if (!view) return nullptr;
    CCamera* camera = CreateCamera();
    camera->viewX = view->viewX;
    camera->viewY = view->viewY;
    camera->viewWidth = view->viewWidth;
    camera->viewHeight = view->viewHeight;
    camera->speedX = static_cast<float>(view->hspeed);
    camera->speedY = static_cast<float>(view->vspeed);
    camera->borderX = static_cast<float>(view->borderH);
    camera->borderY = static_cast<float>(view->borderV);
    camera->viewAngle = 0.0f;
    camera->target = view->object;
    // The set-up takes the centre and not the corner: a view at x 100 and 320 wide is centred on
    // 260. The room flag stays false here, so FreeRoomCameras leaves this camera alone.
    camera->SetupOrthographic(camera->viewX + camera->viewWidth * 0.5f, camera->viewY + camera->viewHeight * 0.5f);
    return camera;
}

// ---- View regions ------------------------------------------------------------------------------------

bool Camera_ViewRegion(int32_t view, InstanceBox* region) {
    *region = InstanceBox{};
    const CRoom* room = Room_GetCurrent();
    // The region has already been reset, so a false result comes with a default box and not with
    // old values.
    if (!room || view < 0 || view >= kRoomSlots) return false;
    CCamera* camera = CameraManager().Find(room->views[view].cameraId);
    if (!camera) return false;
    if (camera->IsViewFromRect()) camera->CentreOnViewPosition();
    const float* m = camera->invViewProjMat.m;
    float left = 0, top = 0, right = 0, bottom = 0;
    // Takes the corners of clip space at z 0 back into the world and encloses them in an upright
    // box, so a turned view gives a box larger than itself. A 100 by 100 view centred on the
    // origin and turned by 45 degrees has corners about 70.7 out, which round to edges at -71 and
    // 71.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        float p[4];
        for (int c = 0; c < 4; ++c)
            p[c] = corners[i][0] * m[c] + corners[i][1] * m[4 + c] + m[12 + c];
        // A perspective projection needs the division by w; where w is 0 the undivided value is
        // used.
        const float x = p[3] != 0.0f ? p[0] / p[3] : p[0];
        const float y = p[3] != 0.0f ? p[1] / p[3] : p[1];
        // The first corner sets all four edges. Starting from the zeros above would stretch the
        // box to the origin, so a view from 500 to 820 would begin at 0.
        left = i == 0 ? x : std::min(left, x);
        right = i == 0 ? x : std::max(right, x);
        top = i == 0 ? y : std::min(top, y);
        bottom = i == 0 ? y : std::max(bottom, y);
    }
    region->left = RoundToInt(left);
    region->top = RoundToInt(top);
    region->right = RoundToInt(right);
    region->bottom = RoundToInt(bottom);
    return true;
}
