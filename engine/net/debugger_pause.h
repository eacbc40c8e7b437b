// The debugger link's side of a fatal error: offering the error text to the debugger and pausing
// until the debugger resumes the game.
#pragma once

#include "engine/net/debugger_link.h"

// Asks the running bytecode to stop before its next instruction.
void Debugger_RequestPause();
