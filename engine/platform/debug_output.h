// The debugger-output channel: text for an attached native debugger (the -outputdebugstring switch
// sends console lines here).
#pragma once

// Writes the text to standard error as it is (on a terminal with its control characters written out,
// Terminal_Write); callers put the line ends in.
void Platform_DebugOutput(const char* text);
