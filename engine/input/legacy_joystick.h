// The legacy joystick: the first two joysticks SDL finds (ids 0 and 1), read as the old joystick
// interface reports them: two axes from 0 to 65535 with the centre at 32767, and up to 32 buttons as
// bits. The events they raise are the world's (engine/world/input_events.h).
//
// Main thread only.
#pragma once

#include <cstdint>

struct LegacyJoystickInfo {
    uint32_t x = 0;       // 0 .. 65535
    uint32_t y = 0;       // 0 .. 65535
    uint32_t buttons = 0; // bit k: button k + 1 is down
};

// Whether joystick id (0 or 1) is there now. Opens it (and SDL's joystick support, on first use); a
// joystick that is gone is closed.
bool LegacyJoystick_Probe(int id);
// The state of an opened joystick now; false when the id was not found present by the last probe or
// the joystick has since gone.
bool LegacyJoystick_Read(int id, LegacyJoystickInfo* info);
// Closes both joysticks.
void LegacyJoystick_Close();
