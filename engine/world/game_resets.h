// What the frame loop and the game's start and end put back in the graphics layer and the window.
//
// Main thread only.
#pragma once

// Before each frame's saved-game load queue: the whole GPU state is sent to the device again.
void Graphics_FlushState();
// At the first room's start: the GPU state stack is popped, then pushed.
void Graphics_ResetStateStack();
// At the game's end: the window cursor, every sound, the text-drawing state, the GPU state and the
// collision tree go back to their start.
void Game_ResetSubsystems();
// The text-drawing state's reset, installed by the render pipeline's text layout (nothing without one).
void Game_SetTextResetHook(void (*hook)());
