// The game's message box: a topmost box with a UTF-8 text and the current window caption as title
// (window_appearance.h); returns when it is closed.
#pragma once

void ShowMessageBox(const char* text);

// The step taken before the box is shown. The display installs its own at start-up
// (engine/gpu/display_hooks.cpp); without one there is none.
void MessageBox_SetBeforeModalStep(void (*step)());
