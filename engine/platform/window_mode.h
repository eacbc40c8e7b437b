// Switching the main window between windowed and full-screen presentation and giving its client area
// a size, for the display reset of the graphics layer. Nothing without a window.
//
// Main thread only.
#pragma once

// Full screen covers the primary display at the desktop's mode; windowed gives the window its
// windowed style back.
void Window_ApplyFullscreen(bool on);
// Resizes the client area; centred on the primary display, or keeping the top-left corner.
void Window_ResizeClient(int width, int height, bool centre);
// The primary display's size; false when unreadable.
bool Window_PrimaryScreenSize(int* width, int* height);
// Drops the size events of the main window waiting in the queue (those a display reset caused by
// resizing the window itself); every other event stays, window events in their order.
void Window_DiscardSizeEvents();
