// The frame-side keyboard and mouse state that built-ins and built-in variables read and write: keys
// held, pressed and released this frame, the key map, the held and last keys, the last character, the
// typed-text buffer, the mouse buttons of devices 0 to 9 and the wheel.
//
// First form: nothing feeds it from window messages yet; the input devices complete it (the message
// side, the per-frame update, recording and playback). Until then it is plain state that built-ins,
// built-in variables and tests set.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kInputKeyCount = 256;
inline constexpr int kInputMouseDevices = 10;
inline constexpr int kKeyboardStringLimit = 1024; // code points kept in the typed-text buffer

// Keys 0 to 255 (virtual key codes): held in the current frame; went down / up in the current frame.
// Keys outside 0..255 are never held, pressed or released.
bool IO_KeyHeld(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
// Sets one key's state for the current frame (keys outside 0..255 are ignored).
void IO_SetKeyState(int key, bool held, bool pressed, bool released);
// Clears one key's state.
void IO_ClearKeyboard(int key);

// The key map: a key mapped to another reads as that one. Unmapped keys map to themselves.
int IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int mapped);
void IO_UnsetKeyMap();

// The held key and the last key pressed; values outside 0..255 are ignored by the setters.
int IO_GetKeyboardKey();
void IO_SetKeyboardKey(int key);
int IO_GetKeyboardLastKey();
void IO_SetKeyboardLastKey(int key);
// The last typed character as a code point.
uint32_t IO_GetKeyboardLastChar();
void IO_SetKeyboardLastChar(uint32_t code);
// The typed-text buffer as UTF-8; the setter decodes at most kKeyboardStringLimit code points, null
// empties it.
const std::string& IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);

// Mouse buttons of devices 0 to 9 (1 left, 2 right, 3 middle; 0 none). The setters store 0 to 3 for
// devices 0 to 9 and ignore other values.
int IO_GetMouseButton(int device);
void IO_SetMouseButton(int button, int device);
int IO_GetMouseLastButton(int device);
void IO_SetMouseLastButton(int button, int device);
// Button (1 to 3) of a device held / went down / went up this frame.
bool IO_MouseButtonHeld(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
void IO_SetMouseButtonState(int button, int device, bool held, bool pressed, bool released);
// Clears one button's state of a device.
void IO_ClearMouse(int button, int device);

// The wheel moved up / down this frame (device 0).
bool IO_WheelUp(int device);
bool IO_WheelDown(int device);
void IO_SetWheel(bool up, bool down);

// Clears every key, button, wheel, held and last value and the typed-text buffer (IO_Clear).
void IO_ResetState();
