// The fingers of touch screens as mouse and touch devices.
//
// While SDL turns touches into mouse events (its "SDL_TOUCH_MOUSE_EVENTS" hint, on by default), the
// first finger to touch while no finger drives the mouse is mouse device 0: SDL's mouse events carry it
// and its finger events are left alone. Every other finger takes the lowest free touch device 1..9 from
// its touch to its release and goes to the sink (in client pixels: SDL's window-relative 0..1 position
// times the client size); a finger that finds no free device is ignored. Touches that SDL makes from
// the mouse itself are ignored.
//
// Main thread only.
#pragma once

#include <cstdint>

union SDL_Event;

struct TouchDeviceSink {
    void (*down)(int device, int x, int y);
    void (*move)(int device, int x, int y);
    void (*up)(int device, int x, int y);
};
// Where the touch devices go (the input layer installs it; nothing happens without one).
void TouchFingers_SetSink(const TouchDeviceSink& sink);

// One SDL_FINGERDOWN, SDL_FINGERMOTION or SDL_FINGERUP event of the main window, whose client area is
// width x height. mouseTakesFirst: whether SDL turns touches into mouse events.
void TouchFingers_Handle(const SDL_Event& event, int width, int height, bool mouseTakesFirst);

// The device a finger drives: 0..9, or -1 when it drives none.
int TouchFingers_DeviceOf(int64_t touchId, int64_t fingerId);
// Every finger forgotten (no device taken).
void TouchFingers_Reset();
