// Connects the window's message side and its keyboard and cursor polls to the input state.
#pragma once

// Called once at start-up, before the input layer starts.
void Input_ConnectWindow();
