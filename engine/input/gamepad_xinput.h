// The standard controllers: gamepad slots 0 to 3, one per controller that SDL can open as a game
// controller (SDL knows its layout from its controller database or from SDL_GAMECONTROLLERCONFIG).
// Such a controller takes the lowest free slot when a scan finds it and keeps it until it is gone.
//
// Each slot has 16 buttons and 4 axes, no hats:
//   buttons 0 to 3 the D-pad (up, down, left, right), 4 start, 5 back, 6 left stick, 7 right stick,
//   8 left shoulder, 9 right shoulder, 10 left trigger and 11 right trigger (0 to 255/256),
//   12 A, 13 B, 14 X, 15 Y (1.0 or 0.0);
//   axes 0 left x, 1 left y (positive is up), 2 right x, 3 right y (positive is up), each / 32768.
// The slot's motor speeds go to the controller's rumble every frame it is read.
//
// Controllers are found when the gamepads are made and at every device change, and read once a
// frame while the game window has the focus. None of this happens unless SDL's game-controller
// support started and the game file's function classifications have bit 2 (the game uses gamepads).
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kXInputButtons = 16;
inline constexpr int32_t kXInputAxes = 4;
inline constexpr int32_t kXInputSlots = 4;

// One reading of a controller in the standard controller's form.
struct XInputState {
    uint16_t buttons = 0; // bit k: button k (bits 10 and 11 unused)
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0; // y positive is up
};

// Starts SDL's game-controller support (once; at the gamepad built-ins' registration).
void XInput_Load();
bool XInput_IsLoaded();
// Stops it again and forgets the warning (tests).
void XInput_Unload();
// Logs that gamepad support is missing, once per run, when it did not start.
void XInput_WarnMissing();
// Loaded, and the game file says it uses gamepads.
bool XInput_PollingAllowed();

// Finds new and lost controllers: a controller found for an unconnected slot connects it and names
// it; a slot whose controller is gone is emptied of its description and disconnected.
void XInput_ScanDevices();
// The slot's description from the controller's kind: "XInput STANDARD GAMEPAD" and the like.
void XInput_SetDescription(int32_t slot);
// Writes a reading into the slot and sends the slot's motor speeds to its controller.
void XInput_ApplyState(int32_t slot, const XInputState& state);
// Brings SDL's controller states up to date before the frame's reads.
void XInput_BeginRead();
// The frame's read of a connected slot: a controller that is gone empties the description and
// disconnects the slot.
void XInput_ReadSlot(int32_t slot);
// Closes every controller.
void XInput_CloseControllers();

// Whether the game window is the active window (reads happen only then). Tests may stand in a query
// of their own; null puts back the window's focus.
bool XInput_WindowIsActive();
void XInput_SetActiveWindowQuery(bool (*query)());

// The built-ins' code mapping for a slot: gp_face1 .. gp_axisrv (32769 .. 32788) become the indices of
// the slot's layout; codes below 32768 pass unchanged; slots 4 and up use the joystick table
// (engine/input/gamepad_dinput.h).
int32_t Gamepad_MapButtonCode(int32_t slot, int32_t code);
int32_t Gamepad_MapAxisCode(int32_t slot, int32_t code);

// Adds the lines of SDL's controller database (its built-in lines and SDL_GAMECONTROLLERCONFIG) to
// the mapping database, in SDL's order; the number added (0 when SDL's support did not start).
int32_t XInput_AddControllerDatabase();
