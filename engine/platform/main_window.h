// The main window: created once per launch from the game's window size, destroyed at shutdown.
//
// The window is an SDL2 window. Without a display it works on SDL's "offscreen" or "dummy" video
// driver: the one SDL_VIDEODRIVER names, or offscreen by itself when no display is named (DISPLAY,
// WAYLAND_DISPLAY). When no video driver starts, creation is logged as failed and the program goes on
// without a window. The window asks for OpenGL (3.3 core, depth 24, stencil 8) when its driver has it;
// the graphics layer makes the context.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

// How the windowed form of the window looks.
enum class WindowStyle { Fixed, Resizable, Borderless };

// Process-wide window state. The message handling (window_messages.h), the geometry
// (window_geometry.h) and the caption and cursor (window_appearance.h) read and change it.
struct MainWindowState {
    SDL_Window* window = nullptr;
    bool destroyed = false;
    WindowStyle style = WindowStyle::Fixed;
    // Client size at creation, and the window size after adding the frame.
    int requestedWidth = 0, requestedHeight = 0;
    int windowWidth = 0, windowHeight = 0;
    // The windowed size to restore when leaving full screen, and the header's default size.
    int restoreWidth = 0, restoreHeight = 0;
    int defaultWidth = 0, defaultHeight = 0;
    bool fullscreen = false;
    // The window size as the engine last set it (the display reset and the draw pass refresh it).
    int engineWidth = 0, engineHeight = 0;
    bool focus = false;
    // When set, the next size change only clears it.
    bool skipNextSize = false;
    // Client size remembered by the last size change, the display-reset countdown it starts, and the
    // window-changed flag.
    int rememberedWidth = 0, rememberedHeight = 0;
    int resetCountdown = 0;
    bool windowChanged = false;
    // Mouse buttons held inside the window, and the last mouse position (client pixels).
    int captureCount = 0;
    int lastMouseX = 0, lastMouseY = 0;
    // Client size limits (0 or less: none).
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    // Caption, cursor constant and the stock cursor slot in use (-1: none shown), clear colour.
    std::string caption;
    int cursorConstant = 0;
    int cursorSlot = 0;
    uint32_t colour = 0xFF000000;
    // The size of the icon given to the window (window_icon.h); 0 for none.
    int iconSize = 0;
};

MainWindowState& Window_State();

// Client size after fitting a requested size on a screen of screenWidth x screenHeight: too wide
// shrinks the width to the screen (and, keeping the aspect, the height with it); then too tall for the
// screen less the frame height shrinks the height (and, keeping the aspect, the width with it).
struct WindowSize {
    int width;
    int height;
};
WindowSize Window_FitToScreen(int width, int height, int screenWidth, int screenHeight, int frameHeight,
                              bool keepAspect);
// Height that the frame adds to the client area: 0 when borderless, else caption + 2 x sizing frame.
int Window_FrameHeight(bool borderless);
// The window with its frame centred on the screen: the outer size (the client plus `side` pixels left
// and right and `frameHeight` pixels in all above and below) and the client area's top-left corner,
// `top` of the frame pixels lying above the client. Worked out in 64 bits and kept within int, so
// that no size, however large, makes the arithmetic overflow.
struct WindowPlacement {
    int outerWidth;
    int outerHeight;
    int clientX;
    int clientY;
};
WindowPlacement Window_CentreOnScreen(int width, int height, int screenWidth, int screenHeight, int side,
                                      int frameHeight, int top);

// Creates the main window with a client area of width x height. Errors are logged, not returned.
void Window_Create(int width, int height);
// True while the main window exists.
bool Window_Exists();
// Shutdown step: destroys the window, forgets it and sets the window-destroyed flag.
void Window_Destroy();
// True once Window_Destroy destroyed a window.
bool Window_WasDestroyed();
// Gives the main window the keyboard focus (nothing without a window).
void Window_TakeFocus();
// Brings the main window in front of other programs' windows (nothing without a window).
void Window_BringToFront();
// True when the main window has the keyboard focus.
bool Window_HasFocus();
// The SDL window (null without one), and its SDL window id (0 without one).
SDL_Window* Window_Handle();
uint32_t Window_Id();

// Asks SDL for the OpenGL 3.3 core context the graphics layer draws through (depth 24, stencil 8,
// double-buffered): before a window is made, and again before its context is made.
void Window_RequestGLAttributes();
