// On-screen virtual keys: rectangles of the GUI layer that act as a key or a mouse button while
// touched (on this platform the only touch point is the left mouse button). A table of 128 records,
// made by the input start-up and freed by its shutdown; a record is free while its flags are 0. The
// handle scripts see is a record's index + 1. The record count is kept with the table: without a table
// it is 0 and every operation finds no record.
//
// Every frame (outside playback) the touch snapshot is tested against the keys in use: a key under a
// touch reports pressed in the first frame, held from the next one on, and released in the frame after
// the touch leaves, on its key (or, with key 0, its mouse button of device 0), adding to what the real
// keyboard and mouse report. Only records 0..31 can register. Shown keys are drawn as white rectangles
// over the frame; hidden keys still work.
//
// Main thread only.
#pragma once

#include <cstdint>

class IBuffer;
class IniFile;

inline constexpr int32_t kVirtualKeyCount = 128;
inline constexpr uint16_t kVirtualKeyInUse = 0x1;
inline constexpr uint16_t kVirtualKeyShown = 0x2;
// The version mark of the saved-game section, and the section's size with 128 records.
inline constexpr int32_t kVirtualKeySaveMark = 852;
inline constexpr int32_t kVirtualKeySaveBytes = 8 + kVirtualKeyCount * 44;

struct VirtualKey {
    uint16_t flags = 0; // kVirtualKeyInUse, kVirtualKeyShown
    int16_t index = 0;  // position in the table
    int32_t x = 0, y = 0, right = 0, bottom = 0, width = 0, height = 0;
    int32_t u = 0, v = 0; // texture offsets (kept and saved, not drawn)
    int32_t key = 0;      // virtual-key code produced; 0 none
    int32_t button = 0;   // mouse button produced when key is 0
};

// Sets the rectangle; right and bottom wrap round like 32-bit sums.
void VirtualKey_SetRect(VirtualKey& key, int32_t x, int32_t y, int32_t width, int32_t height);

// Makes the table (replacing one that exists): 128 zeroed records, each knowing its index, and a
// record count of 128. IO_FreeVirtualKeys drops it (count 0).
void IO_CreateVirtualKeys();
void IO_FreeVirtualKeys();

// The number of records in the table (0 without one).
int32_t IO_VirtualKeyCount();
// The first free record, or null when every record is in use (or there is no table).
VirtualKey* IO_AddVirtualKey();
// The record at a slot, or null outside 0..count - 1.
VirtualKey* IO_GetVirtualKey(int32_t slot);
// Frees the record at a slot (flags 0); a slot outside the table is ignored.
void IO_DeleteVirtualKey(int32_t slot);
// Frees every record (a room ends).
void IO_ClearVirtualKeys();

// The IO_VIRTUAL_BUTTONS section of options.ini and its NUM_BUTTONS sections "IO_BUTTON_%d": each
// takes a free record (sections past a full table, or while there is no table, are skipped). KEY is
// "VK_" and a constant name, or one character; BUTTON is "MB_" and a constant name.
void IO_ReadOptions(const IniFile& ini);
// The TEXTURE value of the last options read (null when it had none).
const char* IO_VirtualKeyTexture();

// The frame's test of the touch snapshot against the keys (the input update calls it).
void IO_UpdateVirtualKeys();
// Window pixels to GUI coordinates for the touch test: the 2D part of the window-to-GUI matrix, as the
// render pipeline keeps it. The graphics layer installs it; without it the mapping is the identity.
void IO_SetWindowToGui(void (*map)(float x, float y, float* guiX, float* guiY));

// The overlay of shown keys, in window pixels: two triangles per key (left, top), (right, top),
// (right, bottom), (right, bottom), (left, bottom), (left, top), mapped from GUI coordinates of a
// guiWidth x guiHeight layer onto the window less its offsets on each side. Writes at most `capacity`
// keys' vertices (12 floats each, x then y) and returns the number of shown keys among the records.
struct VirtualKeyView {
    float guiWidth = 0, guiHeight = 0;
    float windowWidth = 0, windowHeight = 0;
    float offsetX = 0, offsetY = 0;
};
int32_t IO_VirtualKeyTriangles(const VirtualKeyView& view, float* out, int32_t capacity);
// Draws the shown keys (the main loop calls it after the frame, before it is presented) through the
// drawer the graphics layer installs; nothing without one or when no key is shown.
void IO_DrawVirtualKeys();
void IO_SetVirtualKeyDrawer(void (*drawer)());

// The saved-game section: s32 852, s32 record count, then per record s16 flags, s16 index and the ten
// s32 fields. Reading a wrong mark gives false and changes nothing; a count above the table's is
// read in full but only the table's records are kept.
void InputTable_WriteSave(IBuffer* buffer);
bool InputTable_ReadSave(IBuffer* buffer);
