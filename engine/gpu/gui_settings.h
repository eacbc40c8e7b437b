// The GUI space's settings and the application surface's size, as the GUI built-ins write them and
// the draw pass reads them. The draw pass (engine/app/draw_pass.h) sets the application surface's size
// when it makes the surface, turns the GUI settings into the GUI view (installing the set-up that the
// GUI built-ins run during the GUI events) and keeps g_WindowToGuiMatrix up to date; while the size is
// unset it reads as the back buffer's.
//
// Whether the application surface is on and drawn automatically lives with the window's sources
// (engine/platform/window_sources.h: appSurfaceEnabled, appSurfaceAutoDraw).
//
// Main thread only.
#pragma once

#include <cstdint>

// The offset value that means "no offset given".
inline constexpr float kGuiNoOffset = 2147483648.0f;

struct GuiSettings {
    int32_t guiWidth = -1;  // -1: the GUI follows the application surface's size
    int32_t guiHeight = -1;
    bool maximise = false;  // the GUI fills the back buffer at the scales below
    float guiScaleX = 1.0f;
    float guiScaleY = 1.0f;
    float guiOffsetX = kGuiNoOffset;
    float guiOffsetY = kGuiNoOffset;
    bool inGui = false;     // the GUI draw events of the current frame are being drawn
};
extern GuiSettings g_GuiSettings;

// Window pixels to GUI coordinates: a 4 x 4 row-major float matrix (row vectors: x' = x m0 + y m4 +
// m12, y' = x m1 + y m5 + m13). The identity at start.
extern float g_WindowToGuiMatrix[16];

// The application surface's size: current, and the size kept to restore while it is disabled (-1
// while unset).
struct AppSurfaceSize {
    int32_t width = -1;
    int32_t height = -1;
    int32_t savedWidth = -1;
    int32_t savedHeight = -1;
};
extern AppSurfaceSize g_AppSurfaceSize;

// The application surface's current width and height; the back buffer's while the size is unset.
int32_t AppSurface_GetWidth();
int32_t AppSurface_GetHeight();

// The GUI view set-up that the GUI built-ins run at once when they change the settings while the GUI
// events are drawn (null: nothing to run). The draw pass installs it.
void Gui_SetViewSetupHook(void (*setup)());
// Runs the installed set-up when the GUI events are being drawn.
void Gui_SetupViewIfDrawing();

// Back to the start values (settings, matrix, surface size; the hook stays).
void Gui_ResetSettings();
