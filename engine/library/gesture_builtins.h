// The gesture built-ins: setters and getters of the touch-gesture thresholds
// (engine/input/gestures.h). Times are given in seconds and kept in microseconds (truncated toward
// zero), distances in inches, the flick speed in inches per second, angles in degrees; tap counting is
// a boolean. The setters check no range and return undefined; the getters return reals (tap counting
// as 1 or 0).
//
// Main thread only.
#pragma once

// Registers, in this order: gesture_drag_time, gesture_drag_distance, gesture_flick_speed,
// gesture_double_tap_time, gesture_double_tap_distance, gesture_pinch_distance,
// gesture_pinch_angle_towards, gesture_pinch_angle_away, gesture_rotate_time, gesture_rotate_angle,
// gesture_tap_count (one argument each), then their gesture_get_* getters in the same order (none).
// The interaction family calls it as its last step, in version-2 mode only.
void Gesture_RegisterFunctions();
