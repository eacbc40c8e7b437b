// Connects the touch-gesture recogniser (engine/input/gestures.h) to what lies above the input layer:
// the screen DPI, the views and the GUI transform, the event-data maps (ds_maps), and the instances
// that receive gesture events.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct GestureEvent;

// Installs the host. Called once at start-up with the window's input connections.
void Gesture_ConnectHost();

// The instances at a room point whose objects handle gesture subtype `subtype` (those neither deleted
// nor deactivated, made before this pass, whose collision shape holds the point precisely), appended to
// ids; in append mode an id the array held before the call is skipped.
void Gesture_CollectInstances(int32_t subtype, int rx, int ry, std::vector<int32_t>& ids, bool append);
// Performs one gesture event: the local subtype on the event's instances whose objects handle it, then
// the global subtype on every instance whose object handles that; event_data names the event's map
// meanwhile and -1 afterwards.
void Gesture_PerformEvent(const GestureEvent& event);
