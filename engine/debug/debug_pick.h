// Picking the instance under the mouse for the debugger while the game is paused: a press of the
// left mouse button picks the first instance of the current room's active list, from its head, that
// is neither marked deleted nor deactivated and whose shape holds the point (precise collision test);
// the link answers the picked id to its request 15 (-1 when the press hit nothing).
//
// The button's state and the press position are those of the window's messages (the live touch
// point 0, which the left button writes), so a press is seen while no frame runs.
//
// Main thread only.
#pragma once

#include <cstdint>

// Window pixels to room coordinates (the view mapping of the application layer).
using PickRoomMapping = void (*)(int wx, int wy, int& rx, int& ry);

// The id of the first instance at the room point, as above; -1 when none.
int32_t Debug_InstanceAt(float x, float y);
// When the left button's state changed since the last call and it is now down, the picked instance
// becomes the instance under the press (Debugger_SetPickedInstance).
void Debug_PickInstance(PickRoomMapping toRoom);
// Forgets the button state seen last (a new game or test starts with the button seen up).
void Debug_ResetPick();
