// The debugger-output channel: text for an attached native debugger (the -outputdebugstring switch
// sends console lines here).
#pragma once

// Writes the text as it is; callers put the line ends in.
void Platform_DebugOutput(const char* text);
