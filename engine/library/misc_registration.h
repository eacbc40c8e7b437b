// Registration of the Misc family of built-ins.
//
// The event built-ins, the external calls (only while Steam is off), the window handle and device,
// show_debug_message, show_debug_overlay, debug_event and debug_get_callstack, the gif built-ins
// (version-2 mode only), the alarms, the variables by name, the collector (version-2 mode only), the
// clipboard, the dates, the game speed and extension_get_string (the external calls and
// extension_get_string come from engine/library/external_builtins).
#pragma once

// Appends the family's built-ins to the built-in table in its fixed order.
void Misc_RegisterFunctions();
