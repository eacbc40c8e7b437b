// The mouse-button queries of mouse and touch devices (0 to 9).
//
// They read the button state of engine/input/input_state.h.
#pragma once

struct RValue;

// result becomes the real 1 or 0 for `device`: button 1 to 3 held / pressed this frame / released
// this frame; button 0 (no button) is true when no button is, -1 (any button) when any is.
void IO_CheckMouseButton(RValue& result, int button, int device);
void IO_CheckMouseButtonPressed(RValue& result, int button, int device);
void IO_CheckMouseButtonReleased(RValue& result, int button, int device);
