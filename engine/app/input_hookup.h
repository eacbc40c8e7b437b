// Connects the window's message side and its keyboard and cursor polls to the input state, and the
// mouse events to the mouse's room position, and the touch gestures to their host
// (engine/app/gesture_hookup.h).
#pragma once

// Called once at start-up, before the input layer starts.
void Input_ConnectWindow();
