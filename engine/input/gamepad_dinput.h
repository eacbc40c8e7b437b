// The other joysticks: gamepad slots 4 to 11, one per SDL joystick that is not a game controller
// (game controllers belong to slots 0 to 3, engine/input/gamepad_xinput.h). Eight slots of 128 buttons
// and 40 axes are made with the window; each joystick found takes the first free one and gives it back
// when it is gone. A joystick found when no slot is free gets none: it is read but not reported.
//
// A slot is given the joystick's product GUID, 16 bytes: the vendor id and then the product id
// (little-endian 16-bit each), six zero bytes and "PIDVID"; for example vendor 0x054C, product 0x05C4
// gives "4c05c405000000000000504944564944". The slot looks up its mapping by it
// (engine/input/gamepad_mapping.h). Without a mapping the slot shows the joystick's raw buttons (at
// most 128), axes (at most 8; -1..1 in thousandths) and hats (at most 4); with one it shows the
// standard layout:
//   buttons 0 a, 1 b, 2 x, 3 y, 4 leftshoulder, 5 rightshoulder, 6 lefttrigger, 7 righttrigger,
//   8 guide, 9 start, 10 leftstick, 11 rightstick, 12 dpup, 13 dpdown, 14 dpleft, 15 dpright, 16 back,
//   then the raw buttons the mapping does not use, in raw order;
//   axes 0 leftx, 1 lefty, 2 rightx, 3 righty, then the raw axes the mapping does not use; no hats.
// An axis entry read as a button gives (axis + 1) / 2; a hat entry gives 1 while the hat has one of
// the entry's mask bits. The entries' "+", "-" and "~" marks are not applied.
//
// -nodirectinput switches all of this off (no slots 4 to 11 in the array).
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kDInputSlots = 8;
inline constexpr int32_t kDInputButtons = 128;
inline constexpr int32_t kDInputAxes = 40;

// Makes the eight slots (with the window, before DirectInput_Init).
void DirectInput_CreateSlots();
// Starts SDL's joystick support, opens the joysticks and makes the gamepad array; the number of
// joysticks opened, or -1 when the back end is off or cannot start (the array is made either way).
int32_t DirectInput_Init();
// Reads every joystick (once a frame).
void DirectInput_Update();
// Finds new and lost joysticks (at a device change).
void DirectInput_ScanDevices();
// Gives each opened joystick (at most count) a slot and places the eight slots in the array from
// position first on.
void Gamepad_AssignDInputSlots(int32_t first, int32_t count);
// Closes every joystick.
void DirectInput_Shutdown();
// Forgets the slots (the gamepad array frees the ones it holds; ones never placed are freed here).
void DirectInput_ForgetSlots();

// The product GUID of a vendor and product id.
void DirectInput_ProductGuid(uint16_t vendor, uint16_t product, uint8_t guid[16]);
// The three controllers that always count as standard controllers (vendor 0x28DE product 0x11FF,
// 0x045E 0x02A1, 0x045E 0x028E).
bool DirectInput_IsKnownStandardController(uint16_t vendor, uint16_t product);

// The built-ins' code mapping for slots 4 and up: gp_face1 .. gp_padr become buttons 0 to 15,
// gp_axislh .. gp_axisrv axes 0 to 3; every other code passes unchanged.
int32_t DirectInput_MapButtonCode(int32_t code);
int32_t DirectInput_MapAxisCode(int32_t code);
