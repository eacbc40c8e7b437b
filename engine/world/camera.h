// Cameras and the camera manager (version-2 mode).
//
// A camera (CCamera) holds a view rectangle in room units, an angle, follow settings (target, borders,
// speeds) and three optional scripts (begin, end, update), together with its view and projection
// matrices and the matrices derived from them. The camera manager (one global, CameraManager())
// owns every camera and addresses it by id: a camera's id is always the index of the slot holding it.
// It also keeps the active camera, the room's view cameras (entry 0 the default camera, entries 1-8
// views 0-7) and the instance that camera scripts run on.
//
// Matrices: 16 floats row by row, as engine/gpu/matrices.h lays them out. Applying a camera hands view
// and projection to the GPU with the projection's second column negated (y flipped in clip space);
// the stored projection keeps the unflipped matrix.
//
// Main thread only. A Camera_GCProxy may be freed on the collector thread; it touches only itself.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"

class CInstance;
class CCamera;
struct RoomView;
class IBuffer;
struct InstanceBox;

struct Matrix4 {
    float m[16];
};

// Keeps a camera's method-valued scripts alive for the collector; made when a method is first stored
// in one of the camera's script fields and kept until the camera is freed.
class Camera_GCProxy : public PLObjectBase {
public:
    explicit Camera_GCProxy(CCamera* owner);
    ~Camera_GCProxy() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;
    CCamera* camera;
};

class CCamera {
public:
    Camera_GCProxy* proxy = nullptr;
    Matrix4 projMat{};       // projection
    Matrix4 viewMat{};       // view
    Matrix4 viewProjMat{};   // viewMat x projMat
    Matrix4 invProjMat{};    // inverse of projMat
    Matrix4 invViewMat{};    // inverse of viewMat; elements 12 and 13 are the camera position
    Matrix4 invViewProjMat{}; // inverse of viewProjMat
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float speedX = 0, speedY = 0; // follow speed limit per step; negative: no limit
    float borderX = 0, borderY = 0;
    float viewAngle = 0; // degrees
    int32_t target = -1; // object index (0..99999) or instance id (100000 and up); negative: none
    int32_t id = -1;     // slot in the manager's table
    RValue beginScript{{-1.0}, 0, VALUE_REAL};
    RValue endScript{{-1.0}, 0, VALUE_REAL};
    RValue updateScript{{-1.0}, 0, VALUE_REAL};
    bool is2D = true;
    bool rebuildFromRect = false; // matrices must be rebuilt from the view rectangle before use
    bool forRoomInstance = false; // cloned for the running room
    bool keepWithRoom = false;    // belongs to a persistent room

    // Stores a matrix and recomputes the derived ones and is2D.
    void SetViewMat(const float m[16]);
    void SetProjMat(const float m[16]);
    // Rebuild view and projection from the view size and angle, centred on (cx, cy); clear
    // rebuildFromRect.
    void SetupOrthographic(float cx, float cy);
    void SetupPerspective(float cx, float cy);
    // Centre of the view rectangle, with the set-up of the camera's kind (perspective when projMat
    // element 11 is not 0).
    void CentreOnViewPosition();
    // Makes the camera's matrices current and sets the view area and clip bounds from them.
    void Apply();
    // The follow step: the update script, or moving the view after the followed instance.
    void UpdateFollow();
    // Runs a script value with the camera's id as the event object; false when the value names none.
    bool RunScript(const RValue& value);
    bool RunBeginScript() { return RunScript(beginScript); }
    bool RunEndScript() { return RunScript(endScript); }
    // Validate (raising "<builtin> :: invalid script reference") and store a script value.
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    void SetUpdateScript(const RValue& value);

