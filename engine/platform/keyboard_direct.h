// The keyboard as it is at this moment, and key events made by the game itself, for the built-ins that
// reach past the frame's input state.
//
// Keys are Windows virtual-key codes (translated by key_codes.h). The state is SDL's, read after a pump
// of the event queue. Synthetic keys are events posted to our own window's queue only: no other
// program sees them, and the game sees them through the window's key handling at the next pump, like
// real keys. NumLock is this process's own: setting it changes what the game reads and sends the game
// a NumLock press and release, but changes nothing on the desktop (the keyboard's lamp and other
// programs keep theirs).
//
// Main thread only.
#pragma once

// Whether the key is down now: a key of 0..255 (the mouse buttons 1 left, 2 right, 4 middle, 5 and 6
// the side buttons) after a pump; false for other codes and for codes no key reports.
bool Keyboard_IsDownNow(int key);

// The NumLock state, and setting it: when it changes, a NumLock press and release are posted.
bool Keyboard_NumLockOn();
void Keyboard_SetNumLock(bool on);

// Posts a key press or release of the key whose code is the low byte of `key` to the main window's
// queue; nothing for a code no key reports, or without an event queue.
void Keyboard_PostKey(int key, bool down);
