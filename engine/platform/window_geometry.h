// The main window's size, position, full-screen state and size limits as scripts query and change
// them, and the display-reset countdown that size changes start.
//
// The display reset itself (the graphics layer, driven by the frame loop) acts on the countdown, the
// requested client size and the full-screen flag; nothing here resizes the window's contents.
//
// Main thread only.
#pragma once

#include <vector>

constexpr int kDisplayResetFrames = 10;

// The countdown after a size request: 10 when it is 10 or less and not 1; a countdown of 1 stays 1
// and one above 10 stays as it is.
int Window_CountdownAfterSizeRequest(int countdown);

// Where the window's outer top-left corner goes so that its client area starts at (x, y): the side
// border is (window width - client width) / 2, and the caption height counts unless borderless.
struct WindowPoint {
    int x;
    int y;
};
WindowPoint Window_OuterPosition(int x, int y, int windowWidth, int clientWidth, int captionHeight,
                                 bool borderless);
// The top-left corner that centres a window of the given size on the display.
WindowPoint Window_CentredPosition(int windowWidth, int windowHeight, int displayWidth, int displayHeight);

bool Window_GetFullscreen();
// Nothing when unchanged; entering full screen remembers the window size for the way back; starts
// the display-reset countdown.
void Window_SetFullscreen(bool on);

// The window size as the engine last set it.
int Window_GetWidth();
int Window_GetHeight();
// The client area's size; without a window the width getter logs "GetClientRect failed (0)" to the
// debug console and both give 0.
int Window_GetClientWidth();
int Window_GetClientHeight();
// The screen position of the client area's top-left corner (0 without a window).
int Window_GetX();
int Window_GetY();

// Nothing in full screen; else moves the window, keeping its size, so that the client area starts at
// (x, y).
void Window_SetPosition(int x, int y);
// Ignored unless both are positive; records the requested client size, and unless in full screen or
// already of that size starts the display-reset countdown.
void Window_SetSize(int width, int height);
// Position, size, then the window-changed flag.
void Window_SetRectangle(int x, int y, int width, int height);
// Nothing in full screen; else moves the window, keeping its size, to the centre of the display.
void Window_Center();
// Only while the window has the focus: puts the mouse at the client point.
void Window_MouseSet(int x, int y);

// Client size limits (0 or less: none); applied to the window at once.
void Window_SetMinWidth(int value);
void Window_SetMinHeight(int value);
void Window_SetMaxWidth(int value);
void Window_SetMaxHeight(int value);

// A display's desktop rectangle (left, top, right, bottom).
struct DisplayRect {
    double left, top, right, bottom;
};
// The visible parts of the rectangle (x1, y1, x2, y2): 8 numbers per display, the overlap with the
// display (zeros when they do not overlap) then the display's rectangle. Returns the display count.
int Window_VisibleRectsOn(double x1, double y1, double x2, double y2, const std::vector<DisplayRect>& displays,
                          std::vector<double>& out);
// The same over the connected displays; 0 (and no numbers) when the displays cannot be listed.
int Window_GetVisibleRects(double x1, double y1, double x2, double y2, std::vector<double>& out);
