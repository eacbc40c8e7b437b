// The keyboard and mouse state, kept twice. The message side is written by the window's key,
// character, mouse and wheel handlers between frames; the frame side is what built-ins, built-in
// variables and input events read. Once per frame IO_CopyMessageState moves the message side into the
// frame side, so a key that goes down and up between two frames is still seen: that frame sees it
// pressed and released, and not held. A mouse button pressed and released between two frames is seen
// released only.
//
// Keys are virtual-key codes 0..255 after the key map; mouse buttons 1 left, 2 right, 3 middle; mouse
// devices 0..9: the window feeds device 0 (the mouse) and the fingers of touch screens beyond the
// first feed devices 1..9 (button 1 only). Indices out of range give false, 0 or no change.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kInputKeyCount = 256;
inline constexpr int kInputMouseDevices = 10;
inline constexpr int kInputMouseButtons = 3;
inline constexpr int kKeyboardStringLimit = 1024; // code points kept in the typed-text buffer
inline constexpr int kTouchPointCount = 128;

// The frame side, field for field in the order of a recorded input frame.
struct InputFrameState {
    int32_t lastChar = 0;
    uint32_t text[kKeyboardStringLimit + 1] = {}; // 0-terminated code points
    int32_t lastKey = 0;
    int32_t currentKey = 0;
    uint8_t held[kInputKeyCount] = {};
    uint8_t released[kInputKeyCount] = {};
    uint8_t pressed[kInputKeyCount] = {};
    int32_t mouseLastButton[kInputMouseDevices] = {};
    int32_t mouseButton[kInputMouseDevices] = {};
    uint8_t mouseHeld[kInputMouseDevices * kInputMouseButtons] = {}; // device * 3 + button - 1
    uint8_t mouseReleased[kInputMouseDevices * kInputMouseButtons] = {};
    uint8_t mousePressed[kInputMouseDevices * kInputMouseButtons] = {};
    uint8_t wheelUp[kInputMouseDevices] = {};
    uint8_t wheelDown[kInputMouseDevices] = {};
    int32_t cursorX = 0, cursorY = 0;           // screen coordinates
    int32_t windowMouseX = 0, windowMouseY = 0; // client coordinates of device 0
};

// A touch point: bit 31 of state is set while it is down.
struct TouchPoint {
    uint32_t state = 0;
    int32_t x = 0, y = 0;
};

InputFrameState& IO_FrameState();
// The per-device mouse positions (client coordinates), set by the transfer.
int32_t IO_DeviceMouseX(int device);
int32_t IO_DeviceMouseY(int device);
// The live touch block (written by the left mouse button into entry 0) and the snapshot of it that the
// frame reads; IO_SnapshotTouch copies the one into the other, IO_ClearTouchSnapshot empties it.
// IO_ClearLiveTouch empties the live block: every launch's start-up does, so that a touch held when the
// last launch ended is not read as down by the next one.
const TouchPoint* IO_LiveTouchPoints();
const TouchPoint* IO_TouchSnapshot();
TouchPoint* IO_TouchSnapshotPoints(); // the same, for the virtual keys, which take what they read
void IO_SnapshotTouch();
void IO_ClearTouchSnapshot();
void IO_ClearLiveTouch();

// ---- The message side (the window's handlers) ---------------------------------------------------------
// Key down (repeat: the key was already down; an auto-repeat never marks a press) and key up, by
// virtual-key code before the key map. The key up of a press no frame has read yet takes effect at the
// transfer after the one that reads the press.
void IO_OnKeyDown(int key, bool repeat);
void IO_OnKeyUp(int key);
// A typed character: recorded as the last character; stored in the text when 32 or above; 8 deletes
// the last code point. The text stops growing at kKeyboardStringLimit code points.
void IO_OnCharacter(uint32_t code);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseMove(int x, int y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// Touch devices 1..9 (fingers beyond the one that drives the mouse): down, moved and up at a client
// position. While down, the device's button 1 is held. Other devices are ignored.
void IO_OnTouchDown(int device, int x, int y);
void IO_OnTouchMove(int device, int x, int y);
void IO_OnTouchUp(int device, int x, int y);
// The window gained or lost the focus: held keys and mouse device 0 are forgotten, without releases.
void IO_OnActivation();
// The transfer at the start of a frame (the input update calls it). The first one seeds the message
// side from the frame side.
void IO_CopyMessageState();
// What the transfer polls: whether a side-specific shift key (160 left, 161 right) is down now, and the
// cursor's screen position. The window layer installs both at start-up; without it no shift key is
// down and the cursor position is left as it is.
void IO_SetShiftPoll(bool (*poll)(int key));
void IO_SetCursorPoll(void (*poll)(int32_t* x, int32_t* y));

// ---- The frame side ----------------------------------------------------------------------------------
bool IO_KeyHeld(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
// Sets one key's frame state (keys outside 0..255 are ignored).
void IO_SetKeyState(int key, bool held, bool pressed, bool released);
// Clears one key's held, pressed and released flags in both copies.
void IO_ClearKeyboard(int key);

// The key map: a key mapped to another reads as that one. Unmapped keys map to themselves. A key
// mapped above 255 is unusable (its messages are dropped); a negative mapped key is refused.
int IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int mapped);
void IO_UnsetKeyMap();

// The held key and the last key pressed. The held key's setter ignores values outside 0..255; the last
// key takes any value, in both copies, and the message side's current key is forgotten.
int IO_GetKeyboardKey();
void IO_SetKeyboardKey(int key);
int IO_GetKeyboardLastKey();
void IO_SetKeyboardLastKey(int key);
// The last typed character as a code point; the setter writes both copies.
uint32_t IO_GetKeyboardLastChar();
void IO_SetKeyboardLastChar(uint32_t code);
// The typed text as UTF-8 (one shared buffer, overwritten by the next call); the setter decodes at most
// kKeyboardStringLimit code points (null empties it) and typing continues from the new text.
const std::string& IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);

// Mouse buttons of devices 0 to 9 (1 left, 2 right, 3 middle; 0 none). The setters write the frame
// side and store 1 to 3 for devices 0 to 9; other values (0 among them) change nothing.
int IO_GetMouseButton(int device);
void IO_SetMouseButton(int button, int device);
int IO_GetMouseLastButton(int device);
void IO_SetMouseLastButton(int button, int device);
// Button (1 to 3) of a device held / went down / went up this frame.
bool IO_MouseButtonHeld(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
void IO_SetMouseButtonState(int button, int device, bool held, bool pressed, bool released);
// Clears one button's state of a device (for device 0 in both copies).
void IO_ClearMouse(int button, int device);

// The wheel turned up / down this frame.
bool IO_WheelUp(int device);
bool IO_WheelDown(int device);
// Sets device 0's wheel flags of the frame side.
void IO_SetWheel(bool up, bool down);

// Clearing: every key and the last key, current key and last character (both copies); one mouse
// device (device 0 in both copies).
void IO_ClearKeys();
void IO_ClearMouseDevice(int device);

// Both copies back to their start: every key, every device's buttons and wheel, the texts, the
// positions, the touch points, and the next transfer seeds the message side again.
void IO_ResetState();
