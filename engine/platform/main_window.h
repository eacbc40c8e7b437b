// The main window: created once per launch from the game's window size, destroyed at shutdown.
//
// First form until the window layer lands: no system window is made; the calls only keep the state
// that start-up and shutdown read.
#pragma once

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
