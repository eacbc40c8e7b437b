// The current room's eight legacy backgrounds and eight views as global built-in variables
// (background_* and view_*), indexed 0 to 7: any other index, and no index, reads and writes slot 0.
// Without a current room the getters give -1 and the setters store nothing; a setter of the view's
// room rectangle, port or angle still marks the view bounds stale.
//
// view_current reads the view the draw pass is drawing (through the reader it installs).
//
// background_width and background_height read the size of the background resource (tile set,
// engine/render/background_table.h) the record's index names, and 0 when it names none or there is no
// current room.
//
// Main thread only.
#pragma once

#include <cstdint>

// What view_current reads: the view the draw pass draws (installed by the draw pass).
void RoomView_SetCurrentViewReader(int32_t (*reader)());

// Registers background_color ... view_camera in their fixed order (Variable_Game_Register calls it
// after room_persistent).
void Variable_RoomView_Register();
