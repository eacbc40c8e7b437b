// Keyboard, mouse and joystick events: once per frame, after the alarms and before the step event, the
// frame turns the frame side of the input state (engine/input/input_state.h) into object events, in
// this order: Run_KeyboardEvents, Joystick_Poll, Run_MouseEvents.
//
// Events: keyboard (5), key press (9) and key release (10) with subtype 0 (no key), 1 (any key) or the
// key code 8..255; mouse (6) with the subtypes below, only from mouse device 0; the legacy joystick
// (the first two joysticks) raises mouse-type events with the joystick subtypes.
//
// One dispatch pass of (type, subtype) takes the pass counter's value as its stamp and performs the
// event on the instances of every object listed for it, in list order, skipping instances marked
// deleted or deactivated and those made during the pass; each instance is its own `other`. Passes at
// the mouse test the current mouse room position against each instance's shape.
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kEventMouse = 6;

// Subtypes of the mouse event.
inline constexpr int32_t kMouseLeftButton = 0;     // +1 right, +2 middle: held or pressed, at the mouse
inline constexpr int32_t kMouseNoButton = 3;       // none held or pressed, at the mouse
inline constexpr int32_t kMouseLeftPress = 4;      // +1, +2: pressed this frame, at the mouse
inline constexpr int32_t kMouseLeftRelease = 7;    // +1, +2: released this frame, at the mouse
inline constexpr int32_t kMouseEnter = 10;
inline constexpr int32_t kMouseLeave = 11;
inline constexpr int32_t kMouseGlobalPress = 12;   // once per button pressed, to all
inline constexpr int32_t kMouseGlobalRelease = 13; // once per button released, to all
inline constexpr int32_t kJoystick1Left = 16;      // 17 right, 18 up, 19 down; buttons 1..8: 21..28
inline constexpr int32_t kJoystick2Left = 31;      // 32 right, 33 up, 34 down; buttons 1..8: 36..43
inline constexpr int32_t kMouseGlobalLeftButton = 50;  // +1, +2: held or pressed, to all
inline constexpr int32_t kMouseGlobalLeftPress = 53;   // +1, +2: pressed, to all
inline constexpr int32_t kMouseGlobalLeftRelease = 56; // +1, +2: released, to all
inline constexpr int32_t kMouseWheelUp = 60;
inline constexpr int32_t kMouseWheelDown = 61;

// The instance's mouse-over state (CInstance::mouseOverState): bits 0 and 1 the last enter/leave test
// (1 inside, 2 outside), bits 2 and 3 set when bit 0 / bit 1 changed at that test.
inline constexpr uint16_t kMouseOverInside = 0x1;
inline constexpr uint16_t kMouseOverOutside = 0x2;

// The frame's keyboard events: for each key 8..255 held or pressed, keyboard (5, key) and, when pressed,
// key press (9, key); when released, key release (10, key). Then subtype 1 of each of the three when a
// key gave it this frame, else subtype 0.
void Run_KeyboardEvents();
// The frame's mouse events: the mouse room position is taken, then the button events (after the press
// events in version-2 mode), presses, releases, enter and leave, and the wheel.
void Run_MouseEvents();
// The frame's joystick events (nothing with -nodirectinput or when no object handles a joystick
// subtype; whether one does is decided at the first poll).
void Joystick_Poll();
// Probes which of the two joysticks are present (when joystick events are used). Also run when a
// joystick is plugged in or out.
void Joystick_Detect();

// One dispatch pass of an event to all candidates.
void Event_PerformKeyboard(int32_t subtype);
void Event_PerformKeyPress(int32_t subtype);
void Event_PerformKeyRelease(int32_t subtype);
void Event_PerformMouseGlobal(int32_t subtype);
void Event_PerformJoystick(int32_t subtype);
// One pass of a mouse event to the candidates whose shape contains the mouse room position.
void Event_PerformMouseAtPoint(int32_t subtype);
// The enter/leave test of the instances of the objects that handle mouse enter or leave, then their
// enter and leave events.
void Run_MouseEnterLeave();

// Where the mouse room position comes from: device 0 through the views (the window layer installs it);
// without one, device 0's window position.
using MouseRoomPosition = void (*)(int32_t* x, int32_t* y);
void InputEvents_SetMouseRoomPosition(MouseRoomPosition position);
// The mouse room position taken by the last Run_MouseEvents, and the one before it.
int32_t InputEvents_MouseRoomX();
int32_t InputEvents_MouseRoomY();
int32_t InputEvents_PreviousMouseRoomX();
int32_t InputEvents_PreviousMouseRoomY();

// Back to the start of a run: positions 0, joysticks to be detected at the next poll, whether joystick
// events are used not yet decided (tests, and a new run).
void InputEvents_Reset();
