// The game's message box: a topmost box with a UTF-8 text and the game's display caption as title;
// returns when it is closed.
//
// First form: the main window does not exist yet, so the title is the runtime's name; the window code
// completes it with the window caption.
#pragma once

void ShowMessageBox(const char* text);

// The step taken before the box is shown. The display installs its own at start-up
// (engine/gpu/display_hooks.cpp); without one there is none.
void MessageBox_SetBeforeModalStep(void (*step)());
