// The message side of input: what the window's event handling hands to the input layer. Each handler
// passes its call on to the sink the input layer installs (nothing happens without one). While the log
// is on, every call is also recorded in order with the modifier mask of the moment, so the window's
// handling can be checked on its own. The mouse capture count belongs to the window and is kept here.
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

// Where the calls go: the input layer's message side. Every entry must be set.
struct InputMessageSink {
    void (*keyDown)(int key, bool repeat);
    void (*keyUp)(int key);
    void (*character)(uint32_t code);
    void (*mouseDown)(int button, int x, int y);
    void (*mouseUp)(int button, int x, int y);
    void (*mouseMove)(int x, int y);
    void (*wheelUp)();
    void (*wheelDown)();
    void (*activation)(); // forget held keys and mouse device 0's buttons
};
void InputMessages_SetSink(const InputMessageSink& sink);

struct InputMessage {
    InputMessageKind kind;
    int code;  // key code, character, mouse button, or the device of ClearMouseDevice
    int mask;  // modifier mask at the time of the call
    bool repeat;
    int x;
    int y;
};

// The log: off at start; everything recorded since the last InputMessages_Clear while it is on.
void InputMessages_SetLogging(bool on);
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
// Returns true when the input layer did not take the turn (no input layer, and a delta of 0).
bool IO_OnWheelMsg(int keyFlags, int delta, int x, int y);
// The pointer moved to a client position.
void IO_OnMouseMoveMsg(int x, int y);
// The window lost or gained the focus: held keys and mouse device 0's buttons are forgotten.
void IO_OnActivationMsg();
