// Clearing the input state.
//
// First form: there is no keyboard or mouse state yet, so there is nothing to clear; the input
// subsystem completes it.
#pragma once

// Clears all keyboard, mouse, wheel and typed-text input state (message side and frame side).
void IO_Clear();
