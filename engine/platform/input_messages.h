// The message side of input: what the window's event handling hands to the input layer.
//
// First forms: the input layer does not exist yet, so every handler records what it was given (in
// order, with the modifier mask of the moment) and does nothing else; the input subsystem completes
// them by passing the calls on to its key, character, mouse and wheel state. The mouse capture count
// is kept here already: it belongs to the window.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// Modifier mask bits: Shift, Alt, Control (and for the wheel the held mouse buttons).
constexpr int kInputMaskShift = 0x1;
constexpr int kInputMaskAlt = 0x2;
constexpr int kInputMaskControl = 0x4;
constexpr int kInputMaskLeftButton = 0x8;
constexpr int kInputMaskRightButton = 0x10;
constexpr int kInputMaskMiddleButton = 0x20;

enum class InputMessageKind {
    KeyDown,
    KeyUp,
    Character,
    MouseDown,
    MouseUp,
    WheelUp,
    WheelDown,
    ClearKeyboard,
    ClearMouseDevice,
};

struct InputMessage {
    InputMessageKind kind;
    int code;  // key code, character, mouse button, or the device of ClearMouseDevice
    int mask;  // modifier mask at the time of the call
    bool repeat;
    int x;
    int y;
};

// Everything recorded since the last InputMessages_Clear.
const std::vector<InputMessage>& InputMessages_Recorded();
void InputMessages_Clear();

// The modifier mask from the current keyboard state.
int IO_ModifierMask();

// Key down (repeat: the key was already down) and key up, with Windows virtual-key codes.
void IO_OnKeyDownMsg(int key, bool repeat);
void IO_OnKeyUpMsg(int key);
// A typed character (a Unicode code point; control characters come from key presses).
void IO_OnChar(uint32_t character);
// Mouse buttons 1 left, 2 right, 3 middle at a client position. The first button down captures the
// mouse, the last one up releases it.
void IO_OnMouseDownMsg(int button, int x, int y);
void IO_OnMouseUpMsg(int button, int x, int y);
// A wheel turn of delta (positive: away from the user) with the key and button flags of the moment.
// Returns true when the input layer did not mark the turn as handled (and for a delta of 0).
bool IO_OnWheelMsg(int keyFlags, int delta, int x, int y);
// Forget held keys, and the held buttons of a mouse device (when the window loses or gains focus).
void IO_ClearKeyboard();
void IO_ClearMouseDevice(int device);
