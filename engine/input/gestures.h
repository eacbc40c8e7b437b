// The touch-gesture recogniser: turns the button-1 state and window position of mouse and touch
// devices 0..9 into gesture events (event type 13): tap, double tap, drag start, dragging, drag end and
// flick for one touch; pinch start, pinch in, pinch out, pinch end, rotate start, rotating and rotate end
// for two.
//
// Once per frame, at the start of the mouse events, Gesture_Update samples every touching device into a
// touch track, advances every running recogniser, queues their events, performs the events, drops the
// finished recognisers and starts new ones for new touches and for pairs of touches that begin to pinch
// or rotate. It does nothing unless the game runs in version-2 mode.
//
// What lies above the input layer (the views, the GUI transform, the event-data maps, the instances that
// receive the events, the screen DPI) is reached through the host, which start-up installs
// (engine/app/gesture_hookup.h). Without a host: 96 DPI, room and GUI positions equal window positions,
// no views, no maps (index -1) and nobody receives the events.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// ---- Settings ---------------------------------------------------------------------------------------
// The thresholds, read by the recognisers and set by the gesture built-ins. Times in microseconds,
// distances in inches, speeds in inches per second, angles in degrees.
struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f;
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;
    float pinchAngleAway = 45.0f;
    float oppositeAngle = 45.0f;
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    bool tapCount = true;
};
GestureSettings& Gesture_Settings();

// ---- Events -----------------------------------------------------------------------------------------
inline constexpr int32_t kEventGesture = 13;

enum GestureKind : int32_t {
    kGestureTap = 0,
    kGestureDoubleTap = 1,
    kGestureDragStart = 2,
    kGestureDragging = 3,
    kGestureDragEnd = 4,
    kGestureFlick = 5,
    kGesturePinchStart = 6,
    kGesturePinchIn = 7,
    kGesturePinchOut = 8,
    kGesturePinchEnd = 9,
    kGestureRotateStart = 10,
    kGestureRotating = 11,
    kGestureRotateEnd = 12,
};

// The event subtype of a kind: the kind itself (local) or 64 + kind (global); -1 for a kind outside
// 0..12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);

// One queued event: its kind, its event-data map (-1 when none) and the ids of the instances that get
// the local event. Events live until the start of the next gesture step, which destroys their maps.
struct GestureEvent {
    int32_t kind = -1;
    int32_t map = -1;
    std::vector<int32_t> instances;
};
const std::vector<GestureEvent>& Gesture_QueuedEvents();

// ---- Host -------------------------------------------------------------------------------------------
struct GestureMapPair {
    const char* key;
    double value;
};

struct GestureHost {
    double (*dpiX)() = nullptr;
    double (*dpiY)() = nullptr;
    // The highest view whose port holds the window point, -1 for none.
    int (*viewAtPoint)(int wx, int wy) = nullptr;
    // Window point to room point through one view / through the views.
    void (*toRoom)(int view, int wx, int wy, int& rx, int& ry) = nullptr;
    void (*toRoomViaViews)(int wx, int wy, int& rx, int& ry) = nullptr;
    // Window point to GUI point.
    void (*toGui)(float wx, float wy, float& gx, float& gy) = nullptr;
    // A new event-data map holding the pairs in order (returns its index); a real added to it; its end.
    int32_t (*createMap)(int32_t count, const GestureMapPair* pairs) = nullptr;
    void (*addReal)(int32_t map, const char* key, double value) = nullptr;
    void (*destroyMap)(int32_t map) = nullptr;
    // The instances at a room point whose objects handle gesture subtype `subtype`: appended to ids
    // (in append mode ids that the array already holds are skipped; in replace mode ids is empty).
    void (*collect)(int32_t subtype, int rx, int ry, std::vector<int32_t>& ids, bool append) = nullptr;
    // Performs one event: the local event on its instances, then the global event on every instance
    // whose object handles it, with `map` as the event data meanwhile.
    void (*perform)(const GestureEvent& event) = nullptr;
};
void Gesture_SetHost(const GestureHost& host);

// The clock in microseconds (null restores Timing_Time).
void Gesture_SetClock(int64_t (*clock)());

// ---- The gesture step --------------------------------------------------------------------------------
void Gesture_Update();
// Performs the queued events in queue order.
void Gesture_DispatchEvents();
// At shutdown: every recogniser, touch track and queued event (with its map) is deleted.
void Gesture_Shutdown();
// Everything back to its start: the lists empty, the id counters 0 and the settings at their defaults.
void Gesture_Reset();

// The length in inches of a pixel offset, by the DPI read at the start of the current gesture step.
float Gesture_DistanceInches(float dx, float dy);

// What runs, for inspection: the touch tracks (device, released) and the recognisers (kind, state).
struct GestureTrackInfo {
    int32_t device;
    int32_t id;
    bool released;
};
struct GestureRecogniserInfo {
    int32_t id;
    int32_t kind; // 0 unclassified, 1 tap, 2 double tap, 3 drag, 4 pinch, 5 rotate
    int32_t state;
};
std::vector<GestureTrackInfo> Gesture_Tracks();
std::vector<GestureRecogniserInfo> Gesture_Recognisers();
