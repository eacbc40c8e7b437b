// The display reset: applying the window mode (windowed or full screen, and a new client size) to the
// window, the back buffer, the frame texture and the screen size.
//
// Window changes do not reset the display at once: they arm a countdown in the window state (10 after
// a window size or full-screen change, 1 for display_reset), and once per main-loop pass, before the
// frame starts, Display_TickResetCountdown moves it on: above 1 the requested size is applied to the
// window alone (Display_StepReset), at 1 the display is reset. The display-mode built-ins reset at once.
//
// Window state used (main_window.h): the full-screen flag (requested mode); the restore size (the
// windowed size to go back to when leaving full screen; 0 when none); the requested client size (0 or
// less when none); the engine's window size. Main thread only.
#pragma once

// What the reset needs of subsystems above the graphics back end. Each may be null: nothing is done
// (or false is assumed).
struct DisplayResetHooks {
    void (*freeSurfaceTextures)() = nullptr; // surfaces drop their textures (the draw pipeline)
    bool (*versionTwoMode)() = nullptr;      // header major version 2 or later (the game file)
    void (*clearPacingFallback)() = nullptr; // frame pacing starts its fallback measurement again
};
void Display_SetResetHooks(const DisplayResetHooks& hooks);

// Frees the surfaces' textures, applies the window mode, clears colour, depth and stencil to 0, 1.0
// and 0, then sends the whole GPU state again (version-2 mode) or resets the render state. True.
bool Display_Reset();
// Display_ApplyWindowMode; true.
bool Display_ApplyWindowModeChecked();
void Display_ApplyWindowMode();
// Windowed, with a requested size: the window keeps its top-left corner and gets that client size,
// and the screen size follows.
void Window_ApplyRequestedSize();
void Display_StepReset();
// One step of the countdown (see above).
void Display_TickResetCountdown();
