// The primary display's mode (size, colour depth, refresh rate) and the system cursor, through SDL's
// video subsystem.
//
// The desktop's own mode is never changed: setting a mode chooses the one the game window uses while
// it is full screen. Without SDL video (headless runs) the getters report -1 (0 for the cursor) and
// setting or testing a mode is refused. Main thread only.
#pragma once

#include <vector>

struct DisplayModeInfo {
    int width = 0, height = 0, frequency = 0, bitsPerPixel = 0;
    bool operator==(const DisplayModeInfo&) const = default;
};

// The mode among `modes` equal to `current` with the fields given above 0 replaced (the others are
// kept); -1 when there is none.
int DisplayMode_Select(const std::vector<DisplayModeInfo>& modes, const DisplayModeInfo& current, int width,
                       int height, int frequency, int bitsPerPixel);

// Bits per pixel of the current mode (32 for 8-bit channels, padded or not), -1 when unreadable.
int Display_GetColourDepth();
// Refresh rate in Hz of the current mode, -1 when unreadable or unknown.
int Display_GetFrequency();
// True when the mode exists and the window now uses it; fields at 0 or below keep their current value.
bool Display_SetMode(int width, int height, int frequency, int bitsPerPixel);
// The same test without changing anything.
bool Display_TestMode(int width, int height, int frequency, int bitsPerPixel);
// Display_SetMode with only that field (or those two); the same result.
bool Display_SetColourDepth(int bits);
bool Display_SetFrequency(int hz);
bool Display_SetSize(int width, int height);
// The right and bottom edges of the primary display's desktop rectangle; false when unreadable.
bool Display_ReadDesktopEdges(int* right, int* bottom);

// The system cursor in screen coordinates (0 without video).
int Display_GetMouseX();
int Display_GetMouseY();
// Moves the system cursor, only while the game window has the input focus.
void Display_SetMousePosition(int x, int y);
