// Registration of the Misc family of built-ins.
//
// First form: the variables-by-name, collector (version-2 mode only), date, clipboard and
// window-handle runs exist so far; the event, alarm, game-speed and debug built-ins join with the
// rooms work, in their places.
#pragma once

// Appends the family's built-ins to the built-in table in its fixed order.
void Misc_RegisterFunctions();
