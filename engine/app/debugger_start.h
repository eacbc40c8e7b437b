// Start-up of the debugger link: the debug server opens only with -debugger PORT.
#pragma once

// Opens the debug server on 127.0.0.1 at the port of -debugger; nothing without the switch.
void Debugger_InitHook();
