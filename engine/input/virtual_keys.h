// On-screen virtual keys: rectangles of the GUI layer that act as a key or a mouse button while
// touched. A table of 128 records; a record is free while its flags are 0. The handle scripts see is
// a record's index + 1.
//
// First form: only the table and its add, delete and clear operations are here. The input devices
// complete it: the table's creation at start-up, the options.ini buttons, the per-frame touch update,
// drawing the shown keys and the saved-game section.
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kVirtualKeyCount = 128;
inline constexpr uint16_t kVirtualKeyInUse = 0x1;
inline constexpr uint16_t kVirtualKeyShown = 0x2;

struct VirtualKey {
    uint16_t flags = 0; // kVirtualKeyInUse, kVirtualKeyShown
    int16_t index = 0;  // position in the table
    int32_t x = 0, y = 0, right = 0, bottom = 0, width = 0, height = 0;
    int32_t u = 0, v = 0; // texture offsets
    int32_t key = 0;      // virtual-key code produced; 0 none
    int32_t button = 0;   // mouse button produced when key is 0
};

// The number of records in the table.
int32_t IO_VirtualKeyCount();
// The first free record, or null when every record is in use.
VirtualKey* IO_AddVirtualKey();
// The record at a slot, or null outside the table.
VirtualKey* IO_GetVirtualKey(int32_t slot);
// Frees the record at a slot (flags 0); a slot outside the table is ignored.
void IO_DeleteVirtualKey(int32_t slot);
// Frees every record.
void IO_ClearVirtualKeys();