    int32_t GetID() const { return id; }
    float GetViewX() const { return viewX; }
    float GetViewY() const { return viewY; }
    float GetViewWidth() const { return viewWidth; }
    float GetViewHeight() const { return viewHeight; }
    float GetViewAngle() const { return viewAngle; }
    void SetViewX(float v) { viewX = v; }
    void SetViewY(float v) { viewY = v; }
    void SetViewWidth(float v) { viewWidth = v; }
    void SetViewHeight(float v) { viewHeight = v; }
    void SetViewAngle(float v) { viewAngle = v; }
    void GetProjMat(float out[16]) const;
    void GetViewMat(float out[16]) const;
    void GetViewProjMat(float out[16]) const;
    void GetInvViewProjMat(float out[16]) const;
    bool Is2D() const { return is2D; }
    bool IsViewFromRect() const { return rebuildFromRect; }
    bool IsPerspective() const { return projMat.m[11] != 0.0f; }

    // Copies the six matrices and the view rectangle and angle; nothing else.
    void CopyFrom(const CCamera& other);
    // Detaches the proxy and releases the script values (they become undefined).
    void Free();

    // One camera's saved-game record: id, the six matrices, the rectangle and follow settings, the
    // target, the three scripts as script indices (-1 for none and for a method) and the two flags.
    void WriteSave(IBuffer* buffer) const;
    // False when the data ends before the record does.
    bool ReadSave(IBuffer* buffer);
};

// Sets a camera's initial values.
void Camera_Init(CCamera* camera);
// Validates a script value for a camera script field: reals, int32, int64, bools and methods pass;
// anything else raises "<builtin> :: invalid script reference". False when refused.
bool Camera_CheckScriptRef(const RValue& value, const char* builtin);

class CCameraManager {
public:
    CCameraManager();
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    CCamera* CreateCamera();
    // Stores an existing camera in a free slot (id -1) or under the given id (an occupied slot is
    // freed first). Nothing for no camera.
    void Add(CCamera* camera, int32_t id);
    CCamera* Find(int32_t id);
    int32_t FindIndex(int32_t id);
    void FreeById(int32_t id);
    void FreeAll();
    void FreeRoomCameras();
    CCamera* GetActive() const { return activeCamera; }
    CCamera* SetActive(int32_t id);
    void RebuildViewCameras();
    void PrepareForRoom();
    CCamera* CloneCamera(int32_t id);
    CCamera* CreateFromView(const RoomView* view);
    // The saved-game section: the table size, then per slot whether it holds a camera and that
    // camera's record. Reading frees every camera first and stores each record under its id; it ends
    // at the end of the data, and a record whose id is not its slot is dropped. Reading gives true.
    void WriteSave(IBuffer* buffer);
    bool ReadSave(IBuffer* buffer);

    // The view camera of entry 0..8 (0 the default camera, 1 + v view v); null outside.
    CCamera* GetViewCamera(int32_t entry) const;
    CInstance* GetScriptInstance() const { return scriptInstance; }
    int32_t GetCapacity() const { return static_cast<int32_t>(cameras.size()); }
    int32_t GetFirstSearchIndex() const { return firstSearchIndex; }
    void SetFirstSearchIndex(int32_t index) { firstSearchIndex = index; }
    int32_t GetLastHitIndex() const { return lastHitIndex; }
    // Frees every camera and returns the table to its start state (one empty slot, default id -1).
    void Reset();

private:
    void StoreInFreeSlot(CCamera* camera);
    void FreeSlot(int32_t slot);

    CCamera* activeCamera = nullptr;
    CInstance* scriptInstance = nullptr;
    std::vector<CCamera*> cameras; // indexed by id; its size is the table's capacity
    CCamera* viewCameras[9] = {};
    int32_t firstSearchIndex = 0;
    int32_t lastHitIndex = -1;
};

CCameraManager& CameraManager();

// The default camera's id (-1 at start).
int32_t Camera_GetDefaultId();
void Camera_SetDefaultId(int32_t id);
// Chunk pass of version-2 game data: a new camera becomes the default camera.
void Camera_CreateDefault();

// The region view 0..7 of the current room shows through its camera: the bounding box of the
// camera's visible area, rounded to whole units (a camera that follows its view rectangle is brought
// up to date first). False, with the empty region, when there is no room or the view has no camera;
// a camera's region counts as rotated.
bool Camera_ViewRegion(int32_t view, InstanceBox* region);
