// Registration of the Misc family of built-ins.
//
// The event built-ins, show_debug_overlay and debug_event, the alarms, the variables by name, the
// collector (version-2 mode only), the dates, the game speed, the clipboard and the window handle.
// debug_get_callstack, the external calls and the gif built-ins join in their places when they exist.
#pragma once

// Appends the family's built-ins to the built-in table in its fixed order.
void Misc_RegisterFunctions();
