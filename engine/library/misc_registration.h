// Registration of the Misc family of built-ins.
//
// First form: only the clipboard and window-handle built-ins exist so far; the family's other runs
// join here, in their places, as they are built.
#pragma once

// Appends the family's built-ins to the built-in table in its fixed order.
void Misc_RegisterFunctions();
