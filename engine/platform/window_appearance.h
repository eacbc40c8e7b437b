// The main window's caption, mouse cursor and clear colour.
//
// Cursor constants (cr_*) select one of 16 stock cursors, by slot: 0 arrow, 1 none, 2 cross, 3 text
// beam, 4 north-east/south-west sizing, 5 north/south sizing, 6 north-west/south-east sizing,
// 7 west/east sizing, 8 up arrow, 9 wait, 10 hand, 11 no, 12 arrow with hourglass, 13 help, 14 four-way
// sizing, 15 none. SDL has no up-arrow or help cursor; those slots show the arrow.
//
// Main thread only.
#pragma once

#include <cstdint>

constexpr int kWindowCursorSlots = 16;

// The stock cursor slot of a cursor constant, -1 for a value outside the table.
int Window_CursorSlot(int constant);
// The SDL_SystemCursor shown for a slot, -1 for the slots that show no cursor (and out of range).
int Window_CursorSlotSystemCursor(int slot);

// Makes the stock cursors (after the window exists) and frees them again (when it goes).
void Window_LoadCursors();
void Window_FreeCursors();
// Shows the stock cursor of a slot at once (-1 or a no-cursor slot hides the cursor).
void Window_ShowCursorSlot(int slot);

// Stores a copy of the text (null: the empty text) and makes it the window title and the dialogs'
// title (engine/platform/dialog_caption.h). A window that already has that title is not given it again
// unless force is set.
void Window_SetCaption(const char* text, bool force);
const char* Window_GetCaption();

// Stores the constant; when it is in the table and the options show the cursor, its stock cursor
// becomes current at once. Other values are only stored.
void Window_SetCursor(int constant);
int Window_GetCursor();
// The cursor a window starts with: the arrow (constant 0) when both the header's info flags and the
// options show the cursor, else none (constant -1).
void Window_ResetCursor();

// Clear colour: 0xFF000000 | (rgb & 0xFFFFFF); the getter gives the low 24 bits.
void Window_SetColour(uint32_t rgb);
uint32_t Window_GetColour();
