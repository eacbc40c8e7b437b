// The debugger link's side of a fatal error: offering the error text to the debugger and pausing
// until the debugger resumes the game.
//
// First form: no debugger can connect yet (Debugger_IsConnected is always false), so these are
// never reached; the debugger link completes them.
#pragma once

// Offers the text as the current error text; null withdraws it.
void Debugger_SetErrorText(const char* text);
// Sets the debugger's pause request.
void Debugger_RequestPause();
// Runs the pause loop until the debugger resumes the game.
void Debugger_PauseLoop();
