// The overlay of shown virtual keys (engine/input/virtual_keys.h): after the frame's drawing, each shown
// key is drawn as an opaque white rectangle in window pixels, mapped from the GUI layer (its set size,
// or the window's) onto the application surface's part of the window. The matrices and the depth test
// are put back afterwards.
//
// Main thread only.
#pragma once

// Installs the drawing as the virtual keys' drawer (start-up).
void VirtualKeyOverlay_Install();
// Draws the shown keys now (the drawer).
void VirtualKeyOverlay_Draw();
