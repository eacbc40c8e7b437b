// The current room's eight legacy backgrounds and eight views as global built-in variables
// (background_* and view_*), indexed 0 to 7: any other index, and no index, reads and writes slot 0.
// Without a current room the getters give -1 and the setters store nothing; a setter of the view's
// room rectangle, port or angle still marks the view bounds stale.
//
// view_current reads the view the draw pass is drawing (through the reader it installs).
//
// First form: background_width and background_height read 0 until background resources (tile sets)
// exist; the render pipeline completes them.
//
// Main thread only.
#pragma once

#include <cstdint>

// What view_current reads: the view the draw pass draws (installed by the draw pass).
void RoomView_SetCurrentViewReader(int32_t (*reader)());

// Registers background_color ... view_camera in their fixed order (Variable_Game_Register calls it
// after room_persistent).
void Variable_RoomView_Register();
