// The camera and view built-ins: camera_* address a camera of the camera manager by id (an id that
// names no camera makes a built-in do nothing and return -1, without an error); view_* read and write
// a few settings of the current room's views through the built-in variables of the same names.
//
// Start-up registers them early, before the game data is read, so they exist in every mode.
//
// Main thread only.
#pragma once

// Appends the camera and view built-ins to the built-in table in their fixed order.
void Camera_RegisterFunctions();
