// Clearing the input state.
//
// Clears the frame-side state of engine/input/input_state.h; the message side comes with the input
// devices.
#pragma once

// Clears all keyboard, mouse, wheel and typed-text input state (message side and frame side).
void IO_Clear();
