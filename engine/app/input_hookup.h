// Connects the window's message side and its keyboard and cursor polls to the input state, and the
// mouse events to the mouse's room position.
#pragma once

// Called once at start-up, before the input layer starts.
void Input_ConnectWindow();
