/*
 * Keeps a table of ten devices, each held by one finger (touch id and finger id together) from its
 * touch to its release, and passes the events of devices 1 to 9 to the installed sink.
 * TouchFingers_Handle finds the finger's device, takes one on a new touch, frees it on release and
 * then calls the sink.
 */
#include "engine/platform/touch_fingers.h"

#include <SDL.h>

#include <cmath>

namespace {

constexpr int kDevices = 10;

struct Finger {
    bool used = false;
    int64_t touchId = 0;
    int64_t fingerId = 0;
};

Finger g_Devices[kDevices];
TouchDeviceSink g_Sink{};
bool g_HasSink = false;

int Find(int64_t touchId, int64_t fingerId) {
    for (int d = 0; d < kDevices; ++d)
        if (g_Devices[d].used && g_Devices[d].touchId == touchId && g_Devices[d].fingerId == fingerId) return d;
    return -1;
}

int Take(int64_t touchId, int64_t fingerId, bool mouseTakesFirst) {
    // Slot 0 is open only while it is free and touches drive the mouse. With one finger on it, the
    // next gets device 1.
    const int first = mouseTakesFirst && !g_Devices[0].used ? 0 : 1;
    for (int d = first; d < kDevices; ++d) {
        if (g_Devices[d].used) continue;
        g_Devices[d] = Finger{true, touchId, fingerId};
        return d;
    }
    return -1;
}

// SDL's window-relative coordinate (0..1) in client pixels; a value that is no number gives 0.
int ToPixels(float relative, int size) {
    const double pixels = std::floor(static_cast<double>(relative) * size);
    // Comparisons with NaN are false, so the negated test catches it too; the bounds also keep the
    // cast within int.
    if (!(pixels > -1e9 && pixels < 1e9)) return 0;
    return static_cast<int>(pixels);
}

} // namespace

void TouchFingers_SetSink(const TouchDeviceSink& sink) {
    g_Sink = sink;
    // The sink counts only when all three functions are given, so the calls below need no null
    // checks.
    g_HasSink = sink.down && sink.move && sink.up;
}

void TouchFingers_Handle(const SDL_Event& event, int width, int height, bool mouseTakesFirst) {
    if (event.type != SDL_FINGERDOWN && event.type != SDL_FINGERMOTION && event.type != SDL_FINGERUP) return;
    const SDL_TouchFingerEvent& f = event.tfinger;
    if (f.touchId == SDL_MOUSE_TOUCHID) return;
    int device = Find(f.touchId, f.fingerId);
    // A second touch event for a finger already in the table keeps its device instead of taking
    // another.
    if (event.type == SDL_FINGERDOWN && device < 0) device = Take(f.touchId, f.fingerId, mouseTakesFirst);
    if (device < 0) return;
    // Freed before the return below, so device 0 and fingers without a sink are released too;
    // `device` still holds the number for the up call.
    if (event.type == SDL_FINGERUP) g_Devices[device] = Finger{};
    // Device 0 is carried by SDL's mouse events.
    if (device == 0 || !g_HasSink) return;
    const int x = ToPixels(f.x, width), y = ToPixels(f.y, height);
    switch (event.type) {
    case SDL_FINGERDOWN: g_Sink.down(device, x, y); break;
    case SDL_FINGERMOTION: g_Sink.move(device, x, y); break;
    default: g_Sink.up(device, x, y); break;
    }
}

int TouchFingers_DeviceOf(int64_t touchId, int64_t fingerId) {
    return Find(touchId, fingerId);
}

void TouchFingers_Reset() {
    for (Finger& f : g_Devices) f = Finger{};
}
